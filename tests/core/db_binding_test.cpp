// Named parameters and value lists against the real server: what reaches the
// statement, what fails, what is logged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db.h"
#include "support/calendar.h"
#include "support/logcapture.h"
#include "support/suitedatabase.h"

namespace {

using vek::DbValue;

// Runs short statements on the test database and compares the field read, the error raised and the
// text logged. GetSQLFieldByParams and ExecSQLByParams take either a text whose lines become
// :param1, :param2 and so on, or a list of typed values; they answer a failure with an empty text
// or false and a log entry. A query object is given its statement by SetSQL and SetParam, or by
// SetSQLPositional with the values, before Open or ExecSQL, and raises DbError instead. The log
// capture is a fixture member, so each test starts with its own.
class Binding : public vektest::SuiteDatabaseTest<Binding, false> {
 protected:
  vektest::LogCapture log_;
};

// The text in lines is split at CR LF, LF or a lone CR, and each line becomes one value.
struct LineCase {
  const char* sql;
  std::string lines;
  std::string expected;
};

TEST_F(Binding, ValueLinesAreBoundInOrderAsText) {
  // In the first case the blank line between a and b is a value of its own. It has to arrive as
  // empty text, since CONCAT with a NULL would give NULL instead of "a||b".
  const std::vector<LineCase> cases = {
      {"SELECT CONCAT(:param1, '|', :param2, '|', :param3)", "a\r\n\r\nb", "a||b"},
      {"SELECT CONCAT(:param1, '|', :param2)", "a\nb", "a|b"},
      {"SELECT CONCAT(:param1, '|', :param2)", "a\rb", "a|b"},
      {"SELECT CONCAT('[', :param1, ']')", "a\r\n", "[a]"},     // trailing break adds no value
      {"SELECT CONCAT('[', :param1, ']')", "\r\n", "[]"},       // one empty line: empty text, not NULL
      {"SELECT :param1 IS NULL", "\r\n", "0"},
      {"SELECT CONCAT(:param1, '-', :param1)", "x", "x-x"},     // a name used twice
      {"SELECT CONCAT(:Param1, :PARAM2)", "a\r\nb", "ab"},      // names ignore case
      {"SELECT COLLATION(:param1)", "5", "utf8mb4_general_ci"}, // lines are texts
      {"SELECT :param1", "'); DROP TABLE x; --", "'); DROP TABLE x; --"},
      {"SELECT :param1", "Müller äöüß €", "Müller äöüß €"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(vek::GetSQLFieldByParams(c.sql, c.lines, pool()), c.expected);
  }
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(Binding, MarkersInsideLiteralsNamesAndCommentsAreText) {
  // Each case supplies a single line. If a marker inside a literal, a quoted name or a comment
  // were taken for a parameter, it would have no value and the statement would fail with an empty
  // result.
  const std::vector<LineCase> cases = {
      {"SELECT CONCAT('24:00:00', :param1)", "z", "24:00:00z"},
      {"SELECT CONCAT(':param2', :param1)", "a", ":param2a"},
      {"SELECT CONCAT(\":param2\", :param1)", "a", ":param2a"},
      {"SELECT CONCAT('it\\'s :param2', :param1)", "a", "it's :param2a"},
      {"SELECT CONCAT('a'':param2', :param1)", "b", "a':param2b"},
      {"SELECT `:param2` FROM (SELECT :param1 AS `:param2`) t", "v", "v"},
      {"SELECT :param1 -- :param2\n", "c", "c"},
      {"SELECT :param1 # :param2\n", "c", "c"},
      {"SELECT /* :param2 */ :param1", "c", "c"},
      {"SELECT @v:=:param1", "w", "w"},
      {"SELECT 5--:param1", "3", "8"},  // "--" without a blank is two minus signs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(vek::GetSQLFieldByParams(c.sql, c.lines, pool()), c.expected);
  }
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(Binding, WrongNumberOfLinesFailsLogsAndHidesValues) {
  // More lines than markers: the extra parameter is not found.
  EXPECT_EQ(vek::GetSQLFieldByParams("SELECT :param1", "geheim1\r\ngeheim2", pool()), "");
  std::string text = log_.SinceMark();
  EXPECT_NE(text.find("Fehler bei Get-SQL Field by Params. \"SELECT :param1: Parameter \"param2\" nicht gefunden"),
            std::string::npos)
      << text;
  // Fewer lines: a marker without value fails at execution.
  log_.Mark();
  EXPECT_EQ(vek::GetSQLFieldByParams("SELECT CONCAT(:param1, :param2)", "geheim3", pool()), "");
  text = log_.SinceMark();
  // Only the part up to the colon is compared; the reason that follows it is left open.
  EXPECT_NE(text.find("Fehler bei Get-SQL Field by Params. \"SELECT CONCAT(:param1, :param2): "), std::string::npos)
      << text;
  // An empty list on a statement with :param1.
  log_.Mark();
  EXPECT_FALSE(vek::ExecSQLByParams("DO :param1", "", pool()));
  EXPECT_NE(log_.SinceMark().find("Fehler bei Exec-SQL by Params. \"DO :param1: "), std::string::npos);
  // Every value bound in this test that must stay out of the log begins with "geheim", so one
  // search covers them.
  EXPECT_EQ(log_.Text().find("geheim"), std::string::npos);
}

TEST_F(Binding, ServerMessagesDoNotCarryBoundValuesIntoTheLog) {
  db_->Exec("CREATE TABLE uniq (NAME VARCHAR(40) PRIMARY KEY, N INT)");
  EXPECT_TRUE(vek::ExecSQLByParams("INSERT INTO uniq (NAME) VALUES (:param1)", "Patient Meier", pool()));
  // The same row again breaks the primary key. The server's message for that normally quotes the
  // key value, which is a patient's name here.
  EXPECT_FALSE(vek::ExecSQLByParams("INSERT INTO uniq (NAME) VALUES (:param1)", "Patient Meier", pool()));
  // A text for an INT column is the second kind of message that quotes what was bound.
  EXPECT_FALSE(vek::ExecSQLByParams("INSERT INTO uniq (NAME, N) VALUES ('x', :param1)", {DbValue("Zahl Schmidt")},
                                    pool()));
  std::string text = log_.Text();
  EXPECT_NE(text.find("Fehler bei Exec-SQL by Params. \"INSERT INTO uniq (NAME) VALUES (:param1): Duplicate entry"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Meier"), std::string::npos) << text;
  EXPECT_EQ(text.find("Schmidt"), std::string::npos) << text;
}

TEST_F(Binding, TypedValuesKeepTheirTypes) {
  const std::tm t = vektest::Tm(2024, 12, 14, 11, 22, 33);
  struct TypedCase {
    const char* sql;
    DbValue value;
    std::string expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold: a detour through one would give
  // 9007199254740992. The result 2,5 shows that fractions are returned with a decimal comma.
  const std::vector<TypedCase> cases = {
      {"SELECT COLLATION(:param1)", DbValue(5), "binary"},  // a number, not a text
      {"SELECT :param1 + 1", DbValue(41), "42"},
      {"SELECT :param1 * 2", DbValue(1.25), "2,5"},
      {"SELECT :param1 + 0", DbValue(9007199254740993LL), "9007199254740993"},
      {"SELECT :param1 IS NULL", DbValue(), "1"},
      {"SELECT :param1", DbValue(true), "1"},
      {"SELECT DATE_FORMAT(:param1, '%Y-%m-%d %H:%i:%s')", DbValue::DateTime(t), "2024-12-14 11:22:33"},
      {"SELECT DATE_FORMAT(:param1, '%Y-%m-%d')", DbValue::Date(t), "2024-12-14"},
      {"SELECT HEX(:param1)", DbValue::Blob(std::string("\0\xff", 2)), "00FF"},
      {"SELECT :param1", DbValue("zwei\r\nZeilen"), "zwei\r\nZeilen"},  // a line break inside a value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(vek::GetSQLFieldByParams(c.sql, {c.value}, pool()), c.expected);
  }
  // Values in a list are not split at line breaks: "a\nb" stays one value and 7 remains the
  // second.
  EXPECT_EQ(vek::GetSQLFieldByParams("SELECT CONCAT(:param1, '|', :param2)", {"a\nb", 7}, pool()), "a\nb|7");
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(Binding, QueryParametersByName) {
  auto con = vek::NewConnection(pool());
  auto q = vek::NewQuery(*con);
  q->SetSQL("SELECT CONCAT(:vorname, ' ', :name, ' ', :vorname) AS N");
  // A name used twice is listed once, in the order of first use, and a single SetParam fills both
  // places.
  EXPECT_EQ(q->ParamNames(), (std::vector<std::string>{"vorname", "name"}));
  q->SetParam("VORNAME", "Max");
  q->SetParam("name", "Muster");
  q->Open();
  EXPECT_EQ(q->Field("n").AsString(), "Max Muster Max");
  // Values stay bound when the query runs again.
  q->SetParam("name", "Meier");
  q->Open();
  EXPECT_EQ(q->Field("N").AsString(), "Max Meier Max");
  EXPECT_THROW(q->SetParam("unbekannt", 1), vek::DbError);
  // A new statement forgets the values.
  q->SetSQL("SELECT :vorname");
  // The name is the same as before, so Open would succeed if the earlier value had survived
  // SetSQL.
  EXPECT_THROW(q->Open(), vek::DbError);
  // A bare "?" is refused rather than bound by position.
  q->SetSQL("SELECT ?, :a");
  // The named parameter gets its value so that the bare marker is the only reason left for the
  // failure.
  q->SetParam("a", 1);
  EXPECT_THROW(q->Open(), vek::DbError);
}

TEST_F(Binding, PositionalMarkersOfGeneratedStatements) {
  auto con = vek::NewConnection(pool());
  auto q = vek::NewQuery(*con);
  struct Case {
    const char* sql;
    std::vector<DbValue> values;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"SELECT CONCAT(?, '|', ?, '|', ?)", {"a", 7, "c"}, "a|7|c"},
      {"SELECT CONCAT('?', ?)", {"x"}, "?x"},
      {"SELECT CONCAT(?, ':param1', ?)", {":param1", ":b"}, ":param1:param1:b"},  // no named reading
      {"SELECT COALESCE(?, 'NULL')", {DbValue()}, "NULL"},
      {"SELECT ? = 'null'", {"null"}, "1"},
      {"SELECT ?", {"'); DROP TABLE x; --"}, "'); DROP TABLE x; --"},
  };
  // All cases run through one query object, so each round must replace the values bound in the
  // round before.
  for (int round = 0; round < 3; ++round) {  // the third run takes the kept statement
    for (const auto& c : cases) {
      SCOPED_TRACE(c.sql);
      q->SetSQLPositional(c.sql, c.values);
      q->Open();
      EXPECT_EQ(q->Field(0).AsString(), c.expected);
    }
  }
  // The same text read as named and as positional statement stays apart.
  q->SetSQL("SELECT CONCAT(:param1, '?')");
  q->SetParam("param1", "n");
  q->Open();
  EXPECT_EQ(q->Field(0).AsString(), "n?");
  // Read by position, :param1 is plain text and the question mark sits inside a literal. That
  // leaves no marker for the one value, which is a mismatch.
  EXPECT_THROW(q->SetSQLPositional("SELECT CONCAT(:param1, '?')", {"n"}), vek::DbError);
  // Markers and values must match in number.
  EXPECT_THROW(q->SetSQLPositional("SELECT ?, ?", {1}), vek::DbError);
  EXPECT_THROW(q->SetSQLPositional("SELECT 1", {1}), vek::DbError);
  EXPECT_THROW(q->Open(), vek::DbError);  // nothing set after a refusal
  // Two hundred markers bind by position.
  std::string sql = "SELECT CONCAT(''";
  std::vector<DbValue> values;
  std::string expected;
  // The empty literal that opens CONCAT lets each marker be added with a leading comma. The values
  // run 0 to 9 twenty times over, so a swapped or shifted neighbour changes the text.
  for (int i = 0; i < 200; ++i) {
    sql += ", ?";
    values.emplace_back(i % 10);
    expected += std::to_string(i % 10);
  }
  q->SetSQLPositional(sql + ")", values);
  q->Open();
  EXPECT_EQ(q->Field(0).AsString(), expected);
  // A temporary table exists only on the connection that created it, so the insert and the select
  // below have to use the same query's connection.
  q->SetSQLPositional("CREATE TEMPORARY TABLE pos_t (a INT, b VARCHAR(10))", {});
  q->ExecSQL();
  // The values follow the markers in the text, not the columns of the table: "zwei" goes to b and
  // 2 to a.
  q->SetSQLPositional("INSERT INTO pos_t SET `b`=?, `a`=?", {"zwei", 2});
  q->ExecSQL();
  EXPECT_EQ(q->RowsAffected(), 1u);
  q->SetSQLPositional("SELECT a, b FROM pos_t WHERE a = ?", {2});
  q->Open();
  EXPECT_EQ(q->Field("b").AsString(), "zwei");
  EXPECT_EQ(log_.Text(), "");
}

}  // namespace
