// The endpoint table of the REST interface under /api: one row per
// endpoint, GET rows then POST rows, each with its gate (a switch of
// APIKonfig, the master-data switch of the service, or none), the name of
// its handler and the values of the caller's token it is given. Handlers
// are filled by the modules that answer them (SetEndpointHandler); a row
// whose handler is still empty answers 501 "<name> ist noch nicht
// verfügbar.".
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The gate of /api/getstammdaten: [API] StammDatenSync of vekweb.ini.
inline constexpr std::string_view kStammdatenGate = "bStammdaten";

enum class TokenValues { kNone, kOrt, kUser, kUserOrt };

struct APIEndpoint {
  std::string_view method;   // "GET" or "POST"
  std::string_view path;     // lower case
  std::string_view gate;     // a switch key, kStammdatenGate, or "" for none
  std::string_view handler;  // the handler's name
  TokenValues values;
};

const std::vector<APIEndpoint>& APIEndpoints();

// What the router hands a handler from the token, as its row asks.
struct APICaller {
  std::string user;  // "sub"
  std::string ort;   // "Ort"
};

using EndpointHandler =
    std::function<void(http::HttpRequest& request, http::HttpResponse& response,
                       const APICaller& caller)>;

// Fills the handler of the row with that path; raises std::invalid_argument
// for a path that is not in the table. Only before the service starts.
void SetEndpointHandler(std::string_view path, EndpointHandler handler);
// The handler of the row (empty while none is set).
const EndpointHandler& FindEndpointHandler(std::string_view path);

// The interface's own answers: getEndpoints (every switch of APIKonfig in
// its order, -1 on, 0 off) and getAPIVersion ("1.5.6"). Set into the table
// by RegisterInfoEndpoints.
inline constexpr std::string_view kAPIVersion = "1.5.6";
std::string EndpointsJSON();
void RegisterInfoEndpoints();

}  // namespace vek
