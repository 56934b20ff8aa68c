// XmlToEinsatz on the real database, telegrams through the real telegram
// link to the stand-in central server: the rows and telegrams of each case,
// the documents refused before the first write, and the round trip
// export -> import -> export.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pugixml.hpp>

#include "core/db_value.h"
#include "core/telegramsender.h"
#include "operations/xmleinsatzdaten.h"
#include "support/standin.h"
#include "support/testdatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// Built from the source directory given at compile time, so the tests find the fixture from
// whatever directory they are started in.
const fs::path kFolder = fs::path(VEK_SOURCE_DIR) / "tests/operations/einsatzdaten";

// Every "{N}" replaced by the operation number.
std::string WithNumber(std::string s, const std::string& n) {
  // The search goes on behind the inserted number, so inserted text is not scanned again. With
  // "1000", the text "{N},{N}" is replaced at 0, searched again from 4 and replaced at 5.
  for (auto at = s.find("{N}"); at != std::string::npos; at = s.find("{N}", at + n.size())) s.replace(at, 3, n);
  return s;
}

// The inner text goes in unescaped, so the cases can pass markup, broken markup or raw
// Windows-1252 bytes.
std::string Doc(const std::string& inner) { return "<einsatzdaten>" + inner + "</einsatzdaten>"; }

// The tests of this suite share one database and one telegram link through static members. SetUp
// gives each test empty tables and a known next number, and TearDown drains the link, so rows and
// telegrams of one test do not show up in the next.
class EinsatzdatenImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    db_->RegisterVek();
    link_ = new vektest::StandInLink();
    // Waits for the link's own first telegram, so that it does not turn up among the telegrams of
    // a test. SetUp then asserts the connection.
    link_->standIn().Received("KONFIG|USER|VEKWEB", 10s, 0);
  }
  // Torn down in the reverse order of creation, the link before the database.
  static void TearDownTestSuite() {
    delete link_;
    delete db_;
  }
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test waits for telegrams over a
    // dead link.
    ASSERT_TRUE(link_->Connected());
    // The lambda captures nothing: link_ is static and is looked up again at each telegram.
    vek::SetTelegramSender([](std::string_view t) { link_->client().sendtelegramm(t); });
    for (const char* table : {"EINSAETZE", "MASSNAHMEN", "PATIENTEN", "EINSAETZE_KOMMUNIKATION", "RUECKMELDUNGEN",
                              "EINSATZVERLAUF", "EM_EINSAETZE", "EINSATZMITTEL", "EINSATZABSCHNITTE",
                              "VEKCONNECT_EINSAETZE"})
      db_->Exec(std::string("DELETE FROM ") + table);
    // the next operation number is 1000, so "10005" looks like a reference
    // of it to LIKE without the escaped underscore
    db_->Exec("ALTER TABLE EINSAETZE AUTO_INCREMENT = 1000");
  }
  void TearDown() override {
    // every telegram of the test has arrived before the next one begins
    const std::size_t from = link_->standIn().Lines();
    // The marker takes the same way as the test's telegrams, so its arrival shows that those sent
    // before it are through. The sender may be cleared only after that.
    vek::SendTelegram("TEST|ENDE");
    EXPECT_TRUE(link_->standIn().Received("TEST|ENDE", 10s, from));
    vek::SetTelegramSender(nullptr);
  }

  // The import's number and the telegrams the stand-in received from it
  // (until the last telegram of the import, the unit telegrams included).
  std::string Import(const std::string& document, std::vector<std::string>* telegrams = nullptr,
                     const std::string& last = {}) {
    // Taken before the import, so that only lines which arrive from here on are looked at.
    const std::size_t from = link_->standIn().Lines();
    const std::string n = vek::XmlToEinsatz(document);
    // a marker after the import's telegrams: everything before it belongs to it
    const std::string marker = "TEST|ENDE|" + n;
    // The number in the marker tells it apart from the marker of another import and from the plain
    // one in TearDown.
    vek::SendTelegram(marker);
    // The last parameter only names the case in the failure message; it does not affect what is
    // waited for.
    EXPECT_TRUE(link_->standIn().Received(marker, 10s, from)) << last;
    if (telegrams) {
      *telegrams = link_->standIn().TelegramsSince(from);
      // The marker is the last telegram received and is not the import's, so it is taken off
      // before the caller compares.
      telegrams->pop_back();
    }
    return n;
  }
  // The name is pasted into the statement, so pass constant table names only. The count comes back
  // as text, which is why the tests compare it with "8" and not 8.
  std::string Count(const std::string& table) { return db_->Scalar("SELECT COUNT(*) FROM " + table); }

  static inline vektest::TestDatabase* db_ = nullptr;
  static inline vektest::StandInLink* link_ = nullptr;
};

// One query and the rows it must give, in order and as text. NULL reads as an empty text, so a
// query adds an IS NULL column where the difference matters. Besides "{N}", a cell may be "*" for
// any value or "{S:Nord}" for the new ID of the section called Nord.
struct Expect {
  std::string sql;  // "{N}" = the new operation number
  Rows rows;
};

// One import with what it finds, what it must leave in the tables and what it must send. The
// checks run in the order of the fields.
struct Case {
  std::string name;
  // Split at every semicolon, so a statement must not hold one inside a text.
  std::string setup;  // statements before the import, ";" separated
  std::string document;
  std::vector<Expect> expect;
  // In document order, one for each unit element with a call sign, repeated ones included. The bar
  // in "Neu|7" separates telegram fields, so the telegram says "Neu7" while the tables keep the
  // name as written.
  std::vector<std::string> telegrams;  // after "EINSATZ|NEW|{N}"
};

// The unit case shows the binding rules side by side. HLF 1 is free and gets bound with all its
// values. Belegt 1 serves operation 500 and keeps its status 4 and section 77; only its crew count
// goes from 0 to 1, in the unit and in its active row, not in the old row of 400. Alt 2 has AKTIV
// 0, so it gets an assignment row but stays unbound.
TEST_F(EinsatzdatenImport, RowsAndTelegramsOfEachCase) {
  // The smallest head an import accepts here, for cases that are about the other groups.
  const std::string kopf = "<einsatzkopf><STICHWORT>B3</STICHWORT></einsatzkopf>";
  // Sections are listed child before parent on purpose: Nord-Ost with parent 10 comes before Nord
  // with ID 10, so parents can be mapped only once the new IDs of all sections are known. Parent
  // 99 names no section of the document and becomes -1.
  const std::vector<Case> cases = {
      {"operation row: status, measure, numbers and ignored columns",
       "",
       Doc("<einsatzkopf><EINSATZNUMMER>77</EINSATZNUMMER><STATUS>Alarmiert</STATUS><stichwort>B3</stichwort>"
           "<VEKCSRVID>S-1</VEKCSRVID><VEKCID>C-7</VEKCID><GIBTESNICHT>x</GIBTESNICHT><MELDENDER></MELDENDER>"
           "<UNIQUE_ID>11111111-1111-1111-1111-111111111111</UNIQUE_ID><ORT>Gro&#xDF; &amp; &lt;Klein&gt;</ORT>"
           "</einsatzkopf><connectdata><ID>4</ID></connectdata><unbekannt><ID>1</ID></unbekannt>"),
       {{"SELECT EINSATZNUMMER, STATUS, STICHWORT, VEKCSRVID, VEKCID, MELDENDER IS NULL, UNIQUE_ID, ORT"
         " FROM EINSAETZE",
         {{"{N}", "Erfasst", "B3", "", "C-7", "1", "11111111-1111-1111-1111-111111111111",
           "Gro\xC3\x9F & <Klein>"}}},
        {"SELECT EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM IS NULL FROM MASSNAHMEN",
         {{"{N}", "Import", "Einsatz aus XML-Import erzeugt.", "1"}}},
        {"SELECT COUNT(*) FROM VEKCONNECT_EINSAETZE", {{"0"}}}},
       {}},
      {"a closed operation stays closed",
       "",
       Doc("<einsatzkopf><STATUS>Geschlossen</STATUS></einsatzkopf>"),
       {{"SELECT STATUS FROM EINSAETZE", {{"Geschlossen"}}}},
       {}},
      {"date-times, numbers and texts",
       "",
       Doc("<einsatzkopf><EROEFF>15.03.2024 14:05:00</EROEFF><MELDUNGSEINGANG>2024-03-15 14:05:00</MELDUNGSEINGANG>"
           "<BEMERKUNG>15.03.2024</BEMERKUNG><MELDUNG>15.03.2024 14:05:00</MELDUNG>"
           "<SCHLAGWORT>31.02.2024 10:00:00</SCHLAGWORT><ORTSTEIL>15.03.1899 14:05:00</ORTSTEIL>"
           "<KOORDX>8.6512</KOORDX><KOORDY>49,87654321</KOORDY><KOORD_SOURCE>Stra&#xDF;endaten. VEK</KOORD_SOURCE>"
           "</einsatzkopf>"),
       {{"SELECT EROEFF, MELDUNGSEINGANG, BEMERKUNG, MELDUNG, SCHLAGWORT, ORTSTEIL, KOORDX, KOORDY, KOORD_SOURCE"
         " FROM EINSAETZE",
         {{"2024-03-15 14:05:00", "2024-03-15 14:05:00", "15.03.2024", "2024-03-15 14:05:00",
           "31.02.2024 10:00:00", "15.03.1899 14:05:00", "8.6512", "49.87654321",
           "Stra\xC3\x9F" "endaten. VEK"}}}},
       {}},
      {"rows of the other tables: new IDs, the operation, failing rows left out",
       "",
       Doc(kopf +
           "<patienten><ID>7</ID><EINSATZNUMMER>1</EINSATZNUMMER><NAME>Wei&#xDF;</NAME><MELDENDER></MELDENDER></patienten>"
           "<massnahmen><ID>5</ID><EINSATZNUMMER>1</EINSATZNUMMER><EINTRAG>Erkundung</EINTRAG>"
           "<CHECKSUM>ab12</CHECKSUM><ADD_TIME>15.03.2024 14:25:00</ADD_TIME></massnahmen>"
           "<massnahmen><EINSATZNUMMER>1</EINSATZNUMMER><EINTRAG>kaputt</EINTRAG><ADD_TIME>kein Datum</ADD_TIME></massnahmen>"
           "<massnahmen><EINTRAG>ohne Einsatz</EINTRAG></massnahmen>"
           "<rueckmeldungen><EINSATZNUMMER>1</EINSATZNUMMER><MELDENDER></MELDENDER><MELDUNG>Feuer aus</MELDUNG></rueckmeldungen>"
           "<einsaetze_kommunikation><EINSATZNUMMER>1</EINSATZNUMMER><EL_NAME>Gro&#xDF;</EL_NAME></einsaetze_kommunikation>"
           "<einsaetze_kommunikation><EINSATZNUMMER>1</EINSATZNUMMER><EL_NAME>Zweiter</EL_NAME></einsaetze_kommunikation>"
           "<einsatzverlauf><ID>31</ID><EINSATZNUMMER>1</EINSATZNUMMER><EINTRAG>Zeile 1\r\nZeile 2\t&quot;x&quot;</EINTRAG>"
           "<ADD_TIMESTAMP>15.03.2024 00:00:00</ADD_TIMESTAMP></einsatzverlauf>"),
       {{"SELECT EINSATZNUMMER, NAME, ID <> 7 FROM PATIENTEN", {{"{N}", "Wei\xC3\x9F", "1"}}},
        {"SELECT EINSATZNUMMER, EINTRAG, CHECKSUM, ADD_TIME FROM MASSNAHMEN WHERE ADD_USER IS NULL ORDER BY ID",
         {{"{N}", "Erkundung", "ab12", "2024-03-15 14:25:00"}, {"", "ohne Einsatz", "", "*"}}},
        {"SELECT EINSATZNUMMER, MELDENDER, MELDENDER IS NULL, MELDUNG FROM RUECKMELDUNGEN",
         {{"{N}", "", "0", "Feuer aus"}}},
        {"SELECT EINSATZNUMMER, EL_NAME FROM EINSAETZE_KOMMUNIKATION", {{"{N}", "Gro\xC3\x9F"}}},
        {"SELECT EINSATZNUMMER, EINTRAG, ADD_TIMESTAMP, CHECKSUM IS NULL FROM EINSATZVERLAUF",
         {{"{N}", "Zeile 1\r\nZeile 2\t\"x\"", "2024-03-15 00:00:00", "1"}}}},
       {}},
      {"units: free, serving another operation, unknown, earlier, without call sign",
       "INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (500, 'Alarmiert');"
       "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ABSCHNITT, BESATZUNG_1, BESATZUNG_3)"
       " VALUES ('HLF 1', '2', NULL, NULL, NULL, 0, 0), ('Belegt 1', '4', 500, 500, '77', 0, 2),"
       " ('Alt 2', '2', NULL, NULL, NULL, 0, 0), ('Andere', '2', 500, 500, '10005', 0, 0);"
       "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV, BESATZUNG_1) VALUES ('Belegt 1', 500, 1, 0),"
       " ('Belegt 1', 400, 0, 0)",
       Doc(kopf +
           "<einsatzmittel><ID>21</ID><RUFNAME>HLF 1</RUFNAME><EINSATZNUMMER>1</EINSATZNUMMER>"
           "<DISPONIERT>15.03.2024 14:06:00</DISPONIERT><STATUS3>15.03.2024 14:07:30</STATUS3>"
           "<BESATZUNG_1>1</BESATZUNG_1><BESATZUNG_3>7</BESATZUNG_3><BESATZUNG_PA></BESATZUNG_PA><AKTIV>1</AKTIV>"
           "<STATUS>3</STATUS><AUFTRAG>Angriff</AUFTRAG><ABSCHNITT>10</ABSCHNITT></einsatzmittel>"
           "<einsatzmittel><RUFNAME>Belegt 1</RUFNAME><BESATZUNG_1>1</BESATZUNG_1><AKTIV>1</AKTIV>"
           "<STATUS>3</STATUS><ABSCHNITT>10</ABSCHNITT></einsatzmittel>"
           "<einsatzmittel><RUFNAME>Neu|7</RUFNAME><AKTIV>1</AKTIV><STATUS>1</STATUS><ABSCHNITT>99</ABSCHNITT>"
           "<AUFTRAG></AUFTRAG></einsatzmittel>"
           "<einsatzmittel><RUFNAME>Alt 2</RUFNAME><AKTIV>0</AKTIV><STATUS1>15.03.2024 13:00:00</STATUS1>"
           "<STATUS>1</STATUS><ABSCHNITT>10</ABSCHNITT></einsatzmittel>"
           "<einsatzmittel><RUFNAME></RUFNAME><AKTIV>1</AKTIV></einsatzmittel>"
           "<einsatzmittel><RUFNAME>HLF 1</RUFNAME><AKTIV>1</AKTIV></einsatzmittel>"
           "<einsatzabschnitte><ID>10</ID><EINSATZNUMMER>1</EINSATZNUMMER><BEZEICHNUNG>Nord</BEZEICHNUNG>"
           "<PARENT>-1</PARENT></einsatzabschnitte>"),
       {{"SELECT RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ABSCHNITT, AUFTRAG, BESATZUNG_1, BESATZUNG_3,"
         " FREMDFAHRZEUG FROM EINSATZMITTEL ORDER BY RUFNAME",
         {{"Alt 2", "2", "", "", "", "", "0", "0", "0"},
          {"Andere", "2", "500", "500", "10005", "", "0", "0", "0"},
          {"Belegt 1", "4", "500", "500", "77", "", "1", "2", "0"},
          {"HLF 1", "3", "{N}", "{N}", "{S:Nord}", "Angriff", "1", "7", "0"},
          {"Neu|7", "1", "{N}", "{N}", "", "", "0", "0", "1"}}},
        {"SELECT RUFNAME, EINSATZNUMMER, AKTIV, DISPONIERT, STATUS1, STATUS3, BESATZUNG_1, BESATZUNG_3,"
         " BESATZUNG_PA FROM EM_EINSAETZE ORDER BY RUFNAME, EINSATZNUMMER",
         {{"Alt 2", "{N}", "0", "*", "2024-03-15 13:00:00", "", "0", "0", "0"},
          {"Belegt 1", "400", "0", "*", "", "", "0", "0", "0"},
          {"Belegt 1", "500", "1", "*", "", "", "1", "0", "0"},
          {"HLF 1", "{N}", "1", "2024-03-15 14:06:00", "", "2024-03-15 14:07:30", "1", "7", ""},
          {"Neu|7", "{N}", "1", "*", "", "", "0", "0", "0"}}}},
       {"UPDATE|EMITTEL|HLF 1", "UPDATE|EMITTEL|Belegt 1", "UPDATE|EMITTEL|Neu7", "UPDATE|EMITTEL|Alt 2",
        "UPDATE|EMITTEL|HLF 1"}},
      {"sections: parents mapped to the new IDs, unknown parents -1, units' references",
       "INSERT INTO EINSATZMITTEL (RUFNAME) VALUES ('A'), ('B'), ('C')",
       Doc(kopf +
           "<einsatzmittel><RUFNAME>A</RUFNAME><AKTIV>1</AKTIV><ABSCHNITT>13</ABSCHNITT></einsatzmittel>"
           "<einsatzmittel><RUFNAME>B</RUFNAME><AKTIV>1</AKTIV><ABSCHNITT></ABSCHNITT></einsatzmittel>"
           "<einsatzmittel><RUFNAME>C</RUFNAME><AKTIV>1</AKTIV></einsatzmittel>"
           "<einsatzabschnitte><ID>11</ID><BEZEICHNUNG>Nord-Ost</BEZEICHNUNG><PARENT>10</PARENT>"
           "<EINSATZNUMMER>1</EINSATZNUMMER></einsatzabschnitte>"
           "<einsatzabschnitte><ID>10</ID><BEZEICHNUNG>Nord</BEZEICHNUNG><PARENT>-1</PARENT>"
           "<KOORDX>8,5</KOORDX><EINSATZNUMMER>1</EINSATZNUMMER></einsatzabschnitte>"
           "<einsatzabschnitte><ID>12</ID><BEZEICHNUNG>Waise</BEZEICHNUNG><PARENT>99</PARENT>"
           "<EINSATZNUMMER>1</EINSATZNUMMER></einsatzabschnitte>"
           "<einsatzabschnitte><ID>13</ID><BEZEICHNUNG>Dritte Ebene</BEZEICHNUNG><PARENT>11</PARENT>"
           "<EINSATZNUMMER>1</EINSATZNUMMER></einsatzabschnitte>"
           "<einsatzabschnitte><ID>14</ID><BEZEICHNUNG>Ohne Eltern</BEZEICHNUNG><PARENT></PARENT>"
           "</einsatzabschnitte>"),
       {{"SELECT BEZEICHNUNG, EINSATZNUMMER, PARENT, KOORDX FROM EINSATZABSCHNITTE ORDER BY ID",
         {{"Nord-Ost", "{N}", "{S:Nord}", ""},
          {"Nord", "{N}", "-1", "8.5"},
          {"Waise", "{N}", "-1", ""},
          {"Dritte Ebene", "{N}", "{S:Nord-Ost}", ""},
          {"Ohne Eltern", "", "-1", ""}}},
        {"SELECT RUFNAME, ABSCHNITT, AUFTRAG FROM EINSATZMITTEL ORDER BY RUFNAME",
         {{"A", "{S:Dritte Ebene}", ""}, {"B", "", ""}, {"C", "", ""}}}},
       {"UPDATE|EMITTEL|A", "UPDATE|EMITTEL|B", "UPDATE|EMITTEL|C"}},
  };
  // The cases run within a single test, so each one must bring the tables back to their starting
  // state itself.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the tables and sets the counter back to 1000. Without it the rows of the previous
    // case would remain and the number would move on.
    SetUp();
    if (!c.setup.empty()) {
      std::stringstream statements(c.setup);
      // The stream yields no empty piece after a closing semicolon, so no empty statement is
      // executed.
      for (std::string s; std::getline(statements, s, ';');) db_->Exec(s);
    }
    std::vector<std::string> telegrams;
    const std::string n = Import(c.document, &telegrams, c.name);
    // The setup of the unit case inserts operation 500, which lies below the counter and leaves
    // the next number at 1000.
    EXPECT_EQ(n, "1000");
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.sql);
      const Rows got = db_->Rows(WithNumber(e.sql, n));
      // Both sizes are asserted before the loops index the expected rows and cells.
      ASSERT_EQ(got.size(), e.rows.size());
      for (std::size_t r = 0; r < got.size(); ++r) {
        ASSERT_EQ(got[r].size(), e.rows[r].size());
        for (std::size_t k = 0; k < got[r].size(); ++k) {
          std::string want = WithNumber(e.rows[r][k], n);
          // Such a cell holds the moment of the import or a column default, so no fixed value can
          // be expected.
          if (want == "*") continue;  // a time of the import
          // Searching backwards from position 0 can match only at the start, so this is a prefix
          // test. "{S:Nord}" has 8 characters, and 4 of them from position 3 give "Nord". The
          // names of sections must be unique within a case for the lookup to be clear.
          if (want.rfind("{S:", 0) == 0)  // the new ID of the section named so
            want = db_->Scalar("SELECT ID FROM EINSATZABSCHNITTE WHERE BEZEICHNUNG = '" +
                               want.substr(3, want.size() - 4) + "'");
          EXPECT_EQ(got[r][k], want) << "row " << r << ", column " << k;
        }
      }
    }
    // The telegram of the new operation comes first and holds a number known only now, so it is
    // not part of the case. Comparing whole lists also catches telegrams too many and a wrong
    // order.
    std::vector<std::string> want = {"EINSATZ|NEW|" + n};
    want.insert(want.end(), c.telegrams.begin(), c.telegrams.end());
    EXPECT_EQ(telegrams, want);
  }
}

// The row count of every table the import writes, and the units' bindings.
std::vector<std::string> Snapshot(vektest::TestDatabase& db) {
  // SetUp does not empty HISTORY, so a snapshot means something only when compared with an earlier
  // one.
  std::vector<std::string> out;
  for (const char* table : {"EINSAETZE", "MASSNAHMEN", "PATIENTEN", "EINSAETZE_KOMMUNIKATION", "RUECKMELDUNGEN",
                            "EINSATZVERLAUF", "EM_EINSAETZE", "EINSATZMITTEL", "EINSATZABSCHNITTE",
                            "VEKCONNECT_EINSAETZE", "HISTORY"})
    out.push_back(std::string(table) + " " + db.Scalar(std::string("SELECT COUNT(*) FROM ") + table));
  // Counts alone would miss a unit that was bound and not released, hence one text per unit. NULL
  // and an empty text look the same in it, and the fixed order makes two snapshots comparable.
  for (const auto& row : db.Rows("SELECT RUFNAME, COALESCE(EINSATZ, ''), COALESCE(ABSCHNITT, '') FROM EINSATZMITTEL"
                                 " ORDER BY RUFNAME"))
    out.push_back(row[0] + " " + row[1] + " " + row[2]);
  return out;
}

// An import that fails with a database error must take back all it wrote and must not announce
// anything.
TEST_F(EinsatzdatenImport, ADocumentThatFailsMidwayLeavesNothing) {
  // A is free and gets bound by the document. The other two are not named in it, and their
  // operation and section must come through the failed import unchanged.
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, EINSATZ, ABSCHNITT) VALUES ('A', NULL, NULL),"
            " ('Andere', 500, '10005'), ('Fremd', 500, '1001_3')");
  const std::string head =
      "<einsatzkopf><STICHWORT>B3</STICHWORT></einsatzkopf>"
      "<einsatzverlauf><EINTRAG>schon geschrieben</EINTRAG></einsatzverlauf>"
      "<patienten><NAME>Meier</NAME></patienten>"
      "<einsatzmittel><RUFNAME>A</RUFNAME><AKTIV>1</AKTIV><ABSCHNITT>2</ABSCHNITT></einsatzmittel>"
      "<einsatzabschnitte><ID>1</ID><BEZEICHNUNG>gut</BEZEICHNUNG></einsatzabschnitte>";
  // Failures after the operation, its journal, a patient, a bound unit and a
  // section were written.
  const std::string failing[] = {
      "<einsatzabschnitte><ID>2</ID><BEZEICHNUNG>" + std::string(300, 'x') + "</BEZEICHNUNG></einsatzabschnitte>",
      "<einsatzabschnitte><ID>3</ID><PARENT>kein Abschnitt</PARENT></einsatzabschnitte>",
  };
  // Taken once for both documents, so the second run also shows that the first left nothing
  // behind.
  const auto before = Snapshot(*db_);
  // The first tail fails on a name of 300 characters, the second on a parent that is not a number.
  // A numeric but unknown parent would not fail, it would become -1.
  for (const std::string& tail : failing) {
    SCOPED_TRACE(tail.substr(0, 60));
    const std::size_t from = link_->standIn().Lines();
    // This is the error of the database, not the refusal that a document gets before the first
    // write.
    EXPECT_THROW(vek::XmlToEinsatz(Doc(head + tail)), vek::DbError);
    EXPECT_EQ(Snapshot(*db_), before);
    const std::string marker = "TEST|NICHTS";
    // Absence cannot be waited for, so a marker is sent after the failed import. Had the import
    // sent something, it would stand before the marker in the list.
    vek::SendTelegram(marker);
    ASSERT_TRUE(link_->standIn().Received(marker, 10s, from));
    EXPECT_EQ(link_->standIn().TelegramsSince(from), std::vector<std::string>{marker}) << "no telegram of the import";
  }
}

// Two halves: documents that must be refused without touching the tables, and unusual ones that
// must still be read correctly.
TEST_F(EinsatzdatenImport, HostileDocuments) {
  // Well-formed documents whose deepest element lies at the given level
  // (einsatzdaten 1, einsatzkopf 2, then elements a).
  auto nested = [](int levels, const std::string& inner) {
    std::string open = "<einsatzdaten><einsatzkopf>", close;
    // Root and head are levels 1 and 2, so the loop adds levels - 2 elements: nested(33) holds 31
    // of them and its deepest lies at level 33. Values below 2 give the same document as 2.
    for (int i = 2; i < levels; ++i) {
      open += "<a>";
      close += "</a>";
    }
    return open + inner + close + "</einsatzkopf></einsatzdaten>";
  };
  const std::string kopf = "<einsatzkopf><STICHWORT>B3</STICHWORT></einsatzkopf>";
  // The message is only a fragment that must occur in the text of the exception.
  struct Refused {
    std::string name, document, message;
  };
  // The limit is tested right behind its edge with 33 levels and far beyond it with 200,000, where
  // a reader recursing per level could run out of stack. The garbage case gives its length of 12
  // explicitly, because its first byte is zero and would otherwise end the text at once. Both
  // entity documents are refused for having a DOCTYPE, so it does not matter what their entities
  // would expand to.
  const std::vector<Refused> refused = {
      {"empty", "", "kein gültiges XML-Dokument"},
      {"garbage", std::string("\x00\x01\x02 kein XML", 12), "kein gültiges XML-Dokument"},
      {"JSON", "[{\"basicData\": {}}]", "kein gültiges XML-Dokument"},
      {"unclosed", "<einsatzdaten>" + kopf, "kein gültiges XML-Dokument"},
      {"billion laughs",
       "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
       "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
       "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>"
       "<einsatzdaten><einsatzkopf><MELDUNG>&lol3;</MELDUNG></einsatzkopf></einsatzdaten>",
       "DOCTYPE"},
      {"external entity",
       "<!DOCTYPE einsatzdaten [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>"
       "<einsatzdaten><einsatzkopf><MELDUNG>&xxe;</MELDUNG></einsatzkopf></einsatzdaten>",
       "DOCTYPE"},
      {"200,000 levels", nested(200000, "x"), "tiefer als 32 Ebenen"},
      {"33 levels", nested(33, "x"), "tiefer als 32 Ebenen"},
      {"no einsatzkopf", Doc("<einsatzverlauf><EINTRAG>x</EINTRAG></einsatzverlauf>"), "kein Element einsatzkopf"},
      {"einsatzkopf below the root's children", Doc("<gruppe>" + kopf + "</gruppe>"), "kein Element einsatzkopf"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    // Three counts joined into one text, so a single comparison covers the operation, its journal
    // and the units.
    const std::string before = Count("EINSAETZE") + "/" + Count("MASSNAHMEN") + "/" + Count("EINSATZMITTEL");
    // Caught by hand because the message is checked too. An exception of another type is not
    // caught here and fails the test.
    try {
      vek::XmlToEinsatz(c.document);
      ADD_FAILURE() << "not refused";
    } catch (const vek::XmlImportRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // A refusal must come before the first write, so nothing has to be taken back.
    EXPECT_EQ(Count("EINSAETZE") + "/" + Count("MASSNAHMEN") + "/" + Count("EINSATZMITTEL"), before);
  }
  // The deepest document allowed, a byte-order mark, Windows-1252 bytes and
  // a declaration naming another encoding are read.
  struct Read {
    std::string name, document, ort;
  };
  // The nested document has no column that could be queried, so an ORT is inserted right behind
  // the opening head tag, beside the nested elements and without adding a level. In the
  // Windows-1252 case the bytes 0xFC and 0x80 become the UTF-8 forms of ü and €. In the last case
  // the text before and after the comment is joined to "<a&b>c".
  const std::vector<Read> read = {
      {"32 levels", nested(32, "x").insert(std::string("<einsatzdaten><einsatzkopf>").size(), "<ORT>tief</ORT>"),
       "tief"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + Doc("<einsatzkopf><ORT>M\xC3\xBCller</ORT></einsatzkopf>"),
       "M\xC3\xBCller"},
      {"Windows-1252", Doc("<einsatzkopf><ORT>M\xFCller \x80</ORT></einsatzkopf>"), "M\xC3\xBCller \xE2\x82\xAC"},
      {"declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + Doc("<einsatzkopf><ORT>&#xFC;</ORT></einsatzkopf>"),
       "\xC3\xBC"},
      {"CDATA and comments", Doc("<einsatzkopf><ORT><![CDATA[<a&b>]]><!-- x -->c</ORT></einsatzkopf>"), "<a&b>c"},
  };
  for (const Read& c : read) {
    SCOPED_TRACE(c.name);
    // Called directly, as the telegrams do not matter here; TearDown waits for them.
    const std::string n = vek::XmlToEinsatz(c.document);
    EXPECT_EQ(db_->Scalar("SELECT ORT FROM EINSAETZE WHERE EINSATZNUMMER = " + n), c.ort);
  }
}

// Guards against an import whose time grows much faster than the document.
TEST_F(EinsatzdatenImport, LargeDocumentWithinTime) {
  // 4,000 journal rows of 2,500 characters: 10 MB.
  std::string doc = "<einsatzdaten><einsatzkopf><STICHWORT>gro&#xDF;</STICHWORT></einsatzkopf>";
  const std::string text(2500, 'x');
  for (int i = 0; i < 4000; ++i)
    doc += "<einsatzverlauf><EINSATZNUMMER>1</EINSATZNUMMER><VERLAUFID>" + std::to_string(i) +
           "</VERLAUFID><EINTRAG>" + text + "</EINTRAG></einsatzverlauf>";
  doc += "</einsatzdaten>";
  // The steady clock does not jump when the system time is set, so the measured span stays true.
  const auto start = std::chrono::steady_clock::now();
  const std::string n = vek::XmlToEinsatz(doc);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A wide upper limit that leaves room for slow machines, not a target.
  EXPECT_LT(seconds, 60.0);
  // The import leaves out rows that fail without reporting them to the caller, so success alone
  // proves little. The count shows that all 4,000 rows arrived, and the length that none was cut;
  // one byte is one character here.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM EINSATZVERLAUF WHERE EINSATZNUMMER = " + n + " AND LENGTH(EINTRAG) = 2500"),
            "4000");
}

// The set of crew columns must come from both tables and not from the name alone: "BESCHREIBUNG"
// also begins with those three letters.
TEST_F(EinsatzdatenImport, CrewColumnsOnlyWhereBothTablesHaveThem) {
  // An assignment column whose name holds "bes" but that the unit table
  // lacks: written into the file's assignment row, never named in an
  // update of the unit.
  db_->Exec("ALTER TABLE EM_EINSAETZE ADD COLUMN BESCHREIBUNG VARCHAR(100) NULL");
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, BESATZUNG_2) VALUES ('HLF 1', 0)");
  const std::string n = Import(Doc("<einsatzkopf><STICHWORT>B3</STICHWORT></einsatzkopf>"
                                   "<einsatzmittel><RUFNAME>HLF 1</RUFNAME><AKTIV>1</AKTIV>"
                                   "<BESCHREIBUNG>Tr&#xFC;pp</BESCHREIBUNG><BESATZUNG_2>3</BESATZUNG_2></einsatzmittel>"));
  // The schema is shared by the whole suite and SetUp restores only rows, so the added column has
  // to be dropped here.
  db_->Exec("ALTER TABLE EM_EINSAETZE DROP COLUMN BESCHREIBUNG");
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(db_->Rows("SELECT EINSATZ, BESATZUNG_2 FROM EINSATZMITTEL"), (Rows{{n, "3"}}));
  EXPECT_EQ(db_->Rows("SELECT EINSATZNUMMER, BESATZUNG_2 FROM EM_EINSAETZE"), (Rows{{n, "3"}}));
}

// Eight imports compete for one free unit. All must succeed, but only one may bind it.
TEST_F(EinsatzdatenImport, ImportsAtOnceBindAUnitOnce) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('HLF 1', '2')");
  const std::string doc = Doc("<einsatzkopf><STICHWORT>B3</STICHWORT></einsatzkopf>"
                              "<einsatzmittel><RUFNAME>HLF 1</RUFNAME><AKTIV>1</AKTIV><STATUS>3</STATUS>"
                              "</einsatzmittel>");
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes to its own element and nothing is moved
  // in memory; no lock is needed.
  std::vector<std::string> numbers(8);
  for (std::size_t i = 0; i < numbers.size(); ++i)
    threads.emplace_back([&, i] { numbers[i] = vek::XmlToEinsatz(doc); });
  // The numbers may be read only after every thread has ended.
  for (auto& t : threads) t.join();
  // An import that finds the unit taken still creates its operation.
  EXPECT_EQ(Count("EINSAETZE"), "8");
  // one operation holds the unit and its one active assignment row
  const Rows unit = db_->Rows("SELECT EINSATZ, EINSATZNUMMER, STATUS FROM EINSATZMITTEL");
  ASSERT_EQ(unit.size(), 1u);
  EXPECT_EQ(unit[0][0], unit[0][1]);
  // Which import wins is left to chance, so the test asks only that the unit's operation is one of
  // the returned numbers.
  EXPECT_NE(std::find(numbers.begin(), numbers.end(), unit[0][0]), numbers.end());
  // A second row, active or not, would fail this: the imports that came too late must not leave an
  // assignment.
  EXPECT_EQ(db_->Rows("SELECT EINSATZNUMMER, AKTIV FROM EM_EINSAETZE"), (Rows{{unit[0][0], "1"}}));
  EXPECT_EQ(unit[0][2], "3");
}

// The document's rows: group and column texts, in order.
using DocRows = std::vector<std::pair<std::string, std::map<std::string, std::string>>>;
// Reads an exported document into rows that can be compared column by column. A column that occurs
// twice in a row keeps its last value.
DocRows ParseDoc(const std::string& text) {
  pugi::xml_document doc;
  // Whitespace-only texts are kept and line ends are not normalised, unlike with the parser's
  // default options, so a difference in a blank or a CRLF shows up.
  EXPECT_TRUE(doc.load_buffer(text.data(), text.size(), pugi::parse_escapes | pugi::parse_ws_pcdata));
  DocRows rows;
  for (auto row : doc.document_element().children()) {
    std::map<std::string, std::string> cols;
    // An empty element gives an empty text, so the column still exists in the map.
    for (auto col : row.children()) cols[col.name()] = col.text().get();
    rows.emplace_back(row.name(), cols);
  }
  return rows;
}

// Operation 1 is exported, imported as a new operation into the same database and exported again.
// The two documents are then compared row by row, with rules for what has to change.
TEST_F(EinsatzdatenImport, RoundTripKeepsEveryColumnBesideTheNewNumbers) {
  db_->LoadFile(kFolder / "fixture.sql");
  // the fixture's unit is free again, so the import can bind it
  db_->Exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL");
  const std::string first = vek::EinsatzToXml("1");
  const std::string n = Import(first);
  const std::string second = vek::EinsatzToXml(n);
  // The first is the document before the import, the second the one after it.
  const DocRows a = ParseDoc(first), b = ParseDoc(second);
  // What differs: the connect data are not imported, the import's measure
  // comes first, the status is "Erfasst"; numbers are new.
  DocRows expected;
  for (const auto& row : a) {
    if (row.first == "connectdata") continue;
    expected.push_back(row);
  }
  // Asserted because the loop below takes one expected row for each remaining row of the new
  // document.
  ASSERT_EQ(b.size(), expected.size() + 1);  // + the measure of the import
  // Counts the expected rows while i counts the new ones. The two differ by one after the import's
  // own measure, which has no counterpart.
  std::size_t k = 0;
  std::map<std::string, std::string> sectionIds;  // old -> new
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Skipped before k moves on, otherwise all later rows would be compared with their neighbours.
    if (b[i].first == "massnahmen" && b[i].second.at("ADD_USER") == "Import") {
      EXPECT_EQ(b[i].second.at("EINTRAG"), "Einsatz aus XML-Import erzeugt.");
      continue;
    }
    const auto& [group, want] = expected[k++];
    const auto& got = b[i].second;
    SCOPED_TRACE(group);
    ASSERT_EQ(b[i].first, group);
    // The rows come in the same order in both documents, so the section at the same place gives
    // the pair of old and new ID.
    if (group == "einsatzabschnitte") sectionIds[want.at("ID")] = got.at("ID");
    for (const auto& [col, value] : want) {
      SCOPED_TRACE(col);
      ASSERT_TRUE(got.count(col));
      // The original rows are still in the same tables, so a new row must have another ID and
      // another identity. Columns without a rule of their own must be equal.
      if (col == "EINSATZNUMMER") EXPECT_EQ(got.at(col), n);
      else if (col == "ID") EXPECT_NE(got.at(col), value);
      else if (group == "einsatzkopf" && col == "STATUS") EXPECT_EQ(got.at(col), "Erfasst");
      else if (group == "einsatzkopf" && col == "LASTCHANGE") continue;  // the status change
      else if (col == "UNIQUE_ID") EXPECT_NE(got.at(col), value) << "a row of this database gets a fresh identity";
      else if ((group == "einsatzabschnitte" && col == "PARENT") || (group == "einsatzmittel" && col == "ABSCHNITT"))
        continue;  // below, once every new ID is known
      else EXPECT_EQ(got.at(col), value);
    }
    // Each expected column was found above, so equal sizes mean that the new row has no further
    // column.
    EXPECT_EQ(got.size(), want.size());
  }
  // No identity is held twice in any table the import wrote.
  for (const char* table : {"EINSAETZE", "EINSATZABSCHNITTE", "EINSATZVERLAUF", "MASSNAHMEN", "RUECKMELDUNGEN",
                            "PATIENTEN", "EM_EINSAETZE"}) {
    // Tables without the column are passed over, since the query below would fail on them.
    if (db_->Scalar(std::string("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()"
                                " AND TABLE_NAME = '") + table + "' AND COLUMN_NAME = 'UNIQUE_ID'") == "0")
      continue;
    // The inner query lists the values held more than once, so "0" means there is none. Rows with
    // NULL would form a group as well and be counted.
    EXPECT_EQ(db_->Scalar(std::string("SELECT COUNT(*) FROM (SELECT UNIQUE_ID FROM ") + table +
                          " GROUP BY UNIQUE_ID HAVING COUNT(*) > 1) d"),
              "0")
        << table;
  }
  // sections and the unit point at the new sections
  for (std::size_t i = 0, j = 0; i < b.size(); ++i) {
    // The same skip as in the first pass keeps j in step. A second pass is needed because a
    // section may name a parent that comes later in the document.
    if (b[i].first == "massnahmen" && b[i].second.at("ADD_USER") == "Import") continue;
    const auto& want = expected[j++].second;
    if (b[i].first == "einsatzabschnitte") {
      const std::string parent = want.at("PARENT");
      // -1 marks a section without a parent and is kept. Any other old parent must be in the map,
      // or at() throws and the test fails.
      EXPECT_EQ(b[i].second.at("PARENT"), parent == "-1" ? "-1" : sectionIds.at(parent));
    }
    // A unit without a section has no reference to map.
    if (b[i].first == "einsatzmittel" && !want.at("ABSCHNITT").empty()) {
      EXPECT_EQ(b[i].second.at("ABSCHNITT"), sectionIds.at(want.at("ABSCHNITT")));
    }
  }
}

}  // namespace
