// The token endpoint /jwt: POST {"action":"login","username":…,"password":…}
// answers the access token (text/plain) and sets the refresh cookie;
// POST {"action":"refresh"} with the refresh cookie answers a new access
// token and sets both cookies.
//
// Answers: any other method or no body 405; a body that is not a JSON
// object with text members as asked 400 (logged "[DEBUG] [JWT] Request Body
// falsch strukturiert"); a refused login or refresh 401; the database away
// 503 "Die Datenbank ist zur Zeit nicht erreichbar."; a failure 500.
// None of them carries content. The refresh needs a verified refresh token
// (iss "VEKweb API - Refresh") of a login's chain whose user is still
// exactly one row of BENUTZER with the password hash the chain was made
// with (a password changed or reset since ends it), and whose login is no
// older than vekapi.ini [Token] AnmeldungGueltigSekunden; role and API
// right are read again as the login reads them. The new refresh token keeps
// the time of that login.
#pragma once

#include <string>
#include <string_view>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kAccessCookie = "VEKweb API - Access";
inline constexpr std::string_view kRefreshCookie = "VEKweb API - Refresh";

void jwtHandler(http::HttpRequest& request, http::HttpResponse& response);

// Exactly one BENUTZER row with the name (letter case ignored) and the
// password's hash: true, with its role (API_ORTSFELD as read; "*" for an
// empty one of an API user) and whether it has the API right (API_USER = 1).
// No row, two rows or a database failure: logged, false (a failure also
// sets *databaseDown, when given). No row (a wrong name or password, or a
// user locked out by 5 failed logins of any module, whose password is then
// not checked) is recorded as a failed login in USER_LOGINS, so /jwt and the
// browser share one lockout (the handler refuses a locked user before it
// checks). Names in log lines are cut; the password is never logged.
// *passwordHash (when given) gets the matched row's stored hash.
bool CheckAPILogin(std::string_view user, std::string_view password, std::string& role,
                   bool& api, bool* databaseDown = nullptr, std::string* passwordHash = nullptr);

// The cookies with the tokens, Max-Age 1800, HttpOnly, Secure under TLS.
// The access cookie goes to every path, the refresh cookie only to the token
// endpoint's path (cookiePath).
void SetAccessCookie(http::HttpResponse& response, const std::string& token, bool secure);
void SetRefreshCookie(http::HttpResponse& response, const std::string& token, bool secure,
                      std::string_view cookiePath);

}  // namespace vek
