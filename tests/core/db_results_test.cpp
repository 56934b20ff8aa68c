// Result reading against the real server: text forms and types of every
// column type through both wire protocols, the one-statement routines,
// RETURNING, nested queries and the field helpers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db.h"
#include "support/logcapture.h"
#include "support/suitedatabase.h"

namespace {

using vek::DbValue;
using vek::FieldCategory;
using vek::FieldType;

// Runs the result-reading tests against one table, typen, that the suite creates once and all
// tests share. Row 1 has a value in every column but c_null, row 2 only in a few, so each type is
// met both filled and NULL. Tests count on exactly these two rows: those that write create tables
// of their own (rt, rp), and the one UPDATE on typen matches no row. Keep it that way, or results
// depend on the order in which tests run.
class Results : public vektest::SuiteDatabaseTest<Results, false> {
 protected:
  // Hides the base class's function of the same name, so gtest calls this one. The base version
  // has to run first because the statements below already use db_.
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    // Every column except ID accepts NULL, which is what lets row 2 leave most of them out. The
    // insert of row 1 gives its values by position, so a new column needs a value there at the
    // same place, an entry in the table of expected columns, and a higher count in the
    // TableColumns test, which expects 29.
    db_->Exec(
        "CREATE TABLE typen ("
        " ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " c_bool TINYINT(1), c_tiny TINYINT, c_utiny TINYINT UNSIGNED, c_small SMALLINT,"
        " c_usmall SMALLINT UNSIGNED, c_medium MEDIUMINT, c_int INT, c_uint INT UNSIGNED,"
        " c_big BIGINT, c_ubig BIGINT UNSIGNED, c_float FLOAT, c_double DOUBLE, c_dec DECIMAL(10,2),"
        " c_date DATE, c_dt DATETIME, c_dt3 DATETIME(3), c_ts TIMESTAMP NULL, c_time TIME,"
        " c_year YEAR, c_char CHAR(3), c_varchar VARCHAR(40), c_text TEXT, c_mtext MEDIUMTEXT,"
        " c_blob BLOB, c_varbin VARBINARY(10), c_bit BIT(8), c_enum ENUM('a','b'), c_null VARCHAR(5))");
    // Values sit where a careless conversion would show. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, and 18446744073709551615 is the largest unsigned 64-bit number. The BLOB
    // starts with a zero byte, which would end a C string at once, and the MEDIUMTEXT is 100000
    // characters long. c_ts is converted by the session's time zone, so the writing and the
    // reading connection must agree on it.
    db_->Exec(
        "INSERT INTO typen VALUES (1, 1, -5, 200, -300, 60000, -70000, 123456, 4000000000,"
        " 9007199254740993, 18446744073709551615, 1.5, 1234.5678, 12.50,"
        " '2024-12-14', '2024-12-14 11:22:33', '2024-12-14 11:22:33.456', '2024-01-01 08:05:09', '08:05:09',"
        " 2024, 'ab', 'Grüße \"x\" €', 'Zeile1\\r\\nZeile2', REPEAT('x', 100000),"
        " X'00FF10', X'0001', b'101', 'b', NULL)");
    // Columns not named here become NULL. The named ones cover cases row 1 lacks: a false boolean,
    // negative fractions, a decimal with nothing but zeros after the point, a date-time at
    // midnight and a negative time.
    db_->Exec(
        "INSERT INTO typen (ID, c_bool, c_float, c_double, c_dec, c_dt, c_time) VALUES"
        " (2, 0, 0.1, -0.5, -3.00, '2024-12-14 00:00:00', '-01:30:00')");
  }
  // gtest builds a new fixture object for each test, so the capture starts anew each time and a
  // test can demand an empty log without regard to the tests before it.
  vektest::LogCapture log_;
};

// What one column of typen must deliver: its type, the category that type falls into, and the text
// form in both rows.
struct Column {
  const char* name;
  FieldType type;
  FieldCategory category;
  // The expected AsString() results. NULL reads as an empty text, so an empty row2 also stands for
  // "this field is NULL" in the check at the end of the column loop.
  std::string row1;
  std::string row2;
};

TEST_F(Results, TextFormAndTypeOfEveryColumnTypeInBothProtocols) {
  // The text forms are German: a decimal comma, no trailing zeros (12.50 becomes "12,5", -3.00
  // becomes "-3"), day before month, and no fraction of a second. TINYINT(1) counts as Boolean
  // while a plain TINYINT is Int8. Binary values are built with an explicit length because they
  // contain zero bytes. c_mtext is not listed; its long value is compared after the loop.
  const std::vector<Column> columns = {
      {"ID", FieldType::AutoInc, FieldCategory::Other, "1", "2"},
      {"c_bool", FieldType::Boolean, FieldCategory::Other, "1", "0"},
      {"c_tiny", FieldType::Int8, FieldCategory::Other, "-5", ""},
      {"c_utiny", FieldType::UInt8, FieldCategory::Other, "200", ""},
      {"c_small", FieldType::Int16, FieldCategory::Int16Or32, "-300", ""},
      {"c_usmall", FieldType::UInt16, FieldCategory::Other, "60000", ""},
      {"c_medium", FieldType::Int32, FieldCategory::Int16Or32, "-70000", ""},
      {"c_int", FieldType::Int32, FieldCategory::Int16Or32, "123456", ""},
      {"c_uint", FieldType::UInt32, FieldCategory::Other, "4000000000", ""},
      {"c_big", FieldType::Int64, FieldCategory::Other, "9007199254740993", ""},
      {"c_ubig", FieldType::UInt64, FieldCategory::Other, "18446744073709551615", ""},
      {"c_float", FieldType::Single, FieldCategory::Float, "1,5", "0,1"},
      {"c_double", FieldType::Double, FieldCategory::Float, "1234,5678", "-0,5"},
      {"c_dec", FieldType::Decimal, FieldCategory::Other, "12,5", "-3"},
      {"c_date", FieldType::Date, FieldCategory::Other, "14.12.2024", ""},
      {"c_dt", FieldType::DateTime, FieldCategory::DateTime, "14.12.2024 11:22:33", "14.12.2024"},
      {"c_dt3", FieldType::DateTime, FieldCategory::DateTime, "14.12.2024 11:22:33", ""},
      {"c_ts", FieldType::TimeStamp, FieldCategory::Other, "01.01.2024 08:05:09", ""},
      {"c_time", FieldType::Time, FieldCategory::Other, "08:05:09", "-01:30:00"},
      {"c_year", FieldType::UInt16, FieldCategory::Other, "2024", ""},
      {"c_char", FieldType::Text, FieldCategory::Other, "ab", ""},
      {"c_varchar", FieldType::Text, FieldCategory::Other, "Grüße \"x\" €", ""},
      {"c_text", FieldType::Memo, FieldCategory::Other, "Zeile1\r\nZeile2", ""},
      {"c_blob", FieldType::Blob, FieldCategory::Other, std::string("\0\xff\x10", 3), ""},
      {"c_varbin", FieldType::Bytes, FieldCategory::Other, std::string("\0\x01", 2), ""},
      {"c_bit", FieldType::Bit, FieldCategory::Other, "5", ""},
      {"c_enum", FieldType::Text, FieldCategory::Other, "b", ""},
      {"c_null", FieldType::Text, FieldCategory::Other, "", ""},
  };
  // All runs share this one connection, so that the later runs of the same statement can meet what
  // the earlier ones left prepared on it.
  auto con = vek::NewConnection(pool());
  // Without parameters the statement goes as text, with them as a prepared
  // statement; both must read alike. A prepared statement runs three times:
  // prepared and executed at once, prepared to be kept, and kept.
  for (const char* sql : {"SELECT * FROM typen ORDER BY ID", "SELECT * FROM typen WHERE ID > :param1 ORDER BY ID"})
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(sql);
    SCOPED_TRACE(run);
    auto q = vek::NewQuery(*con);
    q->SetSQL(sql);
    // The bound 0 lets ID > 0 match both rows, so the two statements have the same result and can
    // be held against the same expectations.
    if (q->HasParam("param1")) q->SetParam("param1", 0);
    q->Open();
    // An assertion that ends the test, since the loop below moves between two rows and would mean
    // nothing with fewer.
    ASSERT_EQ(q->RecordCount(), 2u);
    for (const auto& c : columns) {
      SCOPED_TRACE(c.name);
      // The previous column left the query on row 2, so each column starts by going back to row 1.
      q->First();
      auto f = q->Field(c.name);
      EXPECT_EQ(f.name(), c.name);  // the server's spelling
      EXPECT_EQ(f.type(), c.type) << vek::FieldTypeName(f.type());
      EXPECT_EQ(vek::CategoryOf(f.type()), c.category);
      EXPECT_EQ(f.AsString(), c.row1);
      // Starting from "<" shows that AppendString adds to what is there and does not replace it.
      std::string appended = "<";
      f.AppendString(appended);
      EXPECT_EQ(appended, "<" + c.row1);
      q->Next();
      EXPECT_EQ(q->Field(c.name).AsString(), c.row2);
      appended.clear();
      q->Field(c.name).AppendString(appended);
      EXPECT_EQ(appended, c.row2);
      // Checked on row 2 only, where a column left out at the insert has to be NULL and not merely
      // empty.
      EXPECT_EQ(q->Field(c.name).IsNull(), c.row2.empty() && std::string(c.name) != "c_bool");
    }
    // The column loop ended on row 2, but the values below are in row 1.
    q->First();
    EXPECT_EQ(q->Field("c_mtext").AsString(), std::string(100000, 'x'));
    // The text form of c_dt3 drops the fraction; it is still available here, .456 s being 456000
    // microseconds.
    EXPECT_EQ(q->Field("c_dt3").Microseconds(), 456000);
    EXPECT_EQ(q->Field("c_float").AsFloat(), 1.5);
    EXPECT_EQ(q->Field("c_ubig").Raw(), "18446744073709551615");
    // From the server to std::tm and back to SQL form, the value must come out as it was inserted.
    std::tm t = q->Field("c_dt").AsDateTime();
    EXPECT_EQ(vek::DateTimeToSQL(t), "2024-12-14 11:22:33");
  }
}

// A date-time keeps its time in the text form as soon as any one of its six
// digits is not 0; at midnight the date stands alone, and a DATE never has a
// time. Both protocols, as text and appended.
TEST_F(Results, DateTimesShowTheTimeWheneverOneDigitOfItIsNotZero) {
  // The value as SQL and the text expected for it. One case per digit of the time is needed: a
  // check that looked at the hours alone would lose the time of 00:00:01.
  struct Case {
    const char* value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"2024-12-14 00:00:00", "14.12.2024"},          {"2024-12-14 00:00:01", "14.12.2024 00:00:01"},
      {"2024-12-14 00:00:10", "14.12.2024 00:00:10"}, {"2024-12-14 00:01:00", "14.12.2024 00:01:00"},
      {"2024-12-14 00:10:00", "14.12.2024 00:10:00"}, {"2024-12-14 01:00:00", "14.12.2024 01:00:00"},
      {"2024-12-14 10:00:00", "14.12.2024 10:00:00"}, {"2024-12-14 23:59:59", "14.12.2024 23:59:59"},
      {"0001-01-01 09:08:07", "01.01.0001 09:08:07"}, {"9999-12-31 00:00:00", "31.12.9999"},
  };
  auto con = vek::NewConnection(pool());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string literal = std::string("'") + c.value + "'";
    // The same value as DATETIME, as DATE and as DATETIME(2). The last one carries a fraction of
    // zero, which must neither show in the text nor count as a time at midnight.
    const std::string select = "SELECT CAST(" + literal + " AS DATETIME) AS DT, CAST(" + literal +
                               " AS DATE) AS D, CAST(" + literal + " AS DATETIME(2)) AS DT2";
    // The first ten characters of the expected text are the date, e.g. "14.12.2024" out of
    // "14.12.2024 00:00:01".
    const std::string date = std::string(c.text).substr(0, 10);
    // The added condition is true with param1 = 1 and changes nothing in the result; it is there
    // to bring in a parameter and with it the prepared statement.
    for (const std::string& sql : {select, select + " FROM DUAL WHERE :param1 = 1"}) {
      auto q = vek::NewQuery(*con);
      q->SetSQL(sql);
      if (q->HasParam("param1")) q->SetParam("param1", 1);
      q->Open();
      ASSERT_FALSE(q->Eof()) << sql;
      EXPECT_EQ(q->Field("DT").AsString(), c.text) << sql;
      EXPECT_EQ(q->Field("D").AsString(), date) << sql;
      EXPECT_EQ(q->Field("DT2").AsString(), c.text) << sql;
      std::string appended = "x";
      q->Field("DT").AppendString(appended);
      q->Field("D").AppendString(appended);
      q->Field("DT2").AppendString(appended);
      // The three values follow each other without a separator: for midnight on 2024-12-14 the
      // result is "x14.12.202414.12.202414.12.2024".
      EXPECT_EQ(appended, "x" + std::string(c.text) + date + c.text) << sql;
    }
  }
}

// Times beyond a day, negative ones and fractions to the microsecond have
// the same raw and text forms in both protocols.
TEST_F(Results, TimesAndFractionsReadAlikeInBothProtocols) {
  // An SQL expression and the raw form it must have. 838:59:59 is the limit of TIME in both
  // directions; -00:00:01 has a sign that its hours of zero cannot carry; .5 in a TIME(6) fills up
  // to six digits, and .000007 must keep its leading zeros.
  struct Case {
    const char* value;
    const char* raw;
  };
  const Case cases[] = {
      {"CAST('838:59:59' AS TIME)", "838:59:59"},
      {"CAST('-838:59:59' AS TIME)", "-838:59:59"},
      {"CAST('100:00:00.5' AS TIME(6))", "100:00:00.500000"},
      {"CAST('-00:00:01' AS TIME)", "-00:00:01"},
      {"CAST('00:00:00' AS TIME)", "00:00:00"},
      {"CAST('2024-01-02 03:04:05.000007' AS DATETIME(6))", "2024-01-02 03:04:05.000007"},
      {"CAST('0999-12-31 23:59:59.999999' AS DATETIME(6))", "0999-12-31 23:59:59.999999"},
      {"CAST('2024-02-29' AS DATE)", "2024-02-29"},
  };
  auto con = vek::NewConnection(pool());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string text[2];
    // These statements have no parameter that would choose the protocol, so SetPrepared does it: 0
    // sends text, 1 prepares.
    for (int prepared = 0; prepared < 2; ++prepared) {
      auto q = vek::NewQuery(*con);
      q->SetPrepared(prepared == 1);
      q->SetSQL(std::string("SELECT ") + c.value + " AS V");
      q->Open();
      ASSERT_FALSE(q->Eof());
      EXPECT_EQ(q->Field(0).Raw(), c.raw) << prepared;
      text[prepared] = q->Field(0).AsString();
    }
    // The text forms are only compared with each other; what they look like is settled by the
    // tests above.
    EXPECT_EQ(text[1], text[0]);
  }
}

// Rows whose values are all empty texts or NULL: an empty text is a value,
// NULL is none, in both protocols and row after row.
TEST_F(Results, EmptyTextsAreNotNullInBothProtocols) {
  auto con = vek::NewConnection(pool());
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared);
    auto q = vek::NewQuery(*con);
    q->SetPrepared(prepared);
    // Three rows of ('', NULL) and then one of (NULL, ''), four in all. The change in the last row
    // shows up a null flag that is carried over from the row before.
    q->SetSQL("SELECT '' AS E, NULL AS N FROM seq_1_to_3 UNION ALL SELECT NULL, ''");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 4u);
    for (int row = 0; row < 4; ++row, q->Next()) {
      EXPECT_EQ(q->Field(0).IsNull(), row == 3) << row;
      EXPECT_EQ(q->Field(1).IsNull(), row < 3) << row;
      // Both kinds read as an empty text, so IsNull is the only way to tell them apart.
      EXPECT_EQ(q->Field(0).AsString() + q->Field(1).AsString(), "") << row;
    }
  }
}

// A cell by its index: the current row's, in both protocols; an index out of
// range raises however often the row was read before; past the last row and
// after the query ran again no cell of an earlier row is given.
TEST_F(Results, FieldsByIndexBelongToTheCurrentRowOnly) {
  auto con = vek::NewConnection(pool());
  for (const char* sql : {"SELECT ID, c_dt FROM typen ORDER BY ID",
                          "SELECT ID, c_dt FROM typen WHERE ID > :param1 ORDER BY ID"}) {
    SCOPED_TRACE(sql);
    auto q = vek::NewQuery(*con);
    q->SetSQL(sql);
    if (q->HasParam("param1")) q->SetParam("param1", 0);
    q->Open();
    std::vector<std::string> seen;
    for (; !q->Eof(); q->Next()) {
      // The second pass reads the row again after two refused indexes, so it also shows that a
      // failed access leaves the current row intact.
      for (int read = 0; read < 2; ++read) {
        seen.push_back(q->Field(0).AsString() + "|" + q->Field(1).AsString());
        EXPECT_THROW(q->Field(2), vek::DbError);
        EXPECT_THROW(q->Field(-1), vek::DbError);
      }
    }
    // Each row appears twice, once per pass. Row 2 is at midnight and shows its date alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"1|14.12.2024 11:22:33", "1|14.12.2024 11:22:33",
                                              "2|14.12.2024", "2|14.12.2024"}));
    // After the last row a valid index gives NULL, whereas an index outside the columns still
    // raises.
    EXPECT_TRUE(q->Field(0).IsNull());
    EXPECT_TRUE(q->Field(1).IsNull());
    EXPECT_THROW(q->Field(2), vek::DbError);
    // The same query object now gets another statement with as many columns but other types.
    // Anything kept from the old result, such as the number and date-time columns, would show in
    // the reads below. The condition holds for any parameter.
    q->SetSQL("SELECT 'neu' AS A, NULL AS B FROM DUAL WHERE :param1 = 1 OR 1 = 1");
    q->SetParam("param1", 1);
    q->Open();
    EXPECT_EQ(q->Field(0).AsString(), "neu");
    EXPECT_TRUE(q->Field(1).IsNull());
    // Once more on the same object, now from a prepared statement to one sent as text.
    q->SetSQL("SELECT 'text' AS A, NULL AS B");
    q->Open();
    EXPECT_EQ(q->Field(0).AsString(), "text");
    EXPECT_TRUE(q->Field(1).IsNull());
  }
}

// Every field of every row as the query gives it: name, type, null, raw bytes, text form.
std::vector<std::string> Walk(vek::Query& q) {
  // Starts at the current row and leaves the query at its end, so a query can be walked only once
  // per Open. It uses nothing but forward steps, which is why it suits rows read one at a time as
  // well.
  std::vector<std::string> out;
  for (; !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.FieldCount(); ++i) {
      const auto f = q.Field(i);
      // NULL is written out as a word because its text form equals that of an empty text;
      // otherwise a mix-up of the two would go unnoticed in the comparison.
      row += f.name() + "|" + vek::FieldTypeName(f.type()) + "|" + (f.IsNull() ? "NULL" : f.Raw()) + "|" +
             f.AsString() + "\n";
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Reads each statement first as a whole and then in streaming mode, and compares the two walks as
// text. No values are spelled out here: the whole result is the measure, and its correctness is
// the business of the tests above.
TEST_F(Results, RowsReadOneAtATimeGiveWhatTheWholeResultGives) {
  auto con = vek::NewConnection(pool());
  // Both protocols; every column type, a value far longer than the room a
  // column gets when read row by row, and thousands of rows.
  const char* statements[] = {
      "SELECT * FROM typen ORDER BY ID",
      "SELECT * FROM typen WHERE ID > :param1 ORDER BY ID",
      "SELECT seq, CONCAT('Zeile ', seq) AS t, IF(seq % 3 = 0, NULL, seq / 7) AS d, "
      "REPEAT('ä', seq % 50) AS r FROM seq_1_to_3000",
      "SELECT seq, CONCAT('Zeile ', seq) AS t FROM seq_1_to_3000 WHERE seq > :param1",
      "SELECT ID FROM typen WHERE ID > 5",
  };
  // In the third statement every third d is NULL and r runs from 0 to 49 characters, so lengths
  // and null flags change from row to row. The last statement finds no row, as the IDs end at 2.
  for (const char* sql : statements) {
    SCOPED_TRACE(sql);
    auto whole = vek::NewQuery(*con);
    whole->SetSQL(sql);
    if (whole->HasParam("param1")) whole->SetParam("param1", 0);
    whole->Open();
    // Taken before the query is closed. For the statement without rows both walks are empty, and
    // this count is all there is to compare.
    const int fields = whole->FieldCount();
    const std::vector<std::string> expected = Walk(*whole);
    whole->Close();
    for (int run = 1; run <= 2; ++run) {
      auto rows = vek::NewQuery(*con);
      rows->SetSQL(sql);
      if (rows->HasParam("param1")) rows->SetParam("param1", 0);
      // Set before Open, which is where the statement runs.
      rows->SetStreaming(true);
      rows->Open();
      EXPECT_EQ(rows->FieldCount(), fields);
      EXPECT_EQ(Walk(*rows), expected);
      // The connection serves the next statement at once.
      EXPECT_EQ(vek::OpenQuery(*con, "SELECT 7")->Field(0).AsString(), "7");
    }
  }
}

// With streaming, unread rows of a result can still be on their way when the caller loses
// interest. Whichever way the query is given up, the connection must take the next statement
// without mixing in those rows.
TEST_F(Results, RowsLeftUnreadDoNotHoldTheConnection) {
  auto con = vek::NewConnection(pool());
  for (const char* sql : {"SELECT seq FROM seq_1_to_20000", "SELECT seq FROM seq_1_to_20000 WHERE seq > :param1"}) {
    SCOPED_TRACE(sql);
    // Closed after three rows, made anew for another statement, destroyed.
    for (int way = 0; way < 3; ++way) {
      SCOPED_TRACE(way);
      auto q = vek::NewQuery(*con);
      q->SetSQL(sql);
      if (q->HasParam("param1")) q->SetParam("param1", 0);
      q->SetStreaming(true);
      q->Open();
      // The first three of 20000 rows, so nearly the whole result is still unread when the query
      // is given up below.
      for (int i = 1; i <= 3; ++i, q->Next()) ASSERT_EQ(q->Field(0).AsInteger(), i);
      if (way == 0) q->Close();
      // The query was not closed first: setting and opening a new statement has to dispose of the
      // old rows itself. That Eof follows after one row shows that none of them slipped into the
      // new result.
      if (way == 1) {
        q->SetSQL("SELECT 'wieder'");
        q->Open();
        EXPECT_EQ(q->Field(0).AsString(), "wieder");
        q->Next();
        EXPECT_TRUE(q->Eof());
      }
      if (way == 2) q.reset();
      // One statement with a parameter and one without, so both protocols are tried on the
      // connection after each way of giving up.
      EXPECT_EQ(vek::OpenQuery(*con, "SELECT :param1", {DbValue(5)})->Field(0).AsString(), "5");
      EXPECT_EQ(vek::OpenQuery(*con, "SELECT COUNT(*) FROM typen")->Field(0).AsString(), "2");
    }
  }
  // The unread rows must not be disposed of at the price of the connection itself.
  EXPECT_FALSE(con->IsBroken());
}

// Shows what an empty answer can mean: no row, a NULL, no result set or a failed statement. The
// caller cannot tell these apart by the return value; only the last two leave a line in the log.
TEST_F(Results, GetSQLFieldGivesTheFirstColumnOfTheFirstRow) {
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM typen", pool()), "2");
  EXPECT_EQ(vek::GetSQLField("SELECT c_varchar, ID FROM typen ORDER BY ID", pool()), "Grüße \"x\" €");
  // No row here and a NULL in the next check; neither counts as an error, as the empty log
  // confirms.
  EXPECT_EQ(vek::GetSQLField("SELECT ID FROM typen WHERE ID = 99", pool()), "");
  EXPECT_EQ(vek::GetSQLField("SELECT c_null FROM typen WHERE ID = 1", pool()), "");
  EXPECT_EQ(log_.Text(), "");
  // A statement without result set, a bad statement: logged, empty.
  EXPECT_EQ(vek::GetSQLField("UPDATE typen SET c_null = NULL WHERE ID = 99", pool()), "");
  EXPECT_EQ(vek::GetSQLField("SELECT * FROM nichtda", pool()), "");
  std::string text = log_.Text();
  EXPECT_NE(text.find("Fehler bei Get-SQL Field. \"UPDATE typen SET c_null = NULL WHERE ID = 99: "), std::string::npos)
      << text;
  EXPECT_NE(text.find("Fehler bei Get-SQL Field. \"SELECT * FROM nichtda: Table '" + db_->name() +
                      ".nichtda' doesn't exist"),
            std::string::npos)
      << text;
}

// RunSQL returns the first column of the first row where the statement yields rows, and an empty
// text otherwise. The IDs expected below follow from the order of the inserts: a is 1, b is 2, c
// is 3 and d is 4.
TEST_F(Results, ExecSQLAndRunSQLWithReturning) {
  db_->Exec("CREATE TABLE rt (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(20))");
  EXPECT_TRUE(vek::ExecSQL("INSERT INTO rt (NAME) VALUES ('a')", pool()));
  EXPECT_EQ(vek::RunSQL("INSERT INTO rt (NAME) VALUES ('b') RETURNING ID", pool()), "2");
  // The keyword in lower case works too, and NAME stands first in the list, so the answer is "c"
  // and not the ID.
  EXPECT_EQ(vek::RunSQL("insert into rt (NAME) values ('c') returning NAME, ID", pool()), "c");
  EXPECT_EQ(vek::RunSQL("UPDATE rt SET NAME = 'z' WHERE ID = 1", pool()), "");
  EXPECT_EQ(db_->Scalar("SELECT NAME FROM rt WHERE ID = 1"), "z");
  // RETURNING through a prepared statement.
  auto con = vek::NewConnection(pool());
  auto q = vek::OpenQuery(*con, "INSERT INTO rt (NAME) VALUES (:param1) RETURNING ID, NAME", {DbValue("d")});
  EXPECT_EQ(q->Field("ID").AsInteger(), 4);
  EXPECT_EQ(q->Field("NAME").AsString(), "d");
  EXPECT_EQ(log_.Text(), "");
  EXPECT_EQ(vek::RunSQL("INSERT INTO rt (NICHTDA) VALUES (1) RETURNING ID", pool()), "");
  EXPECT_FALSE(vek::ExecSQL("DELETE FROM nichtda", pool()));
  std::string text = log_.Text();
  EXPECT_NE(text.find("Fehler bei SQL Verarbeitung. \"INSERT INTO rt (NICHTDA) VALUES (1) RETURNING ID: Unknown column"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Fehler bei Exec-SQL. \"DELETE FROM nichtda: "), std::string::npos) << text;
  // The rows a to d; the two failed statements changed nothing.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM rt"), "4");
}

TEST_F(Results, RunSQLByParamsBindsEachValueWithItsType) {
  db_->Exec("CREATE TABLE rp (ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY, NAME VARCHAR(100), ZAHL DOUBLE)");
  // A text that reads like SQL stays a value; a number is bound as a number.
  EXPECT_EQ(vek::RunSQLByParams("INSERT INTO rp (NAME, ZAHL) VALUES (:param1, :param2) RETURNING ID",
                                {DbValue("x'); DROP TABLE rp; --"), DbValue(2.5)}, pool()),
            "1");
  // The whole text arrived in the column, quote and semicolon included, and the table still exists
  // to be asked.
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(NAME, '|', ZAHL) FROM rp"), "x'); DROP TABLE rp; --|2.5");
  EXPECT_EQ(vek::RunSQLByParams("UPDATE rp SET ZAHL = :param1", {DbValue(7)}, pool()), "");
  EXPECT_EQ(db_->Scalar("SELECT ZAHL FROM rp"), "7");
  EXPECT_EQ(log_.Text(), "");
  // A failure is logged with the statement, never with the values.
  EXPECT_EQ(vek::RunSQLByParams("INSERT INTO rp (ZAHL) VALUES (:param1) RETURNING ID", {DbValue("geheim")}, pool()),
            "");
  const std::string text = log_.Text();
  EXPECT_NE(text.find("Fehler bei SQL Verarbeitung. \"INSERT INTO rp (ZAHL) VALUES (:param1) RETURNING ID: "),
            std::string::npos)
      << text;
  // The entire log is searched, so the value may not get in through the server's error message
  // either.
  EXPECT_EQ(text.find("geheim"), std::string::npos) << text;
}

// outer stays open and keeps its place while two more statements run on its connection in each
// round. inner is read only after the DO, so it too has to outlast a later statement. This is done
// without SetStreaming.
TEST_F(Results, NestedQueriesOnOneConnection) {
  auto con = vek::NewConnection(pool());
  auto outer = vek::OpenQuery(*con, "SELECT ID FROM typen ORDER BY ID");
  std::vector<std::string> seen;
  for (; !outer->Eof(); outer->Next()) {
    auto inner = vek::OpenQuery(*con, "SELECT c_bool FROM typen WHERE ID = :param1",
                                {DbValue(outer->Field("ID").AsInteger())});
    vek::ExecuteSQL(*con, "DO 1");
    seen.push_back(outer->Field("ID").AsString() + "=" + inner->Field(0).AsString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1=1", "2=0"}));
}

TEST_F(Results, FieldHelpers) {
  auto con = vek::NewConnection(pool());
  auto q = vek::OpenQuery(*con,
                          "SELECT NULL AS N, 2 AS ZWEI, 0 AS NULLWERT, -1 AS MINUS, 2.5 AS HALB, 3.5 AS DREIHALB,"
                          " 1234567 AS GROSS, 5 AS KLEIN, 'x' AS TEXT, CAST('2024-12-14 11:22:33' AS DATETIME) AS DT");
  // The column is called N in the statement; field names are found regardless of case.
  EXPECT_TRUE(vek::FieldIsNull(*q, "n"));
  EXPECT_FALSE(vek::FieldIsNull(*q, "ZWEI"));
  EXPECT_EQ(vek::FieldAsStringDef(*q, "N", "leer"), "leer");
  EXPECT_EQ(vek::FieldAsIntegerDef(*q, "N", 7), 7);
  // 2.5 becomes 2 and, on the next line, 3.5 becomes 4. Rounding halves up would give 3 for the
  // first.
  EXPECT_EQ(vek::FieldAsIntegerDef(*q, "HALB", 0), 2);  // half to even
  EXPECT_EQ(vek::FieldAsIntegerDef(*q, "DREIHALB", 0), 4);
  // The default replaces a missing value only; a text that is not a number raises.
  EXPECT_THROW(vek::FieldAsIntegerDef(*q, "TEXT", 0), vek::DbError);
  // The last argument decides for NULL alone. Otherwise a value above zero gives the first text: 2
  // is "ja", while 0 and -1 are "nein" even with true as the last argument.
  EXPECT_EQ(vek::FieldBoolText(*q, "N", "ja", "nein", false), "nein");
  EXPECT_EQ(vek::FieldBoolText(*q, "N", "ja", "nein", true), "ja");
  EXPECT_EQ(vek::FieldBoolText(*q, "ZWEI", "ja", "nein", false), "ja");
  EXPECT_EQ(vek::FieldBoolText(*q, "NULLWERT", "ja", "nein", true), "nein");
  EXPECT_EQ(vek::FieldBoolText(*q, "MINUS", "ja", "nein", true), "nein");
  // The comma in the format asks for groups of thousands, which appear with German points. The
  // same format gives "05" for 5, as its two zeros demand at least two digits.
  EXPECT_EQ(vek::FieldFormatFloat(*q, "GROSS", "0,0", ""), "1.234.567");
  EXPECT_EQ(vek::FieldFormatFloat(*q, "KLEIN", "0,0", ""), "05");
  // The number is made whole before it is formatted: 2.5 turns into 2, and the two decimals show
  // zeros.
  EXPECT_EQ(vek::FieldFormatFloat(*q, "HALB", "0.00", ""), "2,00");
  EXPECT_EQ(vek::FieldFormatFloat(*q, "N", "0,0", "--"), "--");
  EXPECT_EQ(vek::FieldFormatDateTime(*q, "DT", "DD.MM.YYYY", ""), "14.12.2024");
  EXPECT_EQ(vek::FieldFormatDateTime(*q, "DT", "DD.MM.YYYY HH:NN:SS", ""), "14.12.2024 11:22:33");
  EXPECT_EQ(vek::FieldFormatDateTime(*q, "N", "DD.MM.YYYY", "kein"), "kein");
  // An unknown column is an error and is not taken for NULL.
  EXPECT_THROW(vek::FieldIsNull(*q, "NICHTDA"), vek::DbError);
  // No row: defaults.
  auto empty = vek::OpenQuery(*con, "SELECT ID FROM typen WHERE ID < 0");
  EXPECT_TRUE(empty->Eof());
  EXPECT_EQ(vek::FieldAsStringDef(*empty, "ID", "d"), "d");
  EXPECT_EQ(vek::FieldAsIntegerDef(*empty, "ID", -1), -1);
  // Numbers into the statement text, texts never.
  auto fmt = vek::OpenQueryFmt(*con, "SELECT ID FROM typen WHERE ID = %d AND '100%%' <> ''", {2});
  EXPECT_EQ(fmt->Field("ID").AsString(), "2");
  // Two placeholders but one number: raises instead of sending an incomplete statement.
  EXPECT_THROW(vek::OpenQueryFmt(*con, "SELECT %d, %d", {1}), vek::DbError);
}

TEST_F(Results, TableColumns) {
  auto con = vek::NewConnection(pool());
  auto cols = vek::TableColumns(*con, "TYPEN");
  // The table was created as typen and is asked for in capitals; the count is that of the CREATE
  // TABLE in SetUpTestSuite.
  ASSERT_EQ(cols.size(), 29u);
  EXPECT_EQ(cols.front(), "ID");
  // The answer is the spelling from the list, not the caller's. A name that is not in the list
  // gives an empty text, so nothing of the caller's own wording is passed on.
  EXPECT_EQ(vek::FindTableColumn(cols, "C_VARCHAR"), "c_varchar");
  EXPECT_EQ(vek::FindTableColumn(cols, "c_varchar`; DROP"), "");
  // An unknown table gives an empty list and does not raise.
  EXPECT_TRUE(vek::TableColumns(*con, "nichtda").empty());
  EXPECT_EQ(vek::TableColumns(*con, db_->name() + ".typen").size(), 29u);
  // A backtick inside the name is doubled, so it cannot end the quoted identifier early.
  EXPECT_EQ(vek::QuoteIdentifier("a`b"), "`a``b`");
}

}  // namespace
