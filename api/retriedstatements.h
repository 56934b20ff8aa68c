// The statements around an announcement (the release look-ups, the push
// stamp, the event log row, the telegram translator's look-ups) on a pooled
// connection of their own, in one short transaction that is run again on a
// deadlock or a failed certification (RunTransaction), as the writes are:
// an event is not lost to a conflict of its bookkeeping.
#pragma once

#include <utility>

#include "core/db_helpers.h"
#include "core/db_transaction.h"

namespace vek {

// body(Connection&) on a connection of its own; what it returns. The body
// may run several times: it starts its results afresh at each run.
template <class F>
auto RunRetried(F&& body) {
  auto con = NewConnection();
  return RunTransaction(*con, std::forward<F>(body));
}

}  // namespace vek
