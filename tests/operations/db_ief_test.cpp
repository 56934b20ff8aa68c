// The IEF exchange on the real database: the export compared byte for byte
// with committed documents, the import of documents into new operations
// (journal kinds, units free, bound elsewhere or unknown, sections of three
// levels, unmatched section ids), the round trip, and hostile documents.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/db.h"
#include "core/json.h"
#include "operations/ief.h"
#include "platform/clock.h"
#include "support/testdatabase.h"

namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;
using Texts = std::vector<std::string>;

// Built from the source folder set at compile time, so the tests do not depend on the directory
// they are started in.
fs::path FixtureDir() { return fs::path(VEK_SOURCE_DIR) / "tests" / "operations" / "fixtures" / "ief"; }

// Opened in binary mode so that line ends stay as they are. A file that cannot be opened gives an
// empty string, which is why the export test checks that the expected text is not empty.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, as an empty one is found at every position and
// the loop would not end.
std::string Replace(std::string text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// Each test gets its own database. Export and Import borrow a connection from the pool for the
// length of one call, so several threads can call them at the same time, as the last test does.
class Ief : public ::testing::Test {
 protected:
  vektest::TestDatabase db_;

  // Takes the number as text so that "1x" and an empty one can be tried as well.
  std::string Export(std::string_view number) {
    auto con = db_.pool().Acquire();
    return vek::IEFExport(*con, number);
  }
  // Gives the number of the new operation. The telegrams are added to the caller's list and not
  // sent, and a failed import must leave that list as it was.
  std::string Import(std::string_view doc, Texts& telegrams) {
    auto con = db_.pool().Acquire();
    return vek::IEFImport(*con, doc, telegrams);
  }
  // Rows of a statement in which ":N" stands for the new operation.
  Rows RowsOf(const std::string& sql, const std::string& n) { return db_.Rows(Replace(sql, ":N", n)); }
  // Row counts of every table the import writes.
  Texts Counts() {
    Texts out;
    for (const char* t : {"EINSAETZE", "EINSAETZE_KOMMUNIKATION", "EINSATZVERLAUF", "EINSATZMITTEL", "EM_EINSAETZE",
                          "EINSATZABSCHNITTE"})
      out.push_back(db_.Scalar(std::string("SELECT COUNT(*) FROM ") + t));
    // The counts above see new rows but not changed ones. This one notices when a unit that was
    // there before is given a section or loses it.
    out.push_back(db_.Scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE ABSCHNITT IS NOT NULL"));
    return out;
  }
};

// ---- Export ----

TEST_F(Ief, ExportMatchesTheCommittedDocuments) {
  db_.LoadFile(FixtureDir() / "export.sql");
  struct Case {
    std::string number, golden;
  };
  const std::vector<Case> cases = {{"1", "operation_1.json"},
                                   {"2", "operation_2.json"},
                                   {"999", "unknown.json"},
                                   {"1x", "unknown.json"},  // no number: no row, not operation 1
                                   {"", "unknown.json"}};
  for (const Case& c : cases) {
    SCOPED_TRACE("operation '" + c.number + "'");
    const std::string actual = Export(c.number);
    const std::string expected = ReadBytes(FixtureDir() / c.golden);
    EXPECT_FALSE(expected.empty());
    // The documents are too long to read in a failure message, so the actual one is saved for a
    // comparison with the committed file. The cases that share unknown.json also share this output
    // file, and the last one that differs stays.
    if (actual != expected) {
      const fs::path out = fs::temp_directory_path() / ("ief_actual_" + c.golden);
      std::ofstream(out, std::ios::binary) << actual;
      ADD_FAILURE() << "the document differs; it was written to " << out;
    }
    // One line, and JSON that a strict reader accepts.
    EXPECT_EQ(actual.find('\n'), std::string::npos);
    // Strict parsing also catches a committed document that is itself not valid JSON, which
    // comparing bytes alone would let pass.
    std::string why;
    EXPECT_TRUE(vek::ParseJson(actual, &why).has_value()) << why;
  }
}

// ---- Import ----

struct ImportCase {
  // The number of the new operation is known only after the import, so statements, expected rows
  // and telegrams carry ":N" until the loop fills it in.
  std::string label;
  std::string document;
  // Statements (":N" is the new operation) with the rows they must give.
  std::vector<std::pair<std::string, Rows>> checks;
  Texts telegrams;  // ":N" is the new operation
};

// The cases share one database and run in the order of the list. The units case compares the whole
// of EINSATZMITTEL and EM_EINSAETZE, so it has to come before the sections case, which adds the
// units S 1 to S 6.
TEST_F(Ief, ImportWritesTheRowsAndCollectsTheTelegrams) {
  // With operation 1 taken, the import must give another number, so a row bound to the new
  // operation cannot be mistaken for one that still belongs to operation 1.
  db_.Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (1, 'Alarmiert')");
  db_.Exec(
      "INSERT INTO EINSATZMITTEL (RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, TYP, FMSKENNUNG, ABSCHNITT, AUFTRAG,"
      " BESATZUNG_1, BESATZUNG_PA) VALUES"
      " ('LF 1', '2', NULL, NULL, 'LF 10', '111', 'alt', 'alter Auftrag', 5, 5),"  // free
      " ('LF 2', '3', 1, 1, 'LF 20', '222', '7', NULL, 1, 0),"                     // bound elsewhere
      " ('LF 3', '1', NULL, 1, 'LF 8', '333', NULL, NULL, 0, 0)");                // released, still of operation 1
  // A journal time within two minutes of the test's clock reads "jetzt".
  const std::string zeit = "IF(ABS(TIMESTAMPDIFF(SECOND, ADD_TIMESTAMP, '" +
                           vek::DateTimeToSQL(vek::clock::LocalTime(vek::clock::Now())) +
                           "')) < 120, 'jetzt', ADD_TIMESTAMP)";
  // Cut to 200 characters, not bytes.
  const std::string lang = [] {
    std::string s;
    // 210 times "Ä" and two "€" are 212 characters. Cut to 200 characters only "Ä" is left, which
    // is 400 bytes; a cut at 200 bytes would leave 100 characters. The check on the last two
    // characters shows that the end was dropped.
    for (int i = 0; i < 210; ++i) s += "Ä";
    return s + "€€";
  }();
  // Some expected values are derived. The editor gets the prefix "IEF " and is cut to 20
  // characters, which leaves 16 of "1234567890123456789". A crew of 1, 2 and 6 adds up to 9, while
  // "x" and "1.0" count as 0. A known unit keeps its type and radio number; an unknown one is
  // created from the document and marked in FREMDFAHRZEUG. Section ids are compared with case, so
  // "a" does not find "A". The third level, "Nord 1a", hangs below the main section "Nord" and not
  // below "Nord 1".
  const std::vector<ImportCase> cases = {
      {"journal kinds, times and editors",
       R"({"basicData": {}, "journal": [
            {"number": "1", "type": "LOG", "time": 1772373909, "from": "ELW 1", "to": "ILS", "text": "INFO und LOG", "editor": "Meier"},
            {"number": "2", "type": "REQUEST", "time": 0},
            {"number": "3", "type": "SITUATION", "time": "1772373909"},
            {"number": "4", "type": "INFO"},
            {"number": "5", "type": "log", "editor": "1234567890123456789"},
            {"number": "6", "type": "Lagemeldung", "editor": "123456789012345"},
            {"number": "jetzt", "type": {"LOG": 1}, "time": "heute"}]})",
       {{"SELECT VERLAUFID, TYP, " + zeit + ", VON, AN, EINTRAG, ADD_USER, IFNULL(CHECKSUM, 'NULL')"
         " FROM EINSATZVERLAUF WHERE EINSATZNUMMER = :N ORDER BY ID",
         {{"1", "Dokumentation", "2026-03-01 14:05:09", "ELW 1", "ILS", "INFO und LOG", "IEF Meier", "NULL"},
          {"2", "Anforderung", "1970-01-01 00:00:00", "", "", "", "IEF ", "NULL"},
          {"3", "Lagemeldung", "2026-03-01 14:05:09", "", "", "", "IEF ", "NULL"},
          {"4", "Meldung", "jetzt", "", "", "", "IEF ", "NULL"},
          {"5", "log", "jetzt", "", "", "", "IEF 1234567890123456", "NULL"},
          {"6", "Lagemeldung", "jetzt", "", "", "", "IEF 123456789012345", "NULL"},
          {"jetzt", "{\"LOG\":1}", "jetzt", "", "", "", "IEF ", "NULL"}}}},
       {"EINSATZ|NEW|:N"}},
      {"units free, bound elsewhere, released and unknown",
       R"({"basicData": {}, "units": [
            {"callsign": "LF 1", "tacticalForce": {"leader": "1", "subleader": 2, "worker": "6", "scba": "x"},
             "type": "nicht geschrieben", "primaryRadio": {"issi": "999"}, "sectionId": "S1"},
            {"callsign": "LF 2", "tacticalForce": {"leader": "4"}, "sectionId": "S1"},
            {"callsign": "LF 3", "sectionId": "S1"},
            {"callsign": "Neu 1", "tacticalForce": {"leader": "1.0", "worker": 3, "scba": 2},
             "type": "Typ mit mehr als zwanzig Zeichen", "primaryRadio": {"issi": "123456789"}},
            {"callsign": "Neu|2\u0002"}]})",
       {{"SELECT RUFNAME, IFNULL(EINSATZ, 'NULL'), IFNULL(EINSATZNUMMER, 'NULL'), IFNULL(ABSCHNITT, 'NULL'),"
         " IFNULL(AUFTRAG, 'NULL'), BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA, TYP,"
         " IFNULL(FMSKENNUNG, 'NULL'), FREMDFAHRZEUG FROM EINSATZMITTEL ORDER BY ID",
         {{"LF 1", ":N", ":N", "NULL", "NULL", "1", "2", "6", "9", "0", "LF 10", "111", "0"},
          {"LF 2", "1", "1", "7", "NULL", "1", "0", "0", "0", "0", "LF 20", "222", "0"},
          {"LF 3", "NULL", "1", "NULL", "NULL", "0", "0", "0", "0", "0", "LF 8", "333", "0"},
          {"Neu 1", ":N", ":N", "NULL", "NULL", "0", "0", "3", "3", "2", "Typ mit mehr als zwa", "12345678", "1"},
          {"Neu|2\x02", ":N", ":N", "NULL", "NULL", "0", "0", "0", "0", "0", "", "", "1"}}},
        {"SELECT RUFNAME, EINSATZNUMMER, BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, BESATZUNG_PA,"
         " AKTIV FROM EM_EINSAETZE ORDER BY ID",
         {{"LF 1", ":N", "1", "2", "6", "9", "0", "1"},
          {"Neu 1", ":N", "0", "0", "3", "3", "2", "1"},
          {"Neu|2\x02", ":N", "0", "0", "0", "0", "0", "1"}}},
        {"SELECT BEZEICHNUNG, PARENT FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = :N", {}}},
       {"EINSATZ|NEW|:N", "UPDATE|EMITTEL|LF 1", "UPDATE|EMITTEL|LF 2", "UPDATE|EMITTEL|LF 3",
        "UPDATE|EMITTEL|Neu 1", "UPDATE|EMITTEL|Neu2"}},
      {"sections of three levels and unmatched section ids",
       R"({"basicData": {}, "units": [
            {"callsign": "S 1", "sectionId": "A"}, {"callsign": "S 2", "sectionId": "A1a"},
            {"callsign": "S 3", "sectionId": "a"}, {"callsign": "S 4", "sectionId": "nirgends"},
            {"callsign": "S 5", "sectionId": ""}, {"callsign": "S 6", "sectionId": "B"}],
          "sections": [
            {"id": "A", "name": "Nord", "officerInCharge": {"name": "Eva", "callsign": "ELW 2", "channel": "TMO 1"},
             "subsections": [
               {"id": "A1", "name": "Nord 1", "subsections": [{"id": "A1a", "name": "Nord 1a",
                 "officerInCharge": {"name": "Udo"}}]},
               {"id": "A2", "name": "Nord 2", "subsections": []}]},
            {"id": "B", "name": "Süd"}]})",
       {{"SELECT S.BEZEICHNUNG, IFNULL(P.BEZEICHNUNG, S.PARENT), S.EAL, S.RUFNAME, S.KANAL FROM EINSATZABSCHNITTE S"
         " LEFT JOIN EINSATZABSCHNITTE P ON P.ID = S.PARENT WHERE S.EINSATZNUMMER = :N ORDER BY S.ID",
         {{"Nord", "-1", "Eva", "ELW 2", "TMO 1"},
          {"Nord 1", "Nord", "", "", ""},
          {"Nord 1a", "Nord", "Udo", "", ""},
          {"Nord 2", "Nord", "", "", ""},
          {"Süd", "-1", "", "", ""}}},
        {"SELECT E.RUFNAME, IFNULL(A.BEZEICHNUNG, IFNULL(E.ABSCHNITT, 'NULL')) FROM EINSATZMITTEL E"
         " LEFT JOIN EINSATZABSCHNITTE A ON A.ID = E.ABSCHNITT WHERE E.RUFNAME LIKE 'S _' ORDER BY E.RUFNAME",
         {{"S 1", "Nord"}, {"S 2", "Nord 1a"}, {"S 3", "NULL"}, {"S 4", "NULL"}, {"S 5", "NULL"}, {"S 6", "Süd"}}}},
       {"EINSATZ|NEW|:N", "UPDATE|EMITTEL|S 1", "UPDATE|EMITTEL|S 2", "UPDATE|EMITTEL|S 3", "UPDATE|EMITTEL|S 4",
        "UPDATE|EMITTEL|S 5", "UPDATE|EMITTEL|S 6"}},
      {"basic data: texts fully decoded, cuts by characters, numbers bound as numbers",
       R"({"versEinsatzion": "0.2", "basicData": {
            "externalId": "wird nicht gelesen", "externalID": "EXT-\u00c4-123456789012345678",
            "keyword": "B2 \u00e4 &lt;b&gt; \ud83d\ude00 \/ \\n", "phrase": "Zeile\nzwei \"x\"\ttab",
            "situation": "@LANG@",
            "reporter": {"name": "Jörg", "phone": 1234567},
            "location": {"completeAddress": "Hauptstraße 1, Ort", "detailedAddress": {"city": "nicht gelesen"},
                         "geoLocation": {"lat": 50.1109221, "lng": "8.6821267", "lon": 9.5}}}})",
       {{"SELECT STATUS, ORT, STICHWORT_KLARTEXT, INTERNE_NUMMER, SCHLAGWORT, CHAR_LENGTH(MELDUNG), RIGHT(MELDUNG, 2),"
         " MELDENDER, MELDEWEG_TELEFON, KOORDX, KOORDY, IFNULL(EROEFF, 'NULL') FROM EINSAETZE WHERE EINSATZNUMMER = :N",
         {{"Alarmiert", "Hauptstraße 1, Ort", "B2 ä <b> 😀 / \\n", "EXT-Ä-12345678901234", "Zeile\nzwei \"x\"\ttab",
           "200", "ÄÄ", "Jörg", "1234567", "8.6821267", "50.1109221", "NULL"}}},
        // without officerInCharge the command contact is written with empty texts
        {"SELECT EL_NAME, EL_RUFNAME, EL_KANAL FROM EINSAETZE_KOMMUNIKATION WHERE EINSATZNUMMER = :N",
         {{"", "", ""}}}},
       {"EINSATZ|NEW|:N"}},
      {"the longitude under the export's own name when lng is missing",
       R"({"basicData": {"location": {"geoLocation": {"lat": 50.5, "lon": 9.25}}}})",
       {{"SELECT KOORDX, KOORDY FROM EINSAETZE WHERE EINSATZNUMMER = :N", {{"9.25", "50.5"}}}},
       {"EINSATZ|NEW|:N"}},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The entry already in the list proves that the import appends and does not clear what the
    // caller has collected.
    Texts telegrams = {"schon da"};
    // Only the basic data case contains "@LANG@"; the other documents pass through unchanged.
    const std::string n = Import(Replace(c.document, "@LANG@", lang), telegrams);
    // An empty number would turn the statements below into broken SQL, so the test stops here.
    ASSERT_FALSE(n.empty());
    Texts expected = {"schon da"};
    // The telegrams are compared in order, with the new operation first and then its units as the
    // document lists them. The unit "Neu|2" with a control character shows up as "Neu2": separator
    // and control character are left out of the telegram, while the row keeps them.
    for (const std::string& t : c.telegrams) expected.push_back(Replace(t, ":N", n));
    EXPECT_EQ(telegrams, expected);
    for (const auto& [sql, rows] : c.checks) {
      SCOPED_TRACE(sql);
      Rows want;
      for (const auto& row : rows) {
        want.emplace_back();
        // The expected cells are filled in like the statement, because a unit's row holds the new
        // number too.
        for (const std::string& v : row) want.back().push_back(Replace(v, ":N", n));
      }
      EXPECT_EQ(RowsOf(sql, n), want);
    }
  }
}

// The import takes the raw bytes of a file and has to find out their encoding itself. Bytes that
// are not valid UTF-8 are read as Windows-1252, and a byte-order mark is skipped.
TEST_F(Ief, ImportDecodesTheFileBytes) {
  struct Case {
    std::string label, bytes, keyword;
  };
  // In Windows-1252 0xDF is "ß" and 0x80 is "€"; in UTF-8 neither can stand alone, which triggers
  // the other reading. The literals are split before the "e" because it is a hexadecimal digit and
  // would become part of the escape.
  const std::vector<Case> cases = {
      {"UTF-8", "{\"basicData\": {\"keyword\": \"Stra\xC3\x9F" "e\"}}", "Straße"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF{\"basicData\": {\"keyword\": \"Stra\xC3\x9F" "e\"}}", "Straße"},
      {"Windows-1252 (not UTF-8)", "{\"basicData\": {\"keyword\": \"Stra\xDF" "e \x80\"}}", "Straße €"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Texts telegrams;
    const std::string n = Import(c.bytes, telegrams);
    EXPECT_EQ(db_.Scalar("SELECT STICHWORT_KLARTEXT FROM EINSAETZE WHERE EINSATZNUMMER = " + n), c.keyword);
  }
}

// Exports operation 1, imports that document as a new operation and exports this one again. The
// comparison runs member by member and not on the bytes, as numbers, IDs and some texts are bound
// to change on the way.
TEST_F(Ief, RoundTripKeepsEveryMemberTheImportReads) {
  db_.LoadFile(FixtureDir() / "export.sql");
  const std::string first = Export("1");
  // Free the units so that the import can bind them again.
  db_.Exec("UPDATE EINSATZMITTEL SET EINSATZ = NULL, EINSATZNUMMER = NULL WHERE EINSATZNUMMER = 1");
  Texts telegrams;
  const std::string n = Import(first, telegrams);
  const std::string second = Export(n);

  const auto a = vek::ParseJson(first);
  const auto b = vek::ParseJson(second);
  ASSERT_TRUE(a && b);
  // A path goes down through members by name and through lists by index: "subsections.0.name" is
  // the name of the first sub-section.
  auto text = [](const vek::JsonValue& v, std::string_view path) { return vek::JSONTreeText(v, path); };
  // Read under the names the export writes and come back unchanged.
  for (const char* path : {"basicData.keyword", "basicData.phrase", "basicData.situation", "basicData.officerInCharge",
                           "basicData.reporter", "basicData.location.geoLocation.lat",
                           "basicData.location.geoLocation.lon"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(text(*b, path), text(*a, path));
  }
  // Makes sure that the fixture really has a control character in this text, so that the
  // comparison above shows it survives export and import.
  EXPECT_NE(text(*a, "basicData.situation").find('\x01'), std::string::npos);
  // What the import reads under other names or not at all.
  EXPECT_EQ(text(*b, "basicData.externalId"), n);
  EXPECT_EQ(text(*b, "basicData.externalNumber"), "");
  EXPECT_EQ(text(*b, "basicData.alarmTime"), "-2209161600");
  // Guards the comparison above: a longitude of 0 in both documents would prove nothing.
  EXPECT_NE(text(*a, "basicData.location.geoLocation.lon"), "0");
  const std::string complete = text(*a, "basicData.location.completeAddress");
  // The import keeps the complete address as one text in ORT. The export then gives that text as
  // the city and builds the complete address around it, with " , " in front where the other parts
  // are empty.
  EXPECT_EQ(text(*b, "basicData.location.detailedAddress.city"), complete);
  EXPECT_EQ(text(*b, "basicData.location.completeAddress"), " , " + complete);

  // Journal: every member written comes back; the editor with its prefix,
  // NULL columns as empty texts and a missing time as the import's.
  const auto& ja = a->Member("journal")->elements();
  const auto& jb = b->Member("journal")->elements();
  // The loop uses one index for both lists, so different lengths have to stop the test here.
  ASSERT_EQ(ja.size(), jb.size());
  for (std::size_t i = 0; i < ja.size(); ++i) {
    SCOPED_TRACE("journal " + std::to_string(i));
    // First direction: what the first document has must be in the second. An editor "Meier" is
    // expected back as "IEF Meier".
    for (const vek::JsonMember& m : ja[i].members()) {
      const std::string want = m.name == "editor" ? "IEF " + m.value.ValueText() : m.value.ValueText();
      EXPECT_EQ(text(jb[i], m.name), want) << m.name;
    }
    // Other direction: a member that appears only in the second document has to be empty. Time and
    // editor are exempt, since the import fills them in even when the document has none.
    for (const vek::JsonMember& m : jb[i].members()) {
      if (!ja[i].Member(m.name) && m.name != "time" && m.name != "editor") {
        EXPECT_EQ(m.value.ValueText(), "") << m.name;
      }
    }
  }

  // Sections in their order with new IDs; units bound to the new ones.
  const auto& sa = a->Member("sections")->elements();
  const auto& sb = b->Member("sections")->elements();
  ASSERT_EQ(sa.size(), sb.size());
  // Pairs of old and new ID of the main sections, needed below to tell where a unit should be now.
  std::vector<std::pair<std::string, std::string>> ids;
  for (std::size_t i = 0; i < sa.size(); ++i) {
    for (const char* path : {"name", "officerInCharge", "subsections.0.name", "subsections.0.officerInCharge",
                             "subsections.1.name"})
      EXPECT_EQ(text(sb[i], path), text(sa[i], path)) << path;
    ids.emplace_back(text(sa[i], "id"), text(sb[i], "id"));
    // Equal IDs would let the unit check below pass even if the import had copied the old section
    // instead of looking up the new one.
    EXPECT_NE(text(sb[i], "id"), text(sa[i], "id"));
  }
  const auto& ua = a->Member("units")->elements();
  const auto& ub = b->Member("units")->elements();
  ASSERT_EQ(ua.size(), ub.size());
  // Fixes the number of units, so that an empty list cannot pass the loop unnoticed.
  ASSERT_EQ(ua.size(), 2u);
  for (std::size_t i = 0; i < ua.size(); ++i) {
    for (const char* path : {"callsign", "type", "primaryRadio.issi"})
      EXPECT_EQ(text(ub[i], path), text(ua[i], path)) << path;
    for (const char* path : {"tacticalForce.leader", "tacticalForce.subleader", "tacticalForce.worker",
                             "tacticalForce.scba"}) {
      const std::string was = text(ua[i], path);
      EXPECT_EQ(text(ub[i], path), was.empty() ? "0" : was) << path;  // NULL crew comes back as 0
    }
    // The old section ID is translated into the new one before comparing. A unit whose section is
    // not among the pairs is expected to keep its text, for example an empty one.
    std::string section = text(ua[i], "sectionId");
    for (const auto& [old, now] : ids)
      if (old == section) section = now;
    EXPECT_EQ(text(ub[i], "sectionId"), section);
  }
}

// ---- Hostile documents ----

std::string Nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A main section with `levels` levels of sub-sections below it.
std::string DeepSections(int levels) {
  // Each level of sub-sections costs two levels of nesting, a list and an object. The main section
  // is at level 3, after the root object and the list, so sub-section level n is at 3 + 2n: 14
  // levels reach 31 and 15 reach 33, one past the limit of 32.
  std::string doc = R"({"basicData": {}, "sections": [{"id": "0", "name": "Ebene 0")";
  for (int i = 1; i <= levels; ++i) doc += R"(, "subsections": [{"id": ")" + std::to_string(i) + R"(", "name": "Ebene )" + std::to_string(i) + "\"";
  // Closes as many objects and lists as the loop before has opened; the last line ends the main
  // section, its list and the document.
  for (int i = 1; i <= levels; ++i) doc += "}]";
  return doc + "}]}";
}

// Many of the documents also name the free unit "Frei 1". If the import began to write before it
// had checked the whole document, the unit would be bound and the counts would show it.
TEST_F(Ief, HostileDocumentsAreRefusedAndWriteNothing) {
  db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Frei 1', '2')");
  struct Case {
    std::string label, bytes, message;
  };
  // A reader that calls itself for each level would use up its stack on this long before the end,
  // so the limit has to apply while parsing and not afterwards.
  const std::string deep = "{\"basicData\": {}, \"x\": " + Nested(200000) + "}";
  const std::string unit = R"("units": [{"callsign": "Frei 1"}])";
  // The messages are parts of the full text, enough to show that a document was refused for its
  // own reason and not for another. For the NUL byte the length of 18 is given, 17 characters and
  // the NUL, because a string built from the literal alone would end before it. Nested(32) is
  // inside the root object, which makes 33 levels.
  const std::vector<Case> cases = {
      {"garbage", "kein JSON {", "Invalid value"},
      {"empty text", "", "empty"},
      {"text after the document", R"({"basicData": {}} x)", "must not be followed"},
      {"NUL byte", std::string("{\"basicData\": {}}\0", 18), "Ungültiges Zeichen"},
      {"root array", R"([{"basicData": {}}])", "kein JSON-Objekt"},
      {"root string", R"("basicData")", "kein JSON-Objekt"},
      {"basicData missing", "{" + unit + "}", "\"basicData\" fehlt oder ist kein Objekt"},
      {"basicData an array", R"({"basicData": [], )" + unit + "}", "\"basicData\" fehlt"},
      {"basicData null", R"({"basicData": null})", "\"basicData\" fehlt"},
      {"journal an object", R"({"basicData": {}, "journal": {}, )" + unit + "}", "\"journal\" ist keine Liste"},
      {"journal null", R"({"basicData": {}, "journal": null})", "\"journal\" ist keine Liste"},
      {"units of numbers", R"({"basicData": {}, "units": [1, 2]})", "\"units\" enthält ein Element"},
      {"sections a text", R"({"basicData": {}, "sections": "A"})", "\"sections\" ist keine Liste"},
      {"subsections an object", R"({"basicData": {}, )" + unit + R"(, "sections": [{"id": "A", "subsections": {}}]})",
       "\"sections.subsections\" ist keine Liste"},
      {"a third-level element not an object",
       R"({"basicData": {}, "sections": [{"subsections": [{"subsections": [{}, "x"]}]}]})",
       "\"sections.subsections\" enthält ein Element"},
      {"200,000-deep nesting", deep, "mehr als 32 Ebenen"},
      {"33 levels", "{\"basicData\": {}, \"x\": " + Nested(32) + "}", "mehr als 32 Ebenen"},
      {"deep subsections", DeepSections(15), "mehr als 32 Ebenen"},
      // A lone surrogate would be stored as bytes that are not UTF-8.
      {"lone low surrogate", R"({"basicData": {"keyword": "Brand \ude00"}, )" + unit + "}", "surrogate"},
      {"lone high surrogate in a name", R"({"basicData": {"\ud800keyword": "Brand"}})", "surrogate"},
  };
  const Texts before = Counts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Texts telegrams;
    try {
      Import(c.bytes, telegrams);
      // Reached only if the import did not throw. An exception of another type is not caught here
      // and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const vek::IEFDocumentError& e) {
      EXPECT_NE(std::string(e.what()).find("Die IEF-Datei kann nicht eingelesen werden: "), std::string::npos);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // A telegram left in the list would announce an operation that does not exist.
    EXPECT_TRUE(telegrams.empty());
    EXPECT_EQ(Counts(), before);
  }
  // Asks the unit's own row, since a changed binding does not alter the number of rows in its
  // table.
  EXPECT_EQ(db_.Scalar("SELECT IFNULL(EINSATZ, 'frei') FROM EINSATZMITTEL WHERE RUFNAME = 'Frei 1'"), "frei");
}

TEST_F(Ief, DeepestDocumentsStillAccepted) {
  Texts telegrams;
  // 32 levels: the limit itself.
  Import("{\"basicData\": {}, \"x\": " + Nested(31) + "}", telegrams);
  // 14 levels of sub-sections reach 32 with the officer's object; each is
  // stored below the main section.
  std::string doc = DeepSections(14);
  // The offset 10 is the length of the name with its two quotes, so the officer is inserted right
  // behind it, inside the deepest section. That section is at level 31 and its officer's object at
  // 32, which is still accepted.
  doc.insert(doc.find("\"Ebene 14\"") + 10, R"(, "officerInCharge": {"name": "tief"})");
  const std::string n = Import(doc, telegrams);
  const std::string main = db_.Scalar("SELECT ID FROM EINSATZABSCHNITTE WHERE BEZEICHNUNG = 'Ebene 0'");
  // Smallest and largest parent both equal the main section, so all 14 sub-sections hang directly
  // below it, however deep they were in the document.
  EXPECT_EQ(db_.Rows("SELECT COUNT(*), MIN(PARENT), MAX(PARENT) FROM EINSATZABSCHNITTE WHERE EINSATZNUMMER = " + n +
                     " AND PARENT <> -1"),
            (Rows{{"14", main, main}}));
  EXPECT_EQ(db_.Scalar("SELECT EAL FROM EINSATZABSCHNITTE WHERE BEZEICHNUNG = 'Ebene 14'"), "tief");
}

TEST_F(Ief, TwentyMegabyteJournalInTime) {
  std::string doc = R"({"basicData": {"keyword": "groß"}, "journal": [)";
  const std::string text(10000, 'x');
  constexpr int kEntries = 2000;
  for (int i = 0; i < kEntries; ++i) {
    if (i) doc += ',';
    // Each text ends in an escaped newline and an escaped "ä", so the decoder has work to do in
    // every entry and cannot just copy the bytes.
    doc += R"({"number": ")" + std::to_string(i) + R"(", "type": "LOG", "time": 1772373909, "text": ")" + text +
           R"(\n\u00e4"})";
  }
  doc += "]}";
  // 2000 texts of 10000 characters are 20 million bytes already; the names and numbers around them
  // push the document over the limit.
  ASSERT_GT(doc.size(), 20'000'000u);
  // The clock starts once the document is built, so only the import is measured. A steady clock is
  // not disturbed when the system time is set.
  const auto start = std::chrono::steady_clock::now();
  Texts telegrams;
  const std::string n = Import(doc, telegrams);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0);
  // 10000 times "x", the newline and "ä" are 10002 characters. CHAR_LENGTH counts the "ä" once
  // although it takes two bytes in UTF-8. Equal minimum and maximum show that no entry was cut.
  EXPECT_EQ(db_.Rows("SELECT COUNT(*), MIN(CHAR_LENGTH(EINTRAG)), MAX(CHAR_LENGTH(EINTRAG)) FROM EINSATZVERLAUF"
                     " WHERE EINSATZNUMMER = " + n),
            (Rows{{std::to_string(kEntries), "10002", "10002"}}));
  std::cout << "[ info ] 20 MB journal imported in " << seconds << " s\n";
}

// ---- Failures while writing ----

TEST_F(Ief, AStatementThatFailsMidwayLeavesNothing) {
  db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Frei 1', '2')");
  // The trigger refuses each new section with a text that the test can recognise in the exception.
  // It stays for the second case, whose document has no sections and so does not set it off.
  db_.Exec(
      "CREATE TRIGGER keine_abschnitte BEFORE INSERT ON EINSATZABSCHNITTE FOR EACH ROW"
      " SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Abschnitte gesperrt'");
  struct Case {
    const char* name;
    std::string document;
    const char* failure;
  };
  // The failure text names the place that has to fail. Without it the test would also pass if the
  // import stopped earlier for some other reason, before there was anything to undo.
  const Case cases[] = {
      // sections cannot be written: after the operation, its journal and the bound unit
      {"sections refused",
       R"({"basicData": {"keyword": "K"}, "journal": [{"text": "bleibt nicht"}],
           "units": [{"callsign": "Frei 1", "sectionId": "A"}], "sections": [{"id": "A"}]})",
       "Abschnitte gesperrt"},
      // a journal text longer than its column (16 MB), after the first entry and the unit
      {"journal text too long",
       R"({"basicData": {"keyword": "K"}, "units": [{"callsign": "Frei 1"}],
           "journal": [{"text": "erst"}, {"text": ")" + std::string(17'000'000, 'x') + R"("}]})",
       "EINTRAG"},
  };
  const Texts before = Counts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Texts telegrams;
    try {
      Import(c.document, telegrams);
      ADD_FAILURE() << "no failure";
    } catch (const vek::IEFDocumentError&) {
      ADD_FAILURE() << "refused as a document";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.failure), std::string::npos) << e.what();
    }
    EXPECT_TRUE(telegrams.empty());
    EXPECT_EQ(Counts(), before);
    // Binding changes an existing row, which the count of EINSATZMITTEL does not show, so the unit
    // itself is asked whether it is free again.
    EXPECT_EQ(db_.Rows("SELECT IFNULL(EINSATZNUMMER, 'NULL'), IFNULL(ABSCHNITT, 'NULL') FROM EINSATZMITTEL"
                       " WHERE RUFNAME = 'Frei 1'"),
              (Rows{{"NULL", "NULL"}}));
  }
}

TEST_F(Ief, ReferencesOfOtherOperationsAndLookalikesStay) {
  // Only N + "_" is cleared: not "N5...", not "NX..." that LIKE's "_" would match.
  Texts telegrams;
  // The first import only serves to learn which number comes next, so that references to it can be
  // planted before that operation exists.
  const std::string n = Import(R"({"basicData": {}})", telegrams);
  const std::string next = std::to_string(std::stoll(n) + 1);
  // With n = 4 the units get "5_1", "551", "5X1" and "4_1". The import of operation 5 may clear
  // just the first, a leftover that would otherwise put the unit into a section of the new
  // operation.
  db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, ABSCHNITT) VALUES ('A', '" + next + "_1'), ('B', '" + next +
           "51'), ('C', '" + next + "X1'), ('D', '" + n + "_1')");
  const std::string m = Import(R"({"basicData": {}})", telegrams);
  // The planted references use the guessed number; if the import gave another one, the comparison
  // below would mean nothing.
  ASSERT_EQ(m, next);
  EXPECT_EQ(db_.Rows("SELECT RUFNAME, IFNULL(ABSCHNITT, 'NULL') FROM EINSATZMITTEL ORDER BY RUFNAME"),
            (Rows{{"A", "NULL"}, {"B", next + "51"}, {"C", next + "X1"}, {"D", n + "_1"}}));
}

// Eight imports compete for the same two units. One of them may bind each unit; the others have to
// find it taken and still finish their own operation without an error.
TEST_F(Ief, ImportsAtOnceBindAUnitOnce) {
  // "Zwei 1" exists and is free, "Neu 1" is unknown to all of them.
  db_.Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STATUS) VALUES ('Zwei 1', '2')");
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  // Sized before the threads start, so that each writes to its own element without a lock and the
  // vectors do not move while they run.
  std::vector<std::string> numbers(kThreads), failures(kThreads);
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // An exception that leaves a thread's function ends the whole program, so it is kept as text
      // and checked after the join.
      try {
        Texts telegrams;
        numbers[i] = Import(R"({"basicData": {}, "units": [{"callsign": "Neu 1"}, {"callsign": "Zwei 1"}]})",
                            telegrams);
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  // Has to come before the checks: the vectors and the tables are complete only when all threads
  // are done.
  for (auto& t : threads) t.join();
  // An empty text for each thread: losing the race, whether by a lock conflict or a duplicate,
  // must not reach the caller as an error.
  EXPECT_EQ(failures, Texts(kThreads));
  for (const char* unit : {"Zwei 1", "Neu 1"}) {
    SCOPED_TRACE(unit);
    const std::string where = std::string(" WHERE RUFNAME = '") + unit + "'";
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM EINSATZMITTEL" + where), "1");
    EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM EM_EINSAETZE" + where), "1");
    // Both tables must name the same operation. Otherwise one import would have written the
    // assignment and another would hold the unit.
    EXPECT_EQ(db_.Scalar("SELECT EINSATZNUMMER FROM EM_EINSAETZE" + where),
              db_.Scalar("SELECT EINSATZNUMMER FROM EINSATZMITTEL" + where));
  }
}

}  // namespace
