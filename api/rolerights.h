// What an interface role may act on. "*" acts on everything, without a
// database access; every other role only on operations released to it
// (einsatz_freigabe, main place not required) and on units by the rule of
// core/unitrights.h, the role standing for its own place. A refused record
// or message is skipped with one log line naming what and the role.
#pragma once

#include <string>
#include <string_view>

#include "core/json_record.h"
#include "core/unitrights.h"

namespace vek {

class Connection;
class Query;

// The operation is released to the role.
bool RoleMayActOnOperation(Query& query, std::string_view role, long long operation);

// The unit by the rule; no log line.
bool RoleMayActOnUnit(Query& query, std::string_view role, const UnitHolder& unit);

// The unit of that call sign; a call sign without a unit is refused (to a
// role other than "*"). Logs a refusal.
bool RoleMayActOnUnitNamed(Connection& con, std::string_view role, std::string_view rufname);

// A unit record of the crew and section writers (the unit named by its
// UNIQUE_ID, else by the call sign taken out of it): the unit by the rule;
// a STANDORT other than the stored one only for a unit of the role's own
// place; an EINSATZ or EINSATZNUMMER the record sets only of an operation
// released to the role. Logs a refusal.
bool RoleMayWriteUnitRecord(Connection& con, std::string_view role, const JsonRecord& record,
                            std::string_view rufname);

// A unit the dispatch binds: an existing one by the rule; a call sign
// without a unit (the dispatch makes it an outside unit) when the operation
// it goes to is released to the role. Logs a refusal.
bool RoleMayDispatchUnit(Connection& con, std::string_view role, std::string_view rufname, long long operation);

// "[ERROR] Keine Berechtigung der Rolle <role> für <subject>, übersprungen",
// each outside text cut to a bounded length.
void LogRoleRefusal(std::string_view role, std::string_view subject);

}  // namespace vek
