#include "core/db_transaction.h"

#include <mysqld_error.h>

#include <algorithm>
#include <exception>
#include <random>
#include <thread>

#include "core/logfile.h"

namespace vek {

bool IsTransactionConflict(const DbError& error) {
  if (dynamic_cast<const TransactionConflict*>(&error)) return true;
  switch (error.code()) {
    case ER_LOCK_DEADLOCK:
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_CHECKREAD:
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

}  // namespace

namespace detail {

void RunTransactionOnce(Connection& con, const std::function<void(Connection&)>& body,
                        const RetryPolicy& policy) {
  if (con.InTransaction()) {
    body(con);
    return;
  }
  const int attempts = std::max(1, policy.attempts);
  for (int attempt = 1;; ++attempt) {
    try {
      con.StartTransaction();
      body(con);
      con.Commit();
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
