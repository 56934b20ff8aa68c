// Server options read from the real options table, and the operation log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

// Checks how server options are loaded from OPTIONEN and how operation entries reach
// SYSLOG_EINSAETZE. gtest builds the fixture anew for each test, so each one constructs its own
// db_; Set writes rows through it, and the code under test reads them back through its pool. A
// loaded ServerOptions does not follow later writes, so tests load again after changing a row. The
// case without a database stands outside the fixture and uses a pool that cannot log in.
class Options : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;
  vek::DbPool* pool() { return &db_.pool(); }
  void Set(const std::string& name, const std::string& wert) {
    // The upsert lets a test set the same name repeatedly, as the EINSATZENDESTAT1 loop does: the
    // last value wins.
    db_.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('" + name + "', '" + wert +
             "') ON DUPLICATE KEY UPDATE WERT = VALUES(WERT)");
  }
};

TEST_F(Options, DefaultsWhenRowsAreMissingAndStoredValuesOverrideThem) {
  {
    const vek::ServerOptions o = vek::LoadServerOptions(pool());
    const std::vector<std::string> status = {"#ff0080", "#00ff40", "#54b156", "#ffff15", "#ff8080",
                                             "#8000ff", "#ffffff", "#80ffff", "#0080c0", "#ff80ff"};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o.StatusColorHTML(std::to_string(i)), status[i]) << i;
    // Red sits in the lowest byte: 1441791 is 0x15FFFF, so red FF, green FF, blue 15, which gives
    // the "#ffff15" expected above.
    EXPECT_EQ(o.statusfarben[3], 1441791);
    EXPECT_EQ(vek::ColorToHTML(o.einsatzklarcolor), "#c6f0c1");
    EXPECT_EQ(vek::ColorToHTML(o.disponiertcolor), "#ffff9b");
    EXPECT_EQ(vek::ColorToHTML(o.undisponiertcolor), "#dfd7b3");
    EXPECT_EQ(vek::ColorToHTML(o.nichteinsatzklarcolor), "#ffffff");
    EXPECT_EQ(o.StatusReihenfolge, "347812");
    EXPECT_EQ(o.nichteinsatzklarstatus, "6");
    EXPECT_EQ(o.DargestellteStatus, "1234678");
    EXPECT_FALSE(o.bSetEinsatzBeendetS1);
    EXPECT_EQ(o.regex_pw, "");
    EXPECT_EQ(vek::GetOption("GIBTESNICHT", "", pool()), "");
    EXPECT_EQ(vek::GetOption("GIBTESNICHT", "d", pool()), "d");
  }
  Set("STATUS3FARBE", "255");
  Set("STATUS4FARBE", "");           // empty: the default
  Set("STATUS5FARBE", "-16777211");  // system colour 5, the window background
  Set("AUSSERDIENSTCOLOR", "65535");
  Set("STATUSREIHENFOLGE", " 12 ");  // not trimmed
  Set("NICHTEINSATZKLAR", "9");
  Set("REGEX_PASSWORD", "^.{8,}$");
  {
    const vek::ServerOptions o = vek::LoadServerOptions(pool());
    EXPECT_EQ(o.StatusColorHTML("3"), "#ff0000");
    EXPECT_EQ(o.StatusColorHTML("4"), "#ff8080");
    EXPECT_EQ(o.StatusColorHTML("5"), "#ffffff");
    EXPECT_EQ(o.nichteinsatzklarcolor, 65535);  // AUSSERDIENSTCOLOR fills nichteinsatzklarcolor
    EXPECT_EQ(vek::ColorToHTML(o.nichteinsatzklarcolor), "#ffff00");
    EXPECT_EQ(o.StatusReihenfolge, " 12 ");
    EXPECT_EQ(o.nichteinsatzklarstatus, "9");
    EXPECT_EQ(o.regex_pw, "^.{8,}$");
    // Anything but a single digit gets the fallback. Its upper-case spelling tells it apart from a
    // configured white, which comes out as "#ffffff".
    for (const char* s : {"", "x", "12", "-1", "3 "}) EXPECT_EQ(o.StatusColorHTML(s), "#FFFFFF") << s;
  }
  const std::vector<std::pair<std::string, bool>> ends = {{"1", true}, {"true", false}, {"2", false}, {"", false}};
  for (const auto& [wert, expected] : ends) {
    Set("EINSATZENDESTAT1", wert);
    EXPECT_EQ(vek::LoadServerOptions(pool()).bSetEinsatzBeendetS1, expected) << wert;
  }
  // A colour that is not a number fails the load.
  Set("DISPONIERTCOLOR", "clRed");
  // Kept last because the bad row stays in the table and would make any further load in this test
  // throw.
  try {
    vek::LoadServerOptions(pool());
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "'clRed' ist kein gültiger Integerwert");
  }
}

TEST(OptionsWithoutDatabase, DefaultsAndOneLogLinePerOption) {
  // Must exist before the load, whose log lines are counted below.
  vektest::LogCapture log;
  vek::DbSettings s = vektest::TestDbServer();
  s.password = "falsch";
  vek::DbPool bad(s);
  // A failed login does not throw here: each option takes its default and logs one line, unlike a
  // stored value that cannot be parsed.
  const vek::ServerOptions o = vek::LoadServerOptions(&bad);
  EXPECT_EQ(o.StatusColorHTML("0"), "#ff0080");
  EXPECT_EQ(o.StatusReihenfolge, "347812");
  EXPECT_EQ(o.nichteinsatzklarstatus, "6");
  const std::string text = log.Text();
  const std::string line = "Fehler bei Get-SQL Field by Params. \"SELECT WERT FROM OPTIONEN WHERE NAME =:param1: ";
  int n = 0;
  for (auto p = text.find(line); p != std::string::npos; p = text.find(line, p + 1)) ++n;
  EXPECT_EQ(n, 19) << text;  // 14 colours, 4 status options, the password rule
}

TEST_F(Options, OperationSyslog) {
  auto con = vek::NewConnection(pool());
  vek::WriteOperationSyslog(*con, 4711, "Fahrzeug alarmiert", "mueller");
  // The operation number may be passed as an integer or as text; both end up in the same column
  // with TYP 1.
  vek::WriteOperationSyslog(*con, std::string_view("4712"), "Status 3", "meier");
  auto rows = db_.Rows("SELECT BENUTZER, EINSATZNUMMER, TYP, EINTRAG FROM SYSLOG_EINSAETZE ORDER BY ID");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"mueller", "4711", "1", "Fahrzeug alarmiert"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{"meier", "4712", "1", "Status 3"}));
  // With the table gone, the write must report its failure to the caller instead of only logging
  // it.
  db_.Exec("DROP TABLE SYSLOG_EINSAETZE");
  EXPECT_THROW(vek::WriteOperationSyslog(*con, 1, "x", "y"), vek::DbError);
}

}  // namespace
