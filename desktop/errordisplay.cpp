/*
 * Turns exceptions from event handlers into message boxes: notify runs each delivery through
 * Guarded, which picks the text by exception type and passes it to ShowError.
 */
#include "desktop/errordisplay.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <exception>

#include "core/db_value.h"
#include "desktop/dbfailure.h"

namespace vek::desktop {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // The tools speak German: Qt's own texts (message box buttons, file
  // dialogs, context menus) too, from Qt's translations when installed.
  auto* translator = new QTranslator(this);
  if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    installTranslator(translator);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  // Stays false when a handler throws, so Qt sees the event as not handled.
  bool result = false;
  Guarded([&] { result = QApplication::notify(receiver, event); });
  return result;
}

void ShowError(const QString& text) {
  // The box runs an event loop of its own until it is closed, so timers and other events still
  // arrive meanwhile.
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), text);
}

bool Guarded(const std::function<void()>& fn) {
  try {
    fn();
    // Stands before the general handler so that a database error gets its lead-in.
    return true;
  } catch (const DbError& e) {
    ShowError(DatabaseFailureText(e));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowError(QStringLiteral("Unbekannter Fehler."));
  }
  return false;
}

}  // namespace vek::desktop
