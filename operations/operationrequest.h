// The operation a request of the browser names, as every operation action
// reads it: the parameter einsatznummer through the guarded reader (users of
// a department or section see only their own operations; a number refused
// to them reads as no number), and whether the operation is still open.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class Connection;

// The guarded einsatznummer; "" when none is given or it is refused.
std::string GuardedOperationNumber(const http::HttpRequest& request, const WebSession* session);

// The guarded einsatznummer as a number. None given or refused: answers
// "Keine Einsatznummer" and gives nothing; not a whole number: raises.
std::optional<long long> RequiredOperationNumber(const http::HttpRequest& request, http::HttpResponse& response,
                                                 const WebSession* session);

// True when an operation with that number has a STATUS other than
// "Geschlossen" (an unknown number is not open).
bool OperationIsOpen(Connection& con, long long number);

// The session's user name ("" without a session).
std::string SessionUser(const WebSession* session);

// A short answer for the page script: plain text, never markup.
void PlainAnswer(http::HttpResponse& response, std::string_view text);

// The first 20 characters of the user name, for LASTCHANGE_USER columns.
std::string ChangeUserOf(const WebSession* session);

}  // namespace vek
