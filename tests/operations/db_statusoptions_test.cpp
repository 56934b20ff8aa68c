// The status options read from the real options table, the check-value
// suffix from vekweb.ini, and the exclusive assignment of a unit under
// threads that race for it on the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db.h"
#include "operations/statuschecksum.h"
#include "operations/statusoptions.h"
#include "operations/unitassignment.h"
#include "platform/ini.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

// Checks option reading and unit binding against a TestDatabase, and the suffix against a
// temporary settings file. The option test reads the defaults first, then inserts rows and reads
// again over the same connection, so an answer kept from the first read would fail it. The
// assignment tests look at both tables a binding touches, EM_EINSAETZE for the new row and
// EINSATZMITTEL for the unit itself. They do so first with single calls and then with threads that
// wait for each other before calling AssignUnit.
class StatusOptions : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;
  // The value goes into the statement as raw SQL, so the caller brings the quotes; that is how one
  // helper can store '3412', an empty string and a real NULL.
  void Set(const std::string& name, const std::string& wert) {
    db_.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('" + name + "', " + wert + ")");
  }
};

TEST_F(StatusOptions, DefaultsWithoutRowsAndAnEmptyRowGivesEmpty) {
  auto con = db_.pool().Acquire();
  const vek::TEinsatzmittelOptionen defaults = vek::LadeEMOptionen(*con);
  EXPECT_EQ(defaults.Statusreihenfolge, "347812");
  EXPECT_EQ(defaults.UnterdrStatus, "");
  EXPECT_EQ(defaults.DargestellterStatus, "1234678");
  EXPECT_EQ(defaults.SprechwunschStatus, "5");
  EXPECT_EQ(defaults.NichtEinsatzklarStatus, "6");

  Set("statusreihenfolge", "'3412'");  // found without regard to letter case
  Set("NICHTEINSATZKLAR", "''");       // a row with an empty value: empty, not the default
  Set("SPRECHWUNSCH", "NULL");
  Set("UNTERDRSTATUS", "'3-4,8-1'");
  const vek::TEinsatzmittelOptionen o = vek::LadeEMOptionen(*con);
  EXPECT_EQ(o.Statusreihenfolge, "3412");
  EXPECT_EQ(o.NichtEinsatzklarStatus, "");
  // A NULL value counts as a row that exists, so it reads as empty instead of falling back to the
  // default 5.
  EXPECT_EQ(o.SprechwunschStatus, "");
  EXPECT_EQ(o.UnterdrStatus, "3-4,8-1");
  EXPECT_EQ(o.DargestellterStatus, "1234678");
  // The name is bound, not pasted into the statement.
  EXPECT_EQ(vek::LeseOption(*con, "x' OR '1'='1", "d"), "d");
  EXPECT_EQ(vek::LeseOption(*con, "DispAllStat", "0"), "0");
}

TEST(StatusChecksumSuffix, OneCharacterOfTheSettingsElseTheDefault) {
  vektest::TempDir dir;
  const auto file = dir.path() / "vekweb.ini";
  // The limit is one character, not one byte: "ä" takes two bytes in UTF-8 and is accepted, while
  // "WX" and an empty value fall back to S. Section and key are found in lower case too.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "S"}, {"[Pruefsumme]\r\nStatuszeichen=W\r\n", "W"}, {"[pruefsumme]\r\nstatuszeichen=ä\r\n", "ä"},
      {"[Pruefsumme]\r\nStatuszeichen=WX\r\n", "S"}, {"[Pruefsumme]\r\nStatuszeichen=\r\n", "S"}};
  for (const auto& [text, suffix] : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // IniFile reads it. Binary mode keeps the \r\n as written.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(vek::StatusChecksumSuffix(vek::IniFile(file)), suffix) << text;
  }
}

class Assignment : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;
};

TEST_F(Assignment, BindsAFreeUnitCopiesItsCrewAndRefusesABoundOne) {
  db_.Exec(
      "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, ZEITSTEMPEL, ABSCHNITT, AUFTRAG, VORDISPONIERT, PERSONAL,"
      " BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA)"
      " VALUES ('Florian 1', '3', '2026-01-02 03:04:05', 'A', 'B', 'V', 'Meier', 1, 2, 3, 6, 2)");
  auto con = db_.pool().Acquire();
  // The third member names the column of the new row that receives the unit's ZEITSTEMPEL. It is
  // the caller's choice: the unit is in status 3, yet STATUS1 is filled and STATUS2 stays NULL.
  const auto id = vek::AssignUnit(*con, {"Florian 1", 7, "STATUS1"});
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(db_.Rows("SELECT RUFNAME, EINSATZNUMMER, STATUS1, COALESCE(STATUS2, '-'), PERSONAL, BESATZUNG_1,"
                     " BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA, AKTIV FROM EM_EINSAETZE WHERE ID = " +
                     std::to_string(*id)),
            (std::vector<std::vector<std::string>>{
                {"Florian 1", "7", "2026-01-02 03:04:05", "-", "Meier", "1", "2", "3", "6", "0", "1"}}));
  // Binding sets both number columns, clears section, order and pre-dispatch, and leaves STATUS
  // alone.
  EXPECT_EQ(db_.Rows("SELECT EINSATZ, EINSATZNUMMER, COALESCE(ABSCHNITT, '-'), COALESCE(AUFTRAG, '-'),"
                     " COALESCE(VORDISPONIERT, '-'), ABSCHNITTZEITSTEMPEL IS NOT NULL, STATUS FROM EINSATZMITTEL"),
            (std::vector<std::vector<std::string>>{{"7", "7", "-", "-", "-", "1", "3"}}));
  // Bound now: a second assignment writes nothing; no transaction stays open.
  EXPECT_FALSE(vek::AssignUnit(*con, {"Florian 1", 8, ""}).has_value());
  EXPECT_FALSE(con->InTransaction());
  // An unknown call sign gives the same empty result as a bound unit, so the caller can't tell the
  // two apart from it.
  EXPECT_FALSE(vek::AssignUnit(*con, {"Unbekannt", 8, ""}).has_value());
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM EM_EINSAETZE"), "1");
  EXPECT_EQ(db_.Scalar("SELECT EINSATZ FROM EINSATZMITTEL"), "7");
  // A column name can't be bound as a parameter, so text that is no plain column name has to be
  // refused with an exception.
  EXPECT_THROW(vek::AssignUnit(*con, {"Florian 1", 8, "STATUS1 = NULL, X"}), std::invalid_argument);
}

TEST_F(Assignment, ThreadsRacingForOneUnitLeaveExactlyOneWinner) {
  db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Rennen 1', '2')");
  constexpr int kThreads = 16;
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ready{0}, wins{0}, errors{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is captured by value because the loop changes it; the rest may go by
      // reference, as the threads are joined before those variables end.
      threads.emplace_back([&, t] {
        std::unique_ptr<vek::Connection> con;
        try {
          con = db_.pool().Acquire();
        } catch (const std::exception&) {
          // A failed thread still has to reach the counter below, or the other fifteen would wait
          // forever.
          ++errors;
        }
        // All start together once every thread holds its connection (or failed to get one).
        ++ready;
        while (ready.load() < kThreads) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!con) return;
        try {
          if (vek::AssignUnit(*con, {"Rennen 1", 100 + t, ""})) ++wins;
        } catch (const std::exception& e) {
          ++errors;
          ADD_FAILURE() << e.what();
        }
      });
    }
    // Join before any ASSERT: a failing one returns from the test, and destroying a joinable
    // thread ends the process.
    for (auto& th : threads) th.join();
    ASSERT_EQ(errors.load(), 0) << round;
    ASSERT_EQ(wins.load(), 1) << round;
    ASSERT_EQ(db_.Scalar("SELECT COUNT(*) FROM EM_EINSAETZE WHERE AKTIV = 1"), "1") << round;
    ASSERT_EQ(db_.Scalar("SELECT E.EINSATZNUMMER = M.EINSATZ FROM EM_EINSAETZE E JOIN EINSATZMITTEL M"
                         " ON M.RUFNAME = E.RUFNAME WHERE E.AKTIV = 1"),
              "1")
        << round;
    // Rows of earlier rounds stay in the table as inactive, which is why the checks above filter
    // on AKTIV = 1. The unit itself must be freed as well, or the next round would have no winner.
    db_.Exec("UPDATE EM_EINSAETZE SET AKTIV = 0");
    db_.Exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL");
  }
}

}  // namespace
