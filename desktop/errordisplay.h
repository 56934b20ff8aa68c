// The general error display of the desktop tools. Every event the application
// delivers (clicks, timers, menu choices, so every slot) runs inside notify;
// an exception that leaves a handler is caught there and shown in a message
// box with its text, so none passes Qt's event loop.
#pragma once

#include <QApplication>
#include <QString>
#include <functional>

namespace vek::desktop {

// The application object of both tools; it also loads Qt's German texts.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows text in an error message box over the active window.
void ShowError(const QString& text);

// Runs fn; an exception becomes the error message box. True when fn ran through.
bool Guarded(const std::function<void()>& fn);

}  // namespace vek::desktop
