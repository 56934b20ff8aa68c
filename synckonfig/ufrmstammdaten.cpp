/*
 * Keeps the released tables as sections of stammdatensync.ini and shows them in a list. The file
 * is the only store: each action writes to it and then refills the list through LoadList, so the
 * page holds no copy that could differ. Changed adds the restart note and is called only where the
 * file was altered. The database is needed just for releasing a table, to learn its columns;
 * removing and editing work on the file alone.
 */
#include "synckonfig/ufrmstammdaten.h"

#include <QGridLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/db_query.h"
#include "desktop/pagenote.h"
#include "desktop/pagestyle.h"
#include "synckonfig/stammdatentabellen.h"
#include "synckonfig/ufrmmain.h"

namespace vek::synckonfig {
namespace {

// The one key that releasing, editing and saving share.
const char kFelder[] = "Felder";

QToolButton* IconButton(const QString& name, const QString& text, const QString& icon, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(QIcon(QStringLiteral(":/synckonfig/") + icon + QStringLiteral(".svg")));
  b->setIconSize(QSize(22, 22));
  // The button shows only a picture, so the same text serves as tooltip and as name for assistive
  // technology.
  b->setToolTip(text);
  b->setAccessibleName(text);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

}  // namespace

TfrmStammdaten::TfrmStammdaten(Tfrmmain& main, QWidget* parent) : desktop::DockPage(parent), main_(main) {
  setObjectName(QStringLiteral("frmStammdaten"));
  auto* page = desktop::PageColumn(
      this, QStringLiteral("Austausch Stammdaten"),
      QStringLiteral(
          "Legen Sie fest, welche Stammdaten via VEKsync abgerufen werden dürfen. In der Liste der "
          "freigegebenen Stammdaten werden die freigegebenen Tabellen aus der Datenbank aufgelistet. "
          "Per Doppelklick auf eine Tabelle können Sie auch die freigegebenen Spalten anpassen. "
          "Alternativ kann hierfür auch die Datei \"stammdatensync.ini\" bearbeitet werden."));

  auto* body = new QHBoxLayout;
  body->setSpacing(24);
  auto* left = new QVBoxLayout;
  left->addWidget(desktop::GroupTitle(QStringLiteral("Freigegebene Stammdaten"), this));
  auto* listRow = new QHBoxLayout;
  lbtables = new QListWidget(this);
  lbtables->setObjectName(QStringLiteral("lbtables"));
  lbtables->setAccessibleName(QStringLiteral("Freigegebene Stammdaten"));
  lbtables->setMinimumWidth(260);
  listRow->addWidget(lbtables, 1);
  auto* tools = new QVBoxLayout;
  btnEntfernen = IconButton(QStringLiteral("btnEntfernen"), QStringLiteral("Freigabe entfernen"),
                            QStringLiteral("entfernen"), this);
  btnBearbeiten = IconButton(QStringLiteral("btnBearbeiten"), QStringLiteral("Felder bearbeiten"),
                             QStringLiteral("bearbeiten"), this);
  tools->addWidget(btnEntfernen);
  tools->addWidget(btnBearbeiten);
  tools->addStretch(1);
  listRow->addLayout(tools);
  left->addLayout(listRow, 1);
  body->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  right->addWidget(desktop::GroupTitle(QStringLiteral("Daten in Freigabe hinzufügen"), this));
  auto* grid = new QGridLayout;
  grid->setSpacing(6);
  const auto& groups = FreigabeGruppen();
  for (std::size_t i = 0; i < groups.size(); ++i) {
    auto* b = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QString::fromUtf8(groups[i].caption),
                              this);
    b->setObjectName(QStringLiteral("btnFreigabe%1").arg(i));
    b->setCursor(Qt::PointingHandCursor);
    b->setProperty("release", true);
    // Two buttons to a row: index 0 and 1 fill row 0, and index 3 lands in row 1, column 1.
    grid->addWidget(b, static_cast<int>(i / 2), static_cast<int>(i % 2));
    // The index is captured by value because the loop variable is gone by the time of a click. It
    // also ties the button to its entry in FreigabeGruppen and in btnFreigabe.
    connect(b, &QPushButton::clicked, this, [this, i] { AddGroup(i); });
    btnFreigabe.push_back(b);
  }
  right->addLayout(grid);
  right->addStretch(1);
  body->addLayout(right, 1);
  page->addLayout(body, 1);
  lblHinweis = desktop::PageNote(this);
  page->addWidget(lblHinweis);

  connect(btnEntfernen, &QToolButton::clicked, this, [this] {
    const std::string table = Selected();
    if (!table.empty()) DeleteTableFromFreigabe(table);
  });
  // Shared by the button and the double click. The item that the double click passes is dropped;
  // both go by the selection.
  auto edit = [this] {
    const std::string table = Selected();
    if (!table.empty()) EditTable(table);
  };
  connect(btnBearbeiten, &QToolButton::clicked, this, edit);
  connect(lbtables, &QListWidget::itemDoubleClicked, this, edit);
}

std::string TfrmStammdaten::Selected() const {
  const QListWidgetItem* item = lbtables->currentItem();
  // An item can be current, that is hold the keyboard position, without being selected. Without
  // the second test a removal could hit a table that is not highlighted.
  if (!item || !item->isSelected()) return {};
  return item->text().toStdString();
}

void TfrmStammdaten::AddTable2Freigabe(const std::string& table) {
  // Only a name of the fixed list reaches the statement, never a typed or
  // stored text.
  const char* fixed = FesteTabelle(table);
  // Table names cannot be bound as statement parameters, so the name is concatenated below; from
  // here on the program's own constant is used instead of the argument.
  if (!fixed) throw std::runtime_error("\"" + table + "\" ist keine freigebbare Stammdatentabelle.");
  std::string felder;
  {
    // The block ends the query first and then the connection, before the file is touched. The pool
    // has only one connection, and AddGroup comes back here for its next table.
    auto con = main_.NewConnection();
    Query q(*con);
    // The condition is never true, so no row is read, but the result still describes all columns
    // of the table.
    q.SetSQL(std::string("SELECT * FROM ") + fixed + " WHERE 1=0");
    q.Open();
    felder = FreigabeFelder(q.Fields());
  }
  IniFile& ini = *main_.Inifile_stammdaten;
  // An existing column list stays, so pressing the button again does not undo an administrator's
  // edits. A section with an empty Felder is filled like a new one. The check follows the query,
  // so a database failure raises even for a table that is already released.
  if (!ini.ReadString(fixed, kFelder, "").empty()) {
    LoadList();
    return;
  }
  ini.WriteString(fixed, kFelder, felder);
  Changed();
}

void TfrmStammdaten::AddGroup(std::size_t group) {
  const auto& groups = FreigabeGruppen();
  if (group >= groups.size()) return;
  // Each table is written before the next is tried. If the third of a group fails, the first two
  // stay released and the exception goes on to the caller.
  for (const char* table : groups[group].tables) AddTable2Freigabe(table);
}

void TfrmStammdaten::PageShow() {
  desktop::SetNote(lblHinweis, {});
  LoadList();
}

void TfrmStammdaten::Changed() {
  LoadList();
  desktop::SetNote(lblHinweis, {desktop::RestartNote()});
}

void TfrmStammdaten::LoadList() {
  // Clearing also drops the selection, so after each change the user has to select an entry again
  // before removing or editing.
  lbtables->clear();
  for (const auto& section : main_.Inifile_stammdaten->ReadSections())
    lbtables->addItem(QString::fromStdString(section));
}

void TfrmStammdaten::DeleteTableFromFreigabe(const std::string& table) {
  // The edited column list goes with the section; releasing the table again starts from the
  // default columns.
  main_.Inifile_stammdaten->EraseSection(table);
  Changed();
}

void TfrmStammdaten::EditTable(const std::string& table) {
  IniFile& ini = *main_.Inifile_stammdaten;
  const std::string current = ini.ReadString(table, kFelder, "");
  // With an empty or missing Felder no box opens and the list is only read again.
  if (!current.empty()) {
    QInputDialog box(this);
    box.setObjectName(QStringLiteral("dlgFelder"));
    box.setWindowTitle(QStringLiteral("Felder bearbeiten"));
    box.setLabelText(QStringLiteral("Bearbeiten Sie die Felder"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString::fromStdString(current));
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Abbrechen"));
    box.resize(640, box.sizeHint().height());
    const bool ok = box.exec() == QDialog::Accepted;
    // Cancel yields the text read before the box opened, so the write below leaves the value as it
    // was and no restart note appears. The same holds for OK without an edit.
    const std::string felder = ok ? box.textValue().toStdString() : current;
    ini.WriteString(table, kFelder, felder);
    if (felder != current) {
      Changed();
      return;
    }
  }
  LoadList();
}

void TfrmStammdaten::SaveTable(const std::string& table, const std::string& felder) {
  // Replaces whatever list is there, unlike AddTable2Freigabe, which keeps a non-empty one.
  main_.Inifile_stammdaten->WriteString(table, kFelder, felder);
  Changed();
}

}  // namespace vek::synckonfig
