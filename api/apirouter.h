// The REST router of the interface (apiHandler): every request whose
// working path begins with "/api" while the interface is on.
//
// 1. "/api/openapi.json" and "/api/asyncapi.json" (the channel's
//    description) with Doku on: the file of that name in json/, no token.
// 2. The token: the cookie "VEKweb API - Access" when the request has one
//    (then nothing else counts), else the header "JWT", else
//    "Authorization: Bearer". None: 401.
// 3. Claim "API" not true: 403 "Der Nutzer hat keine Rechte um auf die API
//    zuzugreifen"; a token that cannot be read or does not verify: 401
//    "Token ist ungültig".
// 4. A POST whose token came in the cookie must pass the cross-site check
//    (a browser sends the cookie on its own); header tokens are never sent
//    by a browser on its own.
// 5. HEAD: 200 without content. GET and POST: the first row of the
//    endpoint table with the method, the path (compared whole, in lower
//    case) and its gate on; its handler answers. /api/getstammdaten with
//    the master-data export off and every other miss: 405 with its phrase.
// Refusals set their phrase after the status and carry no content; a
// failure inside the router is logged "Fehler API: " + message and answered
// 500 without content. Log lines show the path as received.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kNoAPIRight =
    "Der Nutzer hat keine Rechte um auf die API zuzugreifen";
inline constexpr std::string_view kInvalidToken = "Token ist ungültig";
inline constexpr std::string_view kInvalidEndpoint =
    "Der Befehl hat einen ungültigen Endpoint oder der Endpoint wurde vom Server deaktiviert.";
inline constexpr std::string_view kStammdatenOff =
    "Der Stammdatenexport ist serverseitig deaktiviert.";
// With [API] Aktiv off: /api, /jwt and the channel's handshakes are refused
// 503 with this reason phrase (never a page, never a token).
inline constexpr std::string_view kInterfaceOff = "Die Schnittstelle ist nicht aktiv.";

struct APIRequestContext {
  // The path without the service's URL token ("/api/..."); the path as
  // received when there is none.
  std::string workingPath;
  // [API] StammDatenSync.
  bool stammdaten = false;
  // The program folder (json/openapi.json).
  std::filesystem::path folder;
  // The cross-site check's finding: the foreign origin a browser names, or
  // empty when the request comes from the service's own pages or no browser.
  std::function<std::string(const http::HttpRequest&)> foreignOrigin;
  // The phrase of that refusal (the cross-site check's message).
  std::string_view foreignRefusal;
};

void apiHandler(http::HttpRequest& request, http::HttpResponse& response,
                const APIRequestContext& context) noexcept;

}  // namespace vek
