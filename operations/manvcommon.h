// The common start of the mass-casualty actions.
#pragma once

#include <optional>
#include <string>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The request's operation number (einsatznummer) when the operation is not
// closed and the number is a whole number; nothing otherwise.
std::optional<std::string> ManvOperation(http::HttpRequest& request, http::HttpResponse& response,
                                         WebSession* session);

}  // namespace vek
