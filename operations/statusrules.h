// The rules every status and dispatch writer applies, as pure functions of
// the option texts (operations/statusoptions.h):
//
//   order   STATUSREIHENFOLGE, the statuses a unit passes through in an
//           operation, one character each ("347812")
//   P       the 1-based place of a status in the order, 0 when it is not in
//   L       the length of the order
//
//   stamp        a status at P > 0 stamps EM_EINSAETZE column "STATUS" + P
//                (STATUS1..STATUS6; a place beyond 6 stamps nothing)
//   end          P = L ends the assignment row (AKTIV = 0) and frees the unit
//   release      P = L - 1 frees the unit but keeps its EINSATZNUMMER
//   shown        only a status of DARGESTELLTERSTATUS changes the unit row
//   suppressed   old + "-" + new inside UNTERDRSTATUS ignores the change
//   not ready    the status NICHTEINSATZKLAR is never dispatched
//   busy         2 <= P <= L - 2: refused by automatic dispatch
//   dispatch     a dispatched unit in "3" or "4" (always of "347812") gives
//                its new row STATUS1 or STATUS2 = its status time
#pragma once

#include <string>
#include <string_view>

namespace vek::statusrules {

// The status order the dispatch stamp reads, whatever the configured one.
inline constexpr std::string_view kDispatchOrder = "347812";
// EM_EINSAETZE has stamp columns STATUS1 .. STATUS6.
inline constexpr int kStampColumns = 6;

// A status as the browser and the interface may set it: exactly one digit.
bool IsStatusCharacter(std::string_view status);

// P: where the status text first occurs in the order, counted from 1; 0 for
// an empty status or one that does not occur.
int Position(std::string_view order, std::string_view status);

// "STATUS" + p for p from 1 to 6; empty for any other p.
std::string StampColumn(int position);

// P > 0 and P = L: the last status of the order.
bool IsLast(std::string_view order, std::string_view status);
// P > 0 and P = L - 1: the second to last status of the order.
bool IsSecondToLast(std::string_view order, std::string_view status);
// P >= 5: the status ends the not-ready reason (S6_GRUND, S6_TIME).
bool ClearsNotReadyReason(std::string_view order, std::string_view status);

// The status occurs in the shown statuses.
bool IsShown(std::string_view shown, std::string_view status);

// old + "-" + new occurs anywhere in the suppressed pairs. A unit without
// a status (old empty) makes no pair.
bool IsSuppressed(std::string_view suppressed, std::string_view oldStatus,
                  std::string_view newStatus);

// The status equals the not-ready status (an empty status never does).
bool IsNotReady(std::string_view notReady, std::string_view status);

// 2 <= P <= L - 2: a unit on its way through an operation.
bool IsBusy(std::string_view order, std::string_view status);

// The column of a new assignment row that takes the unit's status time at
// dispatch: "STATUS1" for "3", "STATUS2" for "4" (places in "347812");
// empty for every other status.
std::string DispatchStampColumn(std::string_view status);

}  // namespace vek::statusrules
