/*
 * Reads one row of EINSATZMITTEL by call sign or UNIQUE_ID and decides from such a row who may act
 * on the unit. The decision reads no database itself; it asks the caller's function about the
 * operation.
 */
#include "core/unitrights.h"

#include "core/db_helpers.h"
#include "core/namekey.h"

namespace vek {

namespace {

constexpr std::string_view kColumns =
    "SELECT RUFNAME, COALESCE(EINSATZ, EINSATZNUMMER), COALESCE(STANDORT, '') FROM EINSATZMITTEL WHERE ";

std::optional<UnitHolder> ReadBy(Connection& con, std::string_view column, std::string_view value) {
  // The column name becomes part of the SQL text, so it must stay a constant of this file; the
  // value is bound as a parameter.
  auto q = OpenQuery(con, std::string(kColumns) + std::string(column) + " = :param1 LIMIT 1", {DbValue(value)});
  if (q->Eof()) return std::nullopt;
  UnitHolder unit;
  unit.rufname = q->Field(0).AsString();
  if (!q->Field(1).IsNull()) unit.operation = q->Field(1).AsInteger();
  unit.standort = q->Field(2).AsString();
  return unit;
}

}  // namespace

std::optional<UnitHolder> ReadUnitHolder(Connection& con, std::string_view rufname) {
  return ReadBy(con, "RUFNAME", rufname);
}

std::optional<UnitHolder> ReadUnitHolderByUniqueId(Connection& con, std::string_view uniqueId) {
  return ReadBy(con, "UNIQUE_ID", uniqueId);
}

bool MayActOnUnit(const UnitHolder& unit, std::string_view ownPlace,
                  const std::function<bool(long long)>& maySeeOperation) {
  // For a bound unit this answer is final: a matching place does not help when the function
  // refuses.
  if (unit.operation) return maySeeOperation(*unit.operation);
  return !ownPlace.empty() && SameName(unit.standort, ownPlace);
}

}  // namespace vek
