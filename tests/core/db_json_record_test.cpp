// JSON from real rows (every column type of the database) and records from
// JSON for a real table's field list.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "core/json_record.h"
#include "support/suitedatabase.h"

namespace vek {
namespace {

// Turns real rows into JSON and JSON arrays into records, using the table JSONREC: row 1 has a
// value in every column, row 2 only its ID. RecordToJSON writes the current row of an open query.
// The way back, through JSONArrayToRecords or ForEachJSONRecord, needs just the field list of a
// query, which decides the members that are kept and the ones converted as date-times. Faulty
// input raises JsonRecordError, and records completed before the fault may already be in the
// caller's hands.
class JsonRecordTest : public vektest::SuiteDatabaseTest<JsonRecordTest> {
 protected:
  static void SetUpTestSuite() {
    // The base has to run first, because db_ is used right after it.
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec(
        "CREATE TABLE JSONREC ("
        " ID INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
        " C_VARCHAR VARCHAR(50) NULL, C_TEXT TEXT NULL, C_ENUM ENUM('a','b') NULL,"
        " C_TINY TINYINT NULL, C_UTINY TINYINT UNSIGNED NULL, C_BOOL TINYINT(1) NULL,"
        " C_SMALL SMALLINT NULL, C_USMALL SMALLINT UNSIGNED NULL, C_MED MEDIUMINT NULL,"
        " C_INT INT NULL, C_UINT INT UNSIGNED NULL, C_BIG BIGINT NULL, C_UBIG BIGINT UNSIGNED NULL,"
        " C_FLOAT FLOAT NULL, C_DOUBLE DOUBLE NULL, C_DEC DECIMAL(10,2) NULL,"
        " C_DATE DATE NULL, C_TIME TIME NULL, C_DATETIME DATETIME NULL, C_DT6 DATETIME(6) NULL,"
        " C_TS TIMESTAMP NULL DEFAULT NULL, C_BLOB BLOB NULL)");
    // The text column receives a backslash and an n in the SQL text, which the server turns into a
    // line feed. The BLOB holds the letter a and the byte E4, which is not valid UTF-8.
    db_->Exec(
        "INSERT INTO JSONREC (ID, C_VARCHAR, C_TEXT, C_ENUM, C_TINY, C_UTINY, C_BOOL, C_SMALL, C_USMALL,"
        " C_MED, C_INT, C_UINT, C_BIG, C_UBIG, C_FLOAT, C_DOUBLE, C_DEC, C_DATE, C_TIME, C_DATETIME,"
        " C_DT6, C_TS, C_BLOB) VALUES (1, 'Grüße \"x\" <b>/', 'zwei\\nZeilen', 'b', -5, 200, 1, -300,"
        " 60000, -8000000, 7, 4000000000, 7, 18446744073709551615, 1.5, 8.6, 1234.50, '2024-12-14',"
        " '11:22:33', '2024-12-14 11:22:33', '1969-12-31 23:59:59.750000', '2024-12-14 11:22:33',"
        " X'61E4')");
    db_->Exec("INSERT INTO JSONREC (ID) VALUES (2)");
  }

  // An empty text stands for no row as well as for a row whose fields are all NULL.
  std::string RowJson(const std::string& sql) {
    auto con = NewConnection(&db_->pool());
    auto q = OpenQuery(*con, sql);
    return RecordToJSON(*q);
  }
};

TEST_F(JsonRecordTest, EveryColumnTypeOfARow) {
  auto con = NewConnection(&db_->pool());
  auto q = OpenQuery(*con, "SELECT * FROM JSONREC WHERE ID = 1");
  const std::string json = RecordToJSON(*q);
  // Decimals are written in the database layer's text form (decimal comma).
  const std::string decimalText = q->Field("C_DEC").AsString();
  // Only the start is compared, so the number of trailing zeros is left open; the expected JSON
  // below then uses this same text.
  EXPECT_EQ(decimalText.rfind("1234,5", 0), 0u) << decimalText;
  // SMALLINT, MEDIUMINT, INT, FLOAT, DOUBLE and DATETIME are written bare, the other types in
  // quotes. 1734175353 is 2024-12-14 11:22:33 counted in seconds since 1970 with no zone shift.
  // C_DT6 lies a quarter of a second before 1970; without its fraction it is 23:59:59, hence -1. A
  // TIMESTAMP is written as a text, unlike a DATETIME.
  const std::string expected =
      "{\"ID\": \"1\","  // auto-increment keys are written as texts
      "\"C_VARCHAR\": \"Grüße \\\"x\\\" &lt;b&gt;\\/\","
      "\"C_TEXT\": \"zwei\\nZeilen\","
      "\"C_ENUM\": \"b\","
      "\"C_TINY\": \"-5\","
      "\"C_UTINY\": \"200\","
      "\"C_BOOL\": \"1\","
      "\"C_SMALL\": -300,"
      "\"C_USMALL\": \"60000\","
      "\"C_MED\": -8000000,"
      "\"C_INT\": 7,"
      "\"C_UINT\": \"4000000000\","
      "\"C_BIG\": \"7\","
      "\"C_UBIG\": \"18446744073709551615\","
      "\"C_FLOAT\": 1.5,"
      "\"C_DOUBLE\": 8.6,"
      "\"C_DEC\": \"" + decimalText + "\","
      "\"C_DATE\": \"14.12.2024\","
      "\"C_TIME\": \"11:22:33\","
      "\"C_DATETIME\": 1734175353,"
      "\"C_DT6\": -1,"  // the fraction is cut off
      "\"C_TS\": \"14.12.2024 11:22:33\","
      "\"C_BLOB\": \"aä\"}";  // bytes that are no UTF-8 read as Windows-1252
  EXPECT_EQ(json, expected);

  std::optional<JsonValue> parsed = ParseJson(json);
  ASSERT_TRUE(parsed) << json;
  // C_INT and C_BIG both hold 7; the column type alone decides between number and text.
  EXPECT_TRUE(parsed->Member("C_INT")->IsNumber());
  EXPECT_TRUE(parsed->Member("C_BIG")->IsString());
  // Reading the member and unescaping it must return the stored text, with the angle brackets and
  // the slash as they were.
  EXPECT_EQ(JSONUnescape(JSONGetString(json, "C_VARCHAR")), "Grüße \"x\" <b>/");
}

TEST_F(JsonRecordTest, NullFieldsAreLeftOut) {
  EXPECT_EQ(RowJson("SELECT ID, C_INT, C_VARCHAR, C_DOUBLE FROM JSONREC WHERE ID = 2"), "{\"ID\": \"2\"}");
  // every field NULL: no object at all, not "{}"
  EXPECT_EQ(RowJson("SELECT C_VARCHAR, C_INT, C_DOUBLE, C_DATETIME, C_BIG FROM JSONREC WHERE ID = 2"), "");
  // no row
  EXPECT_EQ(RowJson("SELECT * FROM JSONREC WHERE ID = 3"), "");
}

TEST_F(JsonRecordTest, AliasesNameTheMembers) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, KOORDX, KOORDY, LASTGEOPOS) VALUES"
            " ('Florian 1', 8.6812, NULL, '2024-12-14 11:22:33')");
  // Member names take the spelling of the select list, not that of the table. KoordY is NULL and
  // therefore missing from the result.
  EXPECT_EQ(RowJson("Select 'EM' AS Typ, 'POS' AS Art, Rufname, KoordX, KoordY, Lastgeopos AS Zeit"
                    " from einsatzmittel where rufname='Florian 1'"),
            "{\"Typ\": \"EM\",\"Art\": \"POS\",\"Rufname\": \"Florian 1\",\"KoordX\": 8.6812,"
            "\"Zeit\": 1734175353}");
}

// Inherits the suite setup, which GoogleTest runs again for this suite. The CREATE TABLE in it has
// no IF NOT EXISTS, so it relies on the base providing a database without JSONREC.
class JsonArrayToRecordsTest : public JsonRecordTest {
 protected:
  void SetUp() override {
    con_ = NewConnection(&db_->pool());
    // The condition is false for every row: the query supplies field names and types but no data.
    // The alias makes NAME, not C_VARCHAR, the name a member has to carry.
    probe_ = OpenQuery(*con_, "SELECT ID, C_VARCHAR AS NAME, C_DATETIME, C_INT FROM JSONREC WHERE 1 = 0");
  }
  void TearDown() override {
    // The query was opened on con_, so it is released before the connection.
    probe_.reset();
    con_.reset();
  }
  std::unique_ptr<Connection> con_;
  std::unique_ptr<Query> probe_;
};

TEST_F(JsonArrayToRecordsTest, KeepsTheMembersNamedLikeFields) {
  JsonRecordList records;
  JSONArrayToRecords(
      R"([{"ID":1,"NAM":"x","name":"y","NAME":"&lt;b&gt; \\n"},)"
      R"({"C_DATETIME":1734175353,"C_INT":"1.50","NAME":null,"ID":{"a":1}},)"
      R"({"C_DATETIME":"-1"},{}])",
      records, *probe_);
  ASSERT_EQ(records.size(), 4u);
  // "NAM" and "name" are dropped because field names must match exactly, letter case included. The
  // escaped backslash becomes one backslash, and the n after it stays a letter.
  EXPECT_EQ(records[0], (JsonRecord{{"ID", "1"}, {"NAME", "<b> \\n"}}));
  // A number given as text is kept as written even for an INT column, null becomes the word
  // "null", and a nested object leaves an empty text.
  EXPECT_EQ(records[1], (JsonRecord{{"C_DATETIME", "2024-12-14 11:22:33"}, {"C_INT", "1.50"}, {"NAME", "null"}, {"ID", ""}}));
  // Seconds may come as a string and may be negative: -1 is the last second of 1969.
  EXPECT_EQ(records[2], (JsonRecord{{"C_DATETIME", "1969-12-31 23:59:59"}}));
  EXPECT_TRUE(records[3].empty());
}

// The reader resolves the JSON escapes once; only the entities the
// interface writes for angle brackets are turned back after it.
TEST_F(JsonArrayToRecordsTest, TextsAreUnescapedOnce) {
  // In the first case the JSON string stands for C:\neu. Unescaping it a second time would read \n
  // as a line feed and break the path in two.
  const struct {
    const char* member;  // the JSON string as posted
    const char* text;    // the record's text
  } cases[] = {
      {R"("C:\\neu")", "C:\\neu"},
      {R"("a\\\\nb")", "a\\\\nb"},
      {R"("x\\\"y")", "x\\\"y"},
      {R"("\\/")", "\\/"},
      {R"("zwei\nZeilen\tTab")", "zwei\nZeilen\tTab"},
      {R"("\"zitiert\" \/ \u00e4")", "\"zitiert\" / \xC3\xA4"},
      {R"("&lt;b&gt;")", "<b>"},
      {R"("<b>")", "<b>"},
  };
  for (const auto& c : cases) {
    JsonRecordList records;
    JSONArrayToRecords(std::string(R"([{"NAME":)") + c.member + "}]", records, *probe_);
    ASSERT_EQ(records.size(), 1u) << c.member;
    EXPECT_EQ(records[0].at("NAME"), c.text) << c.member;
  }
}

// Numbers are kept as written, also where no double holds them.
TEST_F(JsonArrayToRecordsTest, NumbersBeyondTheDoubleRangeAreTheirText) {
  // A number of 400 digits is far above the largest double, about 1.8e308, so it can survive only
  // as text.
  const std::string digits(400, '7');
  JsonRecordList records;
  JSONArrayToRecords(R"([{"NAME":0e400,"C_INT":1e400},{"NAME":)" + digits + R"(,"C_INT":-1E+400}])", records,
                     *probe_);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (JsonRecord{{"NAME", "0e400"}, {"C_INT", "1e400"}}));
  EXPECT_EQ(records[1], (JsonRecord{{"NAME", digits}, {"C_INT", "-1E+400"}}));
  // A date-time that is no whole number is refused with its text.
  try {
    // The same 1e400 was accepted for C_INT above, because only the date-time field has to be
    // converted to whole seconds.
    JSONArrayToRecords(R"([{"C_DATETIME":1e400}])", records, *probe_);
    ADD_FAILURE() << "no failure";
  } catch (const JsonRecordError& e) {
    EXPECT_EQ(std::string(e.what()), "Fehler beim Auslesen der JSON: '1e400' ist kein gültiger Integerwert (Feld C_DATETIME)");
  }
}

TEST_F(JsonArrayToRecordsTest, FailuresCarryThePrefixAndKeepEarlierRecords) {
  // kept is the number of records in the list after the failure. The element at fault adds
  // nothing, not even the fields read before the fault: in the case with ID 2 and 3, only the
  // record with ID 1 remains.
  const struct {
    const char* json;
    std::size_t kept;
  } cases[] = {
      {R"([{"ID":1},"text",{"ID":2}])", 1},            // element that is not an object
      {R"([{"ID":1},{"C_DATETIME":"heute"}])", 1},     // date-time not a whole number
      {R"([{"C_DATETIME":1.5}])", 0},
      {R"([{"ID":1},{"ID":2,"ID":3}])", 1},            // a field twice in one element
      {R"({"ID":1})", 0},                              // not an array
      {R"([{"ID":1})", 0},                             // not JSON
      {"", 0},
  };
  for (const auto& c : cases) {
    JsonRecordList records;
    try {
      JSONArrayToRecords(c.json, records, *probe_);
      ADD_FAILURE() << "no error for " << c.json;
    } catch (const JsonRecordError& e) {
      // rfind with start position 0 can match only at the beginning, so this asks whether the
      // message starts with the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Fehler beim Auslesen der JSON: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(records.size(), c.kept) << c.json;
  }
  // a member that is not a field may stand twice
  JsonRecordList records;
  JSONArrayToRecords(R"([{"X":1,"X":2,"ID":5}])", records, *probe_);
  EXPECT_EQ(records.at(0), (JsonRecord{{"ID", "5"}}));
}

TEST_F(JsonArrayToRecordsTest, RecordByRecordAgreesWithTheList) {
  // A text that breaks off has no place among these cases, because the two readers differ there:
  // the list keeps nothing of [{"ID":1} while the record-by-record reader has handed over what
  // came before the break.
  const char* cases[] = {
      R"([{"ID":1,"NAME":"a &lt;b&gt;"},{"C_DATETIME":1734175353,"NAME":null,"X":2},{}])",
      R"([])",
      R"([{"ID":1},"text",{"ID":2}])",
      R"([{"ID":1},{"C_DATETIME":"heute"}])",
      R"([{"ID":1},{"ID":2,"ID":3}])",
      R"({"ID":1})",
      R"([[{"ID":1}]])",
      "",
  };
  for (const char* json : cases) {
    SCOPED_TRACE(json);
    JsonRecordList listed, streamed;
    std::string listError, streamError;
    try {
      JSONArrayToRecords(json, listed, *probe_);
    } catch (const JsonRecordError& e) {
      listError = e.what();
    }
    try {
      // The receiver gets a reference it may change, so it can move the record out instead of
      // copying it.
      ForEachJSONRecord(json, probe_->Fields(), [&](JsonRecord& r) { streamed.push_back(std::move(r)); });
    } catch (const JsonRecordError& e) {
      streamError = e.what();
    }
    EXPECT_EQ(streamed, listed);
    EXPECT_EQ(streamError, listError);
    // A size mismatch above does not end the test, so the shorter length bounds the index. IsNull
    // is compared separately because a null member also has the text "null".
    for (std::size_t i = 0; i < std::min(streamed.size(), listed.size()); ++i)
      EXPECT_EQ(streamed[i].IsNull("NAME"), listed[i].IsNull("NAME"));
  }
}

TEST_F(JsonArrayToRecordsTest, RecordsGoOutAsTheyAreRead) {
  // Handed over before the fault at the end of the text is read: the array
  // is never held whole.
  std::vector<std::string> ids;
  std::string body = "[";
  // Each element ends with a comma and the text then stops inside element 501, so the fault lies
  // behind 500 complete records.
  for (int i = 1; i <= 500; ++i) body += R"({"ID":)" + std::to_string(i) + R"(,"NAME":"Eintrag"},)";
  body += "{\"ID\":";
  try {
    ForEachJSONRecord(body, probe_->Fields(), [&](JsonRecord& r) { ids.push_back(r.at("ID")); });
    ADD_FAILURE() << "no error";
  } catch (const JsonRecordError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Fehler beim Auslesen der JSON: ", 0), 0u) << e.what();
  }
  // ASSERT ends the test here on a wrong count; front and back on an empty vector would be
  // undefined.
  ASSERT_EQ(ids.size(), 500u);
  EXPECT_EQ(ids.front(), "1");
  EXPECT_EQ(ids.back(), "500");
  // What the receiver raises passes on as it is, and ends the reading.
  int seen = 0;
  EXPECT_THROW(ForEachJSONRecord(R"([{"ID":1},{"ID":2},{"ID":3}])", probe_->Fields(),
                                 [&](JsonRecord&) {
                                   // The exception leaves at the second record, so the count stays
                                   // at 2 and the third is never handed over.
                                   if (++seen == 2) throw std::logic_error("halt");
                                 }),
               std::logic_error);
  EXPECT_EQ(seen, 2);
}

TEST_F(JsonArrayToRecordsTest, MembersOfNoFieldAreToldBeforeTheirRecord) {
  // Exact names only: a member that differs from a field in letter case is
  // of no field; what the teller raises ends the reading before the record.
  std::vector<std::string> told;
  std::vector<std::string> ids;
  // The optional last argument is called with the name of each member that matches no field. "NEU"
  // is reported for the third element too, although its value is null.
  ForEachJSONRecord(
      R"([{"ID":1,"NEU":"x","name":"klein"},{"ID":2,"NAME":"n"},{"ID":3,"NEU":null}])", probe_->Fields(),
      [&](JsonRecord& r) {
        ids.push_back(r.at("ID"));
        told.push_back("record " + r.at("ID"));
      },
      [&](const std::string& member) { told.push_back(member); });
  EXPECT_EQ(told, (std::vector<std::string>{"NEU", "name", "record 1", "record 2", "NEU", "record 3"}));
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  ids.clear();
  EXPECT_THROW(ForEachJSONRecord(
                   R"([{"ID":1},{"ID":2,"NEU":1}])", probe_->Fields(),
                   [&](JsonRecord& r) { ids.push_back(r.at("ID")); },
                   [](const std::string&) { throw std::logic_error("neu"); }),
               std::logic_error);
  // The list was cleared above, so "1" comes from this call alone: the second element's "NEU"
  // raised before its record was handed over.
  EXPECT_EQ(ids, std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace vek
