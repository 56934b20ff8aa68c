// The guarded reader of request values: users of a department (session
// value ortsfeld set) and users of an operation section (userlevel
// "abschnitt") get the parameter einsatznummer only for operations that
// belong to them; every other name, every other user and a request without
// a session get GetParam's value unchanged. A refused value is empty, the
// same as a missing one.
#pragma once

#include <string>
#include <string_view>

namespace vek {

class Connection;
class DbPool;
class WebSession;

namespace http {
class HttpRequest;
class HttpResponse;
}

// On a connection of its own (from the given pool, else "VEK"). A failure
// is logged as "Fehler bei GetCheckedParam: " + message and gives "".
std::string GetCheckedParam(std::string_view name, std::string_view params, const WebSession* session,
                            DbPool* pool = nullptr);
std::string GetCheckedParam(std::string_view name, const http::HttpRequest& request,
                            const WebSession* session, DbPool* pool = nullptr);

// The same on a given connection. A failure is logged as
// "Fehler bei GetCheckedParamDB: " + message and gives "".
std::string GetCheckedParamDB(std::string_view name, std::string_view params, const WebSession* session,
                              Connection& con);
std::string GetCheckedParamDB(std::string_view name, const http::HttpRequest& request,
                              const WebSession* session, Connection& con);

// True for sessions the rule limits: department and section users.
bool SessionIsLimited(const WebSession* session);

// The same rule for an operation given as a number, on a given connection:
// true for sessions the rule does not limit.
bool SessionMaySeeOperation(Connection& con, const WebSession* session, long long einsatznummer);

// Units: a session the rule limits acts only on a unit bound to an
// operation it may see (the unit's EINSATZ, else the EINSATZNUMMER it
// remembers) or, when the unit is free, on a unit whose STANDORT is the
// session's own place (its non-empty value ort). A call sign without a unit
// is refused to it as well. Raises on a database failure.
bool SessionMayActOnUnit(Connection& con, const WebSession* session, std::string_view rufname);
// Whether the unit is of the session's own place (STANDORT equals its
// non-empty ort): only such a unit may be moved to another place by it.
bool UnitOfOwnPlace(Connection& con, const WebSession* session, std::string_view rufname);

// The answer to a refused request of such a session: status 403 and the
// plain text "Keine Berechtigung!".
void AnswerNoRight(http::HttpResponse& response);

}  // namespace vek
