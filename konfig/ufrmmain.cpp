/*
 * Builds the main window and decides which page is docked. SetForms has to supply the pages before
 * the window is shown, because the first show queues FormShow, which docks the start page.
 * FormShow also asks once which services are installed, and those flags then control the header
 * buttons, the navigation entries and the log menu. A click or a keyboard move in lb1 goes through
 * EntryClicked and PageOfEntry to dockform; selecting_ holds this path back while the program
 * itself changes the entry.
 */
#include "konfig/ufrmmain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include "desktop/shell.h"
#include "desktop/toolbutton.h"
#include "konfig/knownservices.h"
#include "konfig/konfigsettings.h"
#include "konfig/mdlservices.h"
#include "konfig/navdelegate.h"
#include "konfig/pagestyle.h"
#include "konfig/ufrmstart.h"

namespace vek::konfig {
namespace {

// These texts are labels and keys at once: PageOfEntry, RemoveEntry and SelectEntry find an entry
// by comparing its text. Use the constants, never a second literal, or an entry loses its page.
const QString kUebersicht = QStringLiteral("Übersicht");
const QString kVekServer = QStringLiteral("VEK-Server");
const QString kSchnittstellen = QStringLiteral("Schnittstellen");
const QString kLogfiles = QStringLiteral("Logfiles");
const QString kVekweb = QStringLiteral("VEKweb");
const QString kBackup = QStringLiteral("Backup / Restore");

// Takes the icon from the parent's style, so the parent must not be null.
QToolButton* HeaderButton(const QString& text, const QString& name, QStyle::StandardPixmap icon,
                          QWidget* parent) {
  return desktop::BarButton(text, name, parent->style()->standardIcon(icon), Qt::ToolButtonTextBesideIcon, parent);
}

}  // namespace

Tfrmmain::Tfrmmain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmmain"));
  setWindowTitle(QStringLiteral("VEK Konfiguration"));
  resize(1100, 720);

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* header = new QWidget(central);
  header->setObjectName(QStringLiteral("header"));
  // A plain child widget does not paint its own background by default; without this the dark
  // Window colour set below would not show.
  header->setAutoFillBackground(true);
  QPalette hp = header->palette();
  hp.setColor(QPalette::Window, kHeaderColor);
  hp.setColor(QPalette::WindowText, Qt::white);
  hp.setColor(QPalette::ButtonText, Qt::white);
  header->setPalette(hp);
  header->setFixedHeight(52);
  BuildHeader(header);
  outer->addWidget(header);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  lb1 = new QListWidget(central);
  lb1->setObjectName(QStringLiteral("lb1"));
  lb1->setFixedWidth(210);
  lb1->setFrameShape(QFrame::NoFrame);
  lb1->setItemDelegate(new NavigationDelegate(lb1));
  QPalette lp = lb1->palette();
  lp.setColor(QPalette::Base, kListColor);
  lb1->setPalette(lp);
  BuildNavigation();
  body->addWidget(lb1);
  dockpanel = new desktop::PageHost(central);
  dockpanel->setObjectName(QStringLiteral("dockpanel"));
  body->addWidget(dockpanel, 1);
  outer->addLayout(body, 1);
  setCentralWidget(central);

  connect(lb1, &QListWidget::itemClicked, this, &Tfrmmain::EntryClicked);
  // Choosing an entry with the keyboard docks it as a click does; selecting
  // one from the program (SelectEntry) does not.
  connect(lb1, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // A mouse press changes the current item while the left button is still down, and itemClicked
    // follows on release. Skipping the change in that case keeps one click from docking the page
    // twice.
    if (!selecting_ && !(QApplication::mouseButtons() & Qt::LeftButton))
      EntryClicked(item);
  });
  lb1->setFocus();
}

void Tfrmmain::BuildHeader(QWidget* header) {
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 4, 12, 4);
  btn_overview = HeaderButton(QString(), QStringLiteral("btn_overview"), QStyle::SP_DirHomeIcon, header);
  btn_overview->setAccessibleName(kUebersicht);
  btn_overview->setToolTip(kUebersicht);
  btn_overview->setIconSize(QSize(28, 28));
  row->addWidget(btn_overview);
  auto* title = new QLabel(QStringLiteral("VEK Konfiguration"), header);
  QFont f = title->font();
  // Relative to the user's font: 10 pt becomes 15 pt.
  f.setPointSizeF(f.pointSizeF() * 1.5);
  f.setBold(true);
  title->setFont(f);
  title->setStyleSheet(QStringLiteral("color: white;"));
  row->addWidget(title);
  row->addStretch(1);

  btn_vekweb_start = HeaderButton(kVekweb, QStringLiteral("btn_vekweb_start"), QStyle::SP_MediaPlay, header);
  btn_vekweb_start->setToolTip(QStringLiteral("VEKweb starten"));
  btn_vekweb_stop = HeaderButton(kVekweb, QStringLiteral("btn_vekweb_stop"), QStyle::SP_MediaStop, header);
  btn_vekweb_stop->setToolTip(QStringLiteral("VEKweb beenden"));
  btn_server_start = HeaderButton(kVekServer, QStringLiteral("btn_server_start"), QStyle::SP_MediaPlay, header);
  btn_server_start->setToolTip(QStringLiteral("VEK-Server starten"));
  btn_server_stop = HeaderButton(kVekServer, QStringLiteral("btn_server_stop"), QStyle::SP_MediaStop, header);
  btn_server_stop->setToolTip(QStringLiteral("VEK-Server beenden"));
  // Hidden until FormShow knows which of the two services are installed.
  for (QToolButton* b : {btn_vekweb_start, btn_vekweb_stop, btn_server_start, btn_server_stop}) {
    b->setVisible(false);
    row->addWidget(b);
  }

  btn_logfiles = HeaderButton(QStringLiteral("Log-Files"), QStringLiteral("btn_logfiles"),
                              QStyle::SP_FileDialogDetailedView, header);
  popmenu = new QMenu(btn_logfiles);
  popmenu->setObjectName(QStringLiteral("popmenu"));
  btn_logfiles->setMenu(popmenu);
  btn_logfiles->setPopupMode(QToolButton::InstantPopup);
  row->addWidget(btn_logfiles);
  btn_help = HeaderButton(QStringLiteral("Hilfe"), QStringLiteral("btn_help"),
                          QStyle::SP_DialogHelpButton, header);
  btn_help->setEnabled(!DocumentationUrl(QString()).isEmpty());
  row->addWidget(btn_help);

  // flag points at one of the window's own bools instead of copying it, because all of them are
  // still false while the header is built. The file is relative to the folder of the service.
  struct PopupEntry {
    QString text;
    QString service;
    const bool* flag;
    QString file;
  };
  const PopupEntry entries[] = {
      {kVekServer, kVEKSrv, &bvekserver, QStringLiteral("Logfiles/VEKServer.log")},
      {kVekweb, kVekwebservice, &bvekweb, QStringLiteral("vekweb.log")},
      {QStringLiteral("Einsatzserver"), kVEKeinsatzservice, &beinsatzserver, QStringLiteral("einsatzserver.log")},
      {QStringLiteral("QEM-Schnittstelle"), kQemsrv, &bqem, QStringLiteral("qem-schnittstelle.log")},
      {QStringLiteral("BMA-Server"), kVekbmaservice, &bbmaserver, QStringLiteral("bmasrv.log")},
  };
  for (const auto& e : entries) {
    QAction* a = popmenu->addAction(e.text);
    a->setVisible(false);
    // Copied out of the table for the lambda, which runs long after this local array is gone.
    const QString service = e.service;
    const QString file = e.file;
    connect(a, &QAction::triggered, this, [this, service, file] { OpenServiceLog(service, file); });
    // Keeps action and flag together so that PopupShow can set the visibility without knowing the
    // services.
    logEntries_.push_back({a, e.flag});
  }
  connect(popmenu, &QMenu::aboutToShow, this, &Tfrmmain::PopupShow);

  // forms_ is read at the time of the click, so it may be filled after the constructor has run.
  connect(btn_overview, &QToolButton::clicked, this, [this] { dockform(forms_.start); });
  connect(btn_help, &QToolButton::clicked, this, [] {
    desktop::OpenUrl(DocumentationUrl(QStringLiteral("/dokuwiki/doku.php?id=start:index")));
  });
  connect(btn_vekweb_start, &QToolButton::clicked, this, [] { StartWithGuardian(kVekwebservice); });
  connect(btn_vekweb_stop, &QToolButton::clicked, this, [] { StopWithGuardian(kVekwebservice); });
  connect(btn_server_start, &QToolButton::clicked, this, [] { StartWithGuardian(kVEKSrv); });
  connect(btn_server_stop, &QToolButton::clicked, this, [] { StopWithGuardian(kVEKSrv); });
}

void Tfrmmain::BuildNavigation() {
  struct Entry {
    QString text;
    QStyle::StandardPixmap glyph;
  };
  // The overview has to stay first: FormShow selects row 0 and TrimNavigation keeps row 0, both by
  // position.
  const Entry entries[] = {
      {kUebersicht, QStyle::SP_DirHomeIcon},        {kVekServer, QStyle::SP_ComputerIcon},
      {kSchnittstellen, QStyle::SP_DriveNetIcon},   {kLogfiles, QStyle::SP_FileDialogContentsView},
      {kVekweb, QStyle::SP_DesktopIcon},            {kBackup, QStyle::SP_DialogSaveButton},
  };
  for (const auto& e : entries) {
    auto* item = new QListWidgetItem(NavigationIcon(e.glyph, false), e.text, lb1);
    // The second icon is stored under its own role, next to the normal one, for the selected
    // state.
    item->setData(kSelectedIconRole, NavigationIcon(e.glyph, true));
  }
}

void Tfrmmain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. They and any later show must not query the services and trim the list again.
  if (shownOnce_ || event->spontaneous()) return;
  shownOnce_ = true;
  // After the window is on the screen, so a warning stands in front of it.
  QTimer::singleShot(0, this, &Tfrmmain::FormShow);
}

// The flags come first, since the buttons, TrimNavigation and the check for the ini file all
// depend on them.
void Tfrmmain::FormShow() {
  bvekweb = IsServiceInstalled(kVekwebservice);
  bvekserver = IsServiceInstalled(kVEKSrv);
  bqem = IsServiceInstalled(kQemsrv);
  beinsatzserver = IsServiceInstalled(kVEKeinsatzservice);
  bbmaserver = IsServiceInstalled(kVekbmaservice);

  btn_vekweb_start->setVisible(bvekweb);
  btn_vekweb_stop->setVisible(bvekweb);
  btn_server_start->setVisible(bvekserver);
  btn_server_stop->setVisible(bvekserver);

  dockform(forms_.start);
  // Covers the trimming as well as the selection: removing rows can move the current item, and
  // that change would otherwise dock a page.
  selecting_ = true;
  lb1->setCurrentRow(0);
  TrimNavigation();
  selecting_ = false;

  if (bvekserver) {
    const QString folder = GetServiceFolder(kVEKSrv);
    // Only a notice; the window stays usable without the file.
    if (!QFile::exists(folder + QStringLiteral("VEKServer.ini"))) {
      QMessageBox::information(
          this, windowTitle(),
          QStringLiteral("Achtung die Ini-Datei für den VEK-Server (VEKServer.ini) ist im Verzeichnis ") +
              QLatin1Char('"') + folder + QLatin1Char('"') + QStringLiteral(" nicht vorhanden."));
    }
  }
}

// With neither service only the overview remains, so even the backup entry goes. With VEKweb alone
// the overview, VEKweb and backup remain; with the server alone just VEKweb is dropped; with both
// nothing changes.
void Tfrmmain::TrimNavigation() {
  if (!bvekweb && !bvekserver) {
    while (lb1->count() > 1) delete lb1->takeItem(1);
    lb1->setCurrentRow(0);
  } else if (bvekweb && !bvekserver) {
    RemoveEntry(kVekServer);
    RemoveEntry(kSchnittstellen);
    RemoveEntry(kLogfiles);
  } else if (!bvekweb && bvekserver) {
    RemoveEntry(kVekweb);
  }
}

void Tfrmmain::RemoveEntry(const QString& text) {
  for (int i = 0; i < lb1->count(); ++i) {
    if (lb1->item(i)->text() == text) {
      // takeItem hands the item over to the caller, so it must be deleted here. The loop ends at
      // once because the following rows have moved up.
      delete lb1->takeItem(i);
      return;
    }
  }
}

bool Tfrmmain::SelectEntry(const QString& text) {
  for (int i = 0; i < lb1->count(); ++i) {
    if (lb1->item(i)->text() == text) {
      // Restores the earlier value instead of writing false, so a call made while selecting_ is
      // already set does not lift that block too early.
      const bool was = selecting_;
      selecting_ = true;
      lb1->setCurrentRow(i);
      selecting_ = was;
      return true;
    }
  }
  return false;
}

desktop::DockPage* Tfrmmain::PageOfEntry(const QString& text) const {
  if (text == kUebersicht) return forms_.start;
  if (text == kVekServer) return forms_.serverkonfig;
  if (text == kSchnittstellen) return forms_.schnittstellen;
  if (text == kLogfiles) return forms_.logfile;
  if (text == kVekweb) return forms_.vekwebkonfig;
  if (text == kBackup) return forms_.backup;
  return nullptr;
}

void Tfrmmain::EntryClicked(QListWidgetItem* item) {
  // The current item can change without being selected, or be null when the list runs empty;
  // neither may dock a page.
  if (!item || !item->isSelected()) return;
  desktop::DockPage* page = PageOfEntry(item->text());
  if (!page) return;
  dockform(page);
  // The log page reads its folder once more after docking.
  if (page == forms_.logfile) page->PageShow();
}

void Tfrmmain::dockform(desktop::DockPage* page) { dockpanel->dockform(page); }

void Tfrmmain::PopupShow() {
  // The flags are read each time the menu opens, so it shows what FormShow found and not the state
  // at construction.
  for (const auto& e : logEntries_) e.action->setVisible(*e.flag);
}

void Tfrmmain::OpenServiceLog(const QString& service, const QString& file) {
  // As with the log page, the folder must bring its own trailing slash.
  desktop::OpenDocument(GetServiceFolder(service) + file);
}

}  // namespace vek::konfig
