// The answer of a form post that changed something: a 303 "See Other" to a
// page of the service, so that reloading the page the browser shows after
// it asks for that page again instead of sending the form a second time.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// For a POST: status 303 and Location "service.html?" + query. Any other
// method keeps the answer as it is. The caller still writes the page as
// the body, so a script that reads the answer itself is served as before.
void SeeOtherAfterPost(const http::HttpRequest& request, http::HttpResponse& response,
                       std::string_view query);

// "<road>=<name>" and then "&<key>=<value>" for each pair, names and
// values percent-encoded ("showsite", "ereignisse" gives
// "showsite=ereignisse").
std::string PageQuery(std::string_view road, std::string_view name,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values = {});

}  // namespace vek
