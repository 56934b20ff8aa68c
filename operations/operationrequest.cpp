/*
 * Settles which operation a browser request may act on and holds the small helpers used when
 * answering it. GuardedOperationNumber compares the raw parameter with the result of the checked
 * reader, and RequiredOperationNumber builds on it, giving the text as a number or writing the
 * refusal into the response. The user helpers accept a null session and then give an empty name.
 */
#include "operations/operationrequest.h"

#include "core/db_helpers.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/wholenumber.h"
#include "platform/text.h"

namespace vek {

std::string GuardedOperationNumber(const http::HttpRequest& request, const WebSession* session) {
  const std::string given = GetParam("einsatznummer", request);
  if (given.empty()) return {};
  const std::string checked = GetCheckedParam("einsatznummer", request, session);
  // The checked reader may give back something other than what was sent. Such a value counts as
  // refused, so an action does not run on an operation the browser did not name.
  return checked == given ? checked : std::string();
}

std::optional<long long> RequiredOperationNumber(const http::HttpRequest& request, http::HttpResponse& response,
                                                 const WebSession* session) {
  const std::string given = GuardedOperationNumber(request, session);
  if (given.empty()) {
    response.SetText("Keine Einsatznummer");
    return std::nullopt;
  }
  // A raise here leaves the response as it was, so the caller has to catch it and write the
  // answer.
  return WholeNumberOrRaise(given);
}

// A NULL STATUS counts as open: COALESCE turns it into '', while a bare comparison with NULL would
// drop the row.
bool OperationIsOpen(Connection& con, long long number) {
  auto q = OpenQuery(con,
                     "SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :param1"
                     " AND COALESCE(STATUS, '') <> 'Geschlossen'",
                     {DbValue(number)});
  return !q->Eof();
}

std::string SessionUser(const WebSession* session) {
  return session ? session->Value("benutzer") : std::string();
}

void PlainAnswer(http::HttpResponse& response, std::string_view text) {
  response.SetContentType("text/plain");
  response.SetText(std::string(text));
}

std::string ChangeUserOf(const WebSession* session) { return text::Utf8Left(SessionUser(session), 20); }

}  // namespace vek
