// The services overview page: the installed services of the family with
// their state, start and stop one by one or all together, a panel for each of
// the three main services, the data editor and the documentation. Its status
// timer also keeps the main window's header buttons in step, on every page.
#pragma once

#include <QString>

#include "desktop/dockpage.h"

class QTreeWidget;
class QMenu;
class QAction;
class QTimer;
class QPushButton;
class QToolButton;
class QFrame;
class QLabel;

namespace vek::konfig {

class Tfrmmain;

class Tfrmstart : public desktop::DockPage {
  Q_OBJECT
 public:
  Tfrmstart(Tfrmmain& main, QWidget* parent);

  void PageShow() override;

  // Adds a row when the service is installed.
  void addservice(const QString& service, const QString& display);
  // Builds the list or refreshes its state column.
  void listdienste();
  // listdienste, then the start and stop controls of the panels and the header.
  void makeservicestatus();

  QTreeWidget* liste = nullptr;
  QMenu* popup = nullptr;
  QAction* mnuStarten = nullptr;
  QAction* mnuBeenden = nullptr;
  QToolButton* btnDatenversorgung = nullptr;
  QToolButton* btnDokumentation = nullptr;
  QPushButton* btnAlleStarten = nullptr;
  QPushButton* btnAlleBeenden = nullptr;
  QTimer* statustimer = nullptr;

  struct Panel {
    QFrame* frame = nullptr;
    QPushButton* starten = nullptr;
    QPushButton* beenden = nullptr;
    QPushButton* konfigurieren = nullptr;
  };
  // Under the VEKweb panel's links while the web service runs without its
  // database: the service's own log line that says so.
  QLabel* lblVekwebDatenbank = nullptr;
  Panel pnlServer;
  Panel pnlVekweb;
  Panel pnlEinsatzserver;

 private:
  Panel MakePanel(const QString& title, const QString& service, QWidget* parent);
  void SetPanelLinks(Panel& panel, bool running);
  // The VEKweb panel's database line from the service's log.
  void ShowVekwebDatabase(bool running);
  void PopupShow();
  void Datenversorgung();
  QString SelectedService() const;

  Tfrmmain& main_;
  QString vekwebLog_;  // the web service's log, once its folder is known
};

}  // namespace vek::konfig
