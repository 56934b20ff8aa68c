/*
 * Answers the questions about a status by its place in the configured order or by a text search in
 * an option. Position is the base of the order rules; its 0 for an unknown status has to be
 * excluded wherever a comparison could meet it.
 */
#include "operations/statusrules.h"

namespace vek::statusrules {

bool IsStatusCharacter(std::string_view status) {
  return status.size() == 1 && status[0] >= '0' && status[0] <= '9';
}

int Position(std::string_view order, std::string_view status) {
  if (status.empty()) return 0;
  const std::size_t at = order.find(status);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

std::string StampColumn(int position) {
  if (position < 1 || position > kStampColumns) return {};
  return "STATUS" + std::to_string(position);
}

bool IsLast(std::string_view order, std::string_view status) {
  const int p = Position(order, status);
  return p > 0 && p == static_cast<int>(order.size());
}

bool IsSecondToLast(std::string_view order, std::string_view status) {
  const int p = Position(order, status);
  // Without p > 0 an unknown status would match in an order of one character, where L - 1 is 0 as
  // well.
  return p > 0 && p == static_cast<int>(order.size()) - 1;
}

bool ClearsNotReadyReason(std::string_view order, std::string_view status) {
  // In "347812" these are "1" (place 5) and "2" (place 6).
  return Position(order, status) >= 5;
}

bool IsShown(std::string_view shown, std::string_view status) {
  return !status.empty() && shown.find(status) != std::string_view::npos;
}

bool IsSuppressed(std::string_view suppressed, std::string_view oldStatus,
                  std::string_view newStatus) {
  if (oldStatus.empty() || newStatus.empty()) return false;
  std::string pair(oldStatus);
  pair += '-';
  pair += newStatus;
  // A plain search, so the separator between pairs is free: "1-2,3-4" suppresses 3 to 4 but not 4
  // to 3.
  return suppressed.find(pair) != std::string_view::npos;
}

bool IsNotReady(std::string_view notReady, std::string_view status) {
  return !status.empty() && status == notReady;
}

bool IsBusy(std::string_view order, std::string_view status) {
  const int p = Position(order, status);
  // For "347812" the range is 2 to 4, so "4", "7" and "8" are busy; an order shorter than four
  // characters has no busy status.
  return p >= 2 && p <= static_cast<int>(order.size()) - 2;
}

std::string DispatchStampColumn(std::string_view status) {
  const int p = Position(kDispatchOrder, status);
  return p == 1 || p == 2 ? StampColumn(p) : std::string();
}

}  // namespace vek::statusrules
