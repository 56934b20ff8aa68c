// Fixture of the window tests: the stand-in service manager with a set of
// units, the tool's folder with vekkonfig.ini, a recording opener, and the
// main window with all forms, shown offscreen.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/shell.h"
#include "konfig/konfigforms.h"
#include "konfig/mdlservices.h"
#include "konfig/systemdcontrol.h"
#include "konfig/ufrmmain.h"
#include "konfig/ufrmstart.h"
#include "platform/paths.h"
#include "support/scopedenv.h"
#include "support/servicemanager.h"
#include "support/widgettest.h"

namespace konfigtest {

using vektest::WaitUntil;

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

using vektest::MessageBoxWatcher;

class KonfigWindow {
 public:
  explicit KonfigWindow(const std::vector<vektest::StandinUnit>& units, std::string ini = {})
      : manager_(units),
        openerRecord_((manager_.dir().path() / "opened.txt").string()),
        opener_("VEK_OPENER", manager_.RecordingProgram("bin/opener", openerRecord_).c_str()) {
    toolDir_ = manager_.dir().path() / "tool";
    std::filesystem::create_directories(toolDir_);
    if (!ini.empty()) manager_.dir().Write("tool/vekkonfig.ini", ini);
    vek::paths::SetProgramFolder(toolDir_);
    vek::konfig::SetServiceControl(std::make_unique<vek::konfig::SystemdServiceControl>(
        QString::fromStdString(manager_.address())));
  }
  ~KonfigWindow() {
    main_.reset();
    vek::konfig::SetServiceControl(nullptr);
  }

  // Makes the window and its forms; replace lets a test put its own page in.
  void Create(const std::function<void(vek::konfig::KonfigForms&)>& replace = {}) {
    main_ = std::make_unique<vek::konfig::Tfrmmain>();
    auto forms = vek::konfig::CreateForms(*main_);
    if (replace) {
      replace(forms);
      main_->SetForms(forms);
    }
  }
  // Shows the window and waits until it has docked the overview.
  bool Show() {
    if (!main_) Create();
    main_->show();
    return WaitUntil([this] { return main_->dockedform() != nullptr; }, 5000);
  }

  vek::konfig::Tfrmmain& main() { return *main_; }
  vek::konfig::Tfrmstart& start() { return *main_->forms().start; }
  vektest::ServiceManagerStandin& manager() { return manager_; }
  const std::filesystem::path& toolDir() const { return toolDir_; }
  std::vector<std::string> Opened() const { return Lines(vektest::ReadFile(openerRecord_)); }
  // Texts of the message boxes shown so far (each closed at once).
  const std::vector<std::string>& Messages() const { return boxes_.texts(); }
  // The answer given to the message boxes from now on (NoButton: accept).
  void AnswerMessages(QMessageBox::StandardButton answer) { boxes_.SetAnswer(answer); }

 private:
  MessageBoxWatcher boxes_;
  vektest::ServiceManagerStandin manager_;
  std::string openerRecord_;
  vektest::ScopedEnv opener_;
  std::filesystem::path toolDir_;
  std::unique_ptr<vek::konfig::Tfrmmain> main_;
};

inline vektest::StandinUnit Sleeping(const std::string& name) {
  return {name, vektest::SleepingExec(), 0, false};
}

}  // namespace konfigtest
