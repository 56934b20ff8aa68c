// Fixture of the window tests of VEKsync_Konfig: the tool's folder (the web
// service's folder with vekweb.ini, vekapi.ini, stammdatensync.ini), the main
// window with its pages shown offscreen, the message boxes it shows and
// answers for the input box "Felder bearbeiten".
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"
#include "support/widgettest.h"
#include "synckonfig/ufrmeinsatz.h"
#include "synckonfig/ufrmmain.h"
#include "synckonfig/ufrmstammdaten.h"
#include "synckonfig/ufrmstart.h"

namespace synctest {

using vektest::WaitUntil;

// The line under a page after a change that the web service reads only at its start.
inline const std::string kRestart =
    "Der Webdienst VEKweb liest diese Einstellungen nur beim Start: Die Änderung wird erst wirksam, wenn der "
    "Dienst neu gestartet wird.";

// A real click, delivered through the application (whose error display
// catches what a handler raises).
inline void Press(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Answers every input box that comes up with the next queued answer (a text
// to accept, or nothing to cancel) and keeps the text it showed.
class InputBoxAnswers {
 public:
  InputBoxAnswers() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!box) return;
      shown_.push_back({box->windowTitle().toStdString(), box->labelText().toStdString(),
                        box->textValue().toStdString()});
      std::optional<std::string> answer;
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
      if (answer) {
        box->setTextValue(QString::fromStdString(*answer));
        box->accept();
      } else {
        box->reject();
      }
    });
    timer_.start();
  }
  void Answer(std::optional<std::string> text) { answers_.push_back(std::move(text)); }
  struct Shown {
    std::string caption, prompt, text;
  };
  const std::vector<Shown>& shown() const { return shown_; }

 private:
  QTimer timer_;
  std::deque<std::optional<std::string>> answers_;
  std::vector<Shown> shown_;
};

class SyncWindow {
 public:
  SyncWindow() { vek::paths::SetProgramFolder(dir_.path()); }
  ~SyncWindow() { main_.reset(); }

  const std::filesystem::path& folder() const { return dir_.path(); }
  std::filesystem::path File(const char* name) const { return dir_.path() / name; }
  void Write(const char* name, const std::string& bytes) const { dir_.Write(name, bytes); }
  std::string Read(const char* name) const { return vektest::ReadFile(File(name)); }
  // Section Database of vekweb.ini on db (the file's other lines stay).
  void ConnectTo(const vektest::TestDatabase& db) const { db.WriteIni(dir_.path()); }

  // Makes and shows the main window and waits until it has docked the start page.
  bool Show() {
    main_ = std::make_unique<vek::synckonfig::Tfrmmain>();
    main_->show();
    return WaitUntil([this] { return main_->dockedform() != nullptr; }, 10000);
  }

  // Connects to db, shows the window and docks the page of a tool-bar button.
  bool ShowPage(const vektest::TestDatabase& db, QToolButton* vek::synckonfig::Tfrmmain::*button) {
    ConnectTo(db);
    if (!Show()) return false;
    Press(main_.get()->*button);
    return main_->dockedform() != main_->frmstart;
  }

  vek::synckonfig::Tfrmmain& main() { return *main_; }
  vek::synckonfig::Tfrmstart& start() { return *main_->frmstart; }
  vek::synckonfig::TfrmEinsatz& einsatz() { return *main_->frmEinsatz; }
  vek::synckonfig::TfrmStammdaten& stammdaten() { return *main_->frmStammdaten; }

  // Texts of the message boxes shown so far (each closed at once).
  const std::vector<std::string>& Messages() const { return boxes_.texts(); }
  void ClearMessages() { boxes_.Clear(); }
  InputBoxAnswers& inputs() { return inputs_; }

 private:
  vektest::TempDir dir_;
  vektest::MessageBoxWatcher boxes_;
  InputBoxAnswers inputs_;
  std::unique_ptr<vek::synckonfig::Tfrmmain> main_;
};

// The lines from a section's header line to the next header (the header
// included, blank lines at its end left off); empty when the file has no such
// section (exact name).
inline std::string SectionText(const std::string& file, const std::string& section) {
  const std::string header = "[" + section + "]";
  const auto at = file.find(header);
  if (at == std::string::npos) return {};
  auto end = file.find("\n[", at);
  std::string text = file.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  while (text.ends_with("\r\n\r\n")) text.resize(text.size() - 2);
  return text;
}

}  // namespace synctest
