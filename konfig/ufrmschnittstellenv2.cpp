/*
 * Lists the rows of SCHNITTSTELLE_DEF in a tree and runs toolbar, menu and double-click commands
 * on the current row. PageShow opens the page's own connection with the VEK-Server's ini file,
 * keeps a copy of the login and has RefreshList fill the tree. Commands that write do so over that
 * connection, directly or through the modal dialog, and then read the whole list again instead of
 * patching single rows. Konfigurieren writes nothing here: it passes the kept login on to the
 * interface's own program.
 */
#include "konfig/ufrmschnittstellenv2.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db_helpers.h"
#include "desktop/errordisplay.h"
#include "desktop/shell.h"
#include "konfig/pagestyle.h"
#include "konfig/ufrmschnittstelle.h"
#include "konfig/ufrmserverkonfig.h"

namespace vek::konfig {
namespace {

// The order must match the header labels, and the column count of 4 set on the grid must grow with
// it.
enum Column { kStatus, kId, kBeschreibung, kDateiname };
// Carries the active flag as data on the status cell, which otherwise shows nothing but an icon.
constexpr int kStarttypRole = Qt::UserRole + 1;

}  // namespace

Tfrmschnittstellenv2::Tfrmschnittstellenv2(QWidget* parent) : DockPage(parent) {
  setObjectName(QStringLiteral("frmschnittstellenv2"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addWidget(PageTitle(QStringLiteral("Schnittstellen"), this));
  auto* note = new QLabel(QStringLiteral("Bitte beachten Sie, dass Änderungen in diesem Bereich erst nach einem Neustart "
                                         "des VEK-Servers bzw. der Schnittstelle aktiv sind."),
                          this);
  note->setWordWrap(true);
  layout->addWidget(note);

  // The same two icons serve the toolbar, the context menu and, taken back from the menu actions,
  // the rows of the list.
  const QIcon on = style()->standardIcon(QStyle::SP_DialogApplyButton);
  const QIcon off = style()->standardIcon(QStyle::SP_DialogCancelButton);
  toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  actHinzufuegen = toolbar->addAction(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral(" Hinzufügen"));
  actLoeschen = toolbar->addAction(style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral(" Löschen"));
  actGrunddaten = toolbar->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QStringLiteral(" Grunddaten"));
  actKonfigurieren = toolbar->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QStringLiteral(" Konfigurieren"));
  toolbar->addSeparator();
  actAktivieren = toolbar->addAction(on, QString());
  actAktivieren->setToolTip(QStringLiteral("Schnittstelle aktivieren"));
  actDeaktivieren = toolbar->addAction(off, QString());
  actDeaktivieren->setToolTip(QStringLiteral("Schnittstelle deaktivieren"));
  layout->addWidget(toolbar);

  grid = new QTreeWidget(this);
  grid->setRootIsDecorated(false);
  grid->setColumnCount(4);
  grid->setHeaderLabels({QString(), QStringLiteral("ID"), QStringLiteral("Beschreibung"), QStringLiteral("Dateiname")});
  grid->headerItem()->setTextAlignment(kId, Qt::AlignCenter);
  grid->header()->setSectionResizeMode(kStatus, QHeaderView::Fixed);
  grid->setColumnWidth(kStatus, 28);
  grid->setColumnWidth(kId, 50);
  grid->setColumnWidth(kBeschreibung, 260);
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(grid, 1);

  popup = new QMenu(this);
  mnuHinzufuegen = popup->addAction(QStringLiteral("Schnittstelle &hinzufügen"));
  mnuLoeschen = popup->addAction(QStringLiteral("Schnittstelle &löschen"));
  popup->addSeparator();
  mnuDefinition = popup->addAction(QStringLiteral("De&finition"));
  mnuKonfiguration = popup->addAction(QStringLiteral("&Konfiguration"));
  // Marks the entry that a double-click on a row also runs.
  popup->setDefaultAction(mnuKonfiguration);
  popup->addSeparator();
  mnuAktivieren = popup->addAction(on, QStringLiteral("Schnittstelle &aktivieren"));
  mnuDeaktivieren = popup->addAction(off, QStringLiteral("Schnittstelle &deaktivieren"));

  // The dialog gets a function and not a connection, because nothing is open yet while the page is
  // being built; Con() is called when the dialog needs it. One dialog serves every call of
  // OpenDialog and is deleted with the page as its parent.
  dialog = new TfrmSchnittstelle([this]() -> Connection& { return db_.Con(); }, this);

  // Each toolbar action and its menu twin end in the same method, so a change to a command is made
  // once.
  for (QAction* a : {actHinzufuegen, mnuHinzufuegen}) connect(a, &QAction::triggered, this, [this] { Hinzufuegen(); });
  for (QAction* a : {actLoeschen, mnuLoeschen}) connect(a, &QAction::triggered, this, [this] { Loeschen(); });
  for (QAction* a : {actGrunddaten, mnuDefinition}) connect(a, &QAction::triggered, this, [this] { Grunddaten(); });
  for (QAction* a : {actKonfigurieren, mnuKonfiguration})
    connect(a, &QAction::triggered, this, [this] { Konfigurieren(); });
  for (QAction* a : {actAktivieren, mnuAktivieren}) connect(a, &QAction::triggered, this, [this] { Aktivieren(); });
  for (QAction* a : {actDeaktivieren, mnuDeaktivieren}) connect(a, &QAction::triggered, this, [this] { Deaktivieren(); });
  connect(grid, &QTreeWidget::itemDoubleClicked, this, [this] { Konfigurieren(); });
  // The tree reports the position in viewport coordinates, so the viewport has to map it; the tree
  // itself would be off by the header's height.
  connect(grid, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { popup->popup(grid->viewport()->mapToGlobal(pos)); });
}

// Connects once and reuses the open connection on later showings. The grid is emptied before the
// attempt, so after a failure no old row is left and the commands that need a row return early.
// The login is copied after a successful open, so that KonfigArguments passes on the one that
// worked.
void Tfrmschnittstellenv2::PageShow() {
  if (!db_.IsOpen()) {
    grid->clear();
    // A failure is shown behind the database lead-in (the general error display).
    if (!desktop::Guarded([this] { db_.Open(Tfrmserverkonfig::KonfigFile().toStdString()); })) return;
    dbuser_ = QString::fromStdString(db_.login().user);
    dbpw_ = QString::fromStdString(db_.login().password);
    dbpath_ = QString::fromStdString(db_.login().database);
  }
  desktop::Guarded([this] { RefreshList(); });
}

// Rebuilds the tree from the table and puts the selection back by ID. The ID has to be read before
// clear(), which drops the current item.
void Tfrmschnittstellenv2::RefreshList() {
  const int keep = SelectedId();
  grid->clear();
  if (!db_.IsOpen()) return;
  const QIcon on = mnuAktivieren->icon();
  const QIcon off = mnuDeaktivieren->icon();
  auto q = OpenQuery(db_.Con(), "SELECT * FROM SCHNITTSTELLE_DEF ORDER BY id");
  for (; !q->Eof(); q->Next()) {
    auto* item = new QTreeWidgetItem(grid);
    // Exactly "1" counts as active; any other text, the default "" included, shows the off icon.
    const bool active = FieldAsStringDef(*q, "STARTTYP", "") == "1";
    item->setIcon(kStatus, active ? on : off);
    item->setData(kStatus, kStarttypRole, active);
    item->setText(kId, QString::fromStdString(FieldAsStringDef(*q, "ID", "")));
    item->setTextAlignment(kId, Qt::AlignCenter);
    item->setText(kBeschreibung, QString::fromStdString(FieldAsStringDef(*q, "BESCHREIBUNG", "")));
    item->setText(kDateiname, QString::fromStdString(FieldAsStringDef(*q, "DATEINAME", "")));
    // With 7 selected before, the row whose ID reads 7 becomes current again, wherever it now
    // stands in the order.
    if (item->text(kId).toInt() == keep) grid->setCurrentItem(item);
  }
  // Reached with no match after the first fill or after the selected row was deleted; the first
  // row is then taken, so a filled list has a current row.
  if (!grid->currentItem() && grid->topLevelItemCount() > 0) grid->setCurrentItem(grid->topLevelItem(0));
}

// Callers test for a value below 0 to mean "no row", so stored IDs must not be negative.
int Tfrmschnittstellenv2::SelectedId() const {
  const QTreeWidgetItem* item = grid->currentItem();
  return item ? item->text(kId).toInt() : -1;
}

// Switch and value are separate list entries, which keeps a database path with spaces in one
// argument. For id 7 the list ends in "-id", "7".
QStringList Tfrmschnittstellenv2::KonfigArguments(int id) const {
  return {QStringLiteral("/konfig"), QStringLiteral("-user"), dbuser_, QStringLiteral("-pass"), dbpw_,
          QStringLiteral("-VEKdb"),  dbpath_, QStringLiteral("-id"), QString::number(id)};
}

void Tfrmschnittstellenv2::OpenDialog(int id) {
  // Whatever the outcome, the list shows the database afterwards.
  struct Refresh {
    Tfrmschnittstellenv2* page;
    // Runs when OpenDialog is left, also by an exception from ShowModal. Guarded is needed here,
    // because an exception leaving a destructor would end the program.
    ~Refresh() { desktop::Guarded([this] { page->RefreshList(); }); }
  } refresh{this};
  // ShowModal takes a reference, so it works on this method's own copy of the ID and the caller's
  // value stays as it was.
  dialog->ShowModal(id);
}

void Tfrmschnittstellenv2::Hinzufuegen() {
  // The other commands stop when there is no row; adding needs none, so it checks the connection
  // itself.
  if (!db_.IsOpen()) return;
  OpenDialog(-1);
}

void Tfrmschnittstellenv2::Grunddaten() {
  const int id = SelectedId();
  if (id < 0) return;
  OpenDialog(id);
}

void Tfrmschnittstellenv2::Loeschen() {
  const int id = SelectedId();
  if (id < 0) return;
  QMessageBox box(QMessageBox::NoIcon, windowTitle(),
                  QStringLiteral("Möchten sie die ausgewählte Schnittstelle wirklich löschen?"),
                  QMessageBox::Yes | QMessageBox::Cancel, this);
  // Escape or closing the box counts as Cancel and leaves both tables untouched.
  if (box.exec() != QMessageBox::Yes) return;
  // The routes go first because they refer to the interface by its ID; the other order would leave
  // them pointing at a row that is gone.
  ExecuteSQL(db_.Con(), "DELETE FROM SCHNITTSTELLE_ROUTE WHERE SCHNITTSTELLEID = :param1", {DbValue(id)});
  ExecuteSQL(db_.Con(), "DELETE FROM SCHNITTSTELLE_DEF WHERE ID = :param1", {DbValue(id)});
  RefreshList();
}

// Writes 1 for active or 0 for inactive. The list is read again before the notice appears, so the
// new icon already shows behind the message box.
void Tfrmschnittstellenv2::SetStarttyp(int value) {
  const int id = SelectedId();
  if (id < 0) return;
  ExecuteSQL(db_.Con(), "UPDATE SCHNITTSTELLE_DEF SET STARTTYP = :param1 WHERE ID = :param2",
             {DbValue(value), DbValue(id)});
  RefreshList();
  QMessageBox::information(this, windowTitle(),
                           QStringLiteral("Bitte beachten Sie, dass Ihre Änderung erst nach einem Neustart des VEK-Server "
                                          "aktiv wird."));
}

// Takes program and ID from the cells of the current row without asking the database, so it relies
// on the list having been refreshed after each change.
void Tfrmschnittstellenv2::Konfigurieren() {
  const QTreeWidgetItem* item = grid->currentItem();
  if (!item) return;
  desktop::StartProgram(item->text(kDateiname), KonfigArguments(item->text(kId).toInt()));
}

}  // namespace vek::konfig
