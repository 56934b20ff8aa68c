/*
 * Lets the user choose which kinds of operation data are received and which are provided, as two
 * check lists over the switches of vekapi.ini. Showing the page loads both lists from the file's
 * two sections, and the save button writes both back. Rows and kEinsatzkategorien share one order,
 * and that index is the only link between a check box and its key. The ini object belongs to the
 * main form and is reached through main_.
 */
#include "synckonfig/ufrmeinsatz.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "api/apikonfig.h"
#include "desktop/pagenote.h"
#include "desktop/pagestyle.h"
#include "synckonfig/einsatzkategorien.h"
#include "synckonfig/ufrmmain.h"

namespace vek::synckonfig {
namespace {

// Section names in vekapi.ini, used for reading and writing alike; ServiceDefault also compares
// them with the web service's switch table.
const char kEmpfangen[] = "Empfangen";
const char kSenden[] = "Senden";

QListWidget* CheckList(const QString& name, QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for 15 rows of 22 pixels, 330 in all, matching the number of categories.
  list->setMinimumHeight(15 * 22);
  return list;
}

// The default the web service gives a switch of vekapi.ini (a missing key or
// one that holds no number).
bool ServiceDefault(std::string_view section, std::string_view key) {
  // Taking the default from the service's own table keeps the page in step with what the service
  // does when a key is missing. A switch the table does not list counts as off.
  for (const auto& s : APISwitchTable())
    if (s.section == section && s.iniKey == key) return s.def;
  return false;
}

void Fill(QListWidget* list, desktop::BoolReader& reader, const char* section) {
  // PageShow can run repeatedly; without clearing, each run would append the categories again and
  // shift the rows away from their keys.
  list->clear();
  for (const auto& k : kEinsatzkategorien) {
    // Passing the list as parent appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(QString::fromUtf8(k.caption), list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(reader.Read(section, k.key, ServiceDefault(section, k.key)) ? Qt::Checked : Qt::Unchecked);
  }
}

bool Checked(QListWidget* list, int row) {
  // item() returns null for a row that does not exist, which then reads as unchecked.
  const QListWidgetItem* item = list->item(row);
  return item && item->checkState() == Qt::Checked;
}

}  // namespace

// Only builds the widgets and leaves both lists empty; PageShow fills them. The main form is kept
// by reference and has to outlive this page.
TfrmEinsatz::TfrmEinsatz(Tfrmmain& main, QWidget* parent) : desktop::DockPage(parent), main_(main) {
  setObjectName(QStringLiteral("frmEinsatz"));
  auto* page = desktop::PageColumn(
      this, QStringLiteral("Austausch Einsatzdaten"),
      QStringLiteral(
          "Legen Sie fest, welche Daten über dieses System als Zentralsystem ausgetauscht werden dürfen. "
          "Wenn Sie bestimmte Funktionen deaktiveren, können untergeordnete Systeme diese Daten nicht "
          "mehr senden oder abfragen. Unter \"Empang von Daten\" legen Sie fest, welche Daten "
          "untergeordnete Systeme an dieses System senden dürfen. Unter \"Bereitstellen von Daten\" "
          "legen Sie fest, welche Daten dieses System den untergeordneten System bereitstellt. Nur "
          "diese Daten können untergeordnete Systeme dann abrufen."));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(4);
  clbEmpfang = CheckList(QStringLiteral("clbEmpfang"), this);
  clbSenden = CheckList(QStringLiteral("clbSenden"), this);
  clbEmpfang->setAccessibleName(QStringLiteral("Empfang von Daten"));
  clbSenden->setAccessibleName(QStringLiteral("Bereitstellen von Daten"));
  grid->addWidget(desktop::GroupTitle(QStringLiteral("Empfang von Daten"), this), 0, 0);
  grid->addWidget(desktop::GroupTitle(QStringLiteral("Bereitstellen von Daten"), this), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Folgende Daten werden vom System verarbeitet:"), this), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Folgende Daten stellt das System bereit:"), this), 1, 1);
  grid->addWidget(clbEmpfang, 2, 0);
  grid->addWidget(clbSenden, 2, 1);
  page->addLayout(grid, 1);

  auto* row = new QHBoxLayout;
  btnSpeichern = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                 QStringLiteral("  Speichern"), this);
  btnSpeichern->setObjectName(QStringLiteral("btnSpeichern"));
  btnSpeichern->setCursor(Qt::PointingHandCursor);
  row->addStretch(1);
  row->addWidget(btnSpeichern);
  page->addLayout(row);
  lblHinweis = desktop::PageNote(this);
  page->addWidget(lblHinweis);

  connect(btnSpeichern, &QPushButton::clicked, this, &TfrmEinsatz::Speichern);
}

void TfrmEinsatz::PageShow() {
  // One reader serves both lists, so its lines are fetched only after the second Fill and cover
  // both sections.
  desktop::BoolReader reader(*main_.Inifile_api, QStringLiteral("vekapi.ini"));
  Fill(clbEmpfang, reader, kEmpfangen);
  Fill(clbSenden, reader, kSenden);
  desktop::SetNote(lblHinweis, reader.Lines());
}

// Expects PageShow to have filled the lists: with empty ones, Checked is false for every row and
// all switches would be written as off.
void TfrmEinsatz::Speichern() {
  IniFile& ini = *main_.Inifile_api;
  for (int i = 0; i < static_cast<int>(kEinsatzkategorien.size()); ++i) {
    const char* key = kEinsatzkategorien[static_cast<std::size_t>(i)].key;
    // Both sections use the same key, so each category writes two values, 30 in total. Unchanged
    // ones are written too, which turns defaults that were merely shown into explicit entries.
    ini.WriteBool(kEmpfangen, key, Checked(clbEmpfang, i));
    ini.WriteBool(kSenden, key, Checked(clbSenden, i));
  }
  // Every key now holds a number: what is left to say is the restart.
  desktop::SetNote(lblHinweis, {desktop::RestartNote()});
}

}  // namespace vek::synckonfig
