#include "core/db_pool.h"

#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>
#include <poll.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "core/db_stmtcache.h"
#include "core/db_value.h"
#include "core/logfile.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

using SteadyClock = std::chrono::steady_clock;

namespace detail {

struct PhysicalConnection {
  MYSQL* mysql = nullptr;
  SteadyClock::time_point lastUsed = SteadyClock::now();
  std::thread::id lastThread;  // the thread that gave it back last
  bool broken = false;
  bool transactionMark = true;  // see Connection::NeedsTransactionMark
  bool rolledBack = false;       // see Connection::RolledBack
  bool timeoutRollsBack = true;  // the server rolls a transaction back on a lock wait timeout
  std::uint64_t takenAfter = 0;  // the pool's count of database failures when it was handed out
  StatementCache statements;  // closed before the connection itself
  ~PhysicalConnection() {
    statements.Clear();
    if (mysql) mysql_close(mysql);
  }
};

class PoolCore : public std::enable_shared_from_this<PoolCore> {
 public:
  PoolCore(DbSettings s, DbPoolOptions o) : settings(std::move(s)), options(o) {
    if (options.maxConnections < 1) options.maxConnections = 1;
  }

  std::unique_ptr<Connection> Acquire();
  void Release(std::unique_ptr<PhysicalConnection> pc);
  void CloseIdle();

  DbSettings settings;
  DbPoolOptions options;
  mutable std::mutex mu;
  std::condition_variable cv;
  std::deque<std::unique_ptr<PhysicalConnection>> idle;  // back: most recently used
  std::atomic<int> inUse{0};  // checked out, being opened or being checked
  int peak = 0;

  // The database's state as this pool met it last. Every connection that
  // could not be opened or was lost on the wire counts a failure; a
  // connection handed out after the latest failure and given back sound
  // clears it and says so in the log, so the log's latest word on the
  // database is the true one (the administrator tool's overview reads it).
  void NoteFailure() {
    const std::uint64_t n = ++failures;
    std::uint64_t latest = latestFailure.load();
    while (latest < n && !latestFailure.compare_exchange_weak(latest, n)) {
    }
  }
  void NoteSoundReturn(std::uint64_t takenAfter) {
    std::uint64_t latest = latestFailure.load();
    if (latest == 0 || takenAfter < latest) return;
    if (latestFailure.compare_exchange_strong(latest, 0)) addlogsync(kDatabaseBackLine);
  }
  std::atomic<std::uint64_t> failures{0};
  std::atomic<std::uint64_t> latestFailure{0};  // 0: none since the last sound use

 private:
  std::unique_ptr<PhysicalConnection> Connect();
  // kGone: closed by the server (replaced by another); kHung: the server
  // did not answer its ping within the read time-out.
  enum class Check { kSound, kGone, kHung };
  Check Healthy(PhysicalConnection& pc) const;
  // The idle connection to hand out next: the one the calling thread gave
  // back last, when it is idle, else the most recently used one.
  std::deque<std::unique_ptr<PhysicalConnection>>::iterator PickIdle();
  std::unique_ptr<Connection> Wrap(std::unique_ptr<PhysicalConnection> pc) {
    pc->takenAfter = failures.load();
    return std::unique_ptr<Connection>(new Connection(shared_from_this(), std::move(pc)));
  }
  int OpenLocked() const { return inUse.load() + static_cast<int>(idle.size()); }
};

namespace {

// A switch of the server behind the new connection (SELECT @@name): off
// only for a plain 0 or OFF; a server without the variable answers
// `missing`, any unclear answer counts as on. A connection lost on the
// question fails the connect.
bool ServerSwitchOn(MYSQL* m, std::string_view name, bool missing) {
  const std::string ask = "SELECT @@" + std::string(name);
  if (mysql_real_query(m, ask.data(), ask.size()) != 0) {
    const unsigned code = mysql_errno(m);
    if (IsConnectionLostError(code)) throw DbError(mysql_error(m), code, mysql_sqlstate(m));
    return code == ER_UNKNOWN_SYSTEM_VARIABLE ? missing : true;
  }
  MYSQL_RES* res = mysql_store_result(m);
  if (!res) {
    const unsigned code = mysql_errno(m);
    if (IsConnectionLostError(code)) throw DbError(mysql_error(m), code, mysql_sqlstate(m));
    return true;
  }
  MYSQL_ROW row = mysql_fetch_row(res);
  const bool off = row && row[0] && (std::string_view(row[0]) == "0" || text::SameTextAscii(row[0], "OFF"));
  mysql_free_result(res);
  return !off;
}

// Whether the server replicates as a Galera node: then the transactions
// keep their mark. A server built without wsrep is none.
bool IsGaleraNode(MYSQL* m) { return ServerSwitchOn(m, "wsrep_on", false); }

}  // namespace

std::unique_ptr<PhysicalConnection> PoolCore::Connect() {
  DbLibraryInit();
  auto pc = std::make_unique<PhysicalConnection>();
  pc->mysql = mysql_init(nullptr);
  if (!pc->mysql) throw DbError("mysql_init fehlgeschlagen");
  MYSQL* m = pc->mysql;
  my_bool off = 0;
  mysql_options(m, MYSQL_OPT_RECONNECT, &off);
  mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  unsigned int t = settings.connectTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &t);
  t = settings.readTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &t);
  t = settings.writeTimeoutSeconds;
  mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &t);
  my_bool noInfile = 0;
  mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &noInfile);
  if (settings.tls || !settings.tlsCaFile.empty()) {
    auto opt = [](const std::string& v) { return v.empty() ? nullptr : v.c_str(); };
    mysql_ssl_set(m, opt(settings.tlsKey), opt(settings.tlsCertificate), opt(settings.tlsCaFile),
                  nullptr, nullptr);
    if (!settings.tlsCaFile.empty()) {
      my_bool on = 1;
      mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
      mysql_options(m, MYSQL_OPT_SSL_ENFORCE, &on);
    }
  }
  if (settings.socket.empty()) {
    // "localhost" would otherwise mean the Unix socket.
    unsigned int proto = MYSQL_PROTOCOL_TCP;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &proto);
  }
  if (!mysql_real_connect(m, settings.host.c_str(), settings.user.c_str(),
                          settings.password.c_str(),
                          settings.database.empty() ? nullptr : settings.database.c_str(),
                          settings.port,
                          settings.socket.empty() ? nullptr : settings.socket.c_str(),
                          CLIENT_MULTI_RESULTS | CLIENT_PS_MULTI_RESULTS)) {
    throw DbError(mysql_error(m), mysql_errno(m), mysql_sqlstate(m));
  }
  pc->transactionMark = options.markEveryTransaction || IsGaleraNode(m);
  // Without the mark a run learns of a transaction the server ended from
  // the error that ended it (Connection::RolledBack).
  if (!pc->transactionMark) pc->timeoutRollsBack = ServerSwitchOn(m, "innodb_rollback_on_timeout", true);
  pc->lastUsed = SteadyClock::now();
  return pc;
}

PoolCore::Check PoolCore::Healthy(PhysicalConnection& pc) const {
  const auto idleFor = SteadyClock::now() - pc.lastUsed;
  if (idleFor < options.checkAfter) return Check::kSound;
  // An idle connection never has anything to read: data, end of file or an
  // error on its socket means the server has closed it.
  pollfd p{};
  p.fd = mysql_get_socket(pc.mysql);
  p.events = POLLIN;
  if (p.fd < 0) return Check::kGone;
  int r = ::poll(&p, 1, 0);
  if (r != 0) return Check::kGone;
  if (idleFor >= options.pingAfter) {
    const auto asked = SteadyClock::now();
    if (mysql_ping(pc.mysql) != 0) {
      // A ping that waited half its read time-out or more met a server that
      // does not answer: a new connection would only wait once more.
      const auto waited = SteadyClock::now() - asked;
      const bool hung = settings.readTimeoutSeconds > 0 &&
                        waited * 2 >= std::chrono::seconds(settings.readTimeoutSeconds);
      return hung ? Check::kHung : Check::kGone;
    }
  }
  return Check::kSound;
}

// A thread that goes on with the connection it used before keeps talking
// to the same server thread: under many threads, handing each a connection
// of another thread's making makes both sides wake on other cores every
// time, and the pool falls behind connections held by their threads.
std::deque<std::unique_ptr<PhysicalConnection>>::iterator PoolCore::PickIdle() {
  const auto me = std::this_thread::get_id();
  for (auto it = idle.end(); it != idle.begin();) {
    --it;
    if ((*it)->lastThread == me) return it;
  }
  return std::prev(idle.end());
}

std::unique_ptr<Connection> PoolCore::Acquire() {
  const auto deadline = SteadyClock::now() + options.checkoutWait;
  std::unique_lock lk(mu);
  for (;;) {
    while (!idle.empty()) {
      const auto at = PickIdle();
      auto pc = std::move(*at);
      idle.erase(at);
      ++inUse;
      lk.unlock();
      const Check state = Healthy(*pc);
      if (state == Check::kSound) return Wrap(std::move(pc));
      std::optional<DbError> hung;
      if (state == Check::kHung) hung.emplace(mysql_error(pc->mysql), mysql_errno(pc->mysql), mysql_sqlstate(pc->mysql));
      pc.reset();  // closes the dead one
      lk.lock();
      --inUse;
      if (hung) {
        lk.unlock();
        cv.notify_one();
        NoteFailure();
        throw *hung;
      }
    }
    if (OpenLocked() < options.maxConnections) {
      ++inUse;
      if (OpenLocked() > peak) peak = OpenLocked();
      lk.unlock();
      try {
        return Wrap(Connect());
      } catch (...) {
        NoteFailure();
        lk.lock();
        --inUse;
        lk.unlock();
        cv.notify_one();
        throw;
      }
    }
    if (cv.wait_until(lk, deadline) == std::cv_status::timeout && idle.empty() &&
        OpenLocked() >= options.maxConnections) {
      std::string msg = "Keine freie Datenbankverbindung nach " +
                        std::to_string(options.checkoutWait.count()) + " ms: alle " +
                        std::to_string(options.maxConnections) + " Verbindungen sind in Benutzung.";
      lk.unlock();
      addlogsync(msg);
      throw DbError(msg);
    }
  }
}

void PoolCore::Release(std::unique_ptr<PhysicalConnection> pc) {
  if (!pc->broken) {
    MYSQL* m = pc->mysql;
    if (m->net.pvio == nullptr) pc->broken = true;
  }
  if (!pc->broken) {
    MYSQL* m = pc->mysql;
    if (m->server_status & SERVER_STATUS_IN_TRANS) {
      if (mysql_rollback(m) != 0) pc->broken = true;
    }
    if (!pc->broken && !(m->server_status & SERVER_STATUS_AUTOCOMMIT)) {
      if (mysql_autocommit(m, 1) != 0) pc->broken = true;
    }
  }
  if (!pc->broken) NoteSoundReturn(pc->takenAfter);
  std::vector<std::unique_ptr<PhysicalConnection>> toClose;
  {
    std::lock_guard lk(mu);
    --inUse;
    if (pc->broken) {
      toClose.push_back(std::move(pc));
    } else {
      pc->lastUsed = SteadyClock::now();
      pc->lastThread = std::this_thread::get_id();
      idle.push_back(std::move(pc));
      while (!idle.empty() && idle.front()->lastUsed + options.closeIdleAfter < SteadyClock::now()) {
        toClose.push_back(std::move(idle.front()));
        idle.pop_front();
      }
    }
  }
  cv.notify_one();
  toClose.clear();
}

void PoolCore::CloseIdle() {
  std::deque<std::unique_ptr<PhysicalConnection>> old;
  {
    std::lock_guard lk(mu);
    old.swap(idle);
  }
  cv.notify_all();
}

}  // namespace detail

// ---- DbSettings ----

std::vector<std::string> DbSettings::LogLines() const {
  std::vector<std::string> lines{"DriverID=MySQL", "Protocol=TCPIP", "Database=" + database,
                                 "Server=" + host, "User_Name=" + user};
  if (port != 3306) lines.push_back("Port=" + std::to_string(port));
  return lines;
}

DbSettings DbSettingsFromIni(const IniFile& ini) {
  DbSettings s;
  s.host = ini.ReadString("Database", "Hostname", "127.0.0.1");
  s.database = ini.ReadString("Database", "Database", "VEKdb");
  s.user = ini.ReadString("Database", "User", "root");
  s.password = ini.ReadString("Database", "Passwort", "");
  long long port = ini.ReadInteger("Database", "Port", 3306);
  s.port = (port > 0 && port < 65536) ? static_cast<unsigned>(port) : 3306;
  const long long timeout = ini.ReadInteger("Database", "Timeout", 30);
  if (timeout > 0 && timeout <= 86400)
    s.readTimeoutSeconds = s.writeTimeoutSeconds = static_cast<unsigned>(timeout);
  return s;
}

DbSettings WithInteractiveTimeouts(DbSettings settings) {
  settings.connectTimeoutSeconds = settings.readTimeoutSeconds = settings.writeTimeoutSeconds =
      kInteractiveDbTimeoutSeconds;
  return settings;
}

void DbLibraryInit() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

bool IsConnectionLostError(unsigned code) {
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_COMMANDS_OUT_OF_SYNC:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_SERVER_LOST_EXTENDED:
    case CR_NET_PACKET_TOO_LARGE:
    case CR_UNKNOWN_ERROR:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case ER_NET_READ_ERROR:
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
    case ER_NET_PACKET_TOO_LARGE:
    case ER_NET_PACKETS_OUT_OF_ORDER:
      return true;
    default:
      return false;
  }
}

// ---- DbPool ----

DbPool::DbPool(DbSettings settings, DbPoolOptions options)
    : core_(std::make_shared<detail::PoolCore>(std::move(settings), options)) {}

DbPool::~DbPool() { core_->CloseIdle(); }

std::unique_ptr<Connection> DbPool::Acquire() { return core_->Acquire(); }

int DbPool::InUse() const { return core_->inUse.load(); }

int DbPool::Open() const {
  std::lock_guard lk(core_->mu);
  return core_->inUse.load() + static_cast<int>(core_->idle.size());
}

int DbPool::Idle() const {
  std::lock_guard lk(core_->mu);
  return static_cast<int>(core_->idle.size());
}

int DbPool::PeakOpen() const {
  std::lock_guard lk(core_->mu);
  return core_->peak;
}

void DbPool::CloseIdle() { core_->CloseIdle(); }

const DbSettings& DbPool::settings() const { return core_->settings; }
const DbPoolOptions& DbPool::options() const { return core_->options; }

// ---- Connection ----

Connection::Connection(std::shared_ptr<detail::PoolCore> pool,
                       std::unique_ptr<detail::PhysicalConnection> pc)
    : pool_(std::move(pool)), pc_(std::move(pc)) {}

Connection::~Connection() {
  if (pc_) pool_->Release(std::move(pc_));
}

st_mysql* Connection::handle() const { return pc_->mysql; }
detail::StatementCache& Connection::Statements() { return pc_->statements; }

void Connection::MarkBroken() { pc_->broken = true; }
void Connection::MarkLost() {
  pc_->broken = true;
  pool_->NoteFailure();
}
bool Connection::IsBroken() const { return pc_->broken; }

void Connection::RaiseLastError() {
  MYSQL* m = pc_->mysql;
  unsigned code = mysql_errno(m);
  if (IsConnectionLostError(code)) MarkLost();
  NoteError(code);
  throw DbError(code ? mysql_error(m) : "Unbekannter Datenbankfehler", code, mysql_sqlstate(m));
}

// A lock wait timeout ends only the statement unless the server is set to
// roll back on it (innodb_rollback_on_timeout, read when the connection was
// opened).
void Connection::NoteError(unsigned code) {
  if (code == ER_LOCK_DEADLOCK || code == ER_LOCK_TABLE_FULL ||
      (code == ER_LOCK_WAIT_TIMEOUT && pc_->timeoutRollsBack))
    pc_->rolledBack = true;
}
bool Connection::RolledBack() const { return pc_->rolledBack; }
void Connection::ForgetRolledBack() { pc_->rolledBack = false; }

void Connection::Execute(std::string_view sql) {
  MYSQL* m = pc_->mysql;
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) RaiseLastError();
  for (;;) {
    if (MYSQL_RES* res = mysql_store_result(m)) {
      mysql_free_result(res);
    } else if (mysql_field_count(m) != 0) {
      RaiseLastError();
    }
    int next = mysql_next_result(m);
    if (next < 0) break;
    if (next > 0) RaiseLastError();
  }
}

void Connection::StartTransaction() { Execute("START TRANSACTION"); }
void Connection::Commit() {
  if (mysql_commit(pc_->mysql) != 0) RaiseLastError();
}
void Connection::Rollback() {
  if (mysql_rollback(pc_->mysql) != 0) RaiseLastError();
}
bool Connection::InTransaction() const {
  return (pc_->mysql->server_status & SERVER_STATUS_IN_TRANS) != 0;
}
unsigned long Connection::ServerThreadId() const { return mysql_thread_id(pc_->mysql); }
bool Connection::NeedsTransactionMark() const { return pc_->transactionMark; }

// ---- The definition "VEK" ----

namespace {
std::mutex gVekMu;
std::shared_ptr<DbPool> gVek;
}  // namespace

void RegisterConnectionDef(const DbSettings& settings, DbPoolOptions options) {
  DbLibraryInit();
  auto pool = std::make_shared<DbPool>(settings, options);
  std::shared_ptr<DbPool> old;
  {
    std::lock_guard lk(gVekMu);
    old = std::move(gVek);
    gVek = std::move(pool);
  }
}

void UnregisterConnectionDef() {
  std::shared_ptr<DbPool> old;
  {
    std::lock_guard lk(gVekMu);
    old = std::move(gVek);
  }
}

bool ConnectionManagerActive() {
  std::lock_guard lk(gVekMu);
  return gVek != nullptr;
}

std::shared_ptr<DbPool> VekPool() {
  std::lock_guard lk(gVekMu);
  return gVek;
}

int DbConnectionsInUse() {
  auto p = VekPool();
  return p ? p->InUse() : 0;
}

}  // namespace vek
