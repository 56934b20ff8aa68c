// Short transactions that other writers may race (numbers, bindings,
// imports): RunTransaction runs a body as one transaction (autocommit off,
// a savepoint as its mark, committed by turning autocommit on again) on one
// connection and runs it again, after a short random pause, when the
// server gave the transaction up for a conflict:
// - a deadlock (1213; a Galera cluster reports a failed certification and a
//   transaction aborted for a replicated write the same way),
// - a lock wait timeout (1205),
// - a changed record (1020),
// - a lock table run full (1206: the server rolls the whole transaction
//   back, not only the statement),
// - or a conflict the body reports itself (TransactionConflict), for example
//   a duplicate key that a new draw of the number mends.
// - or a transaction the server ended under the body without saying so on
//   the statement that met it (a Galera node rolls a transaction back for a
//   replicated write, and a statement prepare does not report it): the body
//   runs with autocommit off, so nothing after such an end is stored by
//   itself, and on a Galera node (Connection::NeedsTransactionMark) a
//   savepoint set at the start must still be there at the commit. A single
//   server reports every such end on the statement that met it (the cases
//   above), so its transactions go without the savepoint.
// Every other failure is raised at once; a lost connection is never tried
// again (whether its commit arrived is unknown).
//
// The body writes only through the connection it is given and keeps what
// goes outside (telegrams, the answer) for after the commit: it may run
// several times, and only the last run's writes are committed. After the
// last try the conflict is raised as DbError; nothing of the body is stored.
//
// On a connection that is already in a transaction (or held by an outer
// RunTransaction) the body runs once as part of it: the owner of the outer
// transaction commits and retries.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "core/db_pool.h"
#include "core/db_value.h"

namespace vek {

// Raised by a body for a conflict that a new run mends.
class TransactionConflict : public DbError {
 public:
  explicit TransactionConflict(const std::string& message) : DbError(message) {}
};

// True for the server's conflict errors above and for TransactionConflict.
bool IsTransactionConflict(const DbError& error);

struct RetryPolicy {
  int attempts = 16;
  // The pause before try n+1 is drawn from 1 ms to pause * 2^(n-1), at most
  // maxPause: writers that keep meeting each other (the nodes of a cluster
  // writing one situation) spread out.
  std::chrono::milliseconds pause{10};
  std::chrono::milliseconds maxPause{400};
};

namespace detail {
void RunTransactionOnce(Connection& con, const std::function<void(Connection&)>& body,
                        const RetryPolicy& policy);
}

template <class F>
auto RunTransaction(Connection& con, F&& body, const RetryPolicy& policy = {}) {
  using R = std::invoke_result_t<F&, Connection&>;
  if constexpr (std::is_void_v<R>) {
    detail::RunTransactionOnce(con, [&](Connection& c) { body(c); }, policy);
  } else {
    std::optional<R> out;
    detail::RunTransactionOnce(con, [&](Connection& c) { out.emplace(body(c)); }, policy);
    return std::move(*out);
  }
}

}  // namespace vek
