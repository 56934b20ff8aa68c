// Helpers of the desktop tools' window tests (QtTest, header only): waiting
// for a condition while events run, and a watcher that answers every message
// box that comes up and keeps its text.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace vektest {

// Runs events until done() holds; false when ms passed first.
inline bool WaitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QTest::qWait(20);
  }
  return true;
}

// Closes every message box that comes up and keeps its text.
class MessageBoxWatcher {
 public:
  MessageBoxWatcher() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts_.push_back(box->text().toStdString());
        if (QAbstractButton* b = answer_ == QMessageBox::NoButton ? nullptr : box->button(answer_))
          b->click();
        else
          box->accept();
      }
    });
    timer_.start();
  }
  const std::vector<std::string>& texts() const { return texts_; }
  void Clear() { texts_.clear(); }
  // The button clicked from now on where a box has it (NoButton: accept).
  void SetAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

 private:
  QTimer timer_;
  std::vector<std::string> texts_;
  QMessageBox::StandardButton answer_ = QMessageBox::NoButton;
};

}  // namespace vektest
