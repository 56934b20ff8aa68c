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

}  // namespace vek
