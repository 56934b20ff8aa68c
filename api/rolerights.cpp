/*
 * Decides whether an interface role may touch an operation or a unit, and logs a refusal where a
 * whole record or message gets skipped. The checks build on each other: unit checks hand the
 * operation check to MayActOnUnit as a callback, and the three that take a Connection first read
 * the unit's holder, then share one query for the follow-up checks. The role "*" leaves each check
 * at its first line, before the database is used.
 */
#include "api/rolerights.h"

#include <optional>

#include "api/freigabecheck.h"
#include "api/inboundrecords.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/namekey.h"
#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::size_t kLoggedText = 100;

bool Everything(std::string_view role) { return role == "*"; }

std::string UnitSubject(std::string_view rufname) { return "Einsatzmittel " + text::Utf8Left(rufname, kLoggedText); }

// The operation a member of the record names, when it names one (not
// NULL): it must be a whole number of an operation released to the role.
bool NamedOperationAllowed(Query& query, std::string_view role, const JsonRecord& record, const std::string& name) {
  const auto it = record.find(name);
  // A member that is absent or NULL names no operation, so there is nothing to refuse.
  if (it == record.end() || record.IsNull(name)) return true;
  const std::optional<std::int64_t> n = ParseWholeNumber(it->second);
  // Text that is no whole number is refused rather than ignored: "12a" yields no number and so
  // false.
  return n && RoleMayActOnOperation(query, role, *n);
}

}  // namespace

bool RoleMayActOnOperation(Query& query, std::string_view role, long long operation) {
  return Everything(role) || CheckFreigabe(query, role, operation, false);
}

bool RoleMayActOnUnit(Query& query, std::string_view role, const UnitHolder& unit) {
  if (Everything(role)) return true;
  return MayActOnUnit(unit, role, [&](long long operation) { return RoleMayActOnOperation(query, role, operation); });
}

bool RoleMayActOnUnitNamed(Connection& con, std::string_view role, std::string_view rufname) {
  if (Everything(role)) return true;
  const std::optional<UnitHolder> unit = ReadUnitHolder(con, rufname);
  auto query = NewQuery(con);
  if (unit && RoleMayActOnUnit(*query, role, *unit)) return true;
  LogRoleRefusal(role, UnitSubject(rufname));
  return false;
}

bool RoleMayWriteUnitRecord(Connection& con, std::string_view role, const JsonRecord& record,
                            std::string_view rufname) {
  if (Everything(role)) return true;
  const std::string uniqueId = MemberText(record, "UNIQUE_ID");
  const std::optional<UnitHolder> unit =
      !uniqueId.empty() ? ReadUnitHolderByUniqueId(con, uniqueId) : ReadUnitHolder(con, rufname);
  auto query = NewQuery(con);
  bool allowed = unit && RoleMayActOnUnit(*query, role, *unit);
  // Testing allowed first also guards unit, which is empty when nothing was found. Example: stored
  // STANDORT "A", record "B": role "A" may move the unit, role "B" may not, even if the unit rule
  // let it through.
  if (allowed && record.contains("STANDORT") && !SameName(MemberText(record, "STANDORT"), unit->standort))
    allowed = SameName(unit->standort, role);
  allowed = allowed && NamedOperationAllowed(*query, role, record, "EINSATZ") &&
            NamedOperationAllowed(*query, role, record, "EINSATZNUMMER");
  if (!allowed) LogRoleRefusal(role, UnitSubject(unit ? std::string_view(unit->rufname) : rufname));
  return allowed;
}

bool RoleMayDispatchUnit(Connection& con, std::string_view role, std::string_view rufname, long long operation) {
  if (Everything(role)) return true;
  const std::optional<UnitHolder> unit = ReadUnitHolder(con, rufname);
  auto query = NewQuery(con);
  // The operation decides only when no unit has the call sign; for an existing unit it is not
  // consulted.
  if (unit ? RoleMayActOnUnit(*query, role, *unit) : RoleMayActOnOperation(*query, role, operation)) return true;
  LogRoleRefusal(role, UnitSubject(rufname));
  return false;
}

// Only the role is cut here; the subject is written as given, so callers bound it first, as
// UnitSubject does.
void LogRoleRefusal(std::string_view role, std::string_view subject) {
  addlogsync("[ERROR] Keine Berechtigung der Rolle " + text::Utf8Left(role, kLoggedText) + " für " +
             std::string(subject) + ", übersprungen");
}

}  // namespace vek
