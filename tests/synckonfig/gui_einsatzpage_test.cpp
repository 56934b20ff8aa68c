// The operation-data exchange page: what it shows of vekapi.ini and what
// "  Speichern" writes there (all 30 keys of the two sections, nothing else).
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "api/apikonfig.h"
#include "gui_syncwindow.h"
#include "platform/ini.h"
#include "support/suitedatabase.h"

using namespace synctest;

namespace {

// Key of each list entry, in list order.
const std::vector<std::string> kKeys = {"Einsaetze",  "Einsatzabschluss", "Rueckmeldungen", "Verlauf",
                                        "Massnahmen", "Abschnitte",       "Ereignisse",     "EMDisposition",
                                        "EMStatus",   "EMBesEa",          "EMPos",          "Ressourcen",
                                        "Schaeden",   "Patienten",        "Lagekarte"};

std::vector<std::string> Captions(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

std::vector<bool> Marks(QListWidget* list) {
  std::vector<bool> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->checkState() == Qt::Checked);
  return out;
}

// What the web service reads from the tool's vekapi.ini, entry by entry of a
// section, in list order.
std::vector<bool> ServiceView(SyncWindow& w, const std::string& section) {
  const vek::APIKonfig k = vek::ReadAPIKonfig(w.File("vekapi.ini"));
  std::vector<bool> out;
  for (const auto& key : kKeys)
    for (const auto& s : vek::APISwitchTable())
      if (s.section == section && s.iniKey == key) out.push_back(k.Switch(s.key));
  EXPECT_EQ(out.size(), kKeys.size()) << section;
  return out;
}

void Mark(QListWidget* list, int row, bool on) {
  list->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

class EinsatzPage : public vektest::SuiteDatabaseTest<EinsatzPage, false> {
 protected:
  // The window on the suite's database, the exchange page docked.
  static void Open(SyncWindow& w) {
    ASSERT_TRUE(w.ShowPage(*db_, &vek::synckonfig::Tfrmmain::btnEinsatzaustausch));
  }
};

TEST_F(EinsatzPage, AFileWithoutEmpfangenShowsWhatTheServiceUsesAndOneSaveWritesAll30Keys) {
  SyncWindow w;
  // Hand-made file: Windows-1252 comment, keys the page does not offer, other sections.
  const std::string file =
      "; Schnittstelle f\xfcr VEKsync\r\n"
      "[Senden]\r\n"
      "Einsaetze=1\r\n"
      "EinsatzStatus=1\r\n"
      "Verlauf=2\r\n"
      "Massnahmen=ja\r\n"
      "Fotos=0\r\n"
      "Lagekarte=0\r\n"
      "\r\n"
      "[Allgemein]\r\n"
      "; Abschlussrecht\r\n"
      "EinsatzAbschlussRes=0\r\n"
      "RueckMeldeweg=Sende-\xfc" "ber-ZRV2\r\n"
      "\r\n"
      "[Debug]\r\n"
      "Level=1\r\n";
  w.Write("vekapi.ini", file);
  Open(w);
  auto& p = w.einsatz();

  const std::vector<std::string> captions = {
      "Einsätze", "Einsatzabschluss", "Rückmeldungen", "Einsatztagebuch", "Maßnahmen",
      "Einsatzabschnitte", "Ereignisse", "EM-Zuteilungen", "Statusmeldungen von Einsatzmitteln",
      "Besatzungsstärken + Zuordnung zu Abschnitten", "Positionsmeldungen von EM", "Ressourcen",
      "Schäden", "Patienten", "Lagekarte"};
  EXPECT_EQ(Captions(p.clbEmpfang), captions);
  EXPECT_EQ(Captions(p.clbSenden), captions);
  // Missing keys are on for the web service, and so they are shown.
  EXPECT_EQ(Marks(p.clbEmpfang), std::vector<bool>(15, true));
  std::vector<bool> senden(15, true);
  senden[14] = false;  // Lagekarte=0; Verlauf=2 is on, "ja" is no number: the default, on
  EXPECT_EQ(Marks(p.clbSenden), senden);
  EXPECT_EQ(Marks(p.clbSenden), ServiceView(w, "Senden"));

  for (QListWidget* list : {p.clbEmpfang, p.clbSenden})
    for (int i = 0; i < list->count(); ++i) Mark(list, i, false);
  Mark(p.clbEmpfang, 0, true);
  Mark(p.clbEmpfang, 14, true);
  Mark(p.clbSenden, 3, true);
  Mark(p.clbSenden, 14, true);
  Press(p.btnSpeichern);
  EXPECT_TRUE(w.Messages().empty());

  vek::IniFile ini(w.File("vekapi.ini"));
  EXPECT_EQ(ini.ReadSection("Empfangen"), kKeys);
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    SCOPED_TRACE(kKeys[i]);
    EXPECT_EQ(ini.ReadString("Empfangen", kKeys[i], "?"), (i == 0 || i == 14) ? "1" : "0");
    EXPECT_EQ(ini.ReadString("Senden", kKeys[i], "?"), (i == 3 || i == 14) ? "1" : "0");
  }
  // The keys the page does not offer stay, so do the other sections, byte for byte.
  const std::string after = w.Read("vekapi.ini");
  EXPECT_TRUE(after.starts_with("; Schnittstelle f\xfcr VEKsync\r\n[Senden]\r\n"));
  EXPECT_NE(after.find("\r\nEinsatzStatus=1\r\n"), std::string::npos);
  EXPECT_NE(after.find("\r\nFotos=0\r\n"), std::string::npos);
  for (const char* section : {"Allgemein", "Debug"}) EXPECT_EQ(SectionText(after, section), SectionText(file, section));
  EXPECT_EQ(ini.ReadSection("Senden").size(), 17u);

  // Docked again, the page shows what the file now holds.
  Press(w.main().btnGrundkonfiguration);
  Press(w.start().btnEinsatzKonfig);
  std::vector<bool> empfang(15, false);
  empfang[0] = empfang[14] = true;
  EXPECT_EQ(Marks(p.clbEmpfang), empfang);
  senden.assign(15, false);
  senden[3] = senden[14] = true;
  EXPECT_EQ(Marks(p.clbSenden), senden);
}

TEST_F(EinsatzPage, EachEntryWritesItsOwnKeyInItsOwnSection) {
  SyncWindow w;
  Open(w);
  auto& p = w.einsatz();
  vek::IniFile ini(w.File("vekapi.ini"));
  struct Case {
    const char* caption;
    const char* key;
    bool empfang;
  };
  const Case cases[] = {
      {"Einsatztagebuch", "Verlauf", true},       {"EM-Zuteilungen", "EMDisposition", true},
      {"Einsatztagebuch", "Verlauf", false},      {"EM-Zuteilungen", "EMDisposition", false},
      {"Positionsmeldungen von EM", "EMPos", true}, {"Besatzungsstärken + Zuordnung zu Abschnitten", "EMBesEa", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + (c.empfang ? " Empfang" : " Senden"));
    Press(w.main().btnEinsatzaustausch);  // docked anew: the file's state
    for (QListWidget* list : {p.clbEmpfang, p.clbSenden})
      for (int i = 0; i < list->count(); ++i) Mark(list, i, false);
    QListWidget* list = c.empfang ? p.clbEmpfang : p.clbSenden;
    const auto found = list->findItems(QString::fromUtf8(c.caption), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    found[0]->setCheckState(Qt::Checked);
    Press(p.btnSpeichern);
    for (const char* section : {"Empfangen", "Senden"}) {
      for (const auto& key : kKeys) {
        const bool on = key == c.key && std::string(section) == (c.empfang ? "Empfangen" : "Senden");
        EXPECT_EQ(ini.ReadString(section, key, "?"), on ? "1" : "0") << section << "/" << key;
      }
    }
  }
}

TEST_F(EinsatzPage, LeavingWithoutSavingDropsTheChanges) {
  SyncWindow w;
  w.Write("vekapi.ini", "[Empfangen]\r\nEinsaetze=1\r\nEinsatzabschluss=0\r\n");
  Open(w);
  Mark(w.einsatz().clbEmpfang, 0, false);
  Mark(w.einsatz().clbEmpfang, 1, true);
  Press(w.main().btnStammdaten);
  EXPECT_EQ(w.Read("vekapi.ini"), "[Empfangen]\r\nEinsaetze=1\r\nEinsatzabschluss=0\r\n");
  Press(w.main().btnEinsatzaustausch);
  std::vector<bool> marks(15, true);
  marks[1] = false;
  EXPECT_EQ(Marks(w.einsatz().clbEmpfang), marks);
}

TEST_F(EinsatzPage, AFileThatCannotBeWrittenShowsTheError) {
  SyncWindow w;
  std::filesystem::create_directory(w.File("vekapi.ini"));
  Open(w);
  // It reads as empty: the web service's defaults.
  EXPECT_EQ(Marks(w.einsatz().clbEmpfang), std::vector<bool>(15, true));
  Press(w.einsatz().btnSpeichern);
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 3000));
  EXPECT_NE(w.Messages()[0].find("vekapi.ini"), std::string::npos) << w.Messages()[0];
  EXPECT_EQ(w.Messages().size(), 1u) << "one failure, one message";
}

// A value that is no number counts as the key's default for the web service:
// the page shows that, names the value in the line under the page, and a
// save without a change leaves the service's view as it was.
TEST_F(EinsatzPage, AValueThatIsNoNumberShowsWhatTheServiceUsesAndIsNamed) {
  SyncWindow w;
  w.Write("vekapi.ini",
          "[Empfangen]\r\nEinsaetze=ja\r\nRueckmeldungen=\r\nVerlauf=0\r\nLagekarte=0x0\r\n"
          "[Senden]\r\nPatienten=\"nein\"\r\nEMPos=1\r\n");
  const auto before = vek::ReadAPIKonfig(w.File("vekapi.ini")).Switches();
  Open(w);
  auto& p = w.einsatz();
  std::vector<bool> empfang(15, true);
  empfang[3] = empfang[14] = false;
  EXPECT_EQ(Marks(p.clbEmpfang), empfang);
  EXPECT_EQ(Marks(p.clbEmpfang), ServiceView(w, "Empfangen"));
  EXPECT_EQ(Marks(p.clbSenden), std::vector<bool>(15, true));
  EXPECT_EQ(Marks(p.clbSenden), ServiceView(w, "Senden"));
  EXPECT_TRUE(p.lblHinweis->isVisible());
  EXPECT_EQ(p.lblHinweis->text().toStdString(),
            "vekapi.ini, [Empfangen] Einsaetze: „ja“ ist keine Zahl; es gilt die Voreinstellung „ein“, wie hier "
            "angezeigt.\n"
            "vekapi.ini, [Empfangen] Rueckmeldungen: „“ ist keine Zahl; es gilt die Voreinstellung „ein“, wie hier "
            "angezeigt.\n"
            "vekapi.ini, [Senden] Patienten: „nein“ ist keine Zahl; es gilt die Voreinstellung „ein“, wie hier "
            "angezeigt.");

  Press(p.btnSpeichern);
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_EQ(vek::ReadAPIKonfig(w.File("vekapi.ini")).Switches(), before);
  vek::IniFile ini(w.File("vekapi.ini"));
  EXPECT_EQ(ini.ReadString("Empfangen", "Einsaetze", "?"), "1");
  EXPECT_EQ(ini.ReadString("Senden", "Patienten", "?"), "1");
  // Every key holds a number now; the line says that the service must be restarted.
  EXPECT_EQ(p.lblHinweis->text().toStdString(), kRestart);
  EXPECT_TRUE(p.lblHinweis->isVisible());
  // Docked anew: nothing left to say.
  Press(w.main().btnEinsatzaustausch);
  EXPECT_FALSE(p.lblHinweis->isVisible());
}

}  // namespace
