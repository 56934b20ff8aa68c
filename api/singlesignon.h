// Single sign-on: a portal opens service.html?action=auth&auth=<its token>
// and the user lands on the start page of their function without a
// password. The token program (api/jwtconnector.h) checks the token and
// prints the user; the session is opened by the login's own code
// (core/mdlanmeldung.h), then the start page is shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// Cuts of the session values taken from the token program (characters).
inline constexpr std::size_t kTokenUserLength = 20;
inline constexpr std::size_t kTokenFunktionLength = 24;

// The lines of the token program's output: "benutzer=", "funktion=",
// "rolle=", "ort=" and "error=" at the beginning of a line (case counts);
// the value is the rest of the line, a later line wins; other lines are
// ignored. Errors are kept in their order.
struct TokenUser {
  std::string benutzer;
  std::string funktion;
  std::string rolle;
  std::string ort;
  std::vector<std::string> errors;
};
TokenUser ReadTokenOutput(std::string_view output);

// The request action=auth without a session: the parameter auth is the
// outside token. Success: the session and its cookie, a redirect to the
// start page and that page as the content. Without user or function: the
// login page with "Auth fehlgeschlagen.". Without the program: a log line
// and no content.
void ExternalJWTLogin(http::HttpRequest& request, http::HttpResponse& response);

}  // namespace vek
