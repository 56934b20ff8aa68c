// Values the situation module reads from requests and sessions, and the
// page answers of its actions.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek::lage {

// A whole decimal number (optional sign, digits only); nothing otherwise.
std::optional<long long> WholeNumber(std::string_view text);

// The session's situation (lageID); nothing without a session, for "-1"
// (no situation chosen) and for a value that is not a whole number.
std::optional<long long> SessionSituation(const WebSession* session);

// A session value, "" without a session.
std::string SessionValue(const WebSession* session, std::string_view name);

// The parameter text without the field and fdate lines of these columns
// (names compared ignoring case), so that a save cannot write them.
std::string WithoutFieldLines(std::string_view params, std::initializer_list<std::string_view> columns);

// The text a save stores for a column: the last field line naming it, with
// its line-break markers restored as the update restores them; "" without
// such a line.
std::string StoredFieldText(std::string_view params, std::string_view column);

// The answer of an action: the template rendered for this session and
// request, without a message.
void AnswerPage(std::string_view templatePath, http::HttpRequest& request,
                http::HttpResponse& response, WebSession* session);

}  // namespace vek::lage
