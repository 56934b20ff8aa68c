// The protocol template engine on the real database: tags of templates and
// statements, values bound in statements, nesting depth, the field options
// on every column type, the patient filter, the failures and the protocol
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/db.h"
#include "documents/reportengine.h"
#include "platform/paths.h"
#include "support/suitedatabase.h"
#include "support/testdatabase.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// The operation most tests run on. The fixture gives rows in protokoll_werte and PATIENTEN to this
// number only, so statements filtered by another number would come back without data.
constexpr std::int32_t kEinsatz = 4711;

// The fixture fills one database for the whole suite, and the tests add or redefine tags in it
// through Tag(). Replace() and Failure() each open their own connection and engine, so what they
// see depends on the database and not on an earlier engine.
class ReportEngine : public vektest::SuiteDatabaseTest<ReportEngine> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    // The values are picked for the tests below: 4711 and 4712 share the ORT, 4711 and 4713 share
    // the MELDENDER with a quote in it, and 4713 has a NULL street. After SQL unescaping the
    // MELDUNG of 4711 reads x' OR '1'='1.
    db_->Exec(
        "INSERT INTO EINSAETZE (EINSATZNUMMER, STICHWORT_KLARTEXT, ORT, STRASSE, MELDUNG, MELDENDER, EROEFF) VALUES"
        " (4711, 'Brand Wohngebäude', 'Nordheim', 'Hauptstraße', 'x'' OR ''1''=''1', 'O''Brien',"
        "  '2024-12-04 15:07:03'),"
        " (4712, 'Baum auf Straße', 'Nordheim', 'Lindenweg', 'x', 'Meier', NULL),"
        " (4713, 'Notfall', 'Südheim', NULL, 'x', 'O''Brien', NULL)");
    // One column for each type whose formatting is tested. B and T differ only in the declared
    // width, and the expected texts differ with it: B prints as Ja, T is a number unless BOOL is
    // given. N and NDT are the NULL columns; NULLW holds 0.
    db_->Exec(
        "CREATE TABLE protokoll_werte (ENR INT, B TINYINT(1), T TINYINT, S SMALLINT, EINS INT, NULLW INT,"
        " I INT, U INT UNSIGNED, Y YEAR, F FLOAT, D DOUBLE, BIG BIGINT, DZ DECIMAL(10,2), DA DATE,"
        " DT DATETIME, TS TIMESTAMP NULL, TX VARCHAR(40), TX2 VARCHAR(40), TX3 VARCHAR(40), N VARCHAR(10),"
        " NDT DATETIME)");
    // U is beyond the signed 32-bit range and BIG beyond the unsigned one. F and D end in exactly
    // .5, which makes the rounding rule visible, and TX and TX2 are longer and shorter than the
    // LENGTH=5 used on them.
    db_->Exec(
        "INSERT INTO protokoll_werte VALUES (4711, 1, 0, 5, 1, 0, 1234567, 4000000000, 2024, 2.5, 1234.5,"
        " 9000000000, 12.50, '2024-12-04', '2024-12-04 15:07:03', '2024-12-04 15:07:03', 'Abcdefgh', 'Ab',"
        " '<%W%>', NULL, NULL)");
    // Times relative to NOW() keep one patient on each side of the one-day limit whenever the
    // suite runs.
    db_->Exec(
        "INSERT INTO PATIENTEN (EINSATZNUMMER, NAME, ADDTIME) VALUES"
        " (4711, 'Alt', NOW() - INTERVAL 25 HOUR), (4711, 'Neu', NOW() - INTERVAL 1 HOUR)");
    // The doubled backslashes reach the server as \r\n inside the SQL literal, which turns them
    // into a real CR LF. 'Fehlerhaft' uses a tag that no test defines.
    db_->Exec(
        "INSERT INTO PROTOKOLLE (NAME, PROTOKOLL) VALUES"
        " ('Einsatzprotokoll', 'Einsatz <%EINSATZNUMMER%>: <%ORTTAG%>\\r\\nStraße: <%STRASSETAG%>'),"
        " ('Leer', NULL), ('Fehlerhaft', 'vorher <%GIBTSNICHT%> nachher')");
    // Two kinds of tag: ORTTAG and STRASSETAG read a field of the operation's own row, while W
    // runs its own SELECT. W has to exist because column TX3 holds its name as a value.
    Tag("<%ORTTAG%>", "Einsatzdaten", "<%ORT%>");
    Tag("<%STRASSETAG%>", "", "<%STRASSE%>");
    Tag("<%W%>", "SELECT * FROM protokoll_werte WHERE ENR = <%EINSATZNUMMER%>", "");
  }

  // Deletes before inserting so that a tag can be redefined, which the nesting and field option
  // tests rely on. Static because SetUpTestSuite calls it before a test object exists.
  static void Tag(const std::string& tag, const std::string& table, const std::string& felder) {
    auto con = vek::NewConnection(pool());
    vek::ExecuteSQL(*con, "DELETE FROM PROTOKOLL_TAGS WHERE TAG = :param1", {vek::DbValue(tag)});
    vek::ExecuteSQL(*con, "INSERT INTO PROTOKOLL_TAGS (TAG, `TABLE`, FELDER) VALUES (:param1, :param2, :param3)",
                    {vek::DbValue(tag), vek::DbValue(table), vek::DbValue(felder)});
  }

  // The engine is built on a reference to the connection, so the connection is declared first and
  // destroyed last.
  std::string Replace(const std::string& text, std::int32_t einsatz = kEinsatz) {
    auto con = vek::NewConnection(pool());
    vek::TVEKReportEngineSimple engine(*con);
    return engine.ReplaceTagsStd(text, einsatz);
  }

  // The message the call fails with ("" when it does not fail).
  std::string Failure(const std::function<void(vek::TVEKReportEngineSimple&)>& call) {
    auto con = vek::NewConnection(pool());
    vek::TVEKReportEngineSimple engine(*con);
    try {
      call(engine);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(ReportEngine, TemplatesAndTheirTags) {
  // With two rows, each row ends in CR LF, the last one too, so "Ende" starts a new line. A single
  // row gets no line end, as the count below shows with a bare "2".
  Tag("<%ZWEIZEILEN%>", "SELECT 'A' AS X UNION ALL SELECT 'B'", "<%X%>");
  Tag("<%KEINEZEILE%>", "SELECT * FROM EINSAETZE WHERE EINSATZNUMMER = -1", "<%ORT%>");
  Tag("<%ANZAHL%>", "select count(*) AS N from EINSAETZE where ORT = 'Nordheim'", "<%N%>");
  Tag("<%WERT%>", "SELECT * FROM protokoll_werte WHERE ENR = <%EINSATZNUMMER%>", "<%TX3%>");
  struct Case {
    const char* text;
    const char* expected;
  };
  // In the case with the stray "%>" in the middle, the second ORTTAG is still replaced because
  // resolving the first one replaces its repeats as well. STRASSETAG lies behind the stray mark
  // and stays.
  const std::vector<Case> cases = {
      {"<%einsatznummer%>/<%EinsatzNummer%>/<%EINSATZNUMMER%>", "4711/4711/4711"},
      {"Ort: <%ORTTAG%>, Straße: <%STRASSETAG%>", "Ort: Nordheim, Straße: Hauptstraße"},
      {"<%ZWEIZEILEN%>Ende", "A\r\nB\r\nEnde"},
      {"[<%KEINEZEILE%>]", "[--keine Daten vorhanden--]"},
      {"<%ANZAHL%>", "2"},  // COUNT(*) is a BIGINT: its text, no number pattern
      // "%>" before the first "<%": the rest stays, later tags too.
      {"a %> b <%ORTTAG%>", "a %> b <%ORTTAG%>"},
      {"<%ORTTAG%> a %> b <%ORTTAG%> <%STRASSETAG%>", "Nordheim a %> b Nordheim <%STRASSETAG%>"},
      {"ohne Ende <%ORTTAG", "ohne Ende <%ORTTAG"},
      {"kein Tag", "kein Tag"},
      {"", ""},
      // A value holding tag marks is inserted as it is.
      {"<%WERT%>|<%ORTTAG%>", "<%W%>|Nordheim"},
  };
  for (const auto& c : cases) EXPECT_EQ(Replace(c.text), c.expected) << c.text;
}

TEST_F(ReportEngine, ATagUsedThreeTimesIsLookedUpOnce) {
  // UUID() gives a new value at each execution, so equal texts in the result prove that the
  // statement ran once.
  Tag("<%UUID%>", "SELECT UUID() AS U", "<%U%>");
  const std::string text = Replace("<%UUID%>|<%UUID%>|<%UUID%>");
  // Three UUIDs of 36 characters and two separators make 110. The copies start at 0, 37 and 74;
  // ASSERT stops here on a wrong size, since substr throws when its start is past the end.
  ASSERT_EQ(text.size(), 3 * 36 + 2) << text;
  EXPECT_EQ(text.substr(0, 36), text.substr(37, 36));
  EXPECT_EQ(text.substr(0, 36), text.substr(74, 36));
  // Each call resolves anew.
  EXPECT_NE(Replace("<%UUID%>"), Replace("<%UUID%>"));
}

TEST_F(ReportEngine, TagValuesAreBoundInStatementsNeverSpliced) {
  Tag("<%MELDUNGTAG%>", "", "<%MELDUNG%>");
  Tag("<%MELDENDERTAG%>", "", "<%MELDENDER%>");
  // Spliced in as text, the value would turn the condition into MELDUNG = 'x' OR '1'='1' and count
  // all three operations instead of one.
  Tag("<%GLEICHEMELDUNG%>", "SELECT COUNT(*) AS N FROM EINSAETZE WHERE MELDUNG = '<%MELDUNGTAG%>'", "<%N%>");
  // Three parameter places in one statement: a bare tag, the same tag in quotes, and the number.
  // Quotes directly around a tag give way to the parameter, so both forms compare with O'Brien and
  // find 4711 and 4713.
  Tag("<%GLEICHERMELDER%>",
      "SELECT GROUP_CONCAT(EINSATZNUMMER ORDER BY EINSATZNUMMER) AS L FROM EINSAETZE"
      " WHERE MELDENDER = <%MELDENDERTAG%> AND MELDENDER = '<%MELDENDERTAG%>' AND EINSATZNUMMER >= <%EINSATZNUMMER%>",
      "<%L%>");
  Tag("<%IMLITERAL%>", "SELECT COUNT(*) AS N FROM EINSAETZE WHERE MELDUNG LIKE '%<%MELDUNGTAG%>%'", "<%N%>");
  // The value "x' OR '1'='1" matches itself only, "O'Brien" is no syntax error.
  EXPECT_EQ(Replace("<%GLEICHEMELDUNG%>"), "1");
  EXPECT_EQ(Replace("<%GLEICHERMELDER%>"), "4711,4713");
  // Inside a literal a tag is no parameter place: the statement fails.
  EXPECT_NE(Failure([](auto& e) { e.ReplaceTagsStd("<%IMLITERAL%>", kEinsatz); }), "");
}

TEST_F(ReportEngine, NestingWorksFourLevelsDeepAndFailsAtFive) {
  // Each tag puts its digit before the value of the next one, so the result shows how deep the
  // resolving went: N1 to N4 gives 1234.
  Tag("<%N1%>", "SELECT CONCAT('1', <%N2%>) AS V", "<%V%>");
  Tag("<%N2%>", "SELECT CONCAT('2', <%N3%>) AS V", "<%V%>");
  Tag("<%N3%>", "SELECT CONCAT('3', <%N4%>) AS V", "<%V%>");
  Tag("<%N4%>", "SELECT '4' AS V", "<%V%>");
  EXPECT_EQ(Replace("<%N1%>"), "1234");
  EXPECT_EQ(Replace("<%N2%>"), "234");
  // N4 now needs N5, which makes the chain from N1 five levels long. Starting at N2 it is four
  // again and gives 2345: the limit counts from the tag in the text.
  Tag("<%N4%>", "SELECT CONCAT('4', <%N5%>) AS V", "<%V%>");
  Tag("<%N5%>", "SELECT '5' AS V", "<%V%>");
  EXPECT_EQ(Failure([](auto& e) { e.ReplaceTagsStd("<%N1%>", kEinsatz); }), "Maximale Rekursionstiefe überschritten!");
  EXPECT_EQ(Replace("<%N2%>"), "2345");
}

TEST_F(ReportEngine, FieldOptionsOnEveryColumnType) {
  struct Case {
    const char* felder;
    const char* expected;
  };
  // Without FORMAT a number gets at least two digits and dots between thousands: 5 becomes 05,
  // 1234567 becomes 1.234.567. Two options left over act as TRUE and FALSE texts and make a number
  // a yes/no value, so 1 with an|aus gives "an" and 0 gives "aus". BOOL does the same with Ja and
  // Nein, and 5 counts as true.
  const std::vector<Case> cases = {
      // texts: LENGTH cuts and pads by characters
      {"<%TX%>", "Abcdefgh"},
      {"<%TX|LENGTH=5%>", "Abcde"},
      {"<%TX2|LENGTH=5%>", "Ab   "},
      {"<%TX|length=3%>", "Abc"},
      {"<%TX|LENGTH=0%>", "Abcdefgh"},
      {"<%TX|LENGTH=2|LENGTH=4%>", "Ab"},  // examined from the last: the first one counts
      {"<%TX%>-<%S%>-<%S%>", "Abcdefgh-05-05"},
      {"<%TX3%>", "<%W%>"},  // a value is never expanded
      // whole numbers and doubles: as a whole number with FORMAT
      {"<%S%>", "05"},
      {"<%I%>", "1.234.567"},
      {"<%I|FORMAT=0%>", "1234567"},
      {"<%I|FORMAT=#,##0.00%>", "1.234.567,00"},
      {"<%S|FORMAT=000%>", "005"},
      {"<%U%>", "4.000.000.000"},
      {"<%Y|FORMAT=0%>", "2024"},
      {"<%D%>", "1.234"},  // 1234.5 to the even neighbour
      {"<%F%>", "02"},     // 2.5 likewise
      {"<%EINS%>", "01"},
      {"<%EINS|an|aus%>", "an"},
      {"<%NULLW|an|aus%>", "aus"},
      {"<%S|BOOL%>", "Ja"},
      {"<%T|BOOL%>", "Nein"},
      {"<%S|BOOL|TRUE=an%>", "an"},
      {"<%T|FALSE=aus|bool%>", "aus"},
      {"<%S|LENGTH=5%>", "05"},  // LENGTH is for texts
      // TINYINT(1)
      {"<%B%>", "Ja"},
      {"<%B|TRUE=wahr|FALSE=falsch%>", "wahr"},
      // date and time
      {"<%DT%>", "04.12.2024 15:07:03"},
      {"<%DT|FORMATDATE=DD.MM.YYYY%>", "04.12.2024"},
      {"<%DA%>", "04.12.2024 00:00:00"},
      {"<%TS|FORMATDATE=HH:NN%>", "15:07"},
      // BIGINT and DECIMAL are texts
      {"<%BIG%>", "9000000000"},
      {"<%BIG|LENGTH=4%>", "9000"},
      {"<%DZ%>", "12,5"},
      // NULL: the DEFAULT text as a text
      {"[<%N%>]", "[]"},
      {"<%N|unbekannt%>", "unbekannt"},
      {"<%N|DEFAULT=--|LENGTH=4%>", "--  "},
      {"<%N|LENGTH=3%>", "   "},
      {"[<%NDT|FORMATDATE=DD.MM.YYYY%>]", "[]"},
      {"<%NDT|DEFAULT=offen%>", "offen"},
      {"<%N|DEFAULT=x|a|b%>", "x"},  // two left over: TRUE and FALSE texts
      {"[<%N|a|b|c%>]", "[]"},       // three left over: ignored
      {"<%N|DEFAULT=a|b%>", "b"},    // one left over is the DEFAULT text
  };
  for (const auto& c : cases) {
    // The same tag is redefined for each case. In the TX3 case the value is the very tag being
    // resolved, so expanding values would lead back into itself.
    Tag("<%W%>", "SELECT * FROM protokoll_werte WHERE ENR = <%EINSATZNUMMER%>", c.felder);
    EXPECT_EQ(Replace("<%W%>"), c.expected) << c.felder;
  }
}

TEST_F(ReportEngine, PatientListsHoldThePatientsOfTheLastDay) {
  struct Case {
    const char* table;
    const char* expected;
  };
  // The filter is added by recognising the statement's text, in upper or lower case. Where it
  // applies, only the patient added an hour ago is left, as a single row without a line end;
  // otherwise both appear, each with CR LF.
  const std::vector<Case> cases = {
      {"SELECT NAME FROM PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY NAME", "Neu"},
      {"select NAME from patienten where EINSATZNUMMER = <%EINSATZNUMMER%> order by NAME", "Neu"},
      // "from" after two blanks is not recognised; no where clause, no filter
      {"SELECT NAME FROM  PATIENTEN WHERE EINSATZNUMMER = <%EINSATZNUMMER%> ORDER BY NAME", "Alt\r\nNeu\r\n"},
      {"SELECT NAME FROM PATIENTEN ORDER BY NAME", "Alt\r\nNeu\r\n"},
  };
  for (const auto& c : cases) {
    Tag("<%PATIENTEN%>", c.table, "<%NAME%>");
    EXPECT_EQ(Replace("<%PATIENTEN%>"), c.expected) << c.table;
  }
}

TEST_F(ReportEngine, Protocols) {
  auto con = vek::NewConnection(pool());
  // One engine serves all calls here, so the change from 4711 to 4712 and 4713 shows that no field
  // values of an earlier operation linger.
  vek::TVEKReportEngineSimple engine(*con);
  // The spelling differs in case from the stored 'Einsatzprotokoll': protocols are found
  // regardless of case.
  EXPECT_EQ(engine.GenerateProtokoll("einsatzPROTOKOLL", kEinsatz),
            "Einsatz 4711: Nordheim\r\nStraße: Hauptstraße");
  // A protocol whose text is NULL counts as found and gives an empty result, unlike a missing
  // name, which fails.
  EXPECT_EQ(engine.GenerateProtokoll("Leer", kEinsatz), "");
  // The engine keeps the number of each call.
  EXPECT_EQ(engine.GenerateProtokoll("Einsatzprotokoll", 4712), "Einsatz 4712: Nordheim\r\nStraße: Lindenweg");
  // The street of 4713 is NULL and becomes an empty text.
  EXPECT_EQ(engine.ReplaceTagsStd("<%STRASSETAG%>", 4713), "");
}

TEST_F(ReportEngine, FailureMessages) {
  using E = vek::TVEKReportEngineSimple;
  Tag("<%FALSCHESQL%>", "SELECT * FROM gibtsnicht", "<%X%>");
  Tag("<%FALSCHESFELD%>", "", "<%NICHTDA%>");
  Tag("<%FALSCHELAENGE%>", "", "<%ORT|LENGTH=x%>");
  struct Case {
    std::function<void(E&)> call;
    std::string message;
  };
  // The text without tags fails for 999 too: the operation is looked up even when no tag needs it.
  const std::vector<Case> cases = {
      {[](E& e) { e.GenerateProtokoll("Fehlt", kEinsatz); }, "Report \"Fehlt\" konnte nicht gefunden werden."},
      {[](E& e) { e.GenerateProtokoll("Einsatzprotokoll", 999); }, "Einsatz \"999\" konnte nicht gefunden werden."},
      {[](E& e) { e.ReplaceTagsStd("ohne Tags", 999); }, "Einsatz \"999\" konnte nicht gefunden werden."},
      {[](E& e) { e.GenerateProtokoll("Fehlerhaft", kEinsatz); }, "Tag \"<%GIBTSNICHT%>\" nicht gefunden"},
      {[](E& e) { e.ReplaceTagsStd("<%FALSCHESFELD%>", kEinsatz); }, "Feld \"NICHTDA\" nicht gefunden"},
      {[](E& e) { e.ReplaceTagsStd("<%FALSCHELAENGE%>", kEinsatz); }, "'x' ist kein gültiger Integerwert"},
  };
  for (const auto& c : cases) EXPECT_EQ(Failure(c.call), c.message) << c.message;
  // This message carries the database's own wording, so only the name of the missing table is
  // checked.
  const std::string sql = Failure([](E& e) { e.ReplaceTagsStd("<%FALSCHESQL%>", kEinsatz); });
  EXPECT_NE(sql.find("gibtsnicht"), std::string::npos) << sql;
}

TEST_F(ReportEngine, ProtocolFiles) {
  vektest::TempDir dir;
  // The program folder is a global setting, so the old one is kept and put back at the end for the
  // tests that follow.
  const fs::path saved = vek::paths::ProgramFolder();
  vek::paths::SetProgramFolder(dir.path());
  // Maps drive D: to a folder below the program folder, so D:\Protokolle\4711.txt ends up as
  // laufwerk-d/Protokolle/4711.txt.
  dir.Write("vekweb.ini", "[Dateipfade]\r\nD:=laufwerk-d\r\n");
  auto con = vek::NewConnection(pool());
  vek::TVEKReportEngineSimple engine(*con);
  // \xdf is the single Windows-1252 byte for ß. The literal is split after it because the
  // following "e" is a hex digit and would be read as part of the escape.
  const std::string expected = "Einsatz 4711: Nordheim\r\nStra\xdf" "e: Hauptstra\xdf" "e\r\n";

  // Missing folders are made; Windows-1252 with a CR LF at the end.
  const fs::path deep = dir.path() / "a" / "b" / "c" / "protokoll.txt";
  engine.SaveProtokoll("Einsatzprotokoll", deep.string(), kEinsatz);
  EXPECT_EQ(vektest::ReadFile(deep), expected);
  // A Windows path through [Dateipfade], relative to the program folder.
  engine.SaveProtokoll("Einsatzprotokoll", "D:\\Protokolle\\4711.txt", kEinsatz);
  EXPECT_EQ(vektest::ReadFile(dir.path() / "laufwerk-d" / "Protokolle" / "4711.txt"), expected);
  // A failure leaves the file empty.
  std::string message;
  try {
    engine.SaveProtokoll("Fehlt", deep.string(), kEinsatz);
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_EQ(message, "Report \"Fehlt\" konnte nicht gefunden werden.");
  EXPECT_TRUE(fs::exists(deep));
  // The first save had filled this same file. Size 0 shows that it is opened and emptied before
  // the protocol is generated.
  EXPECT_EQ(fs::file_size(deep), 0u);
  // Folders that cannot be made.
  dir.Write("datei", "x");
  // The first path needs a folder below "datei", which is a plain file; the second uses a drive
  // that has no entry in [Dateipfade].
  for (const std::string& path : {(dir.path() / "datei" / "unter" / "p.txt").string(), std::string("Q:\\p.txt")}) {
    // Cleared so that the message of the previous path cannot satisfy the check for this one.
    message.clear();
    try {
      engine.SaveProtokoll("Einsatzprotokoll", path, kEinsatz);
    } catch (const std::exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "Verzeichnis konnte nicht erstellt werden.") << path;
  }
  vek::paths::SetProgramFolder(saved);
}

// The demo's protocol, as the automatic tasks post it into the situations.
TEST(ReportEngineDemo, TheDemoProtocolOfOperationOne) {
  // A database of its own with the demo data, which is why this is a plain TEST without the
  // fixture and its rows.
  vektest::TestDatabase demo({.demo = true});
  auto con = vek::NewConnection(&demo.pool());
  vek::TVEKReportEngineSimple engine(*con);
  // The opening time is read from the database and formatted by the server, so the expected text
  // holds whatever time the demo data carries.
  const std::string opened = demo.Scalar("SELECT DATE_FORMAT(EROEFF, '%d.%m.%Y %H:%i') FROM EINSAETZE WHERE EINSATZNUMMER = 1");
  // Checks tags, lists, padding and the patient filter together. The Sichtung column starts at the
  // same place in all three patient rows because missing names are padded like present ones.
  EXPECT_EQ(engine.GenerateProtokoll("Einsatzprotokoll", 1),
            "Einsatz 1\r\n"
            "Brand Wohngebäude in Nordheim, Hauptstraße 12 (eröffnet " + opened + ")\r\n\r\n"
            "Eingesetzte Fahrzeuge:\r\n"
            "ELW 1        Besatzung 3\r\n\r\n"
            "HLF 20-1     Besatzung 9\r\n\r\n"
            "RTW 1        Besatzung 2\r\n\r\n\r\n"
            "Patienten der letzten 24 Stunden:\r\n"
            "Meier           Erika        Sichtung II\r\n"
            "k.A.                         Sichtung I\r\n"  // NULL padded by LENGTH
            "Hoffmann        Lena         Sichtung II\r\n\r\n"
            "Weitere offene Einsätze am Ort:\r\n"
            "#3 Wasser im Keller\r\n"
            "#2026000005 Baum auf Dach\r\n");
}

}  // namespace
