/*
 * Builds the window with its three page forms and gives them the settings files and the database
 * connection. The constructor only makes widgets and connects them. The settings objects stay null
 * until FormShow, which the first showEvent queues, so nothing may read them earlier. FormShow
 * then opens the files, tries the database and docks the start page, whether or not the database
 * answered. Pages reach the single pooled connection through NewConnection.
 */
#include "synckonfig/ufrmmain.h"

#include <QApplication>
#include <QIcon>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "desktop/dbfailure.h"
#include "desktop/toolbutton.h"
#include "platform/paths.h"
#include "synckonfig/ufrmeinsatz.h"
#include "synckonfig/ufrmstammdaten.h"
#include "synckonfig/ufrmstart.h"
#include "synckonfig/vekstyle.h"

namespace vek::synckonfig {
namespace {

QToolButton* ToolbarButton(const QString& text, const QString& name, const QString& icon,
                           QWidget* parent) {
  // The icon is looked up in the program's resources: "stammdaten" becomes
  // ":/synckonfig/stammdaten.svg". QIcon reports no error for a path it cannot find, so a misspelt
  // name only shows as a button without a picture.
  auto* b = desktop::BarButton(text, name, QIcon(QStringLiteral(":/synckonfig/") + icon + QStringLiteral(".svg")),
                               Qt::ToolButtonTextUnderIcon, parent);
  b->setIconSize(QSize(32, 32));
  b->setMinimumWidth(120);
  return b;
}

}  // namespace

Tfrmmain::Tfrmmain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("frmmain"));
  setWindowTitle(QStringLiteral("VEKsync Konfiguration"));
  resize(1000, 720);
  // Has to come before BuildToolbar, whose icons are read from these resources.
  InitVekResources();

  auto* central = new QWidget(this);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  toolbar = new QTabWidget(central);
  toolbar->setObjectName(QStringLiteral("toolbar"));
  toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  BuildToolbar();
  outer->addWidget(toolbar);
  dockpanel = new desktop::PageHost(central);
  dockpanel->setObjectName(QStringLiteral("dockpanel"));
  outer->addWidget(dockpanel, 1);
  setCentralWidget(central);

  closetimer = new QTimer(this);
  closetimer->setObjectName(QStringLiteral("closetimer"));
  closetimer->setInterval(500);
  closetimer->setSingleShot(true);
  // The window only announces the end; main connects the signal to QApplication::exit, which makes
  // the status the program's exit code.
  connect(closetimer, &QTimer::timeout, this, [this] { emit programEnds(kExitNoDatabase); });

  // The pages receive a reference to a window whose settings objects are still null, so their
  // constructors may keep it but must not read a file through it.
  frmstart = new Tfrmstart(*this, dockpanel);
  frmStammdaten = new TfrmStammdaten(*this, dockpanel);
  frmEinsatz = new TfrmEinsatz(*this, dockpanel);
  // A child widget that is not hidden explicitly would appear together with the window, and all
  // three pages would show at once.
  for (desktop::DockPage* page : {static_cast<desktop::DockPage*>(frmstart),
                                  static_cast<desktop::DockPage*>(frmStammdaten),
                                  static_cast<desktop::DockPage*>(frmEinsatz)})
    page->hide();

  connect(btnGrundkonfiguration, &QToolButton::clicked, this, [this] { dockform(frmstart); });
  connect(btnEinsatzaustausch, &QToolButton::clicked, this, [this] { dockform(frmEinsatz); });
  connect(btnStammdaten, &QToolButton::clicked, this, [this] { dockform(frmStammdaten); });
}

Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::BuildToolbar() {
  auto* tab = new QWidget(toolbar);
  tab->setObjectName(QStringLiteral("tabStart"));
  auto* row = new QHBoxLayout(tab);
  row->setContentsMargins(6, 4, 6, 4);
  row->setSpacing(4);
  btnGrundkonfiguration = ToolbarButton(QStringLiteral(" Grundkonfiguration"),
                                        QStringLiteral("btnGrundkonfiguration"),
                                        QStringLiteral("grundkonfiguration"), tab);
  btnEinsatzaustausch = ToolbarButton(QStringLiteral(" Einsatzaustausch"),
                                      QStringLiteral("btnEinsatzaustausch"), QStringLiteral("einsatzaustausch"), tab);
  btnStammdaten = ToolbarButton(QStringLiteral(" Stammdaten"), QStringLiteral("btnStammdaten"),
                                QStringLiteral("stammdaten"), tab);
  row->addWidget(btnGrundkonfiguration);
  row->addWidget(btnEinsatzaustausch);
  row->addWidget(btnStammdaten);
  row->addStretch(1);
  toolbar->addTab(tab, QStringLiteral("Start"));
}

void Tfrmmain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored. The flag covers a later hide and show by the program; without it FormShow would
  // replace the settings objects and the pool.
  if (shownOnce_ || event->spontaneous()) return;
  shownOnce_ = true;
  // After the window is on the screen, so that the message stands in front of it.
  QTimer::singleShot(0, this, &Tfrmmain::FormShow);
}

void Tfrmmain::FormShow() {
  const auto folder = paths::ProgramFolder();
  IniFile_vekweb = std::make_unique<IniFile>(folder / "vekweb.ini");
  Inifile_stammdaten = std::make_unique<IniFile>(folder / "stammdatensync.ini");
  Inifile_api = std::make_unique<IniFile>(folder / "vekapi.ini");

  databaseSettings = WithInteractiveTimeouts(DbSettingsFromIni(*IniFile_vekweb));
  QString failure;
  try {
    DbLibraryInit();
    DbPoolOptions options;
    // With one connection in the pool, a caller has to give it back before NewConnection is called
    // again; otherwise the second call waits for it, up to 2000 ms.
    options.maxConnections = 1;
    options.checkoutWait = std::chrono::milliseconds(2000);
    auto pool = std::make_unique<DbPool>(databaseSettings, options);
    pool->Acquire();  // opened once here, then kept idle in the pool
    // Reached only when Acquire succeeded, so a non-null database means that a connection could be
    // opened once. NewConnection relies on this.
    database = std::move(pool);
  } catch (const std::exception& e) {
    // Even an exception with an empty text gives a QString that is empty but not null, so the
    // isNull test below still sees the failure.
    failure = QString::fromUtf8(e.what());
  }
  dockform(frmstart);
  if (!failure.isNull()) {
    QMessageBox::critical(this, windowTitle(),
                          QStringLiteral("Es konnte keine Verbindung zur Datenbank aufgebaut werden! ") + failure);
    // The message box blocks until it is dismissed, so the 500 ms count from then and not from its
    // appearance.
    closetimer->start();
  }
}

void Tfrmmain::dockform(desktop::DockPage* page) {
  dockpanel->dockform(page);
  update();
}

std::unique_ptr<Connection> Tfrmmain::NewConnection() const {
  // Both failures, no pool and a failed Acquire, carry the same lead-in, so a page can show the
  // text as it comes.
  if (!database) throw std::runtime_error(std::string(desktop::kConnectLeadIn) + "keine Verbindung zur Datenbank.");
  try {
    return database->Acquire();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(desktop::kConnectLeadIn) + e.what());
  }
}

}  // namespace vek::synckonfig
