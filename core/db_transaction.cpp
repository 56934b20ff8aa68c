#include "core/db_transaction.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <exception>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/logfile.h"

namespace vek {

bool IsTransactionConflict(const DbError& error) {
  if (dynamic_cast<const TransactionConflict*>(&error)) return true;
  switch (error.code()) {
    case ER_LOCK_DEADLOCK:
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_CHECKREAD:
    case ER_LOCK_TABLE_FULL:
      return true;
    default:
      return false;
  }
}

namespace {

void PauseBeforeTry(int done, const RetryPolicy& policy) {
  thread_local std::mt19937 random{std::random_device{}()};
  const long long grown = policy.pause.count() << std::min(done - 1, 16);
  const long long most = std::max<long long>(1, std::min<long long>(grown, policy.maxPause.count()));
  std::uniform_int_distribution<long long> pick(1, most);
  std::this_thread::sleep_for(std::chrono::milliseconds(pick(random)));
}

void RollbackQuietly(Connection& con) {
  if (con.IsBroken()) return;
  try {
    con.Rollback();
  } catch (const std::exception&) {
    // the connection is given back broken; the server ends the transaction
  }
}

// The mark that proves at the commit that the transaction is still the one
// begun: a Galera node may roll a transaction back for a replicated write
// and tell the client of it only on some commands (a prepare of a statement
// does not), so further statements would run outside it.
constexpr std::string_view kGuard = "vek_transaktion";

// autocommit is off while the body runs: after such a rollback the body's
// further statements begin a new transaction instead of being committed
// one by one, and that transaction lacks the mark. With autocommit off the
// mark's statement itself begins the transaction, and turning autocommit
// on again commits it: a run costs these four statements around its body
// (SET autocommit=0, SAVEPOINT, RELEASE SAVEPOINT, SET autocommit=1)
// instead of adding START TRANSACTION and COMMIT. The server reports a
// commit that fails (a certification, a deadlock) on the autocommit switch
// as on a COMMIT.
//
// Both statements of the start go out together and their answers are read
// after: one round trip. Should the switch fail, the mark that follows it
// does nothing (with autocommit on there is no transaction to mark) and the
// switch's failure is raised.
//
// A single server (no Galera node, read when the connection was opened)
// ends a transaction under its client only with an error on the statement
// that met the end, which the body passes on: there the run costs the two
// switches alone.
void Begin(Connection& con) {
  MYSQL* m = con.handle();
  if (!con.NeedsTransactionMark()) {
    if ((m->server_status & SERVER_STATUS_AUTOCOMMIT) && mysql_autocommit(m, 0) != 0) con.RaiseLastError();
    con.ForgetRolledBack();
    return;
  }
  const std::string mark = "SAVEPOINT " + std::string(kGuard);
  if (!(m->server_status & SERVER_STATUS_AUTOCOMMIT)) {
    con.Execute(mark);
    return;
  }
  static constexpr std::string_view kOff = "SET autocommit=0";
  if (mysql_send_query(m, kOff.data(), kOff.size()) != 0) con.RaiseLastError();
  if (mysql_send_query(m, mark.data(), mark.size()) != 0) {
    // The switch's answer may be on its way: the connection is not used again.
    con.MarkBroken();
    con.RaiseLastError();
  }
  if (mysql_read_query_result(m) != 0) {
    const unsigned code = mysql_errno(m);
    DbError failure(mysql_error(m), code, mysql_sqlstate(m));
    if (IsConnectionLostError(code))
      con.MarkLost();
    else if (mysql_read_query_result(m) != 0)  // the mark's answer
      con.MarkBroken();
    throw failure;
  }
  if (mysql_read_query_result(m) != 0) con.RaiseLastError();
}

constexpr std::string_view kRolledBack = "Die Transaktion wurde vom Datenbankserver zurückgerollt";

// Without the mark, a body that went on after an error which ended its
// transaction (one it tolerated, say) must not have what it ran after it
// committed as the whole: the run is tried again as after the mark's loss.
void Commit(Connection& con) {
  if (con.NeedsTransactionMark()) {
    try {
      con.Execute("RELEASE SAVEPOINT " + std::string(kGuard));
    } catch (const DbError& e) {
      if (e.code() != ER_SP_DOES_NOT_EXIST) throw;
      throw TransactionConflict(std::string(kRolledBack));
    }
  } else if (con.RolledBack()) {
    throw TransactionConflict(std::string(kRolledBack));
  }
  if (mysql_autocommit(con.handle(), 1) != 0) con.RaiseLastError();
}

void AutocommitOnQuietly(Connection& con) {
  if (con.IsBroken() || (con.handle()->server_status & SERVER_STATUS_AUTOCOMMIT)) return;
  // Turning autocommit on would commit what is still open.
  if (con.InTransaction()) RollbackQuietly(con);
  if (con.InTransaction() || mysql_autocommit(con.handle(), 1) != 0) con.MarkBroken();
}

// The connections whose transaction a run of this thread holds: a body
// that runs a short transaction of its own on one joins it, also when the
// server has ended it meanwhile. A connection is used by one thread at a
// time, and a body runs on its caller's thread.
thread_local std::vector<const Connection*> tOwned;

bool Owns(const Connection& con) { return std::find(tOwned.begin(), tOwned.end(), &con) != tOwned.end(); }

// Marks the connection as held by this run until it ends.
struct Owned {
  explicit Owned(Connection& c) : con(c) { tOwned.push_back(&con); }
  ~Owned() {
    tOwned.erase(std::find(tOwned.begin(), tOwned.end(), &con));
    AutocommitOnQuietly(con);
  }
  Connection& con;
};

}  // namespace

namespace detail {

void RunTransactionOnce(Connection& con, const std::function<void(Connection&)>& body,
                        const RetryPolicy& policy) {
  if (Owns(con) || con.InTransaction()) {
    body(con);
    return;
  }
  const Owned owned(con);
  const int attempts = std::max(1, policy.attempts);
  for (int attempt = 1;; ++attempt) {
    try {
      Begin(con);
      body(con);
      Commit(con);
      return;
    } catch (const DbError& e) {
      RollbackQuietly(con);
      if (!IsTransactionConflict(e) || con.IsBroken() || attempt >= attempts) throw;
      addlogsync(" Transaktion nach Konflikt wiederholt (Versuch " + std::to_string(attempt + 1) + "): " +
                 e.what());
      PauseBeforeTry(attempt, policy);
    } catch (...) {
      RollbackQuietly(con);
      throw;
    }
  }
}

}  // namespace detail

}  // namespace vek
