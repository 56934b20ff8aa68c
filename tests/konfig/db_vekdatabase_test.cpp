// TVEKDatabase against the test database: the database check, a hung server,
// options, the login check, journal inserts with their checksum, cuts, TETRA
// look-ups and the configuration guard while connected.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "konfig/vekdatabase.h"
#include "platform/httpsget.h"
#include "platform/paths.h"
#include "support/peerprocess.h"
#include "support/tempdir.h"
#include "support/suitedatabase.h"
#include "support/testdatabase.h"

using vek::konfig::TEinsatzstatus;
using vek::konfig::TTetraType;
using vek::konfig::TVEKDatabase;
using vek::konfig::TVEKDatabaseConnectionInfo;

namespace {

// Reset comes first so that every field not set here keeps the class's own default. No CA file is
// given; the tests that need one add it with SetCACertificate.
TVEKDatabaseConnectionInfo InfoFor(const vektest::TestDatabase& db) {
  const vek::DbSettings s = db.settings();
  TVEKDatabaseConnectionInfo info;
  info.Reset();
  info.ServerName = s.host;
  info.ServerPort = static_cast<int>(s.port);
  info.DatabaseName = s.database;
  info.Username = s.user;
  info.Password = s.password;
  info.SSLConnection = true;  // used when offered: the test server offers none
  return info;
}

// Turns the outcome of an opening into one text, so that a single comparison covers success and
// each failure. The brackets of "(opened)" keep it apart from the messages of the class.
std::string OpenError(TVEKDatabase& d) {
  try {
    d.OpenDatabase();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(opened)";
}

// The demo database (users, operations) for all tests; the tool's folder
// holds vekkonfig.ini.
class KonfigDatabase : public vektest::SuiteDatabaseTest<KonfigDatabase, true, true> {
 protected:
  // gtest makes a new fixture object for each test, so the folder and the connection are fresh
  // while the database behind db_ stays the same one. The configuration must be assigned before
  // opening, because it is refused once connected.
  void SetUp() override {
    vek::paths::SetProgramFolder(dir_.path());
    d_.AssignKonfig(InfoFor(*db_));
    d_.OpenDatabase();
  }
  // Tests call this after SetUp has already opened the database, so it works only because the
  // tool's settings are read when they are needed and not once at opening.
  void WriteKonfigIni(const std::string& text) { dir_.Write("vekkonfig.ini", text); }

  // Declared before d_, so the folder is removed only after the database object is gone.
  vektest::TempDir dir_;
  TVEKDatabase d_;
};

}  // namespace

// Runs the faults one at a time against a database that is otherwise in order, so each expected
// text can come from one cause only.
TEST(KonfigDatabaseCheck, EachFaultOfTheDatabaseHasItsText) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path());
  {
    // A database without tables: the missing OPTIONEN table must be reported by the check itself,
    // and the connection already made must be given up again.
    vektest::TestDatabase empty({.schema = false});
    TVEKDatabase d(InfoFor(empty), "");
    EXPECT_EQ(OpenError(d), "Datenbank fehlerhaft (Tabelle OPTIONEN nicht vorhanden)");
    EXPECT_FALSE(d.Connected());
  }
  vektest::TestDatabase db;
  // change is one statement that damages the good state, and minimum is the version the caller
  // asks for; an empty text means no change or no minimum. Stored is always 4.0.0: a minimum of
  // 4.0 is met, 4.0.1 and 4.10 are not, and the message shows the minimum without its blanks.
  struct Case {
    const char* name;
    const char* change;
    const char* minimum;
    std::string expected;
  } cases[] = {
      {"our database", "", "", "(opened)"},
      {"new enough", "", "4.0", "(opened)"},
      {"wrong DBNAME", "UPDATE OPTIONEN SET WERT = 'VEK3' WHERE NAME = 'DBNAME'", "", "Datenbank fehlerhaft (DBNAME ungültig)"},
      {"no DBNAME", "DELETE FROM OPTIONEN WHERE NAME = 'DBNAME'", "", "Datenbank fehlerhaft (DBNAME ungültig)"},
      {"no DBVERSION", "DELETE FROM OPTIONEN WHERE NAME = 'DBVERSION'", "", "Datenbank fehlerhaft (DBVERSION nicht gefunden)."},
      {"empty DBVERSION", "UPDATE OPTIONEN SET WERT = '' WHERE NAME = 'DBVERSION'", "", "Datenbank fehlerhaft (DBVERSION fehlerhaft)."},
      {"NULL DBVERSION", "UPDATE OPTIONEN SET WERT = NULL WHERE NAME = 'DBVERSION'", "", "Datenbank fehlerhaft (DBVERSION fehlerhaft)."},
      {"too old", "", "4.10", "Die VEK-Datenbank hat die falsche Version\r\n4.0.0 (ist) < 4.10 (soll)"},
      {"minimum with blanks", "", "  4.0.1 ", "Die VEK-Datenbank hat die falsche Version\r\n4.0.0 (ist) < 4.0.1 (soll)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows are deleted and written anew before each case, since the case before may have
    // removed one or changed its value; an UPDATE alone would not bring back a deleted row.
    db.Exec("DELETE FROM OPTIONEN WHERE NAME IN ('DBNAME', 'DBVERSION')");
    db.Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('DBNAME', 'VEK4MDB'), ('DBVERSION', '4.0.0')");
    if (*c.change) db.Exec(c.change);
    TVEKDatabase d(InfoFor(db), c.minimum);
    EXPECT_EQ(OpenError(d), c.expected);
    // A failed check must also leave the object disconnected, not just raise an error on a usable
    // connection.
    EXPECT_EQ(d.Connected(), c.expected == "(opened)");
  }
  // The last case left the database in its good state, so the two errors below come from the
  // configuration alone.
  TVEKDatabase wrongName(InfoFor(db), "");
  wrongName.SetDatabaseName("");
  EXPECT_EQ(OpenError(wrongName), "Kein Datenbankname definiert");
  TVEKDatabase missingCa(InfoFor(db), "");
  // none.pem is never written to the folder, so the path is well formed but leads to no file.
  missingCa.SetCACertificate((dir.path() / "none.pem").string());
  EXPECT_EQ(OpenError(missingCa), "CA-Zertifikat für Server-Verifikation nicht gefunden");
}

// InfoFor alone opens a plain connection to this server, as the test above shows. Naming a CA file
// must turn the optional encryption into a condition. The file exists here, so the missing-file
// message is not what is met; the error's wording is left open, and only a silent plain connection
// would fail the test.
TEST(KonfigDatabaseCheck, ACaFileRequiresTlsTheServerDoesNotOffer) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path());
  vektest::TestDatabase db;
  const auto ca = dir.Write("ca.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  TVEKDatabase d(InfoFor(db), "");
  d.SetCACertificate(ca.string());
  const std::string error = OpenError(d);
  EXPECT_NE(error, "(opened)");
  EXPECT_FALSE(d.Connected());
}

TEST_F(KonfigDatabase, VersionEventsAndTheGuardWhileConnected) {
  EXPECT_EQ(d_.GetDBVersion(), "4.0.0");
  // The handlers are set after SetUp has opened the database, so that first opening is not in the
  // list. They hold a reference to this local vector, while d_ outlives it.
  std::vector<std::string> events;
  d_.OnBeforeClose = [&](TVEKDatabase&) { events.push_back("before close"); };
  d_.OnAfterClose = [&](TVEKDatabase&) { events.push_back("after close"); };
  d_.OnBeforeConnect = [&](TVEKDatabase&) { events.push_back("before connect"); };
  // Asking for the version inside the handler shows that the connection is usable, and the version
  // known, by the time the event is raised.
  d_.OnAfterConnect = [&](TVEKDatabase& db) { events.push_back("after connect " + db.GetDBVersion()); };
  const std::string old = d_.DBKonfig().ServerName;
  // Each way to change the configuration is tried on its own, because each has to refuse by
  // itself; one without the guard would reach ADD_FAILURE.
  for (const auto& set : std::vector<std::function<void()>>{
           [&] { d_.SetServerName("elsewhere"); }, [&] { d_.SetServerPort(1); }, [&] { d_.Reset(); },
           [&] { d_.AssignKonfig(TVEKDatabaseConnectionInfo{}); }}) {
    try {
      set();
      ADD_FAILURE() << "change accepted while connected";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(),
                   "Die Datenbank-Konfiguration kann nicht geändert werden, während die Datenbank verbunden ist.");
    }
  }
  // A refused change must leave no trace: had Reset or AssignKonfig cleared fields before raising
  // the error, the server name would differ here.
  EXPECT_EQ(d_.DBKonfig().ServerName, old);
  d_.CloseDatabase();
  EXPECT_FALSE(d_.Connected());
  d_.SetServerName("  " + old + " ");
  EXPECT_EQ(d_.DBKonfig().ServerName, old);  // blanks off
  d_.OpenDatabase();
  // One closing and one opening give exactly four events. The refused changes above raised none,
  // which a hidden reconnect would have done.
  EXPECT_EQ(events, (std::vector<std::string>{"before close", "after close", "before connect",
                                              "after connect 4.0.0"}));
  // Closes while the events vector still exists, so the handlers have a valid target for this
  // second closing.
  d_.CloseDatabase();
  EXPECT_THROW(d_.GetDBVersion(), std::runtime_error);
}

// The link is cut from outside, through the test's own connection. The statement that meets the
// broken link is not repeated: its caller gets the error, and only the next use connects again.
// The default of GetOptionString is empty, so the stored value proves a real read, and the new
// connection id proves a new link.
TEST_F(KonfigDatabase, ABrokenLinkIsReplacedAtTheNextUse) {
  const std::string id = d_.ExecuteNewDBQuery("SELECT CONNECTION_ID()")->Field(0).AsString();
  db_->Exec("KILL " + id);
  EXPECT_THROW(d_.ExecuteNewDBQuery("SELECT 1"), std::exception);
  EXPECT_EQ(d_.GetOptionString("DBNAME", ""), "VEK4MDB");
  EXPECT_NE(d_.ExecuteNewDBQuery("SELECT CONNECTION_ID()")->Field(0).AsString(), id);
}

TEST_F(KonfigDatabase, OptionsAreFoundWithoutLetterCase) {
  d_.SetOptionString("testoption", "abc");
  EXPECT_EQ(d_.GetOptionString("TESTOPTION", "-"), "abc");
  d_.SetOptionString("testoption", "zweiter Wert");
  // The second SetOptionString must change the existing row; a second row under the same name
  // would make later reads ambiguous.
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM OPTIONEN WHERE NAME = 'testoption'"), "1");
  EXPECT_EQ(d_.GetOptionString("TestOption", "-"), "zweiter Wert");
  d_.DeleteOptionValue("TESTOPTION");
  EXPECT_EQ(d_.GetOptionString("testoption", "-"), "-");

  // A missing row and a NULL both give the default. Other text is read by kind: "12abc" gives the
  // number 12 from its leading digits, and "abc" gives 0, not the default 7. As a boolean, "1" is
  // true while "12abc" and "true" are false. The empty text gives 0 as a number but the default as
  // boolean and character. "Ä" is one character although it takes two bytes in UTF-8.
  struct Case {
    const char* stored;  // nullptr: no row; "NULL": WERT is NULL
    long long integer;
    bool boolean;        // default true
    std::string character;
  } cases[] = {
      {nullptr, 7, true, "#"}, {"NULL", 7, true, "#"}, {"12abc", 12, false, "1"}, {"abc", 0, false, "a"},
      {"-5", -5, false, "-"},  {"1", 1, true, "1"},    {"true", 0, false, "t"},   {"", 0, true, "#"},
      {"Äpfel", 0, false, "Ä"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // The row is stored in small letters and read in capitals, so every case also depends on the
    // look-up without letter case. The defaults 7, true and "#" differ from what a failed
    // conversion would give.
    db_->Exec("DELETE FROM OPTIONEN WHERE NAME = 'WERTPROBE'");
    if (c.stored && std::string(c.stored) == "NULL")
      db_->Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('wertprobe', NULL)");
    else if (c.stored)
      db_->Exec("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('wertprobe', '" + std::string(c.stored) + "')");
    EXPECT_EQ(d_.GetOptionInteger("WERTPROBE", 7), c.integer);
    EXPECT_EQ(d_.GetOptionBoolean("WERTPROBE", true), c.boolean);
    EXPECT_EQ(d_.GetOptionChar("WERTPROBE", "#"), c.character);
  }
  d_.SetOptionInteger("WERTPROBE", 42);
  d_.SetOptionBoolean("ANDERE", false);
  // Read past the class, straight from the table, to fix the stored form: numbers as decimal text
  // and false as "0".
  EXPECT_EQ(db_->Scalar("SELECT WERT FROM OPTIONEN WHERE NAME = 'wertprobe'"), "42");
  EXPECT_EQ(db_->Scalar("SELECT WERT FROM OPTIONEN WHERE NAME = 'ANDERE'"), "0");
  d_.SetOptionString("ZEIT", "12.03.2024 14:30");
  // Only the time of day counts, the date before it is dropped: 14:30 is 52200 seconds. An hour of
  // 25 is no time, so the call below falls back to its default of one second.
  EXPECT_EQ(d_.GetOptionTime("zeit", std::chrono::seconds(1)).count(), 14 * 3600 + 30 * 60);
  d_.SetOptionString("ZEIT", "25:00");
  EXPECT_EQ(d_.GetOptionTime("zeit", std::chrono::seconds(1)).count(), 1);
}

// The user name is compared without letter case, the password with it. An unknown user is an
// ordinary false, or -1 for the rights, and not an error.
TEST_F(KonfigDatabase, LoginCheckUsesTheHashOfTheToolsSettings) {
  EXPECT_TRUE(d_.CheckVEKBenutzerAnmeldung("admin", "admin"));
  EXPECT_TRUE(d_.CheckVEKBenutzerAnmeldung("ADMIN", "admin"));
  EXPECT_FALSE(d_.CheckVEKBenutzerAnmeldung("admin", "Admin"));
  EXPECT_FALSE(d_.CheckVEKBenutzerAnmeldung("niemand", "admin"));
  EXPECT_EQ(d_.GetVEKBenutzerRechte("Admin"), 5);
  EXPECT_EQ(d_.GetVEKBenutzerRechte("niemand"), -1);
  // The stored hash was made with the default prefix, so another prefix in the settings makes even
  // the right password fail.
  WriteKonfigIni("[Anmeldung]\r\nHashPrefix=abc\r\n");
  EXPECT_FALSE(d_.CheckVEKBenutzerAnmeldung("admin", "admin"));
}

TEST_F(KonfigDatabase, JournalChecksumsAreTheServicesUnderAFrozenClock) {
  WriteKonfigIni("[Pruefsumme]\r\nWort=QRS\r\n");
  // This fixes NOW() for this one session only, so it must go through d_, the connection that
  // writes the entries. Without it the time in the row could not be known beforehand.
  d_.ExecuteDBCommand("SET timestamp = 1700000000");
  d_.AddMassnahmeLog(1, "Jürgen", "Lage ruhig, Straße frei");
  // The values are handed over as texts even for %d, and the doubled percent sign comes out as a
  // single one.
  d_.AddMassnahmeLog(1, "Jürgen", "Fahrzeug %s meldet %d Personen, 100%%", {"HLF 1", "3"});
  d_.AddRueckmeldung(1, "Jürgen", "Feuer aus", "Funk", "ELW 1");
  // Lets the server compute the checksum again from the stored columns: time, user, the word from
  // the settings, then the text, hashed with SHA-256. Changing the order or the word in the class
  // makes SAME 0. It runs on d_ as well, so that the time columns are read in the same session
  // that wrote them.
  auto recomputed = [&](const std::string& table, const std::string& column) {
    return d_.ExecuteNewDBQuery("SELECT " + column + ", CHECKSUM = SHA2(CONCAT(ADD_TIME, ADD_USER, 'QRS', " + column +
                                "), 256) AS SAME, ADD_TIME = FROM_UNIXTIME(1700000000) AS FROZEN FROM " + table +
                                " WHERE ADD_USER = 'Jürgen' ORDER BY ID");
  };
  auto m = recomputed("MASSNAHMEN", "EINTRAG");
  ASSERT_EQ(m->RecordCount(), 2u);
  EXPECT_EQ(m->Field(0).AsString(), "Lage ruhig, Straße frei");
  for (; !m->Eof(); m->Next()) {
    EXPECT_EQ(m->Field("SAME").AsString(), "1");
    EXPECT_EQ(m->Field("FROZEN").AsString(), "1");
  }
  // The loop above has left the cursor behind the last record, so it goes back to the start and on
  // to the second entry.
  m->First();
  m->Next();
  EXPECT_EQ(m->Field(0).AsString(), "Fahrzeug HLF 1 meldet 3 Personen, 100%");
  auto r = recomputed("RUECKMELDUNGEN", "MELDUNG");
  ASSERT_EQ(r->RecordCount(), 1u);
  EXPECT_EQ(r->Field("SAME").AsString(), "1");
  // The call gives the channel before the sender, and this reads them the other way round, so
  // swapped columns would show.
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(MELDENDER, '/', MELDEWEG) FROM RUECKMELDUNGEN WHERE ADD_USER = 'Jürgen'"),
            "ELW 1/Funk");
}

TEST_F(KonfigDatabase, SystemMessagesAndTasks) {
  const long long first = d_.AddSystemmeldung(3, 1, 7, "Datenbank gesichert", "Ein Benutzername über zwanzig Zeichen");
  const long long second = d_.AddSystemmeldung(3, 1, 8, "zweite", "admin");
  EXPECT_GT(first, 0);
  EXPECT_EQ(second, first + 1);
  // The user name is cut to 20 characters, not bytes: "ü" takes two bytes, so a cut at 20 bytes
  // would already end after "üb".
  EXPECT_EQ(db_->Scalar("SELECT ADD_USER FROM SYSTEMMELDUNGEN WHERE ID = " + std::to_string(first)),
            "Ein Benutzername übe");
  // The two overloads differ in the leading operation number. With it, 2 goes to EINSATZNUMMER and
  // 5, 12 and the text are joined to "5|12|Daten"; without it, the number is stored as -1 and both
  // leading values go into the text.
  d_.AddAufgabeFunk(2, 5, 12, "admin", "Daten");
  d_.AddAufgabeFunk(6, 1, "admin", "ohne Einsatz");
  EXPECT_EQ(db_->Rows("SELECT EINSATZNUMMER, ALARM, ANST_ID, FREE, WERT, ADD_TIME IS NOT NULL FROM AUFGABEN"
                      " WHERE ADD_USER = 'admin' AND WERT LIKE '%|%' ORDER BY ID"),
            (std::vector<std::vector<std::string>>{{"2", "1", "-1", "1", "5|12|Daten", "1"},
                                                   {"-1", "1", "-1", "1", "6|1|ohne Einsatz", "1"}}));
}

TEST_F(KonfigDatabase, HistoryCutsCountCharacters) {
  // Each letter takes two bytes, so a limit counted in bytes would cut at half the length, or
  // through the middle of a letter.
  auto umlauts = [](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ä";
    return s;
  };
  // The table may already hold rows from the demo data or other tests, so only those with a higher
  // ID are compared; COALESCE gives 0 for an empty table.
  const std::string before = db_->Scalar("SELECT COALESCE(MAX(ID), 0) FROM HISTORY");
  // Every field here is over its limit. RUFNAME and KANAL are simply cut to 45 and 20. The other
  // three get three dots and end up one short of the limit: 41 letters with a limit of 40 become
  // 36 and the dots, 39 in all. The next call sits exactly on those three limits and must stay
  // whole.
  d_.AddHistorie(umlauts(50), umlauts(41), umlauts(11), umlauts(25), 1, 2, umlauts(101));
  d_.AddHistorie("F 1", umlauts(40), umlauts(10), "K", 0, 0, umlauts(100));
  EXPECT_EQ(db_->Rows("SELECT RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL, richtung, telegramm_typ, telegramm_data"
                      " FROM HISTORY WHERE ID > " + before + " ORDER BY ID"),
            (std::vector<std::vector<std::string>>{
                {umlauts(45), umlauts(36) + "...", umlauts(6) + "...", umlauts(20), "1", "2", umlauts(96) + "..."},
                {"F 1", umlauts(40), umlauts(10), "K", "0", "0", umlauts(100)}}));
}

TEST_F(KonfigDatabase, TetraIdentityForms) {
  // The same kind of number is stored in several lengths on purpose: short, with a leading zero,
  // with the full network prefix, and longer. The look-up has to find each from the form a radio
  // may report.
  db_->Exec("INSERT INTO TETRA_ENDGERAETE (ISSI, RUFNAME, rufname_addon, helferid) VALUES"
            " ('1234567', 'Florian 1', 'HLF', 11), ('07654321', 'Florian 2', NULL, NULL),"
            " ('262100107777777', 'Florian 3', '', 13), ('12345678', 'Florian 4', NULL, 14),"
            " ('999912345678', 'Florian 5', NULL, 15)");
  db_->Exec("INSERT INTO TETRA_GRUPPEN (gssi, name) VALUES (8888123, 'TG Nord'), (555555555, 'TG Süd')");
  // groups says whether group numbers may be matched too, and addon whether the suffix is put in
  // brackets. Example: 262100101234567 loses the prefix 2621001, the remaining 01234567 loses its
  // zero, and 1234567 is found as Florian 1. An empty suffix gives no brackets, as with Florian 3.
  // A number found nowhere comes back as "TETRA" and the number, of unknown type.
  struct Case {
    const char* issi;
    bool groups;
    bool addon;
    const char* identity;
    TTetraType typ;
  } cases[] = {
      {"1234567", false, false, "Florian 1", TTetraType::tetraISSI},
      {"1234567", false, true, "Florian 1 [HLF]", TTetraType::tetraISSI},
      {"01234567", false, false, "Florian 1", TTetraType::tetraISSI},        // 8 with "0": short number
      {"262100101234567", false, false, "Florian 1", TTetraType::tetraISSI}, // 15 with 2621001
      {"7654321", false, false, "Florian 2", TTetraType::tetraISSI},         // found as "0" + number
      {"07777777", false, true, "Florian 3", TTetraType::tetraISSI},         // as 26210010 + number
      {"12345678", false, false, "Florian 4", TTetraType::tetraISSI},        // 8 without "0": direct
      {"999912345678", false, false, "Florian 5", TTetraType::tetraISSI},    // longer: direct
      {"999934567890", false, false, "TETRA 999934567890", TTetraType::tetraUnbekannt},
      {"22345678", true, false, "TETRA 22345678", TTetraType::tetraUnbekannt},
      {"8888123", true, false, "TG Nord", TTetraType::tetraGSSI},
      {"555555555", true, false, "TG Süd", TTetraType::tetraGSSI},
      {"555555555", false, false, "TETRA 555555555", TTetraType::tetraUnbekannt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.issi);
    auto id = d_.GetTetraIdentity(c.issi, c.groups, c.addon);
    EXPECT_EQ(id.Identitiy, c.identity);
    EXPECT_EQ(id.Typ, c.typ);
  }
  auto user = d_.GetTETRADeviceUser("07654321");
  EXPECT_EQ(user.Rufname, "Florian 2");
  // The column is NULL for this device, and -1 stands for no person.
  EXPECT_EQ(user.HelferID, -1);
  EXPECT_EQ(d_.GetTETRADeviceUser("1234567").HelferID, 11);
  EXPECT_EQ(d_.GetTETRAGruppeKlartext(8888123), "TG Nord");
  // Unknown numbers are no error in these look-ups; each gives a text that still shows the number,
  // so a display always has something to print.
  EXPECT_EQ(d_.GetTETRAGruppeKlartext(42), "GSSI 42");
  EXPECT_EQ(d_.GetFunkkreisKanal(99), "FKr 99");
  EXPECT_EQ(d_.GetAlarmierungAnalogKlartext(1, "12345"), "12345");
}

TEST_F(KonfigDatabase, OperationStatusAndCounts) {
  // The states come out in an order of their own, not that of the list, so equal sets give equal
  // text.
  EXPECT_EQ(TVEKDatabase::EinsatzStatusFilter({TEinsatzstatus::esErfasst, TEinsatzstatus::esBeendet}, ""),
            "(LOWER(status) = 'beendet') OR (LOWER(status) = 'erfasst')");
  // The extra condition holds for every state of the list.
  EXPECT_EQ(TVEKDatabase::EinsatzStatusFilter({TEinsatzstatus::esErfasst, TEinsatzstatus::esBeendet}, "EINSATZNUMMER > 1"),
            "((LOWER(status) = 'beendet') OR (LOWER(status) = 'erfasst')) AND (EINSATZNUMMER > 1)");
  // An empty list has no condition to build, so it is refused instead of giving an empty filter
  // that callers would put into a statement.
  EXPECT_THROW(TVEKDatabase::EinsatzStatusFilter({}, ""), std::runtime_error);
  const long long erfasst = std::stoll(db_->Scalar("SELECT COUNT(*) FROM EINSAETZE WHERE STATUS = 'Erfasst'"));
  const long long alarmiert = std::stoll(db_->Scalar("SELECT COUNT(*) FROM EINSAETZE WHERE STATUS = 'Alarmiert'"));
  EXPECT_EQ(d_.CountEinsatzInStatus({TEinsatzstatus::esErfasst, TEinsatzstatus::esAlarmiert}), erfasst + alarmiert);
  // AND binds more strongly than OR in SQL. Without the brackets round the states, the extra
  // condition would limit only the last of them and rows of the other state would be counted as
  // well.
  EXPECT_EQ(d_.CountEinsatzInStatus({TEinsatzstatus::esAlarmiert, TEinsatzstatus::esErfasst}, "EINSATZNUMMER = 1"), 1);

  EXPECT_EQ(d_.EinsatzGetStatus(1), TEinsatzstatus::esAlarmiert);
  d_.EinsatzSetStatus(2, TEinsatzstatus::esBeendet, "ein sehr langer Benutzername");
  EXPECT_EQ(db_->Scalar("SELECT CONCAT(STATUS, '/', LASTCHANGE_USER) FROM EINSAETZE WHERE EINSATZNUMMER = 2"),
            "Beendet/ein sehr langer Benu");
  EXPECT_EQ(d_.GetEinsatzStatus(2), TEinsatzstatus::esBeendet);
  // A text outside the known states can be read, as esUnbekannt, but that value cannot be written
  // back: the attempt is refused before the row is touched, as the unchanged text shows.
  db_->Exec("UPDATE EINSAETZE SET STATUS = 'irgendwas' WHERE EINSATZNUMMER = 2");
  EXPECT_EQ(d_.EinsatzGetStatus(2), TEinsatzstatus::esUnbekannt);
  EXPECT_THROW(d_.EinsatzSetStatus(2, TEinsatzstatus::esUnbekannt, "x"), std::runtime_error);
  EXPECT_EQ(db_->Scalar("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = 2"), "irgendwas");
  try {
    // A missing operation is an error, unlike an operation with an unknown state.
    d_.EinsatzGetStatus(999999);
    ADD_FAILURE();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Einsatz konnte nicht gefunden werden");
  }
  EXPECT_EQ(d_.EinsatzCountEM(1),
            std::stoll(db_->Scalar("SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = 1 AND AKTIV = 1")));
}

TEST_F(KonfigDatabase, CasualtiesAndMapLayers) {
  // Red is counted without letter case, hence two. Neither yellow row counts: one patient has
  // already left, since UHS_AUSGANG is set, and the other has UHS_PAT 0.
  db_->Exec("INSERT INTO PATIENTEN (UHS_PAT, UHS_NAME, UHS_PRIO, UHS_AUSGANG) VALUES"
            " (1, 'UHS Test', 'rot', NULL), (1, 'UHS Test', 'Rot', NULL), (1, 'UHS Test', 'grün', NULL),"
            " (1, 'UHS Test', 'gelb', NOW()), (0, 'UHS Test', 'gelb', NULL), (1, 'UHS Test', 'blau', NULL)");
  auto c = d_.UHS_GetPatientenNumber("UHS Test");
  EXPECT_EQ(c.anzPatRot, 2);
  EXPECT_EQ(c.anzPatGruen, 1);
  EXPECT_EQ(c.anzPatGelb, 0);
  EXPECT_EQ(c.anzPatBlau, 0);
  db_->Exec("INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE, ENABLED) VALUES ('Hydranten', 0, 1),"
            " ('Aus', 0, 0), ('Lage', 1, 1), ('Doppelt', 0, 1), ('doppelt', 0, 1)");
  // The old entry must be gone afterwards, because the list is replaced and not extended. Of the
  // new rows, the disabled one and the one belonging to a situation map are left out.
  std::vector<std::string> layers{"vorher"};
  d_.MAP_GetListUserLayer(layers);
  EXPECT_EQ(layers, (std::vector<std::string>{"Hydranten", "Doppelt", "doppelt"}));
  EXPECT_GT(d_.MAP_GetLayerIdByName("HYDRANTEN"), 0);
  // Names are matched without letter case, so "Doppelt" fits two rows. That is reported and not
  // settled by taking the first, which could put elements on the wrong layer.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"Keiner", "Kein Layer mit Namen \"Keiner\" gefunden."}, {"Doppelt", "Layername \"Doppelt\" mehrdeutig."}}) {
    try {
      d_.MAP_GetLayerIdByName(name);
      ADD_FAILURE() << name;
    } catch (const vek::DbError& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
}

TEST_F(KonfigDatabase, TablesColumnsAndStatementChecks) {
  EXPECT_TRUE(d_.CheckTabelleExistiert("Schnittstelle_Def"));
  EXPECT_FALSE(d_.CheckTabelleExistiert("GIBTESNICHT"));
  EXPECT_TRUE(d_.CheckColumnExistiert("benutzer", "ADMINRECHTE"));
  EXPECT_FALSE(d_.CheckColumnExistiert("benutzer", "NICHTDA"));
  EXPECT_EQ(d_.CountRecordsets("BENUTZER", "ADMINRECHTE > 0"), 2);
  // Preparing the faulty statement does not raise the error yet; CheckSQLExecute reports it as
  // false with the server's text, which names the missing column.
  auto bad = d_.PrepareNewDBQuery("SELECT NICHTDA FROM BENUTZER");
  std::string error;
  EXPECT_FALSE(d_.CheckSQLExecute(*bad, error));
  EXPECT_NE(error.find("NICHTDA"), std::string::npos);
  auto good = d_.PrepareNewDBQuery("SELECT 1");
  EXPECT_TRUE(d_.CheckSQLExecute(*good, error));
  std::string filter;
  EXPECT_THROW(TVEKDatabase::AddFilterORToSQL(filter, ""), std::runtime_error);
}

TEST_F(KonfigDatabase, ProxyFromTheOptions) {
  vek::https::Proxy proxy;
  EXPECT_FALSE(d_.ProxyKonfigAvailable());
  d_.SetOptionString("PROXY_SERVER", "proxy.example");
  d_.SetOptionString("PROXY_PASSWORD", "geheim");
  d_.ProxyKonfigApplyTo(proxy);
  EXPECT_TRUE(d_.ProxyKonfigAvailable());
  EXPECT_EQ(proxy.host, "proxy.example");
  // No port has been stored yet, so the default 80 is used.
  EXPECT_EQ(proxy.port, 80);
  EXPECT_EQ(proxy.user, "");
  EXPECT_EQ(proxy.password, "");  // no authentication without a user name
  d_.SetOptionString("proxy_username", "ich");
  d_.SetOptionInteger("PROXY_PORT", 3128);
  // The same proxy object is filled again, and now that a user name exists the password stored
  // earlier is passed on too.
  d_.ProxyKonfigApplyTo(proxy);
  EXPECT_EQ(proxy.port, 3128);
  EXPECT_EQ(proxy.user, "ich");
  EXPECT_EQ(proxy.password, "geheim");
  // The database is shared by the whole suite, so options left behind would make a proxy appear
  // configured to other tests, or to a repeat of this one.
  for (const char* o : {"PROXY_SERVER", "PROXY_PASSWORD", "PROXY_USERNAME", "PROXY_PORT"}) d_.DeleteOptionValue(o);
}

namespace {

// The test server behind a relay that can hang (tests/support/tcprelay.py,
// stopped with SIGSTOP it holds every connection and answers nothing).
class HangingRelay {
 public:
  explicit HangingRelay(const vek::DbSettings& server)
      : relay_("/usr/bin/python3", {std::string(VEK_SOURCE_DIR) + "/tests/support/tcprelay.py", server.host,
                                    std::to_string(server.port)}) {
    // The relay prints its port as "PORT " and a number, and substr(5) skips those five
    // characters. If no such line comes within 30 s, port_ stays 0, which the test checks before
    // it goes on.
    const auto line = relay_.WaitForLine([](const std::string& l) { return l.rfind("PORT ", 0) == 0; },
                                         std::chrono::seconds(30));
    if (line) port_ = std::stoi(line->substr(5));
  }
  // A stopped process cannot react to its input being closed, so it has to be continued first. For
  // a relay that was never stopped the signal changes nothing.
  ~HangingRelay() {
    kill(relay_.pid(), SIGCONT);
    relay_.CloseStdin();
  }
  int port() const { return port_; }
  // SIGSTOP cannot be caught or ignored. The system keeps the process's sockets open, so a client
  // sees silence and not a refused or closed connection, which would fail at once and prove
  // nothing about the time limit.
  void Hang() { kill(relay_.pid(), SIGSTOP); }

 private:
  vektest::PeerProcess relay_;
  int port_ = 0;
};

}  // namespace

// A hung server: opening and a statement on an open connection give up
// after the tool's 5 s (the service's own connections wait 30 s), so the
// tool shows its message instead of a frozen window.
TEST(KonfigDatabaseCheck, AHungServerEndsInAnErrorWithinSeconds) {
  vektest::TempDir dir;
  vek::paths::SetProgramFolder(dir.path());
  vektest::TestDatabase db;
  for (const bool hungBeforeOpen : {true, false}) {
    SCOPED_TRACE(hungBeforeOpen ? "hung before opening" : "hung after opening");
    // Each round needs its own relay, because the one before was left stopped.
    HangingRelay relay(db.settings());
    ASSERT_GT(relay.port(), 0);
    TVEKDatabaseConnectionInfo info = InfoFor(db);
    info.ServerName = "127.0.0.1";
    info.ServerPort = relay.port();
    TVEKDatabase d(info, "");
    if (hungBeforeOpen) relay.Hang();
    // Taken after the relay is up, so its start does not count against the limit.
    const auto start = std::chrono::steady_clock::now();
    if (hungBeforeOpen) {
      EXPECT_NE(OpenError(d), "(opened)");
    } else {
      ASSERT_EQ(OpenError(d), "(opened)");
      relay.Hang();
      // Goes to the open connection directly, so that the wait measured is that of the statement
      // and not of another opening.
      EXPECT_THROW(vek::ExecuteSQL(d.DBConnection(), "SELECT 1"), std::exception);
    }
    // Well below the 30 s a connection of the service would wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  }
}
