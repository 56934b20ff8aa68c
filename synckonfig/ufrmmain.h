// The main window of VEKsync_Konfig: a tool bar with the tab "Start" and its
// three page buttons, and below it the dock panel that shows one page form at
// a time. It holds the settings objects on the three files of the program's
// folder and the database connection the pages use.
#pragma once

#include <QMainWindow>
#include <memory>

#include "core/db_pool.h"
#include "desktop/pagehost.h"
#include "platform/ini.h"

class QTabWidget;
class QTimer;
class QToolButton;

namespace vek::synckonfig {

class Tfrmstart;
class TfrmStammdaten;
class TfrmEinsatz;

class Tfrmmain : public QMainWindow {
  Q_OBJECT
 public:
  // Makes the window, then its page forms (start, master data, exchange).
  explicit Tfrmmain(QWidget* parent = nullptr);
  ~Tfrmmain() override;

  // Makes page the docked page of the dock panel.
  void dockform(desktop::DockPage* page);
  desktop::DockPage* dockedform() const { return dockpanel->dockedform(); }

  // A connection of the database for one statement; raises with the lead-in
  // "Fehler beim Verbindungsversuch zur Datenbank: " when there is none.
  std::unique_ptr<Connection> NewConnection() const;

  // Settings objects on vekweb.ini, stammdatensync.ini and vekapi.ini in the
  // program's folder, opened when the window is first shown. Every read goes
  // to the file, every write changes one value in it.
  std::unique_ptr<IniFile> IniFile_vekweb;
  std::unique_ptr<IniFile> Inifile_stammdaten;
  std::unique_ptr<IniFile> Inifile_api;
  // Where the connection goes (section Database of vekweb.ini) and the
  // connection itself (null when it could not be opened).
  DbSettings databaseSettings;
  std::unique_ptr<DbPool> database;
  // Fires 500 ms after the connection failure was shown and ends the program.
  QTimer* closetimer = nullptr;

  Tfrmstart* frmstart = nullptr;
  TfrmStammdaten* frmStammdaten = nullptr;
  TfrmEinsatz* frmEinsatz = nullptr;

  QTabWidget* toolbar = nullptr;
  QToolButton* btnGrundkonfiguration = nullptr;
  QToolButton* btnEinsatzaustausch = nullptr;
  QToolButton* btnStammdaten = nullptr;
  desktop::PageHost* dockpanel = nullptr;

  // Exit status of a run that ended for want of a database connection.
  static constexpr int kExitNoDatabase = 1;

 signals:
  // The close timer fired: the program ends with this status.
  void programEnds(int exitCode);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildToolbar();
  void FormShow();

  bool shownOnce_ = false;
};

}  // namespace vek::synckonfig
