// The action road of logged-in users against the real database: actions.dat
// rights, the generic form save of saveform.ini (insert with checksum,
// update, refused columns and keys, the operation guard), the core's own
// small saves and the slots of later modules. Telegrams go through the real
// telegram link to the stand-in central server.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/actiondispatch.h"
#include "core/loginactions.h"
#include "core/saveform.h"
#include "core/telegramkey.h"
#include "core/telegramsender.h"
#include "core/webcontext.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "service/telegramlink.h"
#include "support/formencode.h"
#include "support/logcapture.h"
#include "support/standin.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test posts to the same path, so the form's "action" field alone decides what runs. The
// request is built in memory and handed straight to the code under test, without a listening
// server.
vek::http::HttpRequest Post(const vektest::FormPairs& form) {
  return vek::http::HttpRequest("POST", "/service.html",
                                {{"Content-Type", "application/x-www-form-urlencoded"}},
                                vektest::FormEncode(form), "127.0.0.1", 40000, false);
}

// Binary mode keeps the \r\n line ends exactly as written on every platform. An existing file is
// truncated, which lets a test replace the vekweb.ini that SetUp wrote, and the stream closes on
// return, so a later reader sees the whole text.
void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// Sections are matched against the session's userlevel, and 1 admits an action. "gast" has
// savewachbuch=0 while [default] has 1, so the two rules can be told apart. "unbekannt" is
// admitted for elw although nothing carries it out, which lets a test get past the rights check
// with a word no one handles.
const char kActions[] =
    "[elw]\r\n"
    "anmeldung=1\r\nlogout=1\r\nsavewachbuch=1\r\nfahrzeug=1\r\nohneschluessel=1\r\n"
    "nurtelegramm=1\r\nmassnahme=1\r\nsavebes=1\r\nsavemasn=1\r\nsaverm=1\r\naddlage=1\r\n"
    "setstatus=1\r\nunbekannt=1\r\n"
    "[abteilung]\r\nmassnahme=1\r\n"
    "[gast]\r\nanmeldung=1\r\nsavewachbuch=0\r\n"
    "[default]\r\nsavewachbuch=1\r\n";

// The leading line break makes [fahrzeug] start on its own line even if the file it is appended to
// ends without one. Each section isolates one case: an update with a telegram, an update with an
// empty Keyfield, a telegram with no table at all, and a plain insert. The placeholder appears in
// both letter cases, and both are expected to be filled with the key value.
const char kTestSections[] =
    "\r\n[fahrzeug]\r\nAktiv=1\r\nUpdate=1\r\nTable=EINSATZMITTEL\r\nKeyfield=RUFNAME\r\n"
    "Target=wachbuch\r\nTelegramm=UPDATE|EMITTEL|{keyfield}|X\r\n"
    "[ohneschluessel]\r\nAktiv=1\r\nUpdate=1\r\nTable=EINSATZMITTEL\r\nKeyfield=\r\nTarget=wachbuch\r\n"
    "[nurtelegramm]\r\nAktiv=1\r\nTelegramm=EINSATZ|UPDATE|{KEYFIELD}\r\n"
    "[massnahme]\r\nAktiv=1\r\nInsert=1\r\nTable=MASSNAHMEN\r\nTarget=wachbuch\r\n";

using vektest::StandIn;

class ActionRoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    db_ = new vektest::TestDatabase();
    db_->RegisterVek();
    link_ = new vektest::StandInLink();
    // This pointer and client_ are borrowed from link_. They must not be deleted on their own and
    // are invalid once TearDownTestSuite has deleted the link.
    standIn_ = &link_->standIn();
    client_ = &link_->client();
  }
  static void TearDownTestSuite() {
    delete link_;
    delete db_;
  }

  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so a dead link is reported
    // here once per test and not as a series of ten-second telegram timeouts.
    ASSERT_TRUE(client_->Connected()) << "telegram link to the stand-in is down";
    const fs::path folder = dir_.path();
    fs::copy(fs::path(VEK_SOURCE_DIR) / "install" / "html", folder / "html", fs::copy_options::recursive);
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "install" / "showsite.dat", folder / "showsite.dat");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "install" / "saveform.ini", folder / "saveform.ini");
    // The installed saveform.ini is copied first and then extended, so the tests run the shipped
    // sections and the test sections together. The temporary stream closes at the end of this
    // statement.
    std::ofstream(folder / "saveform.ini", std::ios::app | std::ios::binary) << kTestSections;
    WriteFile(folder / "actions.dat", kActions);
    // This word must stay equal to the 'QRZ' literal in the SQL that recomputes the checksums, or
    // those comparisons yield 0.
    WriteFile(folder / "vekweb.ini", "[Pruefsumme]\r\nWort=QRZ\r\n");
    vek::WebContext ctx;
    ctx.programFolder = folder;
    vek::SetWebContext(ctx);
    // The lambda needs no capture because client_ is static. It does depend on the link being
    // alive, which is why TearDown removes the sender again.
    vek::SetTelegramSender([](std::string_view t) { client_->sendtelegramm(t); });
    vek::ResetActionHandlers();
    // Clearing happens before each test and not after it, so rows left by an aborted test cannot
    // disturb the next one. DELETE does not restart the auto-increment counter, so tests should
    // compare the order or a bound of IDs, not exact values.
    db_->Exec("DELETE FROM WACHBUCH");
    db_->Exec("DELETE FROM MASSNAHMEN");
    db_->Exec("DELETE FROM RUECKMELDUNGEN");
    db_->Exec("DELETE FROM EM_EINSAETZE");
    db_->Exec("DELETE FROM EINSATZMITTEL");
    db_->Exec("DELETE FROM EINSAETZE");
    // The tests rely on two of these values: benutzer is the author expected in saved rows, and
    // userlevel picks the section of actions.dat.
    session_.SetValue("benutzer", "anna");
    session_.SetValue("funktion", "ELW 1");
    session_.SetValue("userlevel", "elw");
  }
  // The sender and the handlers are process-wide, so they are reset here; otherwise a handler set
  // by one test would still answer in the next.
  void TearDown() override {
    vek::SetTelegramSender(nullptr);
    vek::ResetActionHandlers();
    vek::ResetWebContext();
  }

  // Calls the dispatcher directly and returns the filled response. The session is passed in, so
  // one test can act as several users, and the form is a list of pairs, so the fields keep the
  // order in which the test wrote them.
  vek::http::HttpResponse Run(const std::vector<std::pair<std::string, std::string>>& form,
                              vek::WebSession* session) {
    auto request = Post(form);
    vek::http::HttpResponse response;
    vek::doaction(request, response, session);
    return response;
  }

  static vektest::TestDatabase* db_;
  static vektest::StandInLink* link_;
  static StandIn* standIn_;
  static vek::TTelegramClient* client_;
  vektest::TempDir dir_;
  vektest::LogCapture log_;
  vek::WebSession session_{"s1", "127.0.0.1"};
};

vektest::TestDatabase* ActionRoadTest::db_ = nullptr;
vektest::StandInLink* ActionRoadTest::link_ = nullptr;
StandIn* ActionRoadTest::standIn_ = nullptr;
vek::TTelegramClient* ActionRoadTest::client_ = nullptr;

// The checksum as the database recomputes it from the stored row.
const char kRecomputeWachbuch[] =
    "SELECT CHECKSUM = SHA2(CONCAT(ADD_TIMESTAMP, BENUTZER, 'QRZ', COALESCE(EINTRAG,'')),256) FROM WACHBUCH";

// The form supplies its own author and checksum; both must lose against the session and the
// server's computation.
TEST_F(ActionRoadTest, WatchBookInsertStoresSessionAuthorAndVerifiableChecksum) {
  auto response = Run({{"action", "savewachbuch"},
                       {"fieldBENUTZER", "mallory"},
                       {"fieldCHECKSUM", "0000"},
                       {"fieldTYP", "Information"},
                       {"fieldEINTRAG", "Lage ruhig; insert update ~~zeilenumbruch<b>"}},
                      &session_);
  auto rows = db_->Rows("SELECT BENUTZER, TYP, EINTRAG, LENGTH(CHECKSUM) FROM WACHBUCH");
  ASSERT_EQ(rows.size(), 1u) << log_.Text();
  EXPECT_EQ(rows[0][0], "anna");
  EXPECT_EQ(rows[0][1], "Information");
  // Field values are stored as sent: no word filter, the marker stays.
  EXPECT_EQ(rows[0][2], "Lage ruhig; insert update ~~zeilenumbruch<b>");
  // SHA-256 written as hexadecimal has 64 digits, so the "0000" from the form was not stored.
  EXPECT_EQ(rows[0][3], "64");
  // The hash is recomputed from the stored columns, so this fails if the timestamp that was hashed
  // differs in any digit from the one in the row. COALESCE is needed because CONCAT returns NULL
  // as soon as one part is NULL.
  EXPECT_EQ(db_->Scalar(kRecomputeWachbuch), "1");
  // The page of the target with the saved row (escaped) and the message.
  EXPECT_NE(response.text().find("Daten gespeichert."), std::string::npos);
  EXPECT_NE(response.text().find("Lage ruhig; insert update ~~zeilenumbruch&lt;b&gt;"), std::string::npos);
}

TEST_F(ActionRoadTest, ChecksumWordIsTheInstallationSetting) {
  // Replaces the word written by SetUp. The literal 'annaABCx' below is user, word and entry
  // joined without separators.
  WriteFile(dir_.path() / "vekweb.ini", "[Pruefsumme]\r\nWort=ABC\r\n");
  Run({{"action", "savewachbuch"}, {"fieldEINTRAG", "x"}}, &session_);
  EXPECT_EQ(db_->Scalar("SELECT CHECKSUM = SHA2(CONCAT(ADD_TIMESTAMP, 'annaABCx'),256) FROM WACHBUCH"), "1");
  // With the setting gone the built-in default must apply at once, although ABC was used just
  // before; a word cached for the life of the process would fail here.
  WriteFile(dir_.path() / "vekweb.ini", "");
  EXPECT_EQ(vek::ChecksumWord(), std::string(vek::kDefaultChecksumWord));
}

TEST_F(ActionRoadTest, UpdateUsesExactKeyLineRestoresLineBreaksAndSendsTelegram) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('Florian 1','alt'),('Florian 2','alt')");
  const std::size_t from = standIn_->Lines();
  // "zkeyvalue" ends with the key's name: it must not pick the row.
  auto response = Run({{"action", "fahrzeug"},
                       {"zkeyvalue", "Florian 2"},
                       {"keyvalue", "Florian 1"},
                       {"fieldRUFNAME", "Florian 7"},
                       {"fieldSTANDORT", "Wache~~zeilenumbruchNord"}},
                      &session_);
  auto rows = db_->Rows("SELECT RUFNAME, STANDORT FROM EINSATZMITTEL ORDER BY ID");
  ASSERT_EQ(rows.size(), 2u);
  // The row is chosen by the key value; the key column's own field line
  // changes it like any other column.
  EXPECT_EQ(rows[0][0], "Florian 7");
  // In this update the marker becomes a real line break, whereas the watch book insert keeps it as
  // plain text.
  EXPECT_EQ(rows[0][1], "Wache\nNord");
  EXPECT_EQ(rows[1][0], "Florian 2");
  EXPECT_EQ(rows[1][1], "alt");
  EXPECT_NE(response.text().find("Daten gespeichert."), std::string::npos);
  // The telegram carries the key value from the request, "Florian 1", not the new name "Florian 7"
  // that the save has just written. Delivery runs over the link, so the check waits up to ten
  // seconds.
  EXPECT_TRUE(standIn_->Received("UPDATE|EMITTEL|Florian 1|X", 10s, from));
}

TEST_F(ActionRoadTest, UnknownColumnWritesNothingAndTheTargetSaysSo) {
  const std::size_t from = standIn_->Lines();
  // What follows "field" is taken as a column name. The second one contains a backtick, which
  // would end a quoted identifier if it were pasted into the statement, so it has to be refused as
  // a name the table does not have.
  auto response = Run({{"action", "fahrzeug"}, {"keyvalue", "Florian 1"}, {"fieldSTANDORT", "neu"},
                       {"fieldSTANDORT`=1,RUFNAME", "x"}},
                      &session_);
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('Florian 1','alt')");
  // EINTRAG is a valid column, yet it must not be saved either: one unknown name refuses the whole
  // insert.
  auto insert = Run({{"action", "savewachbuch"}, {"fieldEINTRAG", "a"}, {"fieldNICHTDA", "b"}}, &session_);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM WACHBUCH"), "0");
  EXPECT_EQ(db_->Scalar("SELECT STANDORT FROM EINSATZMITTEL"), "alt");
  EXPECT_NE(insert.text().find(std::string(vek::kNotSavedMessage)), std::string::npos) << insert.text();
  EXPECT_EQ(insert.text().find("Daten gespeichert."), std::string::npos);
  // A refused save is answered with the rendered target page itself, so the status is 200 and
  // there is no redirect.
  EXPECT_EQ(insert.status(), 200);
  EXPECT_EQ(insert.header("Location"), "");
  EXPECT_NE(log_.Text().find("Saveform 2 (Unbekannte Spalte \"NICHTDA\""), std::string::npos) << log_.Text();
  // The telegram of the section goes out even after a failed save.
  EXPECT_TRUE(standIn_->Received("UPDATE|EMITTEL|Florian 1|X", 10s, from));
  EXPECT_NE(response.text().find(std::string(vek::kNotSavedMessage)), std::string::npos);
}

TEST_F(ActionRoadTest, UpdateWithoutKeyIsRefused) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('Florian 1','alt'),('Florian 2','alt')");
  const std::vector<std::vector<std::pair<std::string, std::string>>> refusals = {
      {{"action", "fahrzeug"}, {"fieldSTANDORT", "alle"}},                          // no key value
      {{"action", "fahrzeug"}, {"keyvalue", ""}, {"fieldSTANDORT", "alle"}},        // an empty one
      {{"action", "ohneschluessel"}, {"keyvalue", "Florian 1"}, {"fieldSTANDORT", "alle"}},  // no Keyfield
  };
  for (const auto& form : refusals) {
    auto refused = Run(form, &session_);
    // The target page with the error, not an empty answer.
    EXPECT_NE(refused.text().find(std::string(vek::kNotSavedMessage)), std::string::npos) << form[0].second;
    EXPECT_NE(refused.text().find("<h2>Wachbuch</h2>"), std::string::npos);
  }
  // Both rows must be untouched, since an update without a key condition would have changed the
  // entire table.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE STANDORT = 'alt'"), "2");
  const std::string log = log_.Text();
  std::size_t n = 0;
  // Counts the hits by resuming one character after each match until find returns npos. Three
  // refused forms must give exactly three log entries.
  for (std::size_t p = 0; (p = log.find("SaveUpdate ohne Schlüssel abgelehnt (EINSATZMITTEL)", p)) != std::string::npos; ++p) ++n;
  EXPECT_EQ(n, 3u) << log;
}

TEST_F(ActionRoadTest, ActionsDatDecidesPerRole) {
  const std::string refusal =
      "<h1>Keine Berechtigung!</h1><p>Der aktuelle Aufruf ist in der Datei \"actions.dat\" für Ihre "
      "Benutzerrolle nicht freigeschaltet. <a href=\"Javascript:history.back()\">Zurück</a></p>";
  vek::WebSession gast("s2", "127.0.0.1");
  gast.SetValue("benutzer", "gast");
  gast.SetValue("userlevel", "gast");
  // A role with a section is refused even though [default] admits the action.
  auto refused = Run({{"action", "savewachbuch"}, {"fieldEINTRAG", "nein"}}, &gast);
  EXPECT_EQ(refused.text(), refusal);
  // A role without a section uses [default].
  vek::WebSession other("s3", "127.0.0.1");
  other.SetValue("benutzer", "otto");
  other.SetValue("userlevel", "kreis");
  // The mixed case is deliberate: the action must match the lower-case entry in actions.dat.
  Run({{"action", "SaveWachbuch"}, {"fieldEINTRAG", "ja"}}, &other);
  // The list covers the whole table, so it also proves that the guest's entry was not stored;
  // otherwise "gast" would appear in it.
  EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(BENUTZER) FROM WACHBUCH"), "otto");
  // [default] does not mention logout, and an action that is not listed is refused just like one
  // set to 0.
  EXPECT_EQ(Run({{"action", "logout"}}, &other).text(), refusal);
}

TEST_F(ActionRoadTest, TelegramOnlySectionGoesOnToTheFixedList) {
  const std::size_t from = standIn_->Lines();
  // The key value contains the telegram's own separator and a carriage return. Both must be
  // dropped, giving "12ALARM", or the value would add a field to the telegram.
  auto response = Run({{"action", "nurtelegramm"}, {"keyvalue", "12|ALARM\r"}}, &session_);
  EXPECT_EQ(response.text(), "");
  EXPECT_TRUE(standIn_->Received("EINSATZ|UPDATE|12ALARM", 10s, from));
}

TEST_F(ActionRoadTest, DepartmentUserSavesOnlyIntoOwnOperations) {
  db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, ORT) VALUES (11,'Nordstadt'),(12,'Suedstadt')");
  vek::WebSession dept("s4", "127.0.0.1");
  dept.SetValue("benutzer", "dora");
  dept.SetValue("userlevel", "abteilung");
  // ortsfeld names the column of EINSAETZE to compare and ort the value it must hold. Operation 11
  // lies in Nordstadt and is allowed; operation 12 lies in Suedstadt and is refused by the save
  // itself, as actions.dat admits the action for this role.
  dept.SetValue("ortsfeld", "ORT");
  dept.SetValue("ort", "Nordstadt");
  Run({{"action", "massnahme"}, {"fieldEINSATZNUMMER", "12"}, {"fieldEINTRAG", "fremd"}}, &dept);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM MASSNAHMEN"), "0");
  EXPECT_NE(log_.Text().find("Saveform 2 (Keine Berechtigung für den Einsatz \"12\")"), std::string::npos) << log_.Text();
  Run({{"action", "massnahme"}, {"fieldEINSATZNUMMER", "11"}, {"fieldADD_USER", "x"}, {"fieldEINTRAG", "eigen"}},
      &dept);
  auto rows = db_->Rows(
      "SELECT EINSATZNUMMER, ADD_USER, CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'QRZ', EINTRAG),256) FROM MASSNAHMEN");
  ASSERT_EQ(rows.size(), 1u) << log_.Text();
  // The author is the session's "dora" and not the "x" sent in the form, and the final "1" means
  // the stored checksum matches the recomputed one.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"11", "dora", "1"}));
}

TEST_F(ActionRoadTest, SaveMasnSavesOnlyIntoOpenOperationsAndAnnounces) {
  db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS) VALUES (21,'Geschlossen'),(22,'Erfasst')");
  Run({{"action", "savemasn"}, {"einsatznummer", "21"}, {"fieldEINSATZNUMMER", "21"}, {"fieldEINTRAG", "zu"}},
      &session_);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM MASSNAHMEN"), "0");
  // Taken after the refused save, so only a telegram from the second request can count.
  const std::size_t from = standIn_->Lines();
  auto response = Run({{"action", "savemasn"}, {"target", "wachbuch"}, {"fieldEINSATZNUMMER", "22"},
                       {"fieldEINTRAG", "Wasser marsch"}},
                      &session_);
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(ADD_USER,'/',EINTRAG) FROM MASSNAHMEN WHERE EINSATZNUMMER=22"),
            "anna/Wasser marsch");
  EXPECT_TRUE(standIn_->Received("EINSATZ|MASSN|22", 10s, from));
  EXPECT_NE(response.text().find("id=\"wachbuchliste\""), std::string::npos);
}

TEST_F(ActionRoadTest, SaveBesComputesTotalThatTheClientCannotOverride) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME) VALUES ('Florian 3')");
  db_->Exec("INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, AKTIV) VALUES ('Florian 3', 5, 1), ('Florian 3', 4, 0)");
  const std::size_t from = standIn_->Lines();
  // The total must come from the three parts, 1 + 2 + 6 = 9, and replace the 99 sent by the
  // client.
  Run({{"action", "savebes"}, {"keyvalue", "Florian 3"}, {"param2", "Florian 3"}, {"fieldBESATZUNG_GES", "99"},
       {"fieldBESATZUNG_1", "1"}, {"fieldBESATZUNG_2", "2"}, {"fieldBESATZUNG_3", "6"}},
      &session_);
  EXPECT_EQ(db_->Scalar("SELECT BESATZUNG_GES FROM EINSATZMITTEL"), "9") << log_.Text();
  // Sorted by AKTIV, the finished operation comes first and keeps 0, while only the active one
  // receives the new total of 9.
  EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(BESATZUNG_GES ORDER BY AKTIV) FROM EM_EINSAETZE"), "0,9");
  EXPECT_TRUE(standIn_->Received("UPDATE|EMITTEL|Florian 3|BES", 10s, from));

  // An empty part makes the request fail with a logged error. The total stays at 9 and does not
  // become 2, so a blank is not counted as zero.
  Run({{"action", "savebes"}, {"keyvalue", "Florian 3"}, {"fieldBESATZUNG_1", "1"}, {"fieldBESATZUNG_2", ""},
       {"fieldBESATZUNG_3", "1"}},
      &session_);
  EXPECT_EQ(db_->Scalar("SELECT BESATZUNG_GES FROM EINSATZMITTEL"), "9");
  EXPECT_NE(log_.Text().find("Fehler doaction ("), std::string::npos);
}

TEST_F(ActionRoadTest, RequestLinesNeverSetTheAutoIncrementNorTheJournalsServerColumns) {
  // An ID at the end of its range would make every later insert fail.
  Run({{"action", "savewachbuch"}, {"fieldID", "2147483647"}, {"fdateADD_TIMESTAMP", "01.01.2000 00:00"},
       {"fieldEINTRAG", "erster"}},
      &session_);
  vek::WebSession other{"s2", "127.0.0.1"};
  other.SetValue("benutzer", "bert");
  // The second user takes over the first one's role, so the same rights apply and only the author
  // differs.
  other.SetValue("userlevel", session_.Value("userlevel"));
  Run({{"action", "savewachbuch"}, {"fieldEINTRAG", "zweiter"}}, &other);
  EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(CONCAT(BENUTZER,':',EINTRAG) ORDER BY ID) FROM WACHBUCH"),
            "anna:erster,bert:zweiter")
      << log_.Text();
  // The first condition shows that the ID sent was ignored, the second that the year 2000 from the
  // form did not reach the timestamp.
  EXPECT_EQ(db_->Scalar("SELECT MAX(ID) < 1000 AND MIN(YEAR(ADD_TIMESTAMP)) > 2000 FROM WACHBUCH"), "1");
  // The table holds two rows here, so the query is narrowed to the one whose request tried to set
  // the server's columns.
  EXPECT_EQ(db_->Scalar(kRecomputeWachbuch + std::string(" WHERE EINTRAG = 'erster'")), "1");
  // The same for an update keyed by another column, and for the handlers' inserts.
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('Florian 4','alt')");
  Run({{"action", "fahrzeug"}, {"keyvalue", "Florian 4"}, {"fieldID", "2147483647"}, {"fieldSTANDORT", "neu"}},
      &session_);
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(ID < 1000, STANDORT) FROM EINSATZMITTEL WHERE RUFNAME='Florian 4'"), "1neu");
  vek::SaveOptions options;
  options.session = &session_;
  // The save functions take the form as "name=value" lines ended by \r\n. Here they are called
  // without the dispatcher, so the author has to come from the session in the options.
  vek::SaveInsert("fieldID=2147483000\r\nfieldADD_USER=mallory\r\nfdateADD_TIME=01.01.2000 00:00\r\n"
                  "fieldEINTRAG=Ma\u00dfnahme\r\n",
                  "MASSNAHMEN", options);
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(ID < 1000, ADD_USER, YEAR(ADD_TIME) > 2000) FROM MASSNAHMEN"), "1anna1");
}

TEST_F(ActionRoadTest, HandlerKeyValueWinsOverTheRequest) {
  db_->Exec("INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES ('A','alt'),('B','alt')");
  vek::SaveOptions options;
  // The text below asks for row B and another STANDORT. Both the key and the fixed column given by
  // the calling code must win, so only row A changes.
  options.keyValue = "A";
  options.fixed.emplace_back("STANDORT", "vom Code");
  vek::SaveUpdate("keyvalue=B\r\nfieldSTANDORT=vom Client\r\n", "EINSATZMITTEL", "RUFNAME", "", options);
  EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(CONCAT(RUFNAME,'=',STANDORT) ORDER BY RUFNAME) FROM EINSATZMITTEL"),
            "A=vom Code,B=alt");
  // The "fdate" prefix marks a German date that is converted for the database: 14.12.2024 11:22 is
  // stored as 2024-12-14 11:22:00. The returned ID is then used to read back exactly this row.
  const std::string id = vek::SaveInsertReturningID("fieldRUFNAME=C\r\nfdateS6_TIME=14.12.2024 11:22\r\n",
                                                    "EINSATZMITTEL");
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(RUFNAME,' ',S6_TIME) FROM EINSATZMITTEL WHERE ID=" + id),
            "C 2024-12-14 11:22:00");
  // An empty date is an error and not a NULL. A direct caller gets an exception, and no part of
  // the row is written.
  EXPECT_THROW(vek::SaveInsert("fieldRUFNAME=D\r\nfdateS6_TIME=\r\n", "EINSATZMITTEL"), std::exception);
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME='D'"), "0");
}

TEST_F(ActionRoadTest, NamedActionsOfLaterModulesAreSlots) {
  auto response = Run({{"action", "addlage"}}, &session_);
  EXPECT_EQ(response.status(), 501);
  EXPECT_EQ(response.text(), "Aktion addlage ist noch nicht verfügbar.");
  EXPECT_NE(log_.Text().find("Aktion addlage noch nicht verfügbar."), std::string::npos);
  // Only open slots accept a handler: logout is refused although actions.dat knows it, and so is
  // an unknown word. The caller has to check the result.
  EXPECT_FALSE(vek::SetActionHandler("logout", nullptr));
  EXPECT_FALSE(vek::SetActionHandler("gibtsnicht", nullptr));
  ASSERT_TRUE(vek::SetActionHandler("addlage", [](auto&, vek::http::HttpResponse& r, vek::WebSession* s) {
    r.SetText("lage von " + s->Value("benutzer"));
  }));
  EXPECT_EQ(Run({{"action", "AddLage"}}, &session_).text(), "lage von anna");
  // setstatus calls the operation handling's routine and answers OK.
  std::string seen;
  // The hook holds a reference to the local variable seen, so it must not outlive this test; the
  // second hook below replaces it.
  vek::ActionModuleHooks().SetStatus = [&](const std::string& r, const std::string& st, const std::string& u) {
    seen = r + "/" + st + "/" + u;
    return true;
  };
  EXPECT_EQ(Run({{"action", "setstatus"}, {"rufname", "Florian 1"}, {"status", "3"}}, &session_).text(), "OK");
  // The third part comes from the session, as the request names no user.
  EXPECT_EQ(seen, "Florian 1/3/anna");
  // A status the routine could not store is not answered as set.
  vek::ActionModuleHooks().SetStatus = [](const std::string&, const std::string&, const std::string&) {
    return false;
  };
  const auto failed = Run({{"action", "setstatus"}, {"rufname", "Florian 1"}, {"status", "3"}}, &session_);
  EXPECT_EQ(failed.status(), 500);
  EXPECT_EQ(failed.text(), "Fehler: Die Daten wurden nicht gespeichert.");
  // Every word of the fixed list is there once.
  std::set<std::string_view> words;
  // insert reports false in second for a word already in the set, so a duplicate is named in the
  // failure message.
  for (const auto& a : vek::NamedActions()) EXPECT_TRUE(words.insert(a.word).second) << a.word;
  // This count has to be adjusted whenever a word is added to or removed from the fixed list.
  EXPECT_EQ(words.size(), 54u);
  // The action passes the rights check through kActions but matches neither a form section nor a
  // named action, so the answer stays empty and is not the refusal page.
  EXPECT_EQ(Run({{"action", "unbekannt"}}, &session_).text(), "");
}

}  // namespace
