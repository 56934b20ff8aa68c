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

struct ImportUnits {
  // Empty: every unit may be bound.
  std::function<bool(std::string_view rufname)> mayBind;
  // The call signs skipped, in the file's order.
  std::vector<std::string> skipped;

  // True when the unit may be bound; else it is noted as skipped.
  bool Admit(std::string_view rufname) {
    if (!mayBind || mayBind(rufname)) return true;
    skipped.emplace_back(rufname);
    return false;
  }
};

}  // namespace vek
