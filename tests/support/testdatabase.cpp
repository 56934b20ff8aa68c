/*
 * Creates a database under a unique name on the test server, fills it from the SQL scripts and
 * drops it in the destructor. One administrative connection, opened in the constructor and
 * switched to the new database, carries Exec, Rows and Scalar, while pool() and RegisterVek pass
 * on settings for connections of their own. LoadFile runs a script in a separate mariadb process,
 * so the database has to exist before it is called. Old databases are recognised by the creation
 * time in their name and dropped before the new one is made.
 */
#include "support/testdatabase.h"

#include <mutex>

#include <mysql.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/ini.h"
#include "support/dbserverenv.h"

extern char** environ;

namespace vektest {
namespace {

constexpr const char* kPrefix = "vekt_";
// Databases of earlier runs that were not dropped (a crashed test) go after this long.
constexpr long long kStaleSeconds = 12 * 3600;

// Wall-clock time, because the value goes into database names that later processes compare with
// their own clock.
long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The error text is read from the handle, so call this before the handle is closed.
[[noreturn]] void Fail(const std::string& what, MYSQL* m) {
  throw std::runtime_error("test database: " + what + ": " + (m ? mysql_error(m) : ""));
}

void Query(MYSQL* m, std::string_view sql) {
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) Fail(std::string(sql), m);
  // A result set has to be taken and freed before the connection accepts its next statement;
  // statements without one give null here.
  if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
}

}  // namespace

vek::DbSettings TestDbServer() { return DbServerFromEnv(); }

TestDatabase::TestDatabase() : TestDatabase(Options{}) {}

TestDatabase::TestDatabase(Options options) : server_(TestDbServer()) {
  vek::DbLibraryInit();
  // The counter separates databases made by one process within the same second, the process id
  // those of test programs running side by side. A name looks like vekt_1700000000_4242_0.
  static std::atomic<int> counter{0};
  name_ = std::string(kPrefix) + std::to_string(NowSeconds()) + "_" + std::to_string(getpid()) +
          "_" + std::to_string(counter++);

  admin_ = mysql_init(nullptr);
  // Without this the client library would take the Unix socket for the host "localhost" and ignore
  // the port.
  unsigned proto = MYSQL_PROTOCOL_TCP;
  mysql_options(admin_, MYSQL_OPT_PROTOCOL, &proto);
  mysql_options(admin_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  if (!mysql_real_connect(admin_, server_.host.c_str(), server_.user.c_str(),
                          server_.password.c_str(), nullptr, server_.port, nullptr, 0)) {
    // The text is copied first, because mysql_close frees the handle that holds it.
    std::string msg = mysql_error(admin_);
    mysql_close(admin_);
    admin_ = nullptr;
    throw std::runtime_error("test database: cannot reach " + server_.host + ":" +
                             std::to_string(server_.port) + " (" + msg +
                             "); start it with: bash scripts/testdb start");
  }
  // Leftovers of crashed runs.
  for (const auto& row : Rows("SHOW DATABASES LIKE 'vekt\\_%'")) {
    const std::string& db = row[0];
    // For vekt_1700000000_4242_0 the parse starts after the prefix and stops at the next
    // underscore, giving 1700000000. A name with no digits there gives 0 and is left alone.
    long long made = std::atoll(db.c_str() + std::string_view(kPrefix).size());
    // A database made at 1700000000 goes once the clock is past 1700043200; a younger one may
    // belong to a run still in progress. IF EXISTS covers another process dropping the same
    // leftover first.
    if (made > 0 && made < NowSeconds() - kStaleSeconds) Query(admin_, "DROP DATABASE IF EXISTS `" + db + "`");
  }
  Query(admin_, "CREATE DATABASE `" + name_ +
                    "` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
  if (mysql_select_db(admin_, name_.c_str()) != 0) Fail("USE " + name_, admin_);
  try {
    const std::filesystem::path src(VEK_SOURCE_DIR);
    if (options.schema) LoadFile(src / "db/schema.sql");
    if (options.demo) LoadFile(src / "db/demo.sql");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so a failed script has
    // to drop the database and close the connection here.
    Query(admin_, "DROP DATABASE IF EXISTS `" + name_ + "`");
    mysql_close(admin_);
    admin_ = nullptr;
    throw;
  }
}

TestDatabase::~TestDatabase() {
  if (registered_) vek::UnregisterConnectionDef();
  // The pool is destroyed before the DROP, while its database still exists.
  pool_.reset();
  if (admin_) {
    std::string drop = "DROP DATABASE IF EXISTS `" + name_ + "`";
    // Called directly and with the result ignored, since Query throws on failure and a destructor
    // must not.
    mysql_real_query(admin_, drop.data(), drop.size());
    mysql_close(admin_);
  }
}

vek::DbSettings TestDatabase::settings() const {
  vek::DbSettings s = server_;
  s.database = name_;
  return s;
}

vek::DbPool& TestDatabase::pool() {
  // Threads of a test may ask for it at the same moment: made exactly once.
  std::call_once(poolOnce_, [this] { pool_ = std::make_unique<vek::DbPool>(settings()); });
  return *pool_;
}

void TestDatabase::RegisterVek(vek::DbPoolOptions options) {
  vek::RegisterConnectionDef(settings(), options);
  registered_ = true;
}

std::filesystem::path TestDatabase::WriteIni(const std::filesystem::path& folder) const {
  std::filesystem::create_directories(folder);
  auto file = folder / "vekweb.ini";
  if (!std::filesystem::exists(file)) std::ofstream(file).flush();
  vek::IniFile ini(file);
  ini.WriteString("Database", "Hostname", server_.host);
  ini.WriteInteger("Database", "Port", server_.port);
  ini.WriteString("Database", "Database", name_);
  ini.WriteString("Database", "User", server_.user);
  ini.WriteString("Database", "Passwort", server_.password);
  return file;
}

void TestDatabase::Exec(std::string_view sql) { Query(admin_, sql); }

std::vector<std::vector<std::string>> TestDatabase::Rows(std::string_view sql) {
  if (mysql_real_query(admin_, sql.data(), sql.size()) != 0) Fail(std::string(sql), admin_);
  std::vector<std::vector<std::string>> out;
  MYSQL_RES* r = mysql_store_result(admin_);
  // A statement that produces no result set ends here with an empty list.
  if (!r) return out;
  unsigned n = mysql_num_fields(r);
  while (MYSQL_ROW row = mysql_fetch_row(r)) {
    // The lengths hold for the current row only, so they are fetched anew each time. With them a
    // cell containing zero bytes is copied whole.
    unsigned long* len = mysql_fetch_lengths(r);
    std::vector<std::string> cells;
    for (unsigned i = 0; i < n; ++i) cells.emplace_back(row[i] ? std::string(row[i], len[i]) : "");
    out.push_back(std::move(cells));
  }
  mysql_free_result(r);
  return out;
}

std::string TestDatabase::Scalar(std::string_view sql) {
  auto rows = Rows(sql);
  return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

void TestDatabase::LoadFile(const std::filesystem::path& sqlFile) {
  const std::string errFile = (std::filesystem::temp_directory_path() /
                               ("vekt-load-" + std::to_string(getpid()) + "-" + name_ + ".err")).string();
  std::vector<std::string> args = {"mariadb",
                                   "--protocol=TCP",
                                   "--host=" + server_.host,
                                   "--port=" + std::to_string(server_.port),
                                   "--user=" + server_.user,
                                   "--default-character-set=utf8mb4",
                                   "--batch",
                                   name_};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the process is
  // started.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The password goes through the environment, not the command line.
  std::vector<std::string> envStore;
  // An inherited MYSQL_PWD is left out, so that the one appended below is the only entry of that
  // name.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("MYSQL_PWD=", 0) != 0) envStore.emplace_back(*e);
  envStore.push_back("MYSQL_PWD=" + server_.password);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The script becomes the client's standard input, and its error output goes to a file that is
  // quoted when loading fails.
  posix_spawn_file_actions_addopen(&fa, 0, sqlFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "mariadb", &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("test database: cannot start the mariadb client");
  int status = 0;
  waitpid(pid, &status, 0);
  std::stringstream err;
  err << std::ifstream(errFile).rdbuf();
  std::filesystem::remove(errFile);
  // A client ended by a signal has no exit status, so it counts as failed too.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("test database: loading " + sqlFile.string() + " failed: " + err.str());
}

}  // namespace vektest
