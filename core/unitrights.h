// Who may act on a unit, for every user the rights limit: the browser's
// department and section users and the interface's roles other than "*".
// A unit bound to an operation (its EINSATZ, else the EINSATZNUMMER it
// remembers) belongs to those who may see that operation; a free unit to
// its own place (STANDORT).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

class Connection;

struct UnitHolder {
  std::string rufname;                 // the call sign as stored
  std::optional<long long> operation;  // EINSATZ, else EINSATZNUMMER
  std::string standort;                // empty when NULL
};

// The unit of that call sign, or of that UNIQUE_ID; nothing when there is
// none. Raises on a database failure.
std::optional<UnitHolder> ReadUnitHolder(Connection& con, std::string_view rufname);
std::optional<UnitHolder> ReadUnitHolderByUniqueId(Connection& con, std::string_view uniqueId);

// The rule: a bound unit when maySeeOperation passes for its operation, a
// free unit when its place is ownPlace (which must not be empty).
bool MayActOnUnit(const UnitHolder& unit, std::string_view ownPlace,
                  const std::function<bool(long long)>& maySeeOperation);

}  // namespace vek
