// The page "VEK-Server" over the stand-in service manager and the test
// database: load, save, discard and the database errors.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "gui_konfigpages.h"
#include "konfig/ufrmserverkonfig.h"
#include "platform/ini.h"

using namespace konfigtest;
using vek::konfig::Tfrmserverkonfig;

namespace {

// The comment line and TimeoutAnmeldung are not among the values the page edits. They are here to
// show that a save leaves them alone.
const std::string kHead = "; vom Installer angelegt\r\n[Server]\r\nPort=2201\r\nTimeoutAnmeldung=45\r\n\r\n";

}  // namespace

TEST(KonfigServerPage, LoadShowsTheFileAndTheDatabaseVersionAndSaveWritesSixKeys) {
  vektest::TestDatabase db;
  db.Exec("UPDATE OPTIONEN SET WERT = '4.2.1' WHERE NAME = 'DBVERSION'");
  KonfigPages pages;
  // AAOServer and [Proxy] stand beside the keys the page writes, in the same section and after the
  // last one. The host is spelled "LocalHost" to check the form in which the page shows it.
  const std::string tail = "[Logging]\r\nLevel=7\r\nAAOServer=-1\r\n" +
                           KonfigPages::DatabaseSection(db, "LocalHost") + "[Proxy]\r\nServer=proxy\r\n";
  pages.WriteServerIni(kHead + tail);
  Tfrmserverkonfig page(nullptr);
  page.PageShow();
  EXPECT_EQ(page.edPort->value(), 2201);
  EXPECT_EQ(page.cbLevel->currentText().toStdString(), "7 - Debug");
  // The file says "LocalHost", the page shows the numeric address, and a save writes what is
  // shown.
  EXPECT_EQ(page.edHost->text().toStdString(), "127.0.0.1");
  EXPECT_EQ(page.edDBName->text().toStdString(), db.name());
  EXPECT_EQ(page.edUser->text().toStdString(), db.settings().user);
  EXPECT_EQ(page.edPassword->text().toStdString(), db.settings().password);
  EXPECT_EQ(page.edPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(page.lblVersion->text().toStdString(), "4.2.1");
  EXPECT_TRUE(pages.modal().seen().empty());

  // Saving unchanged writes the same values, the host as shown; every other line stays.
  page.btnSpeichern->click();
  std::string expected = kHead + tail;
  // 18 is the length of "Hostname=LocalHost", 9 characters up to the equals sign and 9 for the
  // name. It is the only text that may differ after an unchanged save.
  expected.replace(expected.find("Hostname=LocalHost"), 18, "Hostname=127.0.0.1");
  // The whole file is compared, so a lost comment, a moved key or another line ending fails as
  // well.
  EXPECT_EQ(vektest::ReadFile(pages.ServerIni()), expected);

  page.edPort->setValue(2300);
  // The index in the list is the level itself: entry 3 is stored as Level=3.
  page.cbLevel->setCurrentIndex(3);
  // A space, a quotation mark and a number sign: characters an ini writer or reader could strip or
  // take for syntax. The password must come back unaltered.
  page.edPassword->setText("neu \"#");
  page.btnSpeichern->click();
  // Opened after the save, so the values come from the file and not from the page.
  vek::IniFile ini(pages.ServerIni());
  EXPECT_EQ(ini.ReadString("Server", "Port", ""), "2300");
  EXPECT_EQ(ini.ReadString("Logging", "Level", ""), "3");
  EXPECT_EQ(ini.ReadString("Logging", "AAOServer", ""), "-1");
  EXPECT_EQ(ini.ReadString("Datenbank", "Password", ""), "neu \"#");
  EXPECT_EQ(ini.ReadString("Server", "TimeoutAnmeldung", ""), "45");
}

TEST(KonfigServerPage, ALevelOutsideTheListIsShownUnselectedAndKept) {
  vektest::TestDatabase db;
  KonfigPages pages;
  pages.WriteServerIni("[Logging]\r\nLevel=12\r\n" + KonfigPages::DatabaseSection(db));
  Tfrmserverkonfig page(nullptr);
  page.PageShow();
  // Level 12 has no entry in the list, so nothing is selected. The save must then keep the 12 and
  // not write the -1 of the empty selection.
  EXPECT_EQ(page.cbLevel->currentIndex(), -1);
  page.btnSpeichern->click();
  EXPECT_EQ(vek::IniFile(pages.ServerIni()).ReadString("Logging", "Level", ""), "12");
  // "4.0.0" is the version a fresh test database carries; the tests that need another one update
  // the row.
  EXPECT_EQ(page.lblVersion->text().toStdString(), "4.0.0");
}

TEST(KonfigServerPage, DiscardShowsTheFileAndTheVersionAgain) {
  vektest::TestDatabase db;
  KonfigPages pages;
  pages.WriteServerIni("[Logging]\r\nLevel=6\r\n" + KonfigPages::DatabaseSection(db));
  Tfrmserverkonfig page(nullptr);
  page.PageShow();
  page.edDBName->setText("anders");
  page.cbLevel->setCurrentIndex(1);
  // The version is changed after the page has loaded, so "4.3" can only come from a new query made
  // by the discard.
  db.Exec("UPDATE OPTIONEN SET WERT = '4.3' WHERE NAME = 'DBVERSION'");
  page.btnVerwerfen->click();
  EXPECT_EQ(page.edDBName->text().toStdString(), db.name());
  EXPECT_EQ(page.cbLevel->currentIndex(), 6);
  EXPECT_EQ(page.lblVersion->text().toStdString(), "4.3");
}

TEST(KonfigServerPage, DatabaseErrorsAreReportedOncePerShowingAndTheFileStillShows) {
  // A database that can be reached but has no tables: the connection succeeds and only the check
  // for OPTIONEN fails.
  vektest::TestDatabase foreign({.schema = false});
  vektest::TestDatabase ours;
  // The message is only the start of the expected text. For the server that is switched off it
  // ends after the lead-in, because the rest is the client's own wording.
  struct Case {
    const char* name;
    std::string section;
    std::string message;  // start of the one message
  } cases[] = {
      {"foreign database", KonfigPages::DatabaseSection(foreign),
       "Fehler beim Verbindungsversuch zur Datenbank: Datenbank fehlerhaft (Tabelle OPTIONEN nicht vorhanden)"},
      {"server switched off", "[Datenbank]\r\nHostname=127.0.0.1\r\nPort=1\r\nDBName=x\r\nUsername=u\r\n",
       "Fehler beim Verbindungsversuch zur Datenbank: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KonfigPages pages;
    pages.WriteServerIni("[Server]\r\nPort=2222\r\n" + c.section);
    // Exactly one answer is queued, for the one message the showing may bring.
    pages.modal().Push(Click(QMessageBox::Ok));
    Tfrmserverkonfig page(nullptr);
    page.PageShow();
    // The message need not be there when PageShow returns, so it is awaited. The further 100 ms
    // give a second one time to appear, and the count is then checked again.
    ASSERT_TRUE(WaitUntil([&] { return pages.modal().seen().size() == 1; }, 5000));
    QTest::qWait(100);
    ASSERT_EQ(pages.modal().seen().size(), 1u);
    // rfind from position 0 finds the text only at the very start, which makes this a prefix test.
    EXPECT_EQ(pages.modal().seen()[0].rfind(c.message, 0), 0u) << pages.modal().seen()[0];
    // The values of the file are shown although the database failed; only the version is unknown.
    EXPECT_EQ(page.edPort->value(), 2222);
    EXPECT_EQ(page.lblVersion->text().toStdString(), "Unbekannt.");
    // The next showing after a good database reads its version.
    pages.WriteServerIni(KonfigPages::DatabaseSection(ours));
    page.PageShow();
    EXPECT_EQ(page.lblVersion->text().toStdString(), "4.0.0");
    // Still the one message of the first showing: the good connection adds none.
    EXPECT_EQ(pages.modal().seen().size(), 1u);
  }
}

TEST(KonfigServerPage, AMissingFileIsTheLoadersMessage) {
  // No ini is written here, so the loader finds no file. The message names the full path it looked
  // for.
  KonfigPages pages;
  pages.modal().Push(Click(QMessageBox::Ok));
  Tfrmserverkonfig page(nullptr);
  page.PageShow();
  ASSERT_EQ(pages.modal().seen().size(), 1u);
  EXPECT_EQ(pages.modal().seen()[0],
            "Konfigurationsdatei " + pages.ServerIni().string() + " konnte nicht gefunden werden.");
}
