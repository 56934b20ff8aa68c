// The operations database schema and the demo data, loaded into a fresh
// database of their own on the test server.
#include <gtest/gtest.h>

#include <mysql.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 umlauts pass through
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// A file that cannot be opened gives an empty string, not an error. Load reports that for the SQL
// scripts, while ReadSettings simply keeps its default values.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Connection settings: the VEK_DB_* environment, else var/testdb/conn.env.
struct Settings {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string socket;
  std::string user;
  std::string password;
};

Settings ReadSettings() {
  std::map<std::string, std::string> values;
  const char* names[] = {"VEK_DB_HOST", "VEK_DB_PORT", "VEK_DB_SOCKET", "VEK_DB_USER", "VEK_DB_PASSWORD"};
  // VEK_DB_HOST alone decides the source. Once it is set, even to an empty text, the file is not
  // read at all, and the other names count only as far as the environment has them.
  if (std::getenv("VEK_DB_HOST") != nullptr) {
    for (const char* name : names) {
      if (const char* v = std::getenv(name)) values[name] = v;
    }
  } else {
    std::istringstream lines(ReadWholeFile(std::string(VEK_SOURCE_DIR) + "/var/testdb/conn.env"));
    std::string line;
    while (std::getline(lines, line)) {
      // Splitting at the first "=" keeps a value whole that contains one itself: "A=b=c" gives the
      // name "A" and the value "b=c". Lines without "=" are skipped, and neither blanks nor quotes
      // are removed.
      auto eq = line.find('=');
      if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
  }
  Settings s;
  // operator[] creates an empty entry for a name that was not given, so missing and empty count
  // the same here. Host and port then keep their defaults. A port that does not start with a
  // number makes std::stoul throw.
  if (!values["VEK_DB_HOST"].empty()) s.host = values["VEK_DB_HOST"];
  if (!values["VEK_DB_PORT"].empty()) s.port = static_cast<unsigned>(std::stoul(values["VEK_DB_PORT"]));
  s.socket = values["VEK_DB_SOCKET"];
  s.user = values["VEK_DB_USER"];
  s.password = values["VEK_DB_PASSWORD"];
  return s;
}

// Lower-case hex MD5 of a text.
std::string Md5Hex(const std::string& text) {
  // The buffer has room for the largest digest of the library; EVP_Digest sets len to the 16 bytes
  // of MD5, which become 32 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < len; ++i) {
    // The high half of the byte comes first: 0x4f gives "4" and then "f".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// The default hash prefix and suffix of the installation.
constexpr const char* kHashPrefix = "V4!";
constexpr const char* kHashSuffix = "*+7";

// Accepts the 8-4-4-4-12 form with lower-case digits only, so the dashes sit at 8, 13, 18 and 23.
// Upper-case letters are refused, which matters because UNIQUE_ID is compared with its letter
// case. The error texts of Value fail here too.
bool LooksLikeUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
    char c = s[i];
    if (dash) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

// Owns one client handle and runs one statement after another on it. Open has to succeed before
// any other method is used. Each method that runs a statement also collects its result, because
// the server connection refuses a new statement while rows of the last one are pending.
class Connection {
 public:
  Connection() = default;
  ~Connection() {
    if (m_) mysql_close(m_);
  }
  // A copy would hold the same handle, and both destructors would close it.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Open(const Settings& s, std::string& error) {
    m_ = mysql_init(nullptr);
    // The option has to be set between mysql_init and the connect to take effect. With utf8mb4 the
    // umlauts in the statements and in the results are exchanged as UTF-8.
    mysql_options(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A non-empty host is passed on with the port and a null socket. An empty one passes a null
    // host and the socket path instead.
    bool tcp = !s.host.empty();
    // No database is named, because Load creates it afterwards. CLIENT_MULTI_STATEMENTS is needed
    // by RunScript, which sends a whole file at once. When the connect fails the handle is kept,
    // so that its error can be read and the destructor can close it.
    if (!mysql_real_connect(m_, tcp ? s.host.c_str() : nullptr, s.user.c_str(), s.password.c_str(), nullptr,
                            s.port, tcp ? nullptr : s.socket.c_str(), CLIENT_MULTI_STATEMENTS)) {
      error = mysql_error(m_);
      return false;
    }
    return true;
  }

  // Runs a statement; returns the server's error number (0 on success).
  unsigned Exec(const std::string& sql) {
    last_error_.clear();
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      last_error_ = mysql_error(m_);
      return mysql_errno(m_);
    }
    // A statement without rows has no result set and gives null here. One with rows must have them
    // fetched and freed, or the next statement would be refused. Only one result is collected, so
    // the text must hold a single statement.
    if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
    return 0;
  }

  // Runs a statement that returns rows (empty when it failed; see LastError).
  Rows Query(const std::string& sql) {
    Rows rows;
    last_error_.clear();
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) {
      last_error_ = mysql_error(m_);
      return rows;
    }
    // Null without a failed query means that the statement returns no rows, such as an INSERT
    // without RETURNING. The caller then gets an empty list and an empty LastError.
    MYSQL_RES* r = mysql_store_result(m_);
    if (!r) return rows;
    unsigned n = mysql_num_fields(r);
    while (MYSQL_ROW row = mysql_fetch_row(r)) {
      // The lengths belong to the row fetched last, so they are read again for each row.
      unsigned long* lengths = mysql_fetch_lengths(r);
      Row out;
      for (unsigned i = 0; i < n; ++i) {
        // The client library reports an SQL NULL as a null pointer. It is kept apart from the
        // empty text, which the tests on defaults and form columns rely on. Copying by length also
        // preserves binary values that contain zero bytes.
        if (row[i]) {
          out.emplace_back(std::string(row[i], lengths[i]));
        } else {
          out.emplace_back(std::nullopt);
        }
      }
      rows.push_back(std::move(out));
    }
    mysql_free_result(r);
    return rows;
  }

  // First column of the first row; "<NULL>" for NULL, "<none>" without a row.
  std::string Value(const std::string& sql) {
    Rows rows = Query(sql);
    if (rows.empty() || rows[0].empty()) return last_error_.empty() ? "<none>" : "<error: " + last_error_ + ">";
    return rows[0][0] ? *rows[0][0] : "<NULL>";
  }

  // Runs a script of several statements; counts the statements and the
  // warnings they raised. Returns the error text, empty on success.
  std::string RunScript(const std::string& script, int& statements, unsigned& warnings) {
    statements = 0;
    warnings = 0;
    // This call reports an error of the first statement only. Errors of the later ones appear when
    // mysql_next_result moves on to them.
    if (mysql_real_query(m_, script.data(), script.size()) != 0) {
      return "statement 1: " + std::string(mysql_error(m_));
    }
    int status = 0;
    // Each round finishes one statement. Its rows are freed and its warnings counted before
    // mysql_next_result moves on, since the count refers to the current statement. The loop
    // continues on 0, ends normally on -1 and stops with an error on a positive value.
    do {
      if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
      warnings += mysql_warning_count(m_);
      ++statements;
      status = mysql_next_result(m_);
    } while (status == 0);
    if (status > 0) {
      // The counter holds the statements that succeeded, so the one that failed is the next: after
      // three good ones the text says "statement 4".
      return "statement " + std::to_string(statements + 1) + ": " + mysql_error(m_);
    }
    return {};
  }

  // Returns a complete SQL text literal with its quotes, so callers add none. It needs an open
  // connection, because the escaping follows the connection's character set. It suits values only,
  // not the names of tables or columns.
  std::string Quote(const std::string& s) {
    // In the worst case every byte is escaped into two, and the library also writes a closing NUL.
    // The text is then cut to the length really used: "a'b" reserves 7 bytes and keeps 4.
    std::string out(s.size() * 2 + 1, '\0');
    unsigned long n = mysql_real_escape_string(m_, out.data(), s.data(), s.size());
    out.resize(n);
    return "'" + out + "'";
  }

  const std::string& LastError() const { return last_error_; }

 private:
  MYSQL* m_ = nullptr;
  std::string last_error_;
};

// One database per test process: schema.sql then demo.sql, dropped at the end.
class SchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Load(false); }

  // Makes the database of this suite: schema.sql, and demo.sql when asked.
  static void Load(bool with_demo) {
    // SchemaTest and DemoTest share these static members. When both run in one process, an error
    // left by the first suite would otherwise stop the second.
    setup_error_.clear();
    schema_error_.clear();
    demo_error_.clear();
    // Created before the connect is tried, so that TearDownTestSuite has an object to delete when
    // Load returns early.
    db_ = new Connection();
    std::string error;
    if (!db_->Open(ReadSettings(), error)) {
      setup_error_ = "cannot connect to the test server (bash scripts/testdb start): " + error;
      return;
    }
    std::random_device rd;
    char name[64];
    // The process number and a random part keep test processes on the same server out of each
    // other's databases.
    std::snprintf(name, sizeof name, "vek_schema_%d_%08x", static_cast<int>(getpid()), rd());
    // Kept before the database is created, so that teardown drops it even when a later step fails.
    // Up to this point the name is empty, and teardown sends nothing over a connection that was
    // never opened.
    name_ = name;
    // USE runs only after CREATE DATABASE has succeeded. It is what directs the unqualified table
    // names in the scripts and tests to the new database.
    if (db_->Exec("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci") != 0 ||
        db_->Exec("USE " + name_) != 0) {
      setup_error_ = "cannot create the test database: " + db_->LastError();
      return;
    }
    std::string schema = ReadWholeFile(std::string(VEK_SOURCE_DIR) + "/db/schema.sql");
    std::string demo = ReadWholeFile(std::string(VEK_SOURCE_DIR) + "/db/demo.sql");
    // Both files are required in either mode, so a missing demo.sql stops the schema tests as
    // well. Without this check an absent file would reach the server as an empty script.
    if (schema.empty() || demo.empty()) {
      setup_error_ = "db/schema.sql or db/demo.sql is missing or empty";
      return;
    }
    schema_error_ = db_->RunScript(schema, schema_statements_, schema_warnings_);
    // The demo rows need the tables, so they are loaded only after a schema without errors.
    // Otherwise a second, misleading error would cover the first.
    if (with_demo && schema_error_.empty()) demo_error_ = db_->RunScript(demo, demo_statements_, demo_warnings_);
  }

  static void TearDownTestSuite() {
    // IF EXISTS covers a run in which the name was chosen but the database could not be created.
    // The drop has to come before the delete, which closes the connection.
    if (db_ && !name_.empty()) db_->Exec("DROP DATABASE IF EXISTS " + name_);
    delete db_;
    db_ = nullptr;
    name_.clear();
  }

  void SetUp() override {
    // Load runs once for the suite and only records what went wrong. Here each test reports it,
    // and a fatal failure in SetUp keeps the test body from running without a loaded database.
    ASSERT_TRUE(setup_error_.empty()) << setup_error_;
    ASSERT_TRUE(schema_error_.empty()) << "db/schema.sql: " << schema_error_;
  }

  Connection& db() { return *db_; }

  // Columns of a table as the database declares them (exact case).
  std::vector<std::string> Columns(const std::string& table) {
    std::vector<std::string> out;
    // The table may be given in either spelling because it is lower-cased here. The column names
    // are returned as declared, in table order. An unknown table gives an empty list, not an
    // error.
    for (const Row& r : db().Query("SELECT COLUMN_NAME FROM information_schema.columns WHERE TABLE_SCHEMA = " +
                                   db().Quote(name_) + " AND TABLE_NAME = " + db().Quote(Lower(table)) +
                                   " ORDER BY ORDINAL_POSITION")) {
      out.push_back(r[0].value_or(""));
    }
    return out;
  }

  // information_schema.columns fact about one column, "<none>" when missing.
  std::string ColumnFact(const std::string& table, const std::string& column, const std::string& fact) {
    // The fact is placed in the statement as a column name, without quotes, so it has to be a
    // column of information_schema.columns, such as DATA_TYPE or IS_NULLABLE.
    return db().Value("SELECT " + fact + " FROM information_schema.columns WHERE TABLE_SCHEMA = " + db().Quote(name_) +
                      " AND TABLE_NAME = " + db().Quote(Lower(table)) + " AND COLUMN_NAME = " + db().Quote(column));
  }

  // googletest builds a new fixture object for each test, so the database lives in static members.
  // Rows written by one test therefore stay visible to the later ones of the suite. New inserts
  // need keys of their own, which is why the tests use distinct numbers such as 800001 and 900001
  // and distinct call signs.
  static Connection* db_;
  static std::string name_;
  static std::string setup_error_, schema_error_, demo_error_;
  static int schema_statements_, demo_statements_;
  static unsigned schema_warnings_, demo_warnings_;
};

Connection* SchemaTest::db_ = nullptr;
std::string SchemaTest::name_;
std::string SchemaTest::setup_error_;
std::string SchemaTest::schema_error_;
std::string SchemaTest::demo_error_;
int SchemaTest::schema_statements_ = 0;
int SchemaTest::demo_statements_ = 0;
unsigned SchemaTest::schema_warnings_ = 0;
unsigned SchemaTest::demo_warnings_ = 0;

// Every table of the data model.
const char* const kTables[] = {
    "EINSAETZE", "EINSAETZE_KOMMUNIKATION", "EINSATZABSCHNITTE", "ABSCHNITTSVERWALTUNG", "EINSATZVERLAUF",
    "MASSNAHMEN", "RUECKMELDUNGEN", "SYSLOG_EINSAETZE", "WACHBUCH", "EINSATZBERICHT", "EBERICHT_DATEN",
    "ebericht_dokumente", "EINSATZ_FOTOS", "RESSOURCEN_EINSATZ", "EA_SCHAEDEN", "HELFER", "CHECKLISTEN",
    "ERINNERUNGEN", "AUFGABEN", "STANDARD_AUFGABEN", "STANDARD_ABSCHNITTE", "VEKC_EINSAETZE",
    "VEKCONNECT_EINSAETZE", "WACHEINTEILUNG_AKTUELL", "EREIGNISSE", "EINSATZMITTEL", "EM_EINSAETZE", "HISTORY",
    "TETRA_ENDGERAETE", "TETRA_GRUPPEN", "FUNK_FUNKKREISE", "FUNK_ALARMKODIERUNG", "TABLEAUS", "TABLEAUS_EM",
    "PATIENTEN", "PATIENTENVERLAUF", "UHS", "IVENA_MANV", "IVENA_PATIENTEN", "BENUTZER", "LF_FUNKTIONEN",
    "LF_BENUTZER_FUNKTIONEN", "USER_LOGINS", "OPTIONEN", "SYSTEMMELDUNGEN", "SCHNITTSTELLE_DEF",
    "SCHNITTSTELLE_ROUTE", "LF_LAGEN", "LF_FUNKTIONEN_LAGE", "LF_NACHRICHTEN", "LF_NACHRICHTEN_EMPF",
    "LF_NACHRICHTEN_VERLAUF_EMPF", "LF_NACHRICHTEN_TAGS", "LF_NACHRICHTEN_ANLAGEN", "LF_EINSAETZE", "ETB_TYPEN",
    "MAP_LAGEKARTE", "MAP_USERLAYER", "wiki_eintraege", "einsatz_freigabe", "api_telegramm_logger", "STRASSEN",
    "OBJEKTE", "HAUSNUMMERN", "KONTAKTE", "AUSRUESTUNG", "STICHWORTE", "PROTOKOLLE", "PROTOKOLL_TAGS",
    "OBJEKT_KONTAKTE", "OBJEKTAUFGABEN", "MELDEBILDER", "HYDRANTEN", "WACHEN", "HELFER_STAMMDATEN", "QUICKLINKS",
    "MAP_SRC_MAPS", "MAP_SRC_OVERLAYS", "MAP_TZ",
};

TEST_F(SchemaTest, LoadsEveryTableOfTheDataModel) {
  // More than one statement per table is expected, since the script also has to fill OPTIONEN,
  // which the next checks read.
  EXPECT_GT(schema_statements_, 79);
  EXPECT_EQ(schema_warnings_, 0u);
  EXPECT_EQ(db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'DBNAME'"), "VEK4MDB");
  EXPECT_NE(db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'DBVERSION'"), "<none>");
  // Triggers belong to the service, not to the schema.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM information_schema.triggers WHERE TRIGGER_SCHEMA = " + db().Quote(name_)),
            "0");
  std::set<std::string> present;
  for (const Row& r :
       db().Query("SELECT TABLE_NAME FROM information_schema.tables WHERE TABLE_SCHEMA = " + db().Quote(name_))) {
    // Both sides are lower-cased before they are compared, so this test finds a table whichever
    // spelling the server reports.
    present.insert(Lower(r[0].value_or("")));
  }
  // Guards the list itself: whoever adds or removes a table has to change this number and the
  // bound on the statement count with it. Tables of the database that are not in the list do not
  // fail this test.
  ASSERT_EQ(std::size(kTables), 79u);
  for (const char* table : kTables) {
    EXPECT_TRUE(present.count(Lower(table))) << "missing table " << table;
  }
  // Upper-case and lower-case spellings reach the same table.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM optionen WHERE NAME = 'DBNAME'"),
            db().Value("SELECT COUNT(*) FROM OPTIONEN WHERE NAME = 'DBNAME'"));
}

// Column names are exchanged as the database reports them, so their case
// is part of the contract.
TEST_F(SchemaTest, ColumnsCarryTheirExactNames) {
  // The lists name the columns that must be present, not all there are, so an additional column
  // passes. The comparison is exact: "rufname" would not satisfy "RUFNAME". Some tables mix both,
  // as TETRA_ENDGERAETE does with "RUFNAME" and "rufname_addon".
  const std::vector<std::pair<const char*, std::vector<const char*>>> expected = {
      {"EINSAETZE", {"EINSATZNUMMER", "STATUS", "EROEFF", "EROEFF_BENUTZER", "MELDUNGSEINGANG", "ENDE_BENUTZER",
                     "STICHWORT_KLARTEXT", "SONDERSIGNAL", "MELDEWEG_TELEFON", "INTERNE_NUMMER", "EXTERNAL_ID",
                     "OBJEKTNAME", "STATION", "ZORT", "ZSTATION", "KOORDX", "KOORDY", "KOORD_SOURCE", "ABSCHNITT_ID",
                     "UWPRIO", "UWTECHNIK", "UWTIMESTAMP", "LASTCHANGE", "LASTCHANGE_USER", "UNIQUE_ID"}},
      {"EINSAETZE_KOMMUNIKATION", {"EINSATZNUMMER", "EL_NAME", "EL_RUFNAME", "EL_KANAL", "EL_TELEFON", "TAKTZEICHEN",
                                   "SHOWLST", "LST_NAME", "LST_KOMMUNIKATION"}},
      {"EINSATZABSCHNITTE", {"ID", "EINSATZNUMMER", "BEZEICHNUNG", "EAL", "RUFNAME", "KANAL", "PARENT", "TAKTZEICHEN",
                             "ZUSATZ", "BEREICH", "NUMMER", "VEKCUSER", "VEKCID", "ABSCHNITT_ID", "UNIQUE_ID"}},
      {"ABSCHNITTSVERWALTUNG", {"ID", "TYP", "BEZEICHNUNG", "PARENT", "VEKWEB_FUNKTION", "CLOSE_TIME", "CLOSE_USER",
                                "AL_RUFNAME", "AL_KANAL"}},
      {"EINSATZVERLAUF", {"ID", "ADD_TIMESTAMP", "VERLAUFID", "VON", "AN", "EINTRAG", "AUFTRAG", "ABSCHNITT",
                          "ABSCHNITT_ID", "CHECKSUM", "UNIQUE_ID"}},
      {"MASSNAHMEN", {"ADD_TIME", "EINTRAG", "TYP", "STATUS", "CHECKSUM", "VEKCUSER", "VEKCID"}},
      {"RUECKMELDUNGEN", {"ADD_TIME", "MELDENDER", "MELDEWEG", "MELDUNG", "CHECKSUM"}},
      {"SYSLOG_EINSAETZE", {"BENUTZER", "EINSATZNUMMER", "TYP", "EINTRAG"}},
      {"WACHBUCH", {"BENUTZER", "EINTRAG", "CHECKSUM"}},
      {"EINSATZBERICHT", {"EINSATZNUMMER", "EBSTATUS", "ADDUser", "GEFERTIGTAM"}},
      {"EBERICHT_DATEN", {"ENR", "FELDID", "ABTEILUNG", "DATEN"}},
      {"ebericht_dokumente", {"enr", "add_user", "hash", "data", "type"}},
      {"EINSATZ_FOTOS", {"ID", "FILENAME", "JPG", "ADD_TIMESTAMP", "KOORDX", "UNIQUE_ID"}},
      {"RESSOURCEN_EINSATZ", {"ID", "ABSCHNITT_ID", "TYP", "BEZEICHNUNG", "ANZAHL", "LASTCHANGE", "UNIQUE_ID"}},
      {"EA_SCHAEDEN", {"ID", "UNIQUE_ID", "EA_ID", "BESCHREIBUNG", "ANZAHL", "FRAGLICH", "TAKTZEICHEN"}},
      {"HELFER", {"ID", "EINSATZNUMMER", "ENDE"}},
      {"CHECKLISTEN", {"EINSATZNUMMER", "AKTIV"}},
      {"ERINNERUNGEN", {"FAELLIGKEIT", "BETREFF", "QUITTUNG_TIMESTAMP", "QUITTUNG_USER", "AKTIVIERUNG_SERVER"}},
      {"AUFGABEN", {"RUFNAME", "ALARM", "TEXT", "ANST_ID", "WERT", "AUFGABEN_ID", "ADD_TIME", "FREE", "CLOSE_TIME",
                    "CLOSE_USER", "RESULT"}},
      {"STANDARD_AUFGABEN", {"ID", "RUFNAME", "in_status", "SQL_FILTER", "AUTOADD", "ANSTEUERUNG_ID", "NAME", "DATEN"}},
      {"STANDARD_ABSCHNITTE", {"ID", "vorlage", "BEZEICHNUNG", "RUFNAME", "EAL", "KANAL", "TZ", "HAUPTABSCHNITT"}},
      {"VEKC_EINSAETZE", {"EINSATZNUMMER", "TARGET_USER", "TYP", "LASTCHANGE"}},
      {"VEKCONNECT_EINSAETZE", {"ID", "EINSATZNUMMER", "TYP", "CREATE_USER", "TARGET_USER"}},
      {"WACHEINTEILUNG_AKTUELL", {"POS", "WERT1", "WERT2"}},
      {"EREIGNISSE", {"ID", "UNIQUE_ID", "LASTUSER", "LASTCHANGE", "LASTCHANGE_USER", "ADD_USER", "BEGINN", "ENDE",
                      "INFO_PFAD"}},
      {"EINSATZMITTEL", {"RUFNAME", "STATUS", "ZEITSTEMPEL", "EINSATZ", "EINSATZNUMMER", "ABSCHNITT", "AUFTRAG",
                         "VORDISPONIERT", "ABSCHNITTZEITSTEMPEL", "PERSONAL", "BESATZUNG_1", "BESATZUNG_GES",
                         "BESATZUNG_PA", "STANDORT", "TYP", "FMSKENNUNG", "S6_GRUND", "S6_TIME", "FREMDFAHRZEUG",
                         "LASTGEOPOS", "WACHE", "ZUSATZ", "UNIQUE_ID", "LASTCHANGE_USER"}},
      {"EM_EINSAETZE", {"ID", "RUFNAME", "EINSATZNUMMER", "STATUS1", "STATUS6", "STATUS1_MANUELL", "STATUS6_MANUELL",
                        "STATUS1_CHECKSUM", "STATUS6_CHECKSUM", "BESATZUNG_3", "PERSONAL", "AKTIV", "DISPONIERT"}},
      {"HISTORY", {"RUFNAME", "MELDUNG", "MELDUNG_KURZ", "KANAL", "richtung", "telegramm_typ", "telegramm_data"}},
      {"TETRA_ENDGERAETE", {"ISSI", "RUFNAME", "PRIMAER", "rufname_addon", "helferid"}},
      {"TETRA_GRUPPEN", {"gssi", "name"}},
      {"FUNK_FUNKKREISE", {"funkkreisid", "bezeichnung"}},
      {"FUNK_ALARMKODIERUNG", {"kanal", "kodierung", "klartext"}},
      {"TABLEAUS", {"ID", "WIDTH", "HEIGHT"}},
      {"TABLEAUS_EM", {"TABLEAUID", "ZEILE", "SPALTE", "RUFNAME", "TEXT", "FARBE_BG", "FARBE_FG"}},
      {"PATIENTEN", {"ID", "NAME", "VORNAME", "GEBDATUM", "KRANKENKASSE", "UHS_PATNUMMER", "UHS_PAT", "UHS_NAME",
                     "UHS_LAGE", "UHS_PRIO", "UHS_EINGANG", "UHS_AUSGANG", "UHS_TRANSPORT",
                     "UHS_ZUWEISUNGUNGSEINSATZ", "RMI", "PAT_ALTER", "BEH_PRIO", "SICHTUNGSKATEGORIE", "ADDTIME",
                     "LASTCHANGE", "UNIQUE_ID"}},
      {"PATIENTENVERLAUF", {"PATID", "ADD_USER", "EINTRAG", "TYP", "WERT_1", "WERT_2"}},
      {"UHS", {"ID", "BEZEICHNUNG", "LOGIN", "PASSWORT", "BEGINN", "ENDE", "UHS_ANSICHT", "KOORDX"}},
      {"IVENA_MANV", {"EINSATZNUMMER", "MANV_ID"}},
      {"IVENA_PATIENTEN", {"PATIENT_ID", "URL"}},
      {"BENUTZER", {"ID", "BENUTZERNAME", "PASSWORT", "VEKWEB", "ADMINRECHTE", "LAGEADMIN", "LOGINKEY",
                    "LOGINKEY_ENDE", "API_ORTSFELD", "API_USER"}},
      {"LF_FUNKTIONEN", {"FUNKTION", "USERLEVEL", "ALLGEMEIN", "LAST_ACTIVE", "USERACTIVE", "LAST_USER"}},
      {"LF_BENUTZER_FUNKTIONEN", {"FUNKTION", "BENUTZER"}},
      {"USER_LOGINS", {"ID", "MODUL", "BENUTZERNAME", "AKTION", "ADD_TIMESTAMP"}},
      {"OPTIONEN", {"NAME", "WERT", "VISIBLE"}},
      {"SYSTEMMELDUNGEN", {"ID", "LEVEL", "TYP", "SUBID", "MELDUNG", "ADD_USER"}},
      {"SCHNITTSTELLE_DEF", {"ID", "BESCHREIBUNG", "DATEINAME", "STARTTYP", "TYP", "KONFIG"}},
      {"SCHNITTSTELLE_ROUTE", {"SCHNITTSTELLEID"}},
      {"LF_LAGEN", {"ID", "NAME", "ORT", "AKTIV", "ALLFUNKTIONS", "DAUERLAGE", "ADD_USER"}},
      {"LF_FUNKTIONEN_LAGE", {"LAGE", "FUNKTION", "AKTIV"}},
      {"LF_NACHRICHTEN", {"ID", "LAGE", "NUMMER", "ADD_FUNKTION", "ADD_TIME", "BETREFF", "INHALT", "VON", "AN", "ART",
                          "VORRANG", "BEZUG", "ERSTBEZUG", "AUFTRAG", "ANLAGE", "ALLGEMEIN", "CHECKSUM"}},
      {"LF_NACHRICHTEN_EMPF", {"ID", "NACHRICHT", "EMPFAENGER", "TYP", "STATUS", "GELESEN_TIME", "GELESEN_USER",
                               "INPROGRESS_TIME", "INPROGRESS_USER", "ERLEDIGT_TIME", "ERLEDIGT_USER"}},
      {"LF_NACHRICHTEN_VERLAUF_EMPF", {"LAGE", "NACHRICHT", "EMPFAENGER", "STATUS"}},
      {"LF_NACHRICHTEN_TAGS", {"ID", "LAGE", "NACHRICHT", "TAG", "ADD_USER"}},
      {"LF_NACHRICHTEN_ANLAGEN", {"PFAD", "FILENAME", "LAGE", "NACHRICHT"}},
      {"LF_EINSAETZE", {"ID", "EINSATZNUMMER", "LFID"}},
      {"ETB_TYPEN", {"TYP", "AUFTRAG"}},
      {"MAP_LAGEKARTE", {"ID", "LAYERID", "DATEN"}},
      {"MAP_USERLAYER", {"LAYERID", "LAYERNAME", "LAGEKARTE", "ENABLED", "ADD_USER"}},
      {"wiki_eintraege", {"ID", "KATEGORIE", "BEZEICHNUNG", "WIKI", "SYNONYME", "SHOWINREPORT", "LASTCHANGE",
                          "LASTCHANGE_USER"}},
      {"einsatz_freigabe", {"ID", "EINSATZNUMMER", "BENUTZERROLLE", "FREIGABE_HAUPTORT", "push_timestamp",
                            "QUITTUNG_USER", "QUITTUNG_TIMESTAMP", "ADD_USER_EXTERNAL"}},
      {"api_telegramm_logger", {"ID", "Telegramm", "Typ", "Art", "Benutzerrolle"}},
      {"STRASSEN", {"ORT", "ORTSTEIL", "STRASSE", "PLZ", "KOORDX", "KOORDY"}},
      {"OBJEKTE", {"ID", "OBJEKT", "OBJEKTTYP", "HAUSNUMMER", "HINWEIS"}},
      {"HAUSNUMMERN", {"ORT", "STRASSE", "HAUSNUMMER", "KOORDX", "KOORDY"}},
      {"KONTAKTE", {"ID", "NAME", "FUNKTION", "ADRESSE", "TELEFON_1", "TELEFON_2", "TELEFON_MOBIL", "FAX", "EMAIL",
                    "BEMERKUNG"}},
      {"AUSRUESTUNG", {"BEZEICHNUNG", "ANZAHL", "EINHEIT", "STANDORT", "RUFNAME", "BEMERKUNGEN", "KATEGORIE"}},
      {"STICHWORTE", {"nounwetter", "einsatzart", "stichwort"}},
      {"PROTOKOLLE", {"NAME", "PROTOKOLL"}},
      {"PROTOKOLL_TAGS", {"TAG", "TABLE", "FELDER"}},
  };
  for (const auto& [table, columns] : expected) {
    // A table that does not exist gives an empty list, and each of its columns is then reported as
    // missing.
    std::vector<std::string> actual = Columns(table);
    std::set<std::string> have(actual.begin(), actual.end());
    for (const char* column : columns) {
      EXPECT_TRUE(have.count(column)) << table << "." << column << " missing or spelled in another case";
    }
  }
  // The operation export appends these three columns of the unit to each
  // assignment row; the assignment table must not have them itself.
  std::vector<std::string> assignment = Columns("EM_EINSAETZE");
  // Lower-casing both sides also catches another spelling, since SQL does not distinguish column
  // names by case. Whole names are compared, so STATUS1 and STATUS6 are allowed beside the
  // forbidden STATUS.
  for (const char* column : {"STATUS", "AUFTRAG", "ABSCHNITT"}) {
    for (const std::string& have : assignment) EXPECT_NE(Lower(have), Lower(column)) << "EM_EINSAETZE." << column;
  }
}

TEST_F(SchemaTest, TablesAndColumnsHaveTheirEnginesTypesAndCollations) {
  // The loop takes its tables from the catalogue and not from kTables, so a table missing in that
  // list is checked too.
  for (const Row& r : db().Query("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION FROM information_schema.tables "
                                 "WHERE TABLE_SCHEMA = " + db().Quote(name_))) {
    EXPECT_EQ(r[1].value_or(""), "InnoDB") << *r[0];
    EXPECT_EQ(r[2].value_or(""), "utf8mb4_general_ci") << *r[0];
  }
  // GROUP_CONCAT over no rows gives NULL, so "<NULL>" means that no column has the type timestamp.
  // Otherwise the failure lists the offending columns by name.
  EXPECT_EQ(db().Value("SELECT GROUP_CONCAT(CONCAT(TABLE_NAME, '.', COLUMN_NAME)) FROM information_schema.columns "
                       "WHERE TABLE_SCHEMA = " + db().Quote(name_) + " AND DATA_TYPE = 'timestamp'"),
            "<NULL>");
  // One expectation about one column. "fact" is the catalogue column to read, and "expected" is
  // its text as the server writes it, so "double" has to be in lower case and "YES" in upper case.
  struct Fact {
    const char* table;
    const char* column;
    const char* fact;
    const char* expected;
  };
  const Fact facts[] = {
      {"EINSAETZE", "KOORDX", "DATA_TYPE", "double"},
      {"EINSAETZE", "UWTIMESTAMP", "DATA_TYPE", "datetime"},
      {"EINSAETZE", "EINSATZNUMMER", "EXTRA", "auto_increment"},
      {"EINSATZMITTEL", "ABSCHNITT", "DATA_TYPE", "varchar"},  // holds "N_x" references during imports
      {"EINSATZMITTEL", "EINSATZ", "IS_NULLABLE", "YES"},
      {"EINSATZ_FOTOS", "JPG", "DATA_TYPE", "longblob"},
      {"MAP_LAGEKARTE", "DATEN", "DATA_TYPE", "longtext"},
      {"PATIENTEN", "GEBDATUM", "DATA_TYPE", "varchar"},
      {"LF_NACHRICHTEN", "BEZUG", "DATA_TYPE", "varchar"},  // the form stores an empty reference
      {"TETRA_GRUPPEN", "gssi", "DATA_TYPE", "bigint"},
      {"MAP_USERLAYER", "LAYERID", "EXTRA", "auto_increment"},
      {"BENUTZER", "PASSWORT", "COLLATION_NAME", "utf8mb4_bin"},
      {"UHS", "PASSWORT", "COLLATION_NAME", "utf8mb4_bin"},
      {"EINSAETZE", "UNIQUE_ID", "COLLATION_NAME", "utf8mb4_bin"},
      {"EINSATZVERLAUF", "CHECKSUM", "COLLATION_NAME", "utf8mb4_bin"},
      {"ebericht_dokumente", "hash", "COLLATION_NAME", "utf8mb4_bin"},
      {"OPTIONEN", "NAME", "COLLATION_NAME", "utf8mb4_general_ci"},
  };
  for (const Fact& f : facts) {
    EXPECT_EQ(ColumnFact(f.table, f.column, f.fact), f.expected) << f.table << "." << f.column << " " << f.fact;
  }
  // Every UNIQUE_ID is a 36-character text filled by the database.
  for (const Row& r : db().Query("SELECT TABLE_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, COLUMN_DEFAULT, IS_NULLABLE "
                                 "FROM information_schema.columns WHERE TABLE_SCHEMA = " + db().Quote(name_) +
                                 " AND COLUMN_NAME = 'UNIQUE_ID'")) {
    EXPECT_EQ(r[1].value_or(""), "char") << *r[0];
    EXPECT_EQ(r[2].value_or(""), "36") << *r[0];
    // The default is reported as the text of the expression. It is lower-cased because only the
    // function counts, not its spelling.
    EXPECT_EQ(Lower(r[3].value_or("")), "uuid()") << *r[0];
    EXPECT_EQ(r[4].value_or(""), "NO") << *r[0];
  }
  // The release triggers copy EINSAETZE.ORT and EINSATZMITTEL.STANDORT into
  // BENUTZERROLLE; a shorter role column would make those inserts fail.
  int role = std::stoi(ColumnFact("einsatz_freigabe", "BENUTZERROLLE", "CHARACTER_MAXIMUM_LENGTH"));
  EXPECT_GE(role, std::stoi(ColumnFact("EINSAETZE", "ORT", "CHARACTER_MAXIMUM_LENGTH")));
  EXPECT_GE(role, std::stoi(ColumnFact("EINSATZMITTEL", "STANDORT", "CHARACTER_MAXIMUM_LENGTH")));
}

// Texts cut by the writers to a number of characters must fit, also when
// every character is a German umlaut.
TEST_F(SchemaTest, CutLengthsOfTheWritersFit) {
  // One column with the number of characters its writers cut to. "other" is appended to the SET
  // list as it stands, so it starts with a comma when it is not empty.
  struct Cut {
    const char* table;
    const char* column;
    size_t length;
    const char* other;  // further assignments the row needs
  };
  // The extra assignments keep the rows from colliding. EINSAETZE_KOMMUNIKATION allows one row per
  // operation, hence 900001 to 900003, and EINSATZMITTEL one per call sign, hence a separate
  // RUFNAME for each of its other cuts.
  const Cut cuts[] = {
      {"EINSAETZE", "ORT", 150, ""},
      {"EINSAETZE", "STICHWORT_KLARTEXT", 100, ""},
      {"EINSAETZE", "INTERNE_NUMMER", 20, ""},
      {"EINSAETZE", "MELDUNG", 200, ""},
      {"EINSAETZE", "SCHLAGWORT", 250, ""},
      {"EINSAETZE", "MELDENDER", 80, ""},
      {"EINSAETZE", "MELDEWEG_TELEFON", 30, ""},
      {"EINSAETZE", "LASTCHANGE_USER", 20, ""},
      {"EINSAETZE_KOMMUNIKATION", "EL_NAME", 100, ", EINSATZNUMMER = 900001"},
      {"EINSAETZE_KOMMUNIKATION", "EL_RUFNAME", 50, ", EINSATZNUMMER = 900002"},
      {"EINSAETZE_KOMMUNIKATION", "EL_KANAL", 100, ", EINSATZNUMMER = 900003"},
      {"EINSATZVERLAUF", "ADD_USER", 20, ""},
      {"EINSATZVERLAUF", "VERLAUFID", 100, ""},
      {"EINSATZVERLAUF", "TYP", 100, ""},
      {"EINSATZVERLAUF", "VON", 45, ""},
      {"EINSATZVERLAUF", "AN", 45, ""},
      {"EINSATZMITTEL", "RUFNAME", 30, ""},
      {"EINSATZMITTEL", "TYP", 20, ", RUFNAME = 'Schnitt TYP'"},
      {"EINSATZMITTEL", "FMSKENNUNG", 8, ", RUFNAME = 'Schnitt FMS'"},
      {"EINSATZABSCHNITTE", "BEZEICHNUNG", 200, ""},
      {"EINSATZABSCHNITTE", "EAL", 200, ""},
      {"EINSATZABSCHNITTE", "KANAL", 100, ""},
      {"EINSATZABSCHNITTE", "RUFNAME", 50, ""},
      {"HISTORY", "RUFNAME", 45, ""},
      {"HISTORY", "MELDUNG", 40, ""},
      {"HISTORY", "MELDUNG_KURZ", 10, ""},
      {"HISTORY", "KANAL", 20, ""},
      {"HISTORY", "telegramm_data", 100, ""},
      {"SYSTEMMELDUNGEN", "ADD_USER", 20, ""},
      {"USER_LOGINS", "BENUTZERNAME", 20, ""},
      {"BENUTZER", "API_ORTSFELD", 100, ""},
      {"LF_FUNKTIONEN", "FUNKTION", 24, ""},
      {"PATIENTEN", "UHS_NAME", 200, ""},
  };
  for (const Cut& c : cuts) {
    std::string text;
    // Each character takes two bytes, so the 150 characters for ORT are 300 bytes. A column whose
    // size had been reckoned in bytes would be found too short.
    for (size_t i = 0; i < c.length; ++i) text += "\xc3\xa4";  // ä
    std::string sql = std::string("INSERT INTO ") + c.table + " SET " + c.column + " = " + db().Quote(text) + c.other;
    // In strict mode the server refuses a text that is too long instead of cutting it, so success
    // proves that it fits. The message shows only the first 80 bytes, enough to name table and
    // column.
    EXPECT_EQ(db().Exec(sql), 0u) << sql.substr(0, 80) << ": " << db().LastError();
  }
}

// The keys that insert-or-update statements rely on exist, and none where
// the data model allows repeated values.
TEST_F(SchemaTest, UniqueKeysServeInsertOrUpdateAndNoOthersGetInTheWay) {
  // Options: set, set again, and the same name in another letter case.
  for (const char* value : {"1", "0"}) {
    // The first round inserts the row. The second meets the unique key on NAME and changes the
    // value from 1 to 0. Without that key there would be two rows, and the count below would be 2.
    ASSERT_EQ(db().Exec(std::string("INSERT INTO optionen SET NAME='WEB_API_AKTIV', WERT='") + value +
                        "' ON DUPLICATE KEY UPDATE WERT='" + value + "'"),
              0u)
        << db().LastError();
  }
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM OPTIONEN WHERE NAME = 'WEB_API_AKTIV'"), "1");
  // Looks the option up in lower case, although it was stored in upper case. The collation of NAME
  // makes both the same, and the value is that of the second round.
  EXPECT_EQ(db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'web_api_aktiv'"), "0");

  // One command contact per operation.
  for (const char* name : {"Erster", "Zweiter"}) {
    // VALUES(EL_NAME) is the name that this statement would have inserted, so the second round
    // overwrites "Erster" with "Zweiter" in the same row.
    ASSERT_EQ(db().Exec(std::string("INSERT INTO EINSAETZE_KOMMUNIKATION (EINSATZNUMMER, EL_NAME) VALUES (800001, '") +
                        name + "') ON DUPLICATE KEY UPDATE EL_NAME = VALUES(EL_NAME)"),
              0u)
        << db().LastError();
  }
  EXPECT_EQ(db().Value("SELECT GROUP_CONCAT(EL_NAME) FROM EINSAETZE_KOMMUNIKATION WHERE EINSATZNUMMER = 800001"),
            "Zweiter");

  // IVENA link: at most one in each direction.
  ASSERT_EQ(db().Exec("INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (800005, 'MANV-A')"), 0u);
  // 1062 is the server's error for a duplicate key. This insert repeats the MANV_ID under another
  // operation, and the next one repeats the operation with another MANV_ID, so each column needs a
  // unique key of its own.
  EXPECT_EQ(db().Exec("INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (800006, 'MANV-A')"), 1062u);
  EXPECT_EQ(db().Exec("INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (800005, 'MANV-B')"), 1062u);
  // The same values as in the refused insert above now succeed, because the duplicate operation
  // turns the insert into an update of its row.
  ASSERT_EQ(db().Exec("INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (800005, 'MANV-B') "
                      "ON DUPLICATE KEY UPDATE MANV_ID = 'MANV-B'"),
            0u);
  EXPECT_EQ(db().Value("SELECT MANV_ID FROM IVENA_MANV WHERE EINSATZNUMMER = 800005"), "MANV-B");

  // Further unique keys: one report per operation, one situation link per
  // operation, one unit per call sign, one function per name, one wiki page
  // per category and name, one message per situation and number.
  const std::pair<const char*, unsigned> once[] = {
      {"INSERT INTO LF_NACHRICHTEN SET LAGE = 900001, NUMMER = 1", 1062},
      {"INSERT INTO EINSATZBERICHT SET EINSATZNUMMER = 800010", 1062},
      {"INSERT INTO LF_EINSAETZE SET EINSATZNUMMER = 800011, LFID = 1", 1062},
      {"INSERT INTO EINSATZMITTEL SET RUFNAME = 'Eindeutig 1'", 1062},
      {"INSERT INTO LF_FUNKTIONEN SET FUNKTION = 'Eindeutige Funktion'", 1062},
      {"INSERT INTO wiki_eintraege SET KATEGORIE = 'test', BEZEICHNUNG = 'seite'", 1062},
  };
  for (const auto& [sql, second] : once) {
    // The first run shows that the statement is valid by itself. Only then does the 1062 of the
    // second run prove that the key is there and not some other error.
    EXPECT_EQ(db().Exec(sql), 0u) << sql << ": " << db().LastError();
    EXPECT_EQ(db().Exec(sql), second) << sql;
  }

  // Repeated values that the data model allows.
  const char* repeatable[] = {
      "INSERT INTO BENUTZER SET BENUTZERNAME = 'Doppelt', PASSWORT = 'x'",
      "INSERT INTO einsatz_freigabe SET EINSATZNUMMER = 800020, BENUTZERROLLE = 'Nordheim', FREIGABE_HAUPTORT = 0",
      "INSERT INTO EINSAETZE SET ORT = 'Kopie', UNIQUE_ID = '11111111-2222-3333-4444-555555555555'",
      "INSERT INTO LF_BENUTZER_FUNKTIONEN SET BENUTZER = 'Doppelt', FUNKTION = 'ELW 1'",
      "INSERT INTO LF_NACHRICHTEN SET LAGE = 900002",  // not numbered yet
  };
  for (const char* sql : repeatable) {
    EXPECT_EQ(db().Exec(sql), 0u) << sql << ": " << db().LastError();
    // The second run is the real check. The fixed UNIQUE_ID in EINSAETZE may repeat despite its
    // name, so that column must not get a unique key. Unnumbered messages may repeat as well,
    // although the pair of situation and number is unique, because a unique key does not treat
    // NULLs as equal.
    EXPECT_EQ(db().Exec(sql), 0u) << sql << " twice: " << db().LastError();
  }
}

TEST_F(SchemaTest, InsertsReturnTheirKeysAndFillUniqueIds) {
  // (statement, returned key column) as the writers run them.
  const std::pair<const char*, const char*> inserts[] = {
      {"INSERT INTO EINSAETZE SET ORT = 'Nordheim', STATUS = 'Erfasst'", "EINSATZNUMMER"},
      {"INSERT INTO LF_LAGEN (NAME, ADD_USER) VALUES ('Testlage', 'test')", "ID"},
      {"INSERT INTO PATIENTEN (NAME) VALUES ('Test')", "ID"},
      {"INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE) VALUES ('Ebene', 1)", "LAYERID"},
      {"INSERT INTO MAP_LAGEKARTE (DATEN, LAYERID) VALUES ('<vekmap></vekmap>', 1)", "ID"},
      {"INSERT INTO SYSTEMMELDUNGEN (LEVEL, TYP, SUBID, MELDUNG, ADD_USER) VALUES (1, 0, 0, 'Test', 'VEKweb')", "ID"},
      {"INSERT INTO EA_SCHAEDEN (EINSATZNUMMER, EA_ID, BESCHREIBUNG, ANZAHL, FRAGLICH) VALUES (1, 1, 'Tote Person', 1, 0)",
       "ID"},
      {"INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, BEZEICHNUNG, TYP, ANZAHL) VALUES (1, 'RTW', 'Einsatzmittel', 2)",
       "ID"},
      {"INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES ('RTW 2', 1)", "ID"},
      {"INSERT INTO EINSATZABSCHNITTE (EINSATZNUMMER, BEZEICHNUNG) VALUES (1, 'Test')", "ID"},
      {"INSERT INTO EINSATZ_FOTOS (EINSATZNUMMER, FILENAME, JPG) VALUES (1, 'a.jpg', FROM_BASE64('/9j/'))", "ID"},
      {"INSERT INTO LF_NACHRICHTEN (LAGE, BETREFF) VALUES (1, 'Test')", "ID"},
      {"INSERT INTO EREIGNISSE (ORT, LASTUSER) VALUES ('Südheim', 'test')", "ID"},
      {"INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (1, 'Test')", "ID"},
  };
  for (const auto& [sql, key] : inserts) {
    // RETURNING hands back the new key in the same statement, as a row that Value can read.
    std::string statement = std::string(sql) + " RETURNING " + key;
    std::string first = db().Value(statement);
    std::string second = db().Value(statement);
    ASSERT_FALSE(first.empty()) << statement;
    // A failed insert comes back as a text such as "<error: ...>". Stopping here shows that text
    // before std::stol is given it.
    ASSERT_TRUE(first.find_first_not_of("0123456789") == std::string::npos) << statement << ": " << first;
    // Holds because no one else writes to this database and the server counts up in steps of one.
    // A server configured with a larger step would fail here without any fault in the schema.
    EXPECT_EQ(std::stol(second), std::stol(first) + 1) << statement;
  }

  // Every table with UNIQUE_ID gets a fresh UUID on a local insert.
  std::set<std::string> with_uuid;
  for (const Row& r : db().Query("SELECT TABLE_NAME FROM information_schema.columns WHERE TABLE_SCHEMA = " +
                                 db().Quote(name_) + " AND COLUMN_NAME = 'UNIQUE_ID'")) {
    with_uuid.insert(Lower(r[0].value_or("")));
  }
  // The tables whose rows travel between servers.
  const std::set<std::string> exchanged = {"einsaetze",          "einsatzabschnitte", "einsatzverlauf", "massnahmen",
                                           "rueckmeldungen",     "einsatz_fotos",     "ressourcen_einsatz",
                                           "ea_schaeden",        "ereignisse",        "einsatzmittel",
                                           "patienten"};
  // The sets have to be equal, so it fails both when an exchanged table lacks the column and when
  // another table gains it. A new exchanged table has to be added to the list above.
  EXPECT_EQ(with_uuid, exchanged);
  for (const std::string& table : with_uuid) {
    // SET needs at least one assignment. "ID = DEFAULT" serves most of these tables and lets the
    // server number the row. EINSATZMITTEL needs a call sign that differs on each run, because its
    // RUFNAME is unique, so a UUID is built into it.
    std::string extra = Lower(table) == "einsatzmittel" ? "RUFNAME = CONCAT('UUID-', UUID())" : "ID = DEFAULT";
    // The key of EINSAETZE is EINSATZNUMMER, so an ordinary column is set there instead of ID.
    if (Lower(table) == "einsaetze") extra = "ORT = 'UUID'";
    std::string statement = "INSERT INTO " + table + " SET " + extra + " RETURNING UNIQUE_ID";
    std::string a = db().Value(statement);
    std::string b = db().Value(statement);
    EXPECT_TRUE(LooksLikeUuid(a)) << table << ": " << a;
    // Two inserts must give two values; a constant default would pass the check of the form alone.
    EXPECT_NE(a, b) << table;
  }
}

TEST_F(SchemaTest, DefaultsFillWhatTheWritersLeaveOut) {
  // Each statement leaves out the column that it returns, so the value comes from the schema.
  // Times cannot be compared exactly and are tested as "less than 60 seconds from now", which the
  // server answers with 1. CONCAT joins three counters into "000", and an absent value appears as
  // "<NULL>".
  const std::pair<const char*, const char*> defaults[] = {
      {"INSERT INTO EINSATZABSCHNITTE SET EINSATZNUMMER = 1 RETURNING PARENT", "-1"},
      {"INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE) VALUES ('Neu', 1) RETURNING ENABLED", "1"},
      {"INSERT INTO EM_EINSAETZE SET RUFNAME = 'RTW 1', EINSATZNUMMER = 2 RETURNING AKTIV", "1"},
      {"INSERT INTO EM_EINSAETZE SET RUFNAME = 'RTW 1', EINSATZNUMMER = 2 "
       "RETURNING ABS(TIMESTAMPDIFF(SECOND, DISPONIERT, NOW())) < 60",
       "1"},
      {"INSERT INTO EINSATZMITTEL SET RUFNAME = 'Neu 1' RETURNING ABS(TIMESTAMPDIFF(SECOND, ZEITSTEMPEL, NOW())) < 60",
       "1"},
      {"INSERT INTO EINSATZMITTEL SET RUFNAME = 'Neu 2' RETURNING CONCAT(FREMDFAHRZEUG, BESATZUNG_GES, BESATZUNG_PA)",
       "000"},
      {"INSERT INTO EINSAETZE SET ORT = 'Südheim' RETURNING STATUS", "Erfasst"},
      {"INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (2, 'Südheim') RETURNING FREIGABE_HAUPTORT",
       "0"},
      {"INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (2, 'Südheim') RETURNING push_timestamp",
       "<NULL>"},
      {"INSERT INTO optionen SET NAME = 'VEKURL_TEST', WERT = 'x' RETURNING VISIBLE", "1"},
      {"INSERT INTO LF_LAGEN SET NAME = 'Neue Lage' RETURNING AKTIV", "1"},
      {"INSERT INTO RESSOURCEN_EINSATZ SET EINSATZNUMMER = 1, BEZEICHNUNG = 'x' RETURNING ABSCHNITT_ID", "-1"},
      {"INSERT INTO USER_LOGINS SET MODUL = 'VEKweb', BENUTZERNAME = 'x', AKTION = 'y' "
       "RETURNING ABS(TIMESTAMPDIFF(SECOND, ADD_TIMESTAMP, NOW())) < 60",
       "1"},
      {"INSERT INTO EINSATZVERLAUF SET EINSATZNUMMER = 1, EINTRAG = 'x' "
       "RETURNING ABS(TIMESTAMPDIFF(SECOND, ADD_TIMESTAMP, NOW())) < 60",
       "1"},
      {"INSERT INTO EINSATZVERLAUF SET EINSATZNUMMER = 1, EINTRAG = 'x' RETURNING CHECKSUM", "<NULL>"},
      {"INSERT INTO LF_NACHRICHTEN SET LAGE = 1 RETURNING ABS(TIMESTAMPDIFF(SECOND, ADD_TIME, NOW())) < 60", "1"},
      {"INSERT INTO PATIENTEN SET NAME = 'x' RETURNING ABS(TIMESTAMPDIFF(SECOND, ADDTIME, NOW())) < 60", "1"},
      {"INSERT INTO wiki_eintraege (BEZEICHNUNG, KATEGORIE, WIKI, SHOWINREPORT, SYNONYME, LASTCHANGE_USER) "
       "VALUES ('neu', 'test', 'x', 0, '', 'admin') RETURNING ABS(TIMESTAMPDIFF(SECOND, LASTCHANGE, NOW())) < 60",
       "1"},
  };
  for (const auto& [sql, expected] : defaults) {
    EXPECT_EQ(db().Value(sql), expected) << sql;
  }
}

// LASTCHANGE follows every local update unless the statement sets it; the
// inbound last-change rule depends on that. ZEITSTEMPEL (time of the last
// status) must not follow.
TEST_F(SchemaTest, LastChangeFollowsUpdatesUnlessSetExplicitly) {
  // "key" is the column used to find the row again, "insert_set" holds what the row needs to be
  // accepted, and "update_set" is a change to a column other than LASTCHANGE.
  struct Table {
    const char* name;
    const char* key;
    const char* insert_set;
    const char* update_set;
  };
  // Each update writes a value that differs from the inserted one. The server leaves an automatic
  // time unchanged when an update changes nothing, so equal values would make this test fail.
  const Table tables[] = {
      {"EINSAETZE", "EINSATZNUMMER", "ORT = 'Alt'", "MELDUNG = 'neu'"},
      {"EINSATZMITTEL", "ID", "RUFNAME = 'Zeit 1'", "AUFTRAG = 'neu'"},
      {"RESSOURCEN_EINSATZ", "ID", "EINSATZNUMMER = 1", "ANZAHL = 3"},
      {"PATIENTEN", "ID", "NAME = 'Alt'", "NAME = 'Neu'"},
      {"EREIGNISSE", "ID", "ORT = 'Alt'", "ORT = 'Neu'"},
  };
  for (const Table& t : tables) {
    // The row starts with a time far in the past, so that the automatic change can be told from
    // the time of the insert. The key that comes back is a number and is placed in the WHERE
    // clause without quotes.
    std::string id = db().Value(std::string("INSERT INTO ") + t.name + " SET " + t.insert_set +
                                ", LASTCHANGE = '2020-01-01 10:00:00' RETURNING " + t.key);
    std::string where = std::string(" WHERE ") + t.key + " = " + id;
    // Confirms first that an explicit time is kept on insert. Without this the check after the
    // update could pass even if the update had done nothing.
    ASSERT_EQ(db().Value(std::string("SELECT LASTCHANGE FROM ") + t.name + where), "2020-01-01 10:00:00") << t.name;
    ASSERT_EQ(db().Exec(std::string("UPDATE ") + t.name + " SET " + t.update_set + where), 0u) << db().LastError();
    EXPECT_EQ(db().Value(std::string("SELECT ABS(TIMESTAMPDIFF(SECOND, LASTCHANGE, NOW())) < 60 FROM ") + t.name +
                         where),
              "1")
        << t.name;
    // A time given in the statement takes precedence over the automatic one. Rows received with
    // their own LASTCHANGE can thus keep it.
    ASSERT_EQ(db().Exec(std::string("UPDATE ") + t.name + " SET LASTCHANGE = '2021-02-03 04:05:06'" + where), 0u);
    EXPECT_EQ(db().Value(std::string("SELECT LASTCHANGE FROM ") + t.name + where), "2021-02-03 04:05:06") << t.name;
  }
  std::string id = db().Value("INSERT INTO EINSATZMITTEL SET RUFNAME = 'Zeit 2', ZEITSTEMPEL = '2020-05-05 05:05:05' "
                              "RETURNING ID");
  // Even a change of STATUS leaves ZEITSTEMPEL as it was, so a writer that records a new status
  // has to set the time itself.
  ASSERT_EQ(db().Exec("UPDATE EINSATZMITTEL SET AUFTRAG = 'x', STATUS = '3' WHERE ID = " + id), 0u);
  EXPECT_EQ(db().Value("SELECT ZEITSTEMPEL FROM EINSATZMITTEL WHERE ID = " + id), "2020-05-05 05:05:05");
}

TEST_F(SchemaTest, StrictModeRefusesBadNumbersWhileFormTextColumnsTakeEmptyValues) {
  // Numbers: an empty value and a German decimal are refused, not stored as 0 or 8.
  EXPECT_EQ(db().Exec("INSERT INTO EINSATZMITTEL SET RUFNAME = 'Streng 1', BESATZUNG_1 = ''"), 1366u);
  EXPECT_EQ(db().Exec("INSERT INTO EINSAETZE SET ORT = 'Streng', KOORDX = '8,6'"), 1265u);
  EXPECT_EQ(db().Exec("INSERT INTO EINSATZMITTEL SET RUFNAME = 'Streng 2', FMSKENNUNG = '123456789012345678901'"),
            1406u);
  // The refused statements must leave nothing behind. Both inserts into EINSATZMITTEL used a call
  // sign that begins with "Streng", so one count covers them.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EINSATZMITTEL WHERE RUFNAME LIKE 'Streng%'"), "0");
  // Columns that forms fill: the empty text is stored as the empty text.
  const char* form_inserts[] = {
      "INSERT INTO PATIENTEN SET NAME = '', GEBDATUM = '', RMI = '', PAT_ALTER = '', BEH_PRIO = '', EM = '' "
      "RETURNING CONCAT('[', RMI, GEBDATUM, BEH_PRIO, ']')",
      "INSERT INTO LF_NACHRICHTEN SET LAGE = 1, BEZUG = '', ERSTBEZUG = '' RETURNING CONCAT('[', BEZUG, ERSTBEZUG, ']')",
      "INSERT INTO EINSATZBERICHT SET EINSATZNUMMER = 700001, GEFERTIGTAM = '', EINSATZLEITER = '' "
      "RETURNING CONCAT('[', GEFERTIGTAM, EINSATZLEITER, ']')",
      "INSERT INTO EINSAETZE SET ORT = '', STATION = '', ZORT = '', BEMERKUNG = '' RETURNING CONCAT('[', ORT, ZORT, ']')",
  };
  for (const char* sql : form_inserts) {
    // CONCAT gives NULL as soon as one argument is NULL. "[]" therefore proves that each listed
    // column holds the empty text, while a column turned into NULL would show as "<NULL>".
    EXPECT_EQ(db().Value(sql), "[]") << sql;
  }
}

TEST_F(SchemaTest, ComparisonsFollowTheColumnCollations) {
  ASSERT_EQ(db().Exec("INSERT INTO BENUTZER SET BENUTZERNAME = 'Kollation', PASSWORT = 'abcdef0123', VEKWEB = 1"), 0u);
  // The stored hash is lower-case hex and the column compares exactly, so the upper-case form
  // finds nothing. The names below are compared without letter case. A program that computes the
  // hash has to write its digits in lower case.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM BENUTZER WHERE PASSWORT = 'ABCDEF0123'"), "0");
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM BENUTZER WHERE PASSWORT = 'abcdef0123'"), "1");
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM BENUTZER WHERE BENUTZERNAME = 'KOLLATION'"), "1");
  ASSERT_EQ(db().Exec("INSERT INTO UHS SET BEZEICHNUNG = 'UHS Test', LOGIN = 't', PASSWORT = 'Geheim'"), 0u);
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM UHS WHERE LOGIN = 't' AND PASSWORT = 'geheim'"), "0");
  std::string uuid = db().Value("INSERT INTO EINSAETZE SET ORT = 'Kollation' RETURNING UNIQUE_ID");
  ASSERT_TRUE(LooksLikeUuid(uuid)) << uuid;
  // Builds the same UUID with its letters in upper case. The digits and dashes stay, so the
  // comparison below differs in letter case alone.
  std::string upper = uuid;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EINSAETZE WHERE UNIQUE_ID = " + db().Quote(upper)), "0");
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EINSAETZE WHERE UNIQUE_ID = " + db().Quote(uuid)), "1");
}

// The demo data, in a database of its own.
class DemoTest : public SchemaTest {
 protected:
  // Hides the function of the base class, so googletest calls this one for the suite. The teardown
  // is inherited and drops the second database in the same way.
  static void SetUpTestSuite() { Load(true); }

  void SetUp() override {
    // The base class reports connection and schema errors first. When the schema failed, the demo
    // was not loaded and its error text is empty, so the check below adds no second message.
    SchemaTest::SetUp();
    ASSERT_TRUE(demo_error_.empty()) << "db/demo.sql: " << demo_error_;
  }
};

TEST_F(DemoTest, LoadsCleanlyAndSetsIdentityAndStatusOptions) {
  EXPECT_GT(demo_statements_, 10);
  EXPECT_EQ(demo_warnings_, 0u);
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM information_schema.triggers WHERE TRIGGER_SCHEMA = " + db().Quote(name_)),
            "0");
  EXPECT_EQ(db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'DBNAME'"), "VEK4MDB");
  std::string version = db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'DBVERSION'");
  EXPECT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  // Exactly one row for each name, so the demo script has to update a row that the schema created
  // and not add another.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM OPTIONEN WHERE NAME IN ('DBNAME', 'DBVERSION')"), "2");
  const std::pair<const char*, const char*> options[] = {
      {"STATUS0FARBE", "8388863"},      {"STATUS3FARBE", "1441791"},     {"STATUS9FARBE", "16744703"},
      {"EINSATZKLARCOLOR", "12710086"}, {"DISPONIERTCOLOR", "10223615"}, {"UNDISPONIERTCOLOR", "11786207"},
      {"AUSSERDIENSTCOLOR", "16777215"}, {"STATUSREIHENFOLGE", "347812"}, {"NICHTEINSATZKLAR", "6"},
      {"DARGESTELLTERSTATUS", "1234678"}, {"EINSATZENDESTAT1", "0"},
  };
  for (const auto& [name, value] : options) {
    // The values are compared as texts, because WERT holds numbers and words alike. A leading zero
    // or a blank would therefore count as a difference.
    EXPECT_EQ(db().Value(std::string("SELECT WERT FROM OPTIONEN WHERE NAME = '") + name + "'"), value) << name;
  }
  EXPECT_EQ(db().Value("SELECT WERT FROM OPTIONEN WHERE NAME = 'STATUS3KLARTEXT'"), "Einsatz übernommen");
}

TEST_F(DemoTest, DemoUsersLogInWithTheDocumentedPasswords) {
  // "web" tells whether this user may log in to the web pages. With false the password can still
  // be right, as the check of api_nordheim at the end shows.
  struct Login {
    const char* user;
    const char* password;
    bool web;
  };
  const Login logins[] = {
      {"admin", "admin", true},       {"einsatzleiter", "vek", true}, {"abschnitt", "vek", true},
      {"abteilung", "vek", true},     {"uhsleitung", "vek", true},    {"api_nordheim", "vek", false},
      {"api_zentrale", "vek", false}, {"gesperrt", "vek", false},     {"Admin", "admin", true},
  };
  for (const Login& l : logins) {
    // The name enters the hash in lower case, so "Admin" and "admin" give the same hash and reach
    // the same row.
    std::string name = Lower(l.user);
    // For the first user the hashed text is "V4!admin:admin*+7". Prefix, suffix, colon and
    // lower-cased name must agree with the way demo.sql made its hashes, or no user is found.
    std::string hash = Md5Hex(std::string(kHashPrefix) + name + ":" + l.password + kHashSuffix);
    std::string web = db().Value("SELECT BENUTZERNAME FROM BENUTZER WHERE LOWER(BENUTZERNAME) = " + db().Quote(name) +
                                 " AND PASSWORT = " + db().Quote(hash) + " AND VEKWEB > 0");
    // The name has to come back in lower case, which also fixes how the demo stores it. For users
    // without web access the condition on VEKWEB leaves no row.
    EXPECT_EQ(web, l.web ? name : "<none>") << l.user;
    // The counter-check: one more letter in the password must find no row, whatever the user's web
    // access.
    std::string wrong = Md5Hex(std::string(kHashPrefix) + name + ":" + l.password + "x" + kHashSuffix);
    EXPECT_EQ(db().Value("SELECT COUNT(*) FROM BENUTZER WHERE LOWER(BENUTZERNAME) = " + db().Quote(name) +
                         " AND PASSWORT = " + db().Quote(wrong)),
              "0")
        << l.user;
  }
  // The interface users carry their release role.
  std::string api = Md5Hex(std::string(kHashPrefix) + "api_nordheim:vek" + kHashSuffix);
  Rows rows = db().Query("SELECT API_ORTSFELD AS ort, API_USER FROM BENUTZER WHERE LOWER(BENUTZERNAME) = 'api_nordheim' "
                         "AND PASSWORT = " + db().Quote(api));
  // Must stop the test, because the lines below read the first row without asking whether there is
  // one.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].value_or(""), "Nordheim");
  EXPECT_EQ(rows[0][1].value_or(""), "1");
}

TEST_F(DemoTest, FunctionsRolesAndSectionsFitTogether) {
  // Every permitted function exists, for a user that exists.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM LF_BENUTZER_FUNKTIONEN bf LEFT JOIN LF_FUNKTIONEN f "
                       "ON f.FUNKTION = bf.FUNKTION LEFT JOIN BENUTZER b ON b.BENUTZERNAME = bf.BENUTZER "
                       "WHERE f.ID IS NULL OR b.ID IS NULL"),
            "0");
  EXPECT_EQ(db().Value("SELECT COUNT(DISTINCT USERLEVEL) >= 3 FROM LF_FUNKTIONEN"), "1");
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM LF_FUNKTIONEN WHERE USERLEVEL = 'abschnitt'"), "1");
  EXPECT_EQ(db().Value("SELECT COUNT(*) > 0 FROM LF_FUNKTIONEN WHERE ALLGEMEIN = 1"), "1");
  // Department functions name a place and a column of EINSAETZE.
  Rows departments = db().Query("SELECT USERLEVEL FROM LF_FUNKTIONEN WHERE LOWER(USERLEVEL) LIKE 'abteilung%'");
  // An empty list would let the loop below pass without having checked a single department.
  ASSERT_FALSE(departments.empty());
  std::vector<std::string> operation_columns = Columns("EINSAETZE");
  for (const Row& r : departments) {
    std::string level = r[0].value_or("");
    auto bar = level.find('|');
    ASSERT_NE(bar, std::string::npos) << level;
    // "abteilung" has nine letters, so the place starts at 9 and ends before the bar:
    // "abteilungNordheim|ORT" would give "Nordheim" and "ORT". The query admits only levels with
    // this beginning, so the bar cannot lie before 9 and the length cannot go negative.
    std::string place = level.substr(9, bar - 9);
    std::string column = level.substr(bar + 1);
    EXPECT_FALSE(place.empty()) << level;
    // The column is compared with its exact case. It is put into the next statement as a name,
    // without quotes, so it has to be a real column of EINSAETZE.
    EXPECT_NE(std::find(operation_columns.begin(), operation_columns.end(), column), operation_columns.end()) << level;
    // The place must also occur in the demo operations, or the department's user would see an
    // empty list.
    EXPECT_EQ(db().Value("SELECT COUNT(*) > 0 FROM EINSAETZE WHERE " + column + " = " + db().Quote(place)), "1")
        << level;
  }
  // The section user has an open section with an operation in it.
  EXPECT_NE(db().Value("SELECT COUNT(*) FROM EINSAETZE e JOIN ABSCHNITTSVERWALTUNG a ON a.ID = e.ABSCHNITT_ID "
                       "JOIN LF_FUNKTIONEN f ON f.FUNKTION = a.VEKWEB_FUNKTION "
                       "WHERE a.CLOSE_TIME IS NULL AND f.USERLEVEL = 'abschnitt'"),
            "0");
  // A standing situation and an active collection point.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM LF_LAGEN WHERE DAUERLAGE = 1 AND AKTIV = 1"), "1");
  // The current time has to lie between BEGINN and ENDE, so the demo must give the collection
  // point a period that is still open when the test runs.
  EXPECT_EQ(db().Value("SELECT UHS_ANSICHT FROM UHS WHERE LOWER(BEZEICHNUNG) = 'uhs nordheim' "
                       "AND CURRENT_TIMESTAMP BETWEEN BEGINN AND ENDE"),
            "standard");
  EXPECT_NE(db().Value("SELECT ID FROM SCHNITTSTELLE_DEF WHERE DATEINAME LIKE '%Schn_IVENA%' ORDER BY ID LIMIT 1"),
            "<none>");
}

TEST_F(DemoTest, OperationsUnitsAndBoardsAreConsistent) {
  // Value returns the first column only, here the count. The range of the positions is checked by
  // the next statement, which joins both ends into one text.
  EXPECT_EQ(db().Value("SELECT COUNT(*), MIN(POS), MAX(POS) FROM WACHEINTEILUNG_AKTUELL"), "200");
  EXPECT_EQ(db().Value("SELECT CONCAT(MIN(POS), '-', MAX(POS)) FROM WACHEINTEILUNG_AKTUELL"), "1-200");
  EXPECT_EQ(db().Value("SELECT COUNT(*) >= 2 FROM EINSAETZE WHERE STATUS <> 'Geschlossen'"), "1");
  // Units on an operation have an active assignment row there.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EINSATZMITTEL m WHERE m.EINSATZ IS NOT NULL AND NOT EXISTS "
                       "(SELECT 1 FROM EM_EINSAETZE x WHERE x.RUFNAME = m.RUFNAME AND x.EINSATZNUMMER = m.EINSATZ "
                       "AND x.AKTIV = 1)"),
            "0");
  // The reverse direction: each assignment row, active or not, has to name a unit that exists. The
  // call sign links the two tables, not an ID.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EM_EINSAETZE x LEFT JOIN EINSATZMITTEL m ON m.RUFNAME = x.RUFNAME "
                       "WHERE m.ID IS NULL"),
            "0");
  // The two counts above are also 0 when there are no assignments at all. This line makes sure
  // that they had something to look at.
  EXPECT_EQ(db().Value("SELECT COUNT(*) > 0 FROM EM_EINSAETZE WHERE AKTIV = 1"), "1");
  // Status board cells lie inside their board and show known units.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM TABLEAUS_EM c JOIN TABLEAUS t ON t.ID = c.TABLEAUID "
                       "WHERE c.ZEILE < 1 OR c.SPALTE < 1 OR c.ZEILE > t.HEIGHT OR c.SPALTE > t.WIDTH"),
            "0");
  // A cell may have an empty call sign, which the condition leaves out. Any other call sign must
  // belong to a unit.
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM TABLEAUS_EM c LEFT JOIN EINSATZMITTEL m ON m.RUFNAME = c.RUFNAME "
                       "WHERE c.RUFNAME <> '' AND m.ID IS NULL"),
            "0");
  // Needed for the same reason as above: on an empty board both checks of the cells would pass.
  EXPECT_EQ(db().Value("SELECT COUNT(*) > 0 FROM TABLEAUS_EM"), "1");
  // Operations of the demo have their release rows (the service's triggers
  // add them for new operations).
  EXPECT_EQ(db().Value("SELECT COUNT(*) FROM EINSAETZE e WHERE e.ORT <> '' AND NOT EXISTS "
                       "(SELECT 1 FROM einsatz_freigabe f WHERE f.EINSATZNUMMER = e.EINSATZNUMMER "
                       "AND f.BENUTZERROLLE = e.ORT AND f.FREIGABE_HAUPTORT = 1)"),
            "0");
  // Master data for the coordinate sources and the templates.
  for (const char* table : {"STRASSEN", "OBJEKTE", "HAUSNUMMERN", "STANDARD_ABSCHNITTE", "STANDARD_AUFGABEN",
                            "ETB_TYPEN", "STICHWORTE", "PROTOKOLLE", "PROTOKOLL_TAGS", "TETRA_ENDGERAETE"}) {
    // The comparison returns 1 for one row or many, so demo.sql can grow without a change here.
    EXPECT_EQ(db().Value(std::string("SELECT COUNT(*) > 0 FROM ") + table), "1") << table;
  }
  // At least one primary radio has to belong to a known unit; a list of radios without units would
  // satisfy the loop above.
  EXPECT_NE(db().Value("SELECT COUNT(*) FROM TETRA_ENDGERAETE t JOIN EINSATZMITTEL m ON m.RUFNAME = t.RUFNAME "
                       "WHERE t.PRIMAER = 1"),
            "0");
  // German text arrives as UTF-8.
  EXPECT_EQ(db().Value("SELECT STICHWORT_KLARTEXT FROM EINSAETZE WHERE EINSATZNUMMER = 1"), "Brand Wohngeb\xc3\xa4ude");
  // The literal is split after the umlaut because "d" is a hex digit and would be read as part of
  // the escape. The bytes arrive as one character only since Open sets the connection to utf8mb4.
  EXPECT_NE(db().Value("SELECT COUNT(*) FROM STRASSEN WHERE ORT = 'S\xc3\xbc" "dheim'"), "0");
}

}  // namespace
