/*
 * Shows the two exchange switches and writes a switch to vekweb.ini the moment it is toggled.
 * PageShow carries the file's values to the boxes, Write carries a toggle to the file, and both
 * use ReadSwitches to find out which values deserve a line in the note. The edit buttons dock the
 * other pages through the main window.
 */
#include "synckonfig/ufrmstart.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "desktop/pagenote.h"
#include "desktop/pagestyle.h"
#include "synckonfig/ufrmeinsatz.h"
#include "synckonfig/ufrmmain.h"
#include "synckonfig/ufrmstammdaten.h"

namespace vek::synckonfig {
namespace {

QCheckBox* ExchangeSwitch(const QString& name, const QString& group, QWidget* parent) {
  auto* cb = new QCheckBox(QStringLiteral("Austausch aktiv"), parent);
  cb->setObjectName(name);
  cb->setProperty("switch", true);  // drawn as a switch by "VEK Style"
  // Both boxes have the same caption; the group's title in front tells them apart for a screen
  // reader.
  cb->setAccessibleName(group + QStringLiteral(": Austausch aktiv"));
  cb->setCursor(Qt::PointingHandCursor);
  return cb;
}

}  // namespace

Tfrmstart::Tfrmstart(Tfrmmain& main, QWidget* parent) : desktop::DockPage(parent), main_(main) {
  setObjectName(QStringLiteral("frmstart"));
  auto* page = desktop::PageColumn(this, QStringLiteral("Konfiguration VEKsync"));

  struct Group {
    QString title;
    QString switchName;
    QString button;
    QString buttonName;
    // Addresses of the page's own members, through which the loop below stores the widgets it
    // makes. The connects after the loop depend on that.
    QCheckBox** box;
    QPushButton** edit;
  };
  const Group groups[] = {
      {QStringLiteral("Austausch Einsatzdaten"), QStringLiteral("cbEinsatzdaten"),
       QStringLiteral("Konfiguration Einsatzaustausch bearbeiten"), QStringLiteral("btnEinsatzKonfig"),
       &cbEinsatzdaten, &btnEinsatzKonfig},
      {QStringLiteral("Austausch Stammdaten"), QStringLiteral("cbStammdaten"),
       QStringLiteral("Konfiguration Stammdaten bearbeiten"), QStringLiteral("btnStammdatenKonfig"),
       &cbStammdaten, &btnStammdatenKonfig},
  };
  for (const Group& g : groups) {
    page->addSpacing(12);
    page->addWidget(desktop::GroupTitle(g.title, this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 6, 4, 6);
    *g.box = ExchangeSwitch(g.switchName, g.title, this);
    row->addWidget(*g.box);
    row->addSpacing(24);
    *g.edit = new QPushButton(g.button, this);
    (*g.edit)->setObjectName(g.buttonName);
    (*g.edit)->setCursor(Qt::PointingHandCursor);
    row->addWidget(*g.edit);
    row->addStretch(1);
    page->addLayout(row);
  }
  page->addStretch(1);
  lblHinweis = desktop::PageNote(this);
  page->addWidget(lblHinweis);

  // toggled: a click, the keyboard and an assistive technology's toggle all
  // write; PageShow's setChecked does not (its signals are blocked).
  connect(cbEinsatzdaten, &QCheckBox::toggled, this, [this](bool on) { Write("Aktiv", on); });
  connect(cbStammdaten, &QCheckBox::toggled, this, [this](bool on) { Write("StammDatenSync", on); });
  // The page pointer is read from the main window at the click. This page is made first, so at
  // this point frmEinsatz and frmStammdaten are still null and must not be captured by value.
  connect(btnEinsatzKonfig, &QPushButton::clicked, this, [this] { main_.dockform(main_.frmEinsatz); });
  connect(btnStammdatenKonfig, &QPushButton::clicked, this,
          [this] { main_.dockform(main_.frmStammdaten); });
}

QStringList Tfrmstart::ReadSwitches(bool* einsatz, bool* stammdaten) const {
  // One reader serves both keys, so its lines cover both values.
  desktop::BoolReader reader(*main_.IniFile_vekweb, QStringLiteral("vekweb.ini"));
  *einsatz = reader.Read("API", "Aktiv", false);
  *stammdaten = reader.Read("API", "StammDatenSync", false);
  return reader.Lines();
}

void Tfrmstart::PageShow() {
  // The blockers last until the end of the function. Without them, a box that is off while the
  // file says on would emit toggled, and merely showing the page would write the file and put up
  // the restart note.
  const QSignalBlocker einsatz(cbEinsatzdaten);
  const QSignalBlocker stammdaten(cbStammdaten);
  bool e = false, s = false;
  const QStringList lines = ReadSwitches(&e, &s);
  cbEinsatzdaten->setChecked(e);
  cbStammdaten->setChecked(s);
  desktop::SetNote(lblHinweis, lines);
}

void Tfrmstart::Write(const char* key, bool on) {
  main_.IniFile_vekweb->WriteBool("API", key, on);
  bool e = false, s = false;
  // Read after the write, so the note fits the new file: a line about the value just replaced
  // disappears, while one about the other key stays. The two states are not used, as the clicked
  // box already shows its own.
  QStringList lines = ReadSwitches(&e, &s);
  lines << desktop::RestartNote();
  desktop::SetNote(lblHinweis, lines);
}

}  // namespace vek::synckonfig
