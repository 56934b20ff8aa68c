// The main window of vekkonfig: a dark header strip with the service
// buttons, the navigation list lb1 on the left and the dock panel that shows
// one page form at a time.
#pragma once

#include <QMainWindow>
#include <QString>

#include "desktop/pagehost.h"
#include "konfig/konfigforms.h"

class QListWidget;
class QListWidgetItem;
class QMenu;
class QAction;
class QToolButton;

namespace vek::konfig {

class Tfrmmain : public QMainWindow {
  Q_OBJECT
 public:
  explicit Tfrmmain(QWidget* parent = nullptr);

  void SetForms(const KonfigForms& forms) { forms_ = forms; }
  const KonfigForms& forms() const { return forms_; }

  // Makes page the docked page of the dock panel.
  void dockform(desktop::DockPage* page);
  desktop::DockPage* dockedform() const { return dockpanel->dockedform(); }
  // Selects the navigation entry with this text (no docking); false when none.
  bool SelectEntry(const QString& text);

  // Installed services, taken once when the window is first shown.
  bool bvekweb = false;
  bool bvekserver = false;
  bool bqem = false;
  bool beinsatzserver = false;
  bool bbmaserver = false;

  QListWidget* lb1 = nullptr;
  desktop::PageHost* dockpanel = nullptr;
  QToolButton* btn_overview = nullptr;
  QToolButton* btn_help = nullptr;
  QToolButton* btn_logfiles = nullptr;
  QToolButton* btn_vekweb_start = nullptr;
  QToolButton* btn_vekweb_stop = nullptr;
  QToolButton* btn_server_start = nullptr;
  QToolButton* btn_server_stop = nullptr;
  QMenu* popmenu = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildHeader(QWidget* header);
  void BuildNavigation();
  void FormShow();
  void TrimNavigation();
  void RemoveEntry(const QString& text);
  void EntryClicked(QListWidgetItem* item);
  desktop::DockPage* PageOfEntry(const QString& text) const;
  void PopupShow();
  void OpenServiceLog(const QString& service, const QString& file);

  KonfigForms forms_;
  bool shownOnce_ = false;
  bool selecting_ = false;  // the program, not the user, changes the entry
  struct LogEntry {
    QAction* action;
    const bool* flag;
  };
  std::vector<LogEntry> logEntries_;
};

}  // namespace vek::konfig
