// Fixture of the page tests: the stand-in service manager with the unit
// VEKSrv whose folder holds VEKServer.ini, the tool's folder with
// vekkonfig.ini, a test database, and a driver that answers the modal
// windows a page opens (message boxes, file dialogs, the interface dialog)
// from a queue of answers and keeps what each one showed.
#pragma once

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_konfigwindow.h"
#include "konfig/mdlservices.h"
#include "konfig/systemdcontrol.h"
#include "platform/paths.h"
#include "support/dbserverenv.h"
#include "support/servicemanager.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace konfigtest {

// One answer: acts on the modal window (a click, a chosen file).
using Answer = std::function<void(QWidget*)>;

inline Answer Click(QMessageBox::StandardButton button) {
  return [button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->button(button)) box->button(button)->click();
  };
}
// Types the path into the file dialog's name field and presses its button, as a user would.
inline Answer ChooseFile(const std::string& path) {
  return [path](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    if (!dlg) return;
    if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      name->setText(QString::fromStdString(path));
    if (auto* buttons = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
      for (auto which : {QDialogButtonBox::Save, QDialogButtonBox::Open})
        if (QPushButton* b = buttons->button(which)) b->click();
    }
  };
}
inline Answer Cancel() {
  return [](QWidget* w) {
    if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
  };
}

class ModalDriver {
 public:
  ModalDriver() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start();
  }
  void Push(Answer a) { answers_.push_back(std::move(a)); }
  // What the modal windows showed, in order: a message box's text, a file
  // dialog's title, "wait: " + the text of the window shown while a tool runs.
  const std::vector<std::string>& seen() const { return seen_; }
  std::size_t pending() const { return answers_.size(); }

 private:
  // Each time another window becomes the active modal one, it gets the next
  // answer. The answer runs from an event of its own, so that a window it
  // opens in turn is answered by the next tick.
  void Tick() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == current_) return;
    current_ = w;
    if (!w) return;
    // A dialog shown again (the same object) counts as a new window.
    if (auto* dlg = qobject_cast<QDialog*>(w))
      QObject::connect(dlg, &QDialog::finished, &timer_, [this, dlg] {
        if (current_ == dlg) current_ = nullptr;
      }, Qt::SingleShotConnection);
    if (w->objectName() == QLatin1String("ToolWaitWindow")) {
      seen_.push_back("wait: " + w->findChild<QLabel*>()->text().toStdString());
      return;
    }
    if (auto* box = qobject_cast<QMessageBox*>(w))
      seen_.push_back(box->text().toStdString());
    else
      seen_.push_back(w->windowTitle().toStdString());
    Answer a;
    if (answers_.empty()) {
      // Unexpected: closed, so a test fails instead of hanging.
      a = [](QWidget* x) {
        if (auto* dlg = qobject_cast<QDialog*>(x)) dlg->done(0);
      };
    } else {
      a = std::move(answers_.front());
      answers_.pop_front();
    }
    QPointer<QWidget> guard(w);
    QTimer::singleShot(0, [a, guard] {
      if (guard) a(guard);
    });
  }

  QTimer timer_;
  QPointer<QWidget> current_;
  std::deque<Answer> answers_;
  std::vector<std::string> seen_;
};

class KonfigPages {
 public:
  explicit KonfigPages(std::string konfigIni = {})
      : manager_({{"VEKSrv", {"/bin/sh", "-c", "exec sleep 100000", "--dir", ServerDirOf()}, 0, false}}) {
    toolDir_ = dir_.path() / "tool";
    std::filesystem::create_directories(toolDir_);
    std::filesystem::create_directories(serverDir_);
    if (!konfigIni.empty()) dir_.Write("tool/vekkonfig.ini", konfigIni);
    vek::paths::SetProgramFolder(toolDir_);
    vek::konfig::SetServiceControl(
        std::make_unique<vek::konfig::SystemdServiceControl>(QString::fromStdString(manager_.address())));
  }
  ~KonfigPages() { vek::konfig::SetServiceControl(nullptr); }

  // VEKServer.ini of the central server's folder.
  std::filesystem::path ServerIni() const { return serverDir_ / "VEKServer.ini"; }
  void WriteServerIni(const std::string& text) const { dir_.Write("server/VEKServer.ini", text); }
  // [Datenbank] lines for a test database (host as given).
  static std::string DatabaseSection(const vektest::TestDatabase& db, const std::string& host = "127.0.0.1") {
    const vek::DbSettings s = db.settings();
    return "[Datenbank]\r\nHostname=" + host + "\r\nPort=" + std::to_string(s.port) + "\r\nDBName=" + s.database +
           "\r\nUsername=" + s.user + "\r\nPassword=" + s.password + "\r\n";
  }
  void WriteKonfigIni(const std::string& text) const { dir_.Write("tool/vekkonfig.ini", text); }

  const vektest::TempDir& dir() const { return dir_; }
  vektest::ServiceManagerStandin& manager() { return manager_; }
  ModalDriver& modal() { return modal_; }

 private:
  // The temporary folder exists before the stand-in starts: the unit names it.
  std::string ServerDirOf() {
    serverDir_ = dir_.path() / "server";
    return serverDir_.string();
  }

  vektest::TempDir dir_;
  std::filesystem::path serverDir_;
  vektest::ServiceManagerStandin manager_;
  std::filesystem::path toolDir_;
  ModalDriver modal_;
};

// The socket of the test server (the tools connect through it).
inline std::string TestDbSocket() {
  if (const char* s = std::getenv("VEK_DB_SOCKET"); s && *s) return s;
  const auto env = vektest::ReadConnEnv(std::filesystem::path(VEK_SOURCE_DIR) / "var/testdb/conn.env");
  auto it = env.find("VEK_DB_SOCKET");
  return it != env.end() ? it->second : std::string();
}

}  // namespace konfigtest
