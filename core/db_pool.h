// The pooled database connections: the connection definition "VEK" of
// section Database of vekweb.ini, the pool behind it and the connection
// objects handed out of it (MariaDB Connector/C).
//
// - At most 115 connections exist at once (checked out plus idle). The
//   number checked out is the live counter the request dispatcher guards.
// - Idle connections are reused: the one the calling thread gave back last
//   when it is idle, otherwise the most recently used one. One idle for
//   longer than checkAfter is checked before it is handed out: a connection
//   the server has closed (KILL, restart, wait_timeout) is noticed on its
//   socket; one idle for longer than pingAfter is pinged as well. Dead ones
//   are replaced.
// - A connection that failed on the wire never goes back into the pool; an
//   open transaction is rolled back when the connection is given back (the
//   server reports one in every answer, so check-in costs no round trip
//   when none is open).
// - Each connection keeps the prepared statements of the texts it runs
//   again (db_stmtcache.h); they live and die with the connection.
// - Whether the server is a node of a Galera cluster (wsrep_on) is read once
//   when a connection is opened: RunTransaction's mark is needed only there.
// - A check-out that finds all connections in use waits up to checkoutWait,
//   then fails with a logged error.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace vek {

class IniFile;

// Where and how to connect.
struct DbSettings {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string database = "VEKdb";
  std::string user = "root";
  std::string password;  // never logged
  std::string socket;    // a Unix socket instead of TCP when set
  // TLS: with tls set, TLS is used when the server offers it; with a CA file
  // the server's certificate is verified against it and TLS is required.
  // Certificate and key are the client's own (optional).
  bool tls = false;
  std::string tlsCertificate;
  std::string tlsKey;
  std::string tlsCaFile;
  unsigned connectTimeoutSeconds = 5;
  // A statement waiting longer on the server's answer (or on sending) fails,
  // so a hung server cannot hold every pooled connection for ever.
  unsigned readTimeoutSeconds = 30;
  unsigned writeTimeoutSeconds = 30;

  // The lines of the connection definition as the start logs them: without
  // the password.
  std::vector<std::string> LogLines() const;
};

// Section Database of vekweb.ini: Hostname (default "127.0.0.1"), Database
// ("VEKdb"), User ("root"), Passwort (empty), Port (3306; the server's
// default port when the key is missing) and Timeout (seconds a statement may
// wait on reading or writing, default 30).
DbSettings DbSettingsFromIni(const IniFile& ini);

// A window waits on its connection: connecting, reading and writing give up
// after this many seconds, so a hung server brings the program's message
// instead of a frozen window (the desktop tools' connections).
inline constexpr unsigned kInteractiveDbTimeoutSeconds = 5;
DbSettings WithInteractiveTimeouts(DbSettings settings);

struct DbPoolOptions {
  int maxConnections = 115;
  std::chrono::milliseconds checkoutWait{5000};
  std::chrono::milliseconds checkAfter{500};    // idle this long: socket checked first
  std::chrono::milliseconds pingAfter{30000};   // idle this long: ping first
  std::chrono::milliseconds closeIdleAfter{600000};  // idle this long: close
  // Whether RunTransaction marks its transactions with a savepoint on every
  // server (db_transaction.h), not only on a Galera node; a test of the
  // node's road on a single server sets it.
  bool markEveryTransaction = false;
};

// mysql_library_init, once per process; call it before threads start (the
// service start and test main functions do). Safe to call again.
void DbLibraryInit();

class Connection;
class DbPool;

namespace detail {
struct PhysicalConnection;
class PoolCore;
class StatementCache;
}  // namespace detail

class DbPool {
 public:
  static constexpr int kMaxConnections = 115;

  explicit DbPool(DbSettings settings, DbPoolOptions options = {});
  ~DbPool();  // idle connections are closed; connections still out stay valid
  DbPool(const DbPool&) = delete;
  DbPool& operator=(const DbPool&) = delete;

  // A connection of its own for the caller; raises DbError when none can be
  // opened (server unreachable, all in use after the wait).
  std::unique_ptr<Connection> Acquire();

  int InUse() const;     // connections checked out (the live counter)
  int Open() const;      // physical connections (checked out + idle)
  int Idle() const;
  // Highest number of physical connections seen at once (tests, benchmark).
  int PeakOpen() const;
  void CloseIdle();

  const DbSettings& settings() const;
  const DbPoolOptions& options() const;

 private:
  std::shared_ptr<detail::PoolCore> core_;
};

// One open database connection, used by one thread at a time. Destroying it
// gives it back to its pool: a broken one is closed, an open transaction is
// rolled back first.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  st_mysql* handle() const;
  // The prepared statements kept on this connection (queries use them);
  // they go when the connection is closed.
  detail::StatementCache& Statements();
  // Raw statement on this connection (no parameters, no result rows kept).
  void Execute(std::string_view sql);
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // The server's id of this connection (CONNECTION_ID()).
  unsigned long ServerThreadId() const;
  // Whether a transaction on this connection needs RunTransaction's mark:
  // the server was a Galera node (wsrep_on) when it was opened, or its
  // answer was not clear, or the pool marks every transaction.
  bool NeedsTransactionMark() const;
  // Whether an error on this connection since the last ForgetRolledBack
  // said the server rolled the whole open transaction back (a deadlock, a
  // lock table run full, a lock wait timeout): statements after it run in a
  // transaction of their own, so a run that has no mark must not commit
  // them as its own. Every error raised through RaiseLastError or by a
  // query sets it.
  bool RolledBack() const;
  void ForgetRolledBack();
  // Notes an error the server answered (see RolledBack).
  void NoteError(unsigned code);
  // Set by queries when the connection failed on the wire; a broken
  // connection is closed instead of going back to the pool.
  void MarkBroken();
  // The same for a link found gone: the pool counts it as a database failure
  // (see kDatabaseBackLine).
  void MarkLost();
  bool IsBroken() const;
  // Raises DbError with the connection's last error (marking it broken when
  // the error means the link is gone).
  [[noreturn]] void RaiseLastError();

 private:
  friend class detail::PoolCore;
  Connection(std::shared_ptr<detail::PoolCore> pool, std::unique_ptr<detail::PhysicalConnection> pc);
  std::shared_ptr<detail::PoolCore> pool_;
  std::unique_ptr<detail::PhysicalConnection> pc_;
};

// The log line of a pool whose database failed (a connection could not be
// opened or was lost) and then served again: a connection handed out after
// the failure came back sound. Written once per such recovery.
inline constexpr std::string_view kDatabaseBackLine = "Datenbank wieder erreichbar.";

// True when the error number means the connection itself is gone.
bool IsConnectionLostError(unsigned code);

// ---- The connection definition "VEK" of the service ----

// Registers (or replaces) the definition and activates the connection
// manager; no connection is opened here.
void RegisterConnectionDef(const DbSettings& settings, DbPoolOptions options = {});
// Deactivates the connection manager and drops the definition; connections
// still out stay valid until they are given back.
void UnregisterConnectionDef();
bool ConnectionManagerActive();
// The pool of "VEK"; nullptr when not registered.
std::shared_ptr<DbPool> VekPool();
// Connections of "VEK" checked out now (0 when not registered): what the
// dispatcher's guard and "getdbconnections" report.
int DbConnectionsInUse();

}  // namespace vek
