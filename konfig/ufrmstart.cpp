/*
 * Shows the installed services with their state and offers commands to start, stop and configure
 * them. PageShow reveals the panels according to the main window's flags and starts a one-second
 * timer. On each tick makeservicestatus asks for the states again and updates the table, the
 * panels and the main window's own start and stop buttons. The click handlers don't update the
 * display themselves; the next tick shows what became of a command. The context menu takes the
 * state from the table's text, so the table is its source as well as its display.
 */
#include "konfig/ufrmstart.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

#include "desktop/shell.h"
#include "konfig/knownservices.h"
#include "konfig/konfigsettings.h"
#include "konfig/mdlservices.h"
#include "konfig/pagestyle.h"
#include "konfig/ufrmmain.h"
#include "konfig/vekweblog.h"

namespace vek::konfig {
namespace {

// These texts are compared as well as shown: PopupShow tests the status cell against kBeendet, so
// that cell must be filled through StateText.
const QString kGestartet = QStringLiteral("Gestartet.");
const QString kBeendet = QStringLiteral("Beendet.");

QString StateText(bool running) { return running ? kGestartet : kBeendet; }

// A push button styled as a hyperlink, which keeps the clicked signal and keyboard use of a
// button.
QPushButton* Link(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { color: rgb(0, 112, 192); text-decoration: underline; "
                                  "border: none; text-align: left; padding: 0; }"));
  return b;
}

}  // namespace

// The page keeps a reference to the main window for its flags, forms and buttons, so the main
// window must outlive it.
Tfrmstart::Tfrmstart(Tfrmmain& main, QWidget* parent) : DockPage(parent), main_(main) {
  setObjectName(QStringLiteral("frmstart"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->setSpacing(10);
  layout->addWidget(PageTitle(QStringLiteral("VEK Konfiguration"), this));

  layout->addWidget(GroupTitle(QStringLiteral("Allgemein"), this));
  auto* tiles = new QHBoxLayout;
  btnDatenversorgung = Tile(QStringLiteral("Datenversorgung"), QStyle::SP_FileDialogListView, this);
  btnDokumentation = Tile(QStringLiteral("Dokumentation öffnen"), QStyle::SP_DialogHelpButton, this);
  // Asks for the address with an empty page part just to learn whether there is one; an empty
  // result disables the tile.
  btnDokumentation->setEnabled(!DocumentationUrl(QString()).isEmpty());
  tiles->addWidget(btnDatenversorgung);
  tiles->addWidget(btnDokumentation);
  tiles->addStretch(1);
  layout->addLayout(tiles);

  layout->addWidget(GroupTitle(QStringLiteral("Installierte Dienste"), this));
  auto* allRow = new QHBoxLayout;
  btnAlleStarten = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay),
                                   QStringLiteral("  Alle starten"), this);
  btnAlleBeenden = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop),
                                   QStringLiteral("  Alle beenden"), this);
  allRow->addWidget(btnAlleStarten);
  allRow->addWidget(btnAlleBeenden);
  allRow->addStretch(1);
  layout->addLayout(allRow);

  liste = new QTreeWidget(this);
  liste->setObjectName(QStringLiteral("liste"));
  liste->setColumnCount(3);
  liste->setHeaderLabels({QStringLiteral("Dienstname"), QStringLiteral("Dienstbezeichnung"),
                          QStringLiteral("Status")});
  liste->setColumnWidth(0, 120);
  liste->setColumnWidth(1, 280);
  liste->setColumnWidth(2, 100);
  liste->setRootIsDecorated(false);
  liste->setSelectionBehavior(QAbstractItemView::SelectRows);
  liste->setSelectionMode(QAbstractItemView::SingleSelection);
  liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
  liste->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(liste, 1);

  popup = new QMenu(liste);
  mnuStarten = popup->addAction(QStringLiteral("Starten"));
  mnuBeenden = popup->addAction(QStringLiteral("Beenden"));
  // The entries are set just before each opening, so they follow the row selected at that moment.
  connect(popup, &QMenu::aboutToShow, this, &Tfrmstart::PopupShow);
  connect(liste, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popup->popup(liste->viewport()->mapToGlobal(pos)); });
  connect(mnuStarten, &QAction::triggered, this, [this] {
    const QString s = SelectedService();
    if (!s.isEmpty()) StartWithGuardian(s);
  });
  connect(mnuBeenden, &QAction::triggered, this, [this] {
    const QString s = SelectedService();
    if (!s.isEmpty()) StopWithGuardian(s);
  });

  auto* panels = new QHBoxLayout;
  pnlServer = MakePanel(QStringLiteral("VEK-Server"), kVEKSrv, this);
  pnlVekweb = MakePanel(QStringLiteral("VEKweb"), kVekwebservice, this);
  pnlEinsatzserver = MakePanel(QStringLiteral("Einsatzserver"), kVEKeinsatzservice, this);
  lblVekwebDatenbank = new QLabel(pnlVekweb.frame);
  lblVekwebDatenbank->setObjectName(QStringLiteral("lblVekwebDatenbank"));
  lblVekwebDatenbank->setWordWrap(true);
  // The text comes from a log file. As plain text, angle brackets in it are shown and not taken
  // for markup.
  lblVekwebDatenbank->setTextFormat(Qt::PlainText);
  lblVekwebDatenbank->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
  // Together with the word wrap this makes a long reason grow downwards instead of pushing the
  // next panel aside.
  lblVekwebDatenbank->setMaximumWidth(420);
  lblVekwebDatenbank->setVisible(false);
  pnlVekweb.frame->layout()->addWidget(lblVekwebDatenbank);
  // The frames stay hidden until PageShow has read the main window's flags.
  for (Panel* p : {&pnlServer, &pnlVekweb, &pnlEinsatzserver}) {
    p->frame->setVisible(false);
    panels->addWidget(p->frame);
  }
  panels->addStretch(1);
  layout->addLayout(panels);

  connect(pnlServer.konfigurieren, &QPushButton::clicked, this, [this] {
    main_.dockform(main_.forms().serverkonfig);
    main_.SelectEntry(QStringLiteral("VEK-Server"));
  });
  connect(pnlVekweb.konfigurieren, &QPushButton::clicked, this, [this] {
    main_.dockform(main_.forms().vekwebkonfig);
    main_.SelectEntry(QStringLiteral("VEKweb"));
  });
  // Opens the service's ini file as a document, where the other two panels dock a page of the main
  // window.
  connect(pnlEinsatzserver.konfigurieren, &QPushButton::clicked, this, [] {
    desktop::OpenDocument(GetServiceFolder(kVEKeinsatzservice) + QStringLiteral("einsatzserver.ini"));
  });

  // Works through the table rows, so it reaches the services that were found installed when the
  // table was filled. It calls StartServiceByName directly, while the commands for a single
  // service go through StartWithGuardian.
  connect(btnAlleStarten, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
      StartServiceByName(liste->topLevelItem(i)->text(0));
  });
  // Stops in the same order from top to bottom as starting, not in reverse.
  connect(btnAlleBeenden, &QPushButton::clicked, this, [this] {
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
      StopServiceByName(liste->topLevelItem(i)->text(0));
  });
  connect(btnDatenversorgung, &QToolButton::clicked, this, &Tfrmstart::Datenversorgung);
  connect(btnDokumentation, &QToolButton::clicked, this, [] {
    desktop::OpenUrl(DocumentationUrl(QStringLiteral("/dokuwiki2023/doku.php?id=allgemein:1schritte")));
  });

  // Only set up here; it starts with the first PageShow, so no service is queried before the page
  // is shown.
  statustimer = new QTimer(this);
  statustimer->setInterval(1000);
  connect(statustimer, &QTimer::timeout, this, &Tfrmstart::makeservicestatus);
}

// Builds the frame for one service and returns pointers to its parts; the widgets belong to the
// frame, so the returned struct can be copied freely. The fixed text "Installiert." fits because
// PageShow reveals a panel only if its flag is set.
Tfrmstart::Panel Tfrmstart::MakePanel(const QString& title, const QString& service, QWidget* parent) {
  Panel p;
  p.frame = new QFrame(parent);
  p.frame->setObjectName(QStringLiteral("pnl_") + service);
  p.frame->setFrameShape(QFrame::StyledPanel);
  p.frame->setMinimumWidth(190);
  auto* v = new QVBoxLayout(p.frame);
  auto* head = new QLabel(title, p.frame);
  QFont f = head->font();
  f.setBold(true);
  head->setFont(f);
  v->addWidget(head);
  v->addWidget(new QLabel(QStringLiteral("Installiert."), p.frame));
  p.starten = Link(QStringLiteral("Starten"), p.frame);
  p.beenden = Link(QStringLiteral("Beenden"), p.frame);
  // Starts out in the look of a stopped service until SetPanelLinks brings the real state.
  p.beenden->setVisible(false);
  p.konfigurieren = Link(QStringLiteral("Konfigurieren"), p.frame);
  v->addWidget(p.starten);
  v->addWidget(p.beenden);
  v->addWidget(p.konfigurieren);
  // The name is captured by value, because the reference parameter is long gone when the link is
  // clicked.
  connect(p.starten, &QPushButton::clicked, this, [service] { StartWithGuardian(service); });
  connect(p.beenden, &QPushButton::clicked, this, [service] { StopWithGuardian(service); });
  return p;
}

// Reads the flags at each showing and updates the states at once, so the page doesn't wait a
// second for the first tick. The check before start() avoids resetting the interval of a running
// timer.
void Tfrmstart::PageShow() {
  pnlServer.frame->setVisible(main_.bvekserver);
  pnlVekweb.frame->setVisible(main_.bvekweb);
  pnlEinsatzserver.frame->setVisible(main_.beinsatzserver);
  makeservicestatus();
  if (!statustimer->isActive()) statustimer->start();
}

// Adds a row only for an installed service. Column 0 must hold the plain service name, since the
// later state queries and commands read it back as the key.
void Tfrmstart::addservice(const QString& service, const QString& display) {
  if (!IsServiceInstalled(service)) return;
  new QTreeWidgetItem(liste, {service, display, StateText(IsServiceRunning(service))});
}

// The first call that finds services fills the table; later calls rewrite just the status column,
// so the selection survives the ticks. While the table is empty, each call goes through the known
// services again.
void Tfrmstart::listdienste() {
  if (liste->topLevelItemCount() > 0) {
    for (int i = 0; i < liste->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = liste->topLevelItem(i);
      row->setText(2, StateText(IsServiceRunning(row->text(0))));
    }
    return;
  }
  liste->clear();
  for (const KnownService& s : KnownServices()) addservice(s.name, s.display);
}

// Shows exactly one of the two links, the one that makes sense for the state.
void Tfrmstart::SetPanelLinks(Panel& panel, bool running) {
  panel.beenden->setVisible(running);
  panel.starten->setVisible(!running);
}

// Called by the timer and by PageShow. Each flagged service is asked once for its panel and
// buttons, so that these can't contradict each other within one pass.
void Tfrmstart::makeservicestatus() {
  listdienste();
  if (main_.bvekserver) {
    const bool running = IsServiceRunning(kVEKSrv);
    main_.btn_server_start->setVisible(!running);
    main_.btn_server_stop->setVisible(running);
    SetPanelLinks(pnlServer, running);
  }
  if (main_.bvekweb) {
    const bool running = IsServiceRunning(kVekwebservice);
    SetPanelLinks(pnlVekweb, running);
    ShowVekwebDatabase(running);
    main_.btn_vekweb_start->setVisible(!running);
    main_.btn_vekweb_stop->setVisible(running);
  }
  if (main_.beinsatzserver) SetPanelLinks(pnlEinsatzserver, IsServiceRunning(kVEKeinsatzservice));
}

// Shows the last database failure from vekweb.log in the VEKweb panel. The log is consulted only
// while the service runs, because an old entry would say nothing about a stopped one.
void Tfrmstart::ShowVekwebDatabase(bool running) {
  std::optional<DatabaseFailure> failure;
  if (running) {
    // The path is remembered once found, which saves the folder lookup on later ticks. An empty
    // folder leaves it empty, so the next tick tries again.
    if (vekwebLog_.isEmpty()) {
      const QString folder = GetServiceFolder(kVekwebservice);
      if (!folder.isEmpty()) vekwebLog_ = folder + QStringLiteral("vekweb.log");
    }
    if (!vekwebLog_.isEmpty()) failure = LastDatabaseFailure(vekwebLog_.toStdString());
  }
  // Covers a stopped service, an unknown log path and a log without a failure to report; an
  // earlier message is removed in all three cases.
  if (!failure) {
    lblVekwebDatenbank->setVisible(false);
    lblVekwebDatenbank->clear();
    lblVekwebDatenbank->setToolTip(QString());
    return;
  }
  // Both values go into one arg() call, which replaces the markers in a single pass. With chained
  // calls, a "%2" inside the first value would be taken for a marker.
  lblVekwebDatenbank->setText(QStringLiteral("Läuft ohne Datenbank. vekweb.log, %1:\n%2")
                                  .arg(QString::fromStdString(failure->when), QString::fromStdString(failure->reason)));
  lblVekwebDatenbank->setToolTip(QString::fromStdString(failure->line));
  lblVekwebDatenbank->setVisible(true);
}

// Returns the name from column 0, or an empty string without a selection, which callers must check
// before they use it.
QString Tfrmstart::SelectedService() const {
  const auto rows = liste->selectedItems();
  return rows.isEmpty() ? QString() : rows.first()->text(0);
}

// Disables both entries and then enables the one that fits the state shown in the row; without a
// selection both stay disabled. Any text other than kBeendet counts as running.
void Tfrmstart::PopupShow() {
  mnuStarten->setEnabled(false);
  mnuBeenden->setEnabled(false);
  const auto rows = liste->selectedItems();
  if (rows.isEmpty()) return;
  if (rows.first()->text(2) == kBeendet)
    mnuStarten->setEnabled(true);
  else
    mnuBeenden->setEnabled(true);
}

void Tfrmstart::Datenversorgung() {
  if (main_.bvekserver) {
    QString folder = GetServiceFolder(kVEKSrv);
    // Derives the editor's folder from the server's by swapping the first lower-case "server", 6
    // characters long: "C:/VEK/server/" becomes "C:/VEK/editor/". The search respects case, so a
    // "Server" earlier in the path is passed over. Without a match the folder stays and editor.exe
    // is started from there.
    const qsizetype at = folder.indexOf(QStringLiteral("server"), 0, Qt::CaseSensitive);
    if (at >= 0) folder.replace(at, 6, QStringLiteral("editor"));
    desktop::StartProgram(folder + QStringLiteral("editor.exe"));
    // The fallback paths below are meant for a computer without the VEK-Server, so they aren't
    // tried after this start, whatever its result.
    return;
  }
  // Each place is tried, whatever became of the one before.
  for (const QString& path : EditorFallbackPaths()) desktop::StartProgram(path);
}

}  // namespace vek::konfig
