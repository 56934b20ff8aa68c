// The page "Schnittstellen" and its dialog over the test database: the list,
// the configuration program's exact arguments, delete with routes, enable,
// disable, and the dialog's writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/db_helpers.h"
#include "desktop/errordisplay.h"
#include "gui_konfigpages.h"
#include "konfig/ufrmschnittstelle.h"
#include "konfig/ufrmschnittstellenv2.h"

using namespace konfigtest;
using vek::konfig::TfrmSchnittstelle;
using vek::konfig::Tfrmschnittstellenv2;

namespace {

// Two interfaces that differ in every respect the tests need: ID 3 is on (STARTTYP 1) and has a
// two-line KONFIG, ID 7 is off and its KONFIG is NULL. The members are destroyed in reverse order,
// so the page goes before the helpers and the database it works on.
class KonfigSchnittstellen : public ::testing::Test {
 protected:
  // The order matters: both rows carry the path of the recording program, so it is made first, and
  // the ini naming the test database must be written before PageShow, which loads the list through
  // it.
  void SetUp() override {
    program_ = pages_.manager().RecordingProgram("bin/Schn_Test", (pages_.dir().path() / "args.txt").string());
    db_.Exec("INSERT INTO SCHNITTSTELLE_DEF (ID, BESCHREIBUNG, DATEINAME, STARTTYP, TYP, KONFIG) VALUES"
             " (3, 'IVENA', '" + program_ + "', 1, 5, 'A=1\\r\\nB=2'), (7, 'Sirene', '" + program_ + "', 0, 0, NULL)");
    // Two routes for 7 and one for 3: a delete that takes too few or too many routes shows in what
    // is left.
    db_.Exec("INSERT INTO SCHNITTSTELLE_ROUTE (SCHNITTSTELLEID, QUELLE, ZIEL) VALUES (7, 'ALARM', 'S1'), (7, 'ALARM', 'S2'),"
             " (3, 'X', 'Y')");
    pages_.WriteServerIni(KonfigPages::DatabaseSection(db_));
    page_.PageShow();
  }
  // An ASSERT in a helper leaves only the helper, so the test goes on after a failed selection.
  // Without a row of that ID the loop changes nothing, and the final check reports it.
  void Select(int id) {
    for (int i = 0; i < page_.grid->topLevelItemCount(); ++i)
      if (page_.grid->topLevelItem(i)->text(1).toInt() == id) page_.grid->setCurrentItem(page_.grid->topLevelItem(i));
    ASSERT_EQ(page_.SelectedId(), id);
  }
  // Texts of one column from top to bottom. Column 0 carries the state icon, so 1 is the ID, 2 the
  // description and 3 the file name.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> out;
    for (int i = 0; i < page_.grid->topLevelItemCount(); ++i)
      out.push_back(page_.grid->topLevelItem(i)->text(column).toStdString());
    return out;
  }

  vektest::TestDatabase db_;
  KonfigPages pages_;
  std::string program_;
  Tfrmschnittstellenv2 page_{nullptr};
};

// Fills the dialog and saves.
Answer Fill(std::function<void(TfrmSchnittstelle&)> edit) {
  // The edit is captured by value because the answer runs later, when the dialog is open and Fill
  // has long returned.
  return [edit](QWidget* w) {
    auto* dlg = qobject_cast<TfrmSchnittstelle*>(w);
    // A window of another type gets no click from here, so the queue of answers has to match the
    // order in which windows open.
    if (!dlg) return;
    edit(*dlg);
    dlg->btnSpeichern->click();
  };
}

}  // namespace

TEST_F(KonfigSchnittstellen, ListAndTheConfigurationCommandLine) {
  EXPECT_EQ(Column(1), (std::vector<std::string>{"3", "7"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"IVENA", "Sirene"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{program_, program_}));
  EXPECT_EQ(page_.grid->headerItem()->text(1).toStdString(), "ID");
  EXPECT_EQ(page_.grid->headerItem()->text(2).toStdString(), "Beschreibung");
  EXPECT_EQ(page_.grid->headerItem()->text(3).toStdString(), "Dateiname");
  // QIcon has no comparison of its own, but copies of one icon share a cache key. Row 0 (STARTTYP
  // 1) must carry the icon of the enable entry, row 1 (STARTTYP 0) that of the disable entry.
  EXPECT_EQ(page_.grid->topLevelItem(0)->icon(0).cacheKey(), page_.mnuAktivieren->icon().cacheKey());
  EXPECT_EQ(page_.grid->topLevelItem(1)->icon(0).cacheKey(), page_.mnuDeaktivieren->icon().cacheKey());
  EXPECT_EQ(page_.popup->defaultAction(), page_.mnuKonfiguration);

  Select(7);
  page_.actKonfigurieren->trigger();
  const auto args = pages_.dir().path() / "args.txt";
  // The program runs on its own, so its record appears some time after the trigger. Nine lines are
  // awaited, one for each expected argument from "/konfig" to "7"; waiting for the file alone
  // could catch it half written.
  ASSERT_TRUE(WaitUntil([&] { return Lines(vektest::ReadFile(args)).size() >= 9; }, 5000));
  const vek::DbSettings s = db_.settings();
  EXPECT_EQ(Lines(vektest::ReadFile(args)),
            (std::vector<std::string>{"/konfig", "-user", s.user, "-pass", s.password, "-VEKdb", s.database, "-id", "7"}));
  EXPECT_TRUE(pages_.modal().seen().empty());
}

TEST_F(KonfigSchnittstellen, DeleteTakesTheRoutesAlongAndCancelKeepsAll) {
  Select(7);
  // Answers are queued before the trigger because the question opens while the trigger is still
  // running.
  pages_.modal().Push(Click(QMessageBox::Cancel));
  page_.actLoeschen->trigger();
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM SCHNITTSTELLE_DEF"), "2");
  pages_.modal().Push(Click(QMessageBox::Yes));
  // The second attempt goes through the menu entry instead of the action, so both ways to the
  // command are covered.
  page_.mnuLoeschen->trigger();
  EXPECT_EQ(pages_.modal().seen(), (std::vector<std::string>{"Möchten sie die ausgewählte Schnittstelle wirklich löschen?",
                                                             "Möchten sie die ausgewählte Schnittstelle wirklich löschen?"}));
  EXPECT_EQ(db_.Rows("SELECT ID FROM SCHNITTSTELLE_DEF"), (std::vector<std::vector<std::string>>{{"3"}}));
  // Only the route of interface 3 is left: both routes of 7 went with it.
  EXPECT_EQ(db_.Rows("SELECT SCHNITTSTELLEID FROM SCHNITTSTELLE_ROUTE"), (std::vector<std::vector<std::string>>{{"3"}}));
  EXPECT_EQ(Column(1), (std::vector<std::string>{"3"}));
}

TEST_F(KonfigSchnittstellen, EnableAndDisable) {
  Select(7);
  pages_.modal().Push(Click(QMessageBox::Ok));
  page_.actAktivieren->trigger();
  EXPECT_EQ(db_.Scalar("SELECT STARTTYP FROM SCHNITTSTELLE_DEF WHERE ID = 7"), "1");
  // The list must show the new state at once and keep 7 selected, although its content has
  // changed. Row 1 is ID 7, as the rows stand in the order 3, 7.
  EXPECT_EQ(page_.grid->topLevelItem(1)->icon(0).cacheKey(), page_.mnuAktivieren->icon().cacheKey());
  EXPECT_EQ(page_.SelectedId(), 7);
  Select(3);
  pages_.modal().Push(Click(QMessageBox::Ok));
  page_.mnuDeaktivieren->trigger();
  EXPECT_EQ(db_.Scalar("SELECT STARTTYP FROM SCHNITTSTELLE_DEF WHERE ID = 3"), "0");
  EXPECT_EQ(pages_.modal().seen().back(),
            "Bitte beachten Sie, dass Ihre Änderung erst nach einem Neustart des VEK-Server aktiv wird.");
}

TEST_F(KonfigSchnittstellen, KonfigIsWrittenOnlyAfterAChangeInTheDialog) {
  Select(3);
  pages_.modal().Push(Fill([](TfrmSchnittstelle& d) {
    EXPECT_EQ(d.edBeschreibung->text().toStdString(), "IVENA");
    EXPECT_TRUE(d.cbAktiv->isChecked());
    EXPECT_TRUE(d.btnKonfigAnzeigen->isVisible());
    EXPECT_FALSE(d.pnlKonfig->isVisible());
    // Opening the configuration text makes the dialog grow from 160 to 407 pixels. Looking at the
    // text is no change to it.
    EXPECT_EQ(d.height(), 160);
    d.btnKonfigAnzeigen->click();
    EXPECT_EQ(d.height(), 407);
    d.edBeschreibung->setText("IVENA neu");
  }));
  page_.actGrunddaten->trigger();
  // HEX makes the line break visible: 413D31 is "A=1", 0D0A the break, 423D32 "B=2". STARTTYP
  // stays 1, and no answer for a restart note is queued.
  EXPECT_EQ(db_.Rows("SELECT BESCHREIBUNG, STARTTYP, TYP, HEX(KONFIG) FROM SCHNITTSTELLE_DEF WHERE ID = 3"),
            (std::vector<std::vector<std::string>>{{"IVENA neu", "1", "5", "413D310D0A423D32"}}));
  EXPECT_EQ(Column(2)[0], "IVENA neu");

  // Ticking "Aktiv" twice leaves the switch as it was, but the text is written again.
  pages_.modal().Push(Fill([&](TfrmSchnittstelle& d) {
    d.cbAktiv->click();
    d.cbAktiv->click();
    // The row is changed behind the open dialog so that a write can be told from no write: the
    // dialog still holds "A=1", "B=2", and these bytes come back over 'anders' only if KONFIG is
    // written.
    db_.Exec("UPDATE SCHNITTSTELLE_DEF SET KONFIG = 'anders' WHERE ID = 3");
  }));
  page_.mnuDefinition->trigger();
  EXPECT_EQ(db_.Scalar("SELECT HEX(KONFIG) FROM SCHNITTSTELLE_DEF WHERE ID = 3"), "413D310D0A423D32");

  // The edit field separates lines with a bare line feed, while the column gets CR LF: "X=1\nY=2"
  // is stored as 583D31 0D0A 593D32.
  pages_.modal().Push(Fill([](TfrmSchnittstelle& d) { d.memKonfig->setPlainText("X=1\nY=2"); }));
  page_.actGrunddaten->trigger();
  EXPECT_EQ(db_.Scalar("SELECT HEX(KONFIG) FROM SCHNITTSTELLE_DEF WHERE ID = 3"), "583D310D0A593D32");
}

TEST_F(KonfigSchnittstellen, ANewInterfaceAndTheDialogsChecks) {
  // One trigger uses up all six answers queued here: the dialog comes back after each refused
  // save, so dialog and message box alternate three times.
  pages_.modal().Push(Fill([&](TfrmSchnittstelle& d) {
    EXPECT_EQ(d.edBeschreibung->text().toStdString(), "Neue Schnittstelle");
    EXPECT_FALSE(d.btnKonfigAnzeigen->isVisible());
    d.edBeschreibung->clear();
  }));
  pages_.modal().Push(Click(QMessageBox::Ok));  // "Bitte geben Sie eine Beschreibung ein."
  pages_.modal().Push(Fill([&](TfrmSchnittstelle& d) {
    d.edBeschreibung->setText("Funkanbindung");
    // A path at which no file exists, to provoke the second refusal.
    d.edDatei->setText(QString::fromStdString(program_ + ".fehlt"));
  }));
  pages_.modal().Push(Click(QMessageBox::Ok));  // "Bitte geben Sie eine gültige Schnittstellendatei an."
  pages_.modal().Push(Fill([&](TfrmSchnittstelle& d) {
    // Only the file and the switch are set in this round. The description "Funkanbindung" from the
    // round before must have survived the refusal, as the stored row shows.
    d.edDatei->setText(QString::fromStdString(program_));
    d.cbAktiv->click();
  }));
  pages_.modal().Push(Click(QMessageBox::Ok));  // restart note
  page_.actHinzufuegen->trigger();
  EXPECT_EQ(pages_.modal().seen(),
            (std::vector<std::string>{"Grunddaten Schnittstelle", "Bitte geben Sie eine Beschreibung ein.",
                                      "Grunddaten Schnittstelle", "Bitte geben Sie eine gültige Schnittstellendatei an.",
                                      "Grunddaten Schnittstelle",
                                      "Bitte beachten Sie, dass später der VEK-Server neu gestartet werden muss, damit "
                                      "die Schnittstelle aktiv ist."}));
  // IDs above 7 leave out the two rows of the fixture. A new interface gets TYP 0 and a KONFIG of
  // NULL, not an empty text, hence the "1" from IS NULL.
  EXPECT_EQ(db_.Rows("SELECT BESCHREIBUNG, DATEINAME, STARTTYP, TYP, KONFIG IS NULL FROM SCHNITTSTELLE_DEF WHERE ID > 7"),
            (std::vector<std::vector<std::string>>{{"Funkanbindung", program_, "1", "0", "1"}}));
  EXPECT_EQ(Column(2).size(), 3u);

  // Cancel writes nothing.
  pages_.modal().Push(Cancel());
  page_.actHinzufuegen->trigger();
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM SCHNITTSTELLE_DEF"), "3");
}

TEST(KonfigSchnittstellenEmpty, WithAnEmptyListTheCommandsDoNothing) {
  vektest::TestDatabase db;
  KonfigPages pages;
  pages.WriteServerIni(KonfigPages::DatabaseSection(db));
  Tfrmschnittstellenv2 page(nullptr);
  page.PageShow();
  EXPECT_EQ(page.grid->topLevelItemCount(), 0);
  for (QAction* a : {page.actAktivieren, page.actDeaktivieren, page.actGrunddaten, page.actKonfigurieren, page.actLoeschen})
    a->trigger();
  // Gives a message that is shown with a delay the time to appear before the check that there was
  // none.
  QTest::qWait(100);
  EXPECT_TRUE(pages.modal().seen().empty());
}

// The database stops answering while the page is connected (another session
// holds the table locked), then refuses a statement: each failure is shown
// behind the tool's German lead-in, never as the client's bare text.
TEST_F(KonfigSchnittstellen, DatabaseFailuresCarryTheGermanLeadIn) {
  {
    // The lock belongs to this one session, so the page's read on its own connection waits until
    // its client gives up. The lock is released before the block ends, since the connection then
    // goes back to the pool and later statements would hang.
    auto holder = db_.pool().Acquire();
    vek::ExecuteSQL(*holder, "LOCK TABLES SCHNITTSTELLE_DEF WRITE");
    pages_.modal().Push(Click(QMessageBox::Ok));
    page_.PageShow();
    vek::ExecuteSQL(*holder, "UNLOCK TABLES");
  }
  // An ASSERT, because the next line reads element 0.
  ASSERT_EQ(pages_.modal().seen().size(), 1u);
  const std::string hung = pages_.modal().seen()[0];
  EXPECT_TRUE(hung.starts_with("Fehler beim Verbindungsversuch zur Datenbank: ")) << hung;
  EXPECT_NE(hung.find("Lost connection"), std::string::npos) << hung;

  // The link is made anew at the next use; a statement the server refuses
  // has the lead-in of its own.
  page_.PageShow();
  EXPECT_EQ(Column(1), (std::vector<std::string>{"3", "7"}));
  // Without the route table the delete of the routes is refused by the server.
  db_.Exec("DROP TABLE SCHNITTSTELLE_ROUTE");
  Select(7);
  // Two windows follow: the question whether to delete, then the error message.
  pages_.modal().Push(Click(QMessageBox::Yes));
  pages_.modal().Push(Click(QMessageBox::Ok));
  // As the application's error display runs every menu choice.
  EXPECT_FALSE(vek::desktop::Guarded([&] { page_.mnuLoeschen->trigger(); }));
  // One message from the failed showing, the question, and the new error make three, so the error
  // is at index 2.
  ASSERT_EQ(pages_.modal().seen().size(), 3u);
  const std::string refused = pages_.modal().seen()[2];
  EXPECT_TRUE(refused.starts_with("Fehler beim Zugriff auf die Datenbank: ")) << refused;
  EXPECT_NE(refused.find("doesn't exist"), std::string::npos) << refused;
  // Both interfaces are still there: the failed delete of the routes has not cost interface 7 its
  // row.
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM SCHNITTSTELLE_DEF"), "2");
}

TEST(KonfigSchnittstellenEmpty, AFailedConnectionIsShownAndTriedAgainAtTheNextShowing) {
  vektest::TestDatabase db;
  db.Exec("INSERT INTO SCHNITTSTELLE_DEF (BESCHREIBUNG, DATEINAME, STARTTYP) VALUES ('A', '/x', 0)");
  KonfigPages pages;
  // Nothing is expected to listen on port 1, so the connection attempt fails.
  pages.WriteServerIni("[Datenbank]\r\nHostname=127.0.0.1\r\nPort=1\r\n");
  pages.modal().Push(Click(QMessageBox::Ok));
  Tfrmschnittstellenv2 page(nullptr);
  page.PageShow();
  ASSERT_EQ(pages.modal().seen().size(), 1u);
  EXPECT_TRUE(pages.modal().seen()[0].starts_with("Fehler beim Verbindungsversuch zur Datenbank: "))
      << pages.modal().seen()[0];
  EXPECT_EQ(page.grid->topLevelItemCount(), 0);
  // The same page object is shown again after the ini has changed: it must read the settings anew
  // and not hold on to the failed connection.
  pages.WriteServerIni(KonfigPages::DatabaseSection(db));
  page.PageShow();
  EXPECT_EQ(page.grid->topLevelItemCount(), 1);
}
