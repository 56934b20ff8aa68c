// The master-data release page on fixture tables of its own: default column
// lists from the result's columns, groups that stop at a failing table,
// editing, removing and the sections written by hand.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <functional>

#include "gui_syncwindow.h"
#include "core/db_helpers.h"
#include "platform/ini.h"
#include "support/suitedatabase.h"
#include "synckonfig/stammdatentabellen.h"

using namespace synctest;

namespace {

std::vector<std::string> Listed(QListWidget* list) {
  std::vector<std::string> out;
  for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// The match is case-sensitive. A failed ASSERT leaves only this helper: the calling test goes on
// with whatever entry was selected before.
void Select(QListWidget* list, const std::string& name) {
  const auto found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << name;
  list->setCurrentItem(found[0]);
}

// The caption has to match in full, including the leading space and the & of the shortcut. A miss
// is recorded as a failure and returns null, which does not end the test by itself.
QPushButton* GroupButton(vek::synckonfig::TfrmStammdaten& p, const char* caption) {
  for (QPushButton* b : p.btnFreigabe)
    if (b->text() == QString::fromUtf8(caption)) return b;
  ADD_FAILURE() << "no button " << caption;
  return nullptr;
}

// The icon buttons as a screen reader finds them.
QToolButton* Named(QWidget& page, const char* name) {
  // A button counts only when its tooltip equals its accessible name, so a button where the two
  // differ is reported as not found.
  for (auto* b : page.findChildren<QToolButton*>())
    if (b->accessibleName() == QString::fromUtf8(name) && b->toolTip() == b->accessibleName()) return b;
  ADD_FAILURE() << "no button named " << name;
  return nullptr;
}

// No schema is loaded, so the tables created below are the only ones. The tests share them and
// change only the ini file of their own window, which keeps them independent of their order.
class StammdatenPage : public vektest::SuiteDatabaseTest<StammdatenPage, false> {
 protected:
  static void SetUpTestSuite() {
    // The base class creates db_, so it has to run before the first Exec.
    SuiteDatabaseTest::SetUpTestSuite();
    // Holds each case of the column filter: ANGELEGT and GEAENDERT go for their type and
    // SYNC_IMPORTED for its name, while Einsatz differs in case and sync_imported_von is a longer
    // name, so both stay.
    db_->Exec(
        "CREATE TABLE OBJEKTE (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(80), "
        "Einsatz VARCHAR(20), ANGELEGT DATETIME, GEAENDERT TIMESTAMP NULL, TAG DATE, ZEIT TIME, "
        "SYNC_IMPORTED TINYINT, sync_imported_von VARCHAR(10))");
    // EINSATZNUMMER and EINSATZ are dropped from the default list by exact name; einsatznummer_alt
    // checks that a name merely beginning like one of them is kept.
    db_->Exec(
        "CREATE TABLE OBJEKT_KONTAKTE (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, EINSATZNUMMER INT, "
        "EINSATZ VARCHAR(20), TELEFON VARCHAR(30), einsatznummer_alt INT)");
    db_->Exec("CREATE TABLE OBJEKTAUFGABEN (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, AUFGABE TEXT)");
    // The filter leaves none of these columns, which gives the case of a table with an empty
    // default list.
    db_->Exec("CREATE TABLE WACHEN (ANGELEGT DATETIME, GEAENDERT TIMESTAMP NULL, EINSATZNUMMER INT)");
    db_->Exec("CREATE TABLE HYDRANTEN (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, NUMMER VARCHAR(20), LAT DOUBLE)");
    db_->Exec("CREATE TABLE TABLEAUS (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, BEZEICHNUNG VARCHAR(40))");
    // LF_FUNKTIONEN and TABLEAUS_EM are missing; LF_BENUTZER_FUNKTIONEN is there.
    db_->Exec("CREATE TABLE LF_BENUTZER_FUNKTIONEN (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, BENUTZER VARCHAR(100))");
  }
  // The window on the suite's database, the master-data page docked.
  static void Open(SyncWindow& w) {
    // A failed ASSERT returns from Open only, so the test itself continues after it.
    ASSERT_TRUE(w.ShowPage(*db_, &vek::synckonfig::Tfrmmain::btnStammdaten));
  }
  static std::string Felder(SyncWindow& w, const char* table) {
    // The fallback tells a missing key from one that is present with an empty list, as in the case
    // of WACHEN.
    return vek::IniFile(w.File("stammdatensync.ini")).ReadString(table, "Felder", "<none>");
  }
};

TEST_F(StammdatenPage, ObjekteReleasesThreeTablesWithTheirDefaultColumns) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  EXPECT_TRUE(Listed(p.lbtables).empty());
  Press(GroupButton(p, " Objekte"));
  // The text after << is evaluated only when the check fails, so element 0 is not read from an
  // empty list.
  EXPECT_TRUE(w.Messages().empty()) << w.Messages()[0];
  EXPECT_EQ(Listed(p.lbtables), (std::vector<std::string>{"OBJEKTE", "OBJEKT_KONTAKTE", "OBJEKTAUFGABEN"}));
  // Date-and-time columns go, date and time alone stay; the three names go
  // only in exact case.
  EXPECT_EQ(w.Read("stammdatensync.ini"),
            "[OBJEKTE]\r\nFelder=ID,NAME,Einsatz,TAG,ZEIT,sync_imported_von\r\n\r\n"
            "[OBJEKT_KONTAKTE]\r\nFelder=ID,TELEFON,einsatznummer_alt\r\n\r\n"
            "[OBJEKTAUFGABEN]\r\nFelder=ID,AUFGABE\r\n");
}

// A release writes the default columns only where a table has no list yet. After the edit to
// ID,NAME the second press must therefore not bring back the six default columns.
TEST_F(StammdatenPage, ReleasingAgainKeepsTheFirstListAlsoAfterAnEdit) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  Press(GroupButton(p, " Objekte"));
  Select(p.lbtables, "OBJEKTE");
  // The answer is set before the press, because the input box is opened and answered while the
  // press is handled.
  w.inputs().Answer("ID,NAME");
  Press(Named(p, "Felder bearbeiten"));
  ASSERT_EQ(w.inputs().shown().size(), 1u);
  EXPECT_EQ(w.inputs().shown()[0].caption, "Felder bearbeiten");
  EXPECT_EQ(w.inputs().shown()[0].prompt, "Bearbeiten Sie die Felder");
  // The box has to start with the list stored in the file, here still the default one.
  EXPECT_EQ(w.inputs().shown()[0].text, "ID,NAME,Einsatz,TAG,ZEIT,sync_imported_von");
  EXPECT_EQ(Felder(w, "OBJEKTE"), "ID,NAME");
  Press(GroupButton(p, " Objekte"));
  EXPECT_EQ(Felder(w, "OBJEKTE"), "ID,NAME");
  EXPECT_EQ(Felder(w, "OBJEKTAUFGABEN"), "ID,AUFGABE");

  // Cancelling the box writes the list as it was; a double click edits too.
  Select(p.lbtables, "OBJEKTAUFGABEN");
  w.inputs().Answer(std::nullopt);
  const auto item = p.lbtables->currentItem();
  // The signal is emitted directly, which tests the page's reaction without depending on mouse
  // positions.
  emit p.lbtables->itemDoubleClicked(item);
  ASSERT_EQ(w.inputs().shown().size(), 2u);
  EXPECT_EQ(w.inputs().shown()[1].text, "ID,AUFGABE");
  EXPECT_EQ(Felder(w, "OBJEKTAUFGABEN"), "ID,AUFGABE");
  EXPECT_TRUE(w.Messages().empty());
}

TEST_F(StammdatenPage, ATableOfOnlyDateAndTimeColumnsIsListedButCannotBeEdited) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  Press(GroupButton(p, " Wachen"));
  EXPECT_EQ(Listed(p.lbtables), std::vector<std::string>{"WACHEN"});
  // The key is written even with nothing in it: the section is what makes the table appear in the
  // list.
  EXPECT_EQ(w.Read("stammdatensync.ini"), "[WACHEN]\r\nFelder=\r\n");
  Select(p.lbtables, "WACHEN");
  Press(Named(p, "Felder bearbeiten"));
  // Gives a box that opens late time to appear, since the next check is for its absence.
  QTest::qWait(100);
  EXPECT_TRUE(w.inputs().shown().empty());
  EXPECT_EQ(w.Read("stammdatensync.ini"), "[WACHEN]\r\nFelder=\r\n");
}

// The two cases differ in where the group breaks off. For Funktionen the first table is missing,
// so nothing is released although LF_BENUTZER_FUNKTIONEN exists; for Tableaus the first succeeds
// and stays released when the second fails.
TEST_F(StammdatenPage, AFailingTableShowsTheDatabaseErrorAndStopsItsGroup) {
  struct Case {
    const char* button;
    std::vector<std::string> released;
    // Searched for with case-sensitive find, so it is spelled in lower case as in the error text.
    const char* missing;
  };
  const Case cases[] = {
      {" &Funktionen", {}, "lf_funktionen"},
      {" Tableaus", {"TABLEAUS"}, "tableaus_em"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A new window for each case, so that the messages and sections counted below come from this
    // case alone.
    SyncWindow w;
    Open(w);
    auto& p = w.stammdaten();
    Press(GroupButton(p, c.button));
    ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 3000));
    ASSERT_EQ(w.Messages().size(), 1u);
    EXPECT_NE(w.Messages()[0].find(c.missing), std::string::npos) << w.Messages()[0];
    EXPECT_NE(w.Messages()[0].find("doesn't exist"), std::string::npos) << w.Messages()[0];
    // The server's refusal behind the tool's German lead-in.
    EXPECT_TRUE(w.Messages()[0].starts_with("Fehler beim Zugriff auf die Datenbank: ")) << w.Messages()[0];
    EXPECT_EQ(Listed(p.lbtables), c.released);
    // List and file must agree: the failing table may not leave a section behind.
    EXPECT_EQ(vek::IniFile(w.File("stammdatensync.ini")).ReadSections(), c.released);
  }
}

TEST_F(StammdatenPage, RemoveThenReleaseAgainGivesTheDefaultList) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  Press(GroupButton(p, " Hydranten"));
  Press(GroupButton(p, " Wachen"));
  // Replaces the default by a shorter list, so that the full ID,NUMMER,LAT further down can only
  // come from a new query and not from a remembered entry.
  vek::IniFile(w.File("stammdatensync.ini")).WriteString("HYDRANTEN", "Felder", "NUMMER");
  Select(p.lbtables, "HYDRANTEN");
  Press(Named(p, "Freigabe entfernen"));
  EXPECT_EQ(Listed(p.lbtables), std::vector<std::string>{"WACHEN"});
  // Removing takes out the whole section, header included, and leaves the other table's section
  // untouched.
  EXPECT_EQ(w.Read("stammdatensync.ini"), "[WACHEN]\r\nFelder=\r\n");
  Press(GroupButton(p, " Hydranten"));
  EXPECT_EQ(Felder(w, "HYDRANTEN"), "ID,NUMMER,LAT");
  // The list follows the order of sections in the file, so a table released again moves to the
  // end.
  EXPECT_EQ(Listed(p.lbtables), (std::vector<std::string>{"WACHEN", "HYDRANTEN"}));

  // Without a selection the two buttons do nothing.
  p.lbtables->setCurrentItem(nullptr);
  // The file is compared as a whole, which would also reveal a rewrite that only changes its
  // layout.
  const std::string before = w.Read("stammdatensync.ini");
  Press(Named(p, "Freigabe entfernen"));
  Press(Named(p, "Felder bearbeiten"));
  QTest::qWait(100);
  EXPECT_TRUE(w.inputs().shown().empty());
  EXPECT_EQ(w.Read("stammdatensync.ini"), before);
  EXPECT_EQ(p.lbtables->count(), 2);
}

// Section names are matched to table names without regard to case. So releasing HYDRANTEN finds
// [hydranten] and must not add a second section, and OBJEKTAUFGABEN is filled in under
// [Objektaufgaben].
TEST_F(StammdatenPage, SectionsWrittenByHandInOtherLetterCases) {
  SyncWindow w;
  const std::string file =
      "; von Hand\r\n"
      "[hydranten]\r\nFelder=NUMMER\r\n\r\n"
      "[Objektaufgaben]\r\nFelder=\r\n\r\n"
      "[Sonstiges]\r\n; eigene Tabelle\r\nFelder=A,B\r\n";
  w.Write("stammdatensync.ini", file);
  Open(w);
  auto& p = w.stammdaten();
  // The entries show the spelling of the file, and a section whose name belongs to no button is
  // listed as well.
  EXPECT_EQ(Listed(p.lbtables), (std::vector<std::string>{"hydranten", "Objektaufgaben", "Sonstiges"}));

  // A non-empty hand-written list is the table's release and stays; an empty
  // one is filled in its own section.
  Press(GroupButton(p, " Hydranten"));
  Press(GroupButton(p, " Objekte"));
  EXPECT_TRUE(w.Messages().empty());
  // Five entries and not seven: only OBJEKTE and OBJEKT_KONTAKTE had no section yet, and they are
  // appended at the end.
  EXPECT_EQ(Listed(p.lbtables),
            (std::vector<std::string>{"hydranten", "Objektaufgaben", "Sonstiges", "OBJEKTE", "OBJEKT_KONTAKTE"}));
  const std::string after = w.Read("stammdatensync.ini");
  EXPECT_EQ(SectionText(after, "hydranten"), SectionText(file, "hydranten"));
  EXPECT_EQ(SectionText(after, "Objektaufgaben"), "[Objektaufgaben]\r\nFelder=ID,AUFGABE\r\n");

  // Hand-written sections are edited and removed like the others.
  Select(p.lbtables, "Sonstiges");
  w.inputs().Answer("A,B,C");
  Press(Named(p, "Felder bearbeiten"));
  ASSERT_EQ(w.inputs().shown().size(), 1u);
  EXPECT_EQ(w.inputs().shown()[0].text, "A,B");
  // Read under another spelling than the file's [Sonstiges], which works because the lookup
  // ignores case.
  EXPECT_EQ(vek::IniFile(w.File("stammdatensync.ini")).ReadString("SONSTIGES", "Felder", ""), "A,B,C");
  Select(p.lbtables, "hydranten");
  Press(Named(p, "Freigabe entfernen"));
  EXPECT_EQ(Listed(p.lbtables),
            (std::vector<std::string>{"Objektaufgaben", "Sonstiges", "OBJEKTE", "OBJEKT_KONTAKTE"}));
  const std::string last = w.Read("stammdatensync.ini");
  // Without the first letter the search finds the name with a small or a capital H.
  EXPECT_EQ(last.find("ydranten"), std::string::npos);
  // The comment above the first section belongs to no section, so it has to survive when that
  // section is removed.
  EXPECT_TRUE(last.starts_with("; von Hand\r\n[Objektaufgaben]\r\n"));
  EXPECT_NE(last.find("[Sonstiges]\r\n; eigene Tabelle\r\nFelder=A,B,C\r\n"), std::string::npos);
}

// AddTable2Freigabe is called directly here, because the buttons can pass only names of the fixed
// list. The comparison is exact: even "objekte", which differs from a listed name only in case, is
// refused.
TEST_F(StammdatenPage, OnlyNamesOfTheFixedListReachTheQuery) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  for (const char* name : {"objekte", "OBJEKTE WHERE 1=1 UNION SELECT 1", "Sonstiges", ""}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(p.AddTable2Freigabe(name), std::runtime_error);
  }
  // A refused name must fail before anything is written, so the file has not even been created.
  EXPECT_FALSE(std::filesystem::exists(w.File("stammdatensync.ini")));
  // SaveTable (no control calls it) writes the list and refreshes the page.
  p.SaveTable("OBJEKTE", "ID,NAME");
  EXPECT_EQ(w.Read("stammdatensync.ini"), "[OBJEKTE]\r\nFelder=ID,NAME\r\n");
  EXPECT_EQ(Listed(p.lbtables), std::vector<std::string>{"OBJEKTE"});
}

// The real schema: every button in turn releases its tables in order; the
// accounts table's default list has the password and login key columns, as
// the family's sync service takes the accounts over with them.
TEST_F(StammdatenPage, EveryChangeOfTheFileSaysThatTheServiceMustBeRestarted) {
  // All steps run on one window and build on each other, so their order matters: the edits need
  // the table released in the first step, and the last step removes it again.
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  // A hidden label counts as no note, whatever text it still holds.
  auto note = [&] { return p.lblHinweis->isVisible() ? p.lblHinweis->text().toStdString() : std::string(); };
  EXPECT_EQ(note(), "");
  struct Step {
    const char* what;
    std::function<void()> act;
    bool changed;
  };
  // Docking the page anew clears the note. That step stands before the ones that change nothing,
  // as a note left from an earlier change would otherwise look like one of their own.
  const Step steps[] = {
      {"release", [&] { Press(GroupButton(p, " Hydranten")); }, true},
      {"docked anew", [&] { Press(w.main().btnStammdaten); }, false},
      {"released already", [&] { Press(GroupButton(p, " Hydranten")); }, false},
      {"edit cancelled",
       [&] {
         Select(p.lbtables, "HYDRANTEN");
         // Cancelling leaves the list as it was, so no restart is asked for although the edit
         // button was used.
         w.inputs().Answer(std::nullopt);
         Press(Named(p, "Felder bearbeiten"));
       },
       false},
      {"edited",
       [&] {
         Select(p.lbtables, "HYDRANTEN");
         w.inputs().Answer("ID");
         Press(Named(p, "Felder bearbeiten"));
       },
       true},
      {"docked anew", [&] { Press(w.main().btnStammdaten); }, false},
      {"removed",
       [&] {
         Select(p.lbtables, "HYDRANTEN");
         Press(Named(p, "Freigabe entfernen"));
       },
       true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(note(), step.changed ? kRestart : "");
  }
  EXPECT_TRUE(w.Messages().empty());
  EXPECT_TRUE(vek::IniFile(w.File("stammdatensync.ini")).ReadSections().empty());
}

// The database stops answering while the tool is connected (another session
// holds the table locked): the failure carries the lead-in of the tool's
// other database messages, nothing is written, and once the database
// answers again the same button works.
TEST_F(StammdatenPage, AHungDatabaseIsShownBehindTheLeadInAndNothingIsWritten) {
  SyncWindow w;
  Open(w);
  auto& p = w.stammdaten();
  // The lock belongs to this connection, so it has to be kept until the failure has been shown. A
  // WRITE lock makes other sessions wait even when they only want to read the table.
  auto holder = db_->pool().Acquire();
  vek::ExecuteSQL(*holder, "LOCK TABLES HYDRANTEN WRITE");
  Press(GroupButton(p, " Hydranten"));
  // The minute is only an upper limit; the wait ends with the first message. The tool has to give
  // up on its query within that time, while the lock is still held.
  ASSERT_TRUE(WaitUntil([&] { return !w.Messages().empty(); }, 60000));
  // Unlocked before the connection goes back to the pool, where a lock still held would block the
  // retry below.
  vek::ExecuteSQL(*holder, "UNLOCK TABLES");
  holder.reset();
  ASSERT_EQ(w.Messages().size(), 1u);
  const std::string& text = w.Messages()[0];
  // A lost connection gets the lead-in for failed connection attempts, unlike a statement the
  // server refuses, such as one on a missing table.
  EXPECT_TRUE(text.starts_with("Fehler beim Verbindungsversuch zur Datenbank: ")) << text;
  EXPECT_NE(text.find("Lost connection"), std::string::npos) << text;
  EXPECT_TRUE(Listed(p.lbtables).empty());
  EXPECT_FALSE(p.lblHinweis->isVisible());
  // Not even an empty section may appear, since a later start would list the table as released.
  EXPECT_EQ(Felder(w, "HYDRANTEN"), "<none>");

  w.ClearMessages();
  // Pressed in the same window and without docking the page again: the page has to recover from
  // the lost connection by itself.
  Press(GroupButton(p, " Hydranten"));
  EXPECT_TRUE(w.Messages().empty()) << w.Messages()[0];
  EXPECT_EQ(Felder(w, "HYDRANTEN"), "ID,NUMMER,LAT");
}

// Outside the fixture, because it needs the tables of db/schema.sql instead of the small ones made
// above.
TEST(StammdatenSchema, EveryButtonOnTheSchemaTables) {
  // Declared before the window, so it is destroyed after it and the database outlives the tool's
  // use of it.
  vektest::TestDatabase db;
  SyncWindow w;
  ASSERT_TRUE(w.ShowPage(db, &vek::synckonfig::Tfrmmain::btnStammdaten));
  auto& p = w.stammdaten();
  // Captions and tables in the order of the page's buttons, and within a group in the order in
  // which its tables are released.
  const std::vector<std::pair<std::string, std::vector<std::string>>> buttons = {
      {" &Benutzeraccounts", {"BENUTZER"}},
      {" &Funktionen", {"LF_FUNKTIONEN", "LF_BENUTZER_FUNKTIONEN"}},
      {" Straßen", {"STRASSEN"}},
      {" Objekte", {"OBJEKTE", "OBJEKT_KONTAKTE", "OBJEKTAUFGABEN"}},
      {" Einsatzmittel", {"EINSATZMITTEL"}},
      {" Tableaus", {"TABLEAUS", "TABLEAUS_EM"}},
      {" Stichworte", {"STICHWORTE"}},
      {" Meldebilder", {"MELDEBILDER"}},
      {" Hydranten", {"HYDRANTEN"}},
      {" Kontakte", {"KONTAKTE"}},
      {" &Ausrüstung", {"AUSRUESTUNG"}},
      {" Tetra-Geräte", {"TETRA_ENDGERAETE"}},
      {" Wachen", {"WACHEN"}},
      {" &Helfer", {"HELFER_STAMMDATEN"}},
      {" Einsatzabschnitte", {"STANDARD_ABSCHNITTE"}},
      {" Schnellzugriffe", {"QUICKLINKS"}},
      {" Kartensätze", {"MAP_SRC_MAPS"}},
      {" Overlays Karte", {"MAP_SRC_OVERLAYS"}},
      {" Taktische Zeichen", {"MAP_TZ"}},
  };
  // An ASSERT, because the loop indexes btnFreigabe up to the size of this table and would run
  // past the end of a shorter one.
  ASSERT_EQ(p.btnFreigabe.size(), buttons.size());
  std::vector<std::string> released;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    SCOPED_TRACE(buttons[i].first);
    EXPECT_EQ(p.btnFreigabe[i]->text().toStdString(), buttons[i].first);
    Press(p.btnFreigabe[i]);
    // The expected list grows with each button: after the second it is BENUTZER, LF_FUNKTIONEN,
    // LF_BENUTZER_FUNKTIONEN. This also shows that a release keeps the earlier ones.
    released.insert(released.end(), buttons[i].second.begin(), buttons[i].second.end());
    EXPECT_EQ(Listed(p.lbtables), released);
  }
  EXPECT_TRUE(w.Messages().empty()) << w.Messages()[0];
  vek::IniFile ini(w.File("stammdatensync.ini"));
  // The list is built from the table's columns, so a column added to BENUTZER in the schema
  // changes this expectation unless the filter drops it.
  EXPECT_EQ(ini.ReadString("BENUTZER", "Felder", ""),
            "ID,BENUTZERNAME,PASSWORT,NAME,VORNAME,VEKWEB,ADMINRECHTE,LAGEADMIN,LOGINKEY,API_USER,API_ORTSFELD");
  // For the other tables only the presence of the key is checked, not which columns it names.
  for (const auto& table : released) EXPECT_TRUE(ini.ValueExists(table, "Felder")) << table;
}

}  // namespace
