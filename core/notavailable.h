// The answer of a route or branch whose module is not there yet.
#pragma once

#include <string_view>

#include "platform/http_response.h"

namespace vek {

// Status 501 with the text "<name> ist noch nicht verfügbar." and the log
// line "<name> noch nicht verfügbar." through addlogsync.
void AnswerNotAvailable(std::string_view name, http::HttpResponse& response);

}  // namespace vek
