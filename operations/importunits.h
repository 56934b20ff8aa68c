// Which units an operation import may bind. Imports of department and
// section sessions bind only units of the session's own place; every other
// unit of the file is skipped (neither created, bound nor changed) and
// named afterwards. Imports of other users bind every free unit.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

class Connection;

struct ImportUnits {
  // Empty: every unit may be bound. Asked on the import's own connection,
  // inside its transaction.
  std::function<bool(Connection& con, std::string_view rufname)> mayBind;
  // The call signs skipped, in the file's order.
  std::vector<std::string> skipped;

  // A new try of the import's transaction: nothing skipped yet.
  void Restart() { skipped.clear(); }

  // True when the unit may be bound; else it is noted as skipped.
  bool Admit(Connection& con, std::string_view rufname) {
    if (!mayBind || mayBind(con, rufname)) return true;
    skipped.emplace_back(rufname);
    return false;
  }
};

}  // namespace vek
