/*
 * Turns an outside token into a logged-in session and the start page. ConvertExternalToken
 * delivers text, ReadTokenOutput parses it into a TokenUser, and ExternalJWTLogin cuts the values,
 * settles role and department, opens the session and renders the page with it. The role has to be
 * set on the login before the department is looked at, and the session must exist before the page
 * is built.
 */
#include "api/singlesignon.h"

#include <exception>
#include <memory>

#include "api/jwtconnector.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/mdlanmeldung.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kLogLead = "Fehler bei JWT-Anmeldung";

bool TakeValue(std::string_view line, std::string_view key, std::string& value) {
  if (line.substr(0, key.size()) != key) return false;
  value = std::string(line.substr(key.size()));
  return true;
}

}  // namespace

// Walks the output line by line without needing a final newline. "benutzer=m1\r\nfunktion=EL"
// gives benutzer "m1" and funktion "EL"; the carriage return is dropped so that it does not become
// part of the value.
TokenUser ReadTokenOutput(std::string_view output) {
  TokenUser user;
  std::size_t i = 0;
  while (i < output.size()) {
    std::size_t end = output.find('\n', i);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(i, end - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    i = end + 1;
    std::string error;
    if (TakeValue(line, "benutzer=", user.benutzer) || TakeValue(line, "funktion=", user.funktion) ||
        TakeValue(line, "rolle=", user.rolle) || TakeValue(line, "ort=", user.ort))
      continue;
    if (TakeValue(line, "error=", error)) user.errors.push_back(std::move(error));
  }
  return user;
}

void ExternalJWTLogin(http::HttpRequest& request, http::HttpResponse& response) {
  try {
    std::string output;
    try {
      output = ConvertExternalToken(GetParam("auth", request));
    } catch (const std::exception& e) {
      addlogsync(std::string(kLogLead) + e.what());
      return;
    }
    const TokenUser token = ReadTokenOutput(output);
    for (const std::string& error : token.errors)
      addlogsync(std::string(kLogLead) + ": " + LogExcerpt(error));

    // Cut before the empty test and the role query, so the role is looked up by the same funktion
    // the session will hold.
    const std::string user = text::Utf8Left(token.benutzer, kTokenUserLength);
    const std::string funktion = text::Utf8Left(token.funktion, kTokenFunktionLength);
    if (user.empty() || funktion.empty()) {
      AnswerLoginPage(request, response,
                      "<span class=\"tally alert mb-2\">Auth fehlgeschlagen.</span>");
      return;
    }

    DbPool* pool = CurrentWebContext().pool;
    // A role from the token wins; the USERLEVEL of the function is queried only when the token
    // names none.
    const std::string role =
        !token.rolle.empty()
            ? token.rolle
            : GetSQLFieldByParams("SELECT USERLEVEL FROM LF_FUNKTIONEN WHERE FUNKTION =:param1",
                                  {DbValue(funktion)}, pool);
    LoginSession login;
    login.user = user;
    login.funktion = funktion;
    SetLoginRole(login, role);
    // A department named by the program stands for the role's own one.
    if (login.department && !token.ort.empty()) {
      login.ort = token.ort;
      login.ortsfeld = "ORT";
    }
    // The shared pointer keeps the session alive while Showsiteintern works with the raw pointer
    // below.
    std::shared_ptr<WebSession> session = OpenLoginSession(request, response, login);

    // The token stays out of the address bar and of what the page sees.
    http::HttpRequest clean = RequestWithoutSecrets(request);
    response.Redirect("service.html?showsite=start");
    Showsiteintern("start", "", clean, response, session.get());
  } catch (const std::exception& e) {
    // Exceptions from the login steps end here as a log line and do not reach the caller.
    addlogsync(std::string(kLogLead) + e.what());
  }
}

}  // namespace vek
