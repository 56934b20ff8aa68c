#include "api/apirouter.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "api/apiendpoints.h"
#include "api/apikonfig.h"
#include "api/jwt.h"
#include "api/jwthandler.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/notavailable.h"
#include "platform/text.h"

namespace vek {

namespace {

enum class Carrier { kCookie, kHeader };

struct Token {
  std::string text;
  Carrier carrier;
};

void Refuse(http::HttpResponse& response, int status, std::string_view phrase = {}) {
  response.SetStatus(status, phrase);
  response.SetText({});
}

std::optional<Token> TakeToken(const http::HttpRequest& request) {
  if (request.hasCookie(kAccessCookie))
    return Token{request.cookie(kAccessCookie), Carrier::kCookie};
  std::string header = request.header("JWT");
  if (!header.empty()) return Token{std::move(header), Carrier::kHeader};
  auto [kind, value] = request.authorization();
  if (text::SameTextAscii(kind, "Bearer") && !value.empty())
    return Token{std::move(value), Carrier::kHeader};
  return std::nullopt;
}

// A claim the endpoint needs: its text, or the reader's failure for a claim
// that is not a text.
const std::string& NeededClaim(const std::optional<std::string>& claim, const char* name) {
  if (!claim) throw std::runtime_error(std::string("Claim ") + name + " ist kein Text");
  return *claim;
}

bool GateOn(std::string_view gate, const APIRequestContext& ctx) {
  if (gate.empty()) return true;
  if (gate == kStammdatenGate) return ctx.stammdaten;
  return CurrentAPIKonfig().Switch(gate);
}

// The descriptions served without a token while Doku is on: the REST
// interface and the WebSocket channel, each a file of json/.
constexpr std::string_view kDescriptions[] = {"openapi.json", "asyncapi.json"};

// The file name of the description the lower-cased path names, or empty.
std::string_view DescriptionOf(std::string_view path) {
  constexpr std::string_view kPrefix = "/api/";
  if (path.substr(0, kPrefix.size()) != kPrefix) return {};
  for (std::string_view name : kDescriptions)
    if (path.substr(kPrefix.size()) == name) return name;
  return {};
}

void ServeDescription(http::HttpResponse& response, const APIRequestContext& ctx, std::string_view name) {
  const auto file = ctx.folder / "json" / std::string(name);
  if (!response.SetFile(file, "application/json"))
    throw std::runtime_error("Die Datei json\\" + std::string(name) + " kann nicht gelesen werden.");
  response.SetHeader("Cache-Control", "public, max-age=99600;");
}

void Route(http::HttpRequest& request, http::HttpResponse& response, const APIRequestContext& ctx) {
  const APIKonfig& konfig = CurrentAPIKonfig();
  const std::string path = text::AsciiLower(ctx.workingPath);
  // The path as the log shows it: as sent, without the service's URL token.
  const auto sent = [&] { return LogExcerpt(ctx.workingPath); };
  response.SetHeader("Cache-Control", "no-store");

  if (const std::string_view name = DescriptionOf(path); !name.empty() && konfig.Switch("Doku"))
    return ServeDescription(response, ctx, name);

  const auto token = TakeToken(request);
  if (!token) return Refuse(response, 401);
  // The claims are read once; the signature and the expiry are checked
  // before any of them is used for more than the log. A token verified on
  // this thread before under the same key is only checked for its expiry.
  std::optional<JWTClaims> claims = VerifiedJWTClaims(token->text);
  // The "sub" for the log (read before the token is verified, so cut as
  // any outside text); empty when it cannot be read.
  const auto sub = [&] { return claims && claims->sub ? LogExcerpt(*claims->sub) : std::string(); };
  if (!claims) {
    claims = ReadJWTClaims(token->text);
    if (!claims) return Refuse(response, 401, kInvalidToken);  // not a token at all
    if (!claims->api) {
      addlogsync(
          "[DEBUG] [API] Zugriff auf die API wurde verhindert, da der Benutzer keinen Zugriff auf "
          "die API hat! (Benutzer: " +
          sub() + ")");
      return Refuse(response, 403, kNoAPIRight);
    }
    if (!VerifyJWT(token->text)) return Refuse(response, 401, kInvalidToken);
    KeepVerifiedJWT(token->text, *claims);
  }
  const std::string& method = request.method();
  if (method == "HEAD") return Refuse(response, 200);
  if (method != "GET" && method != "POST") return Refuse(response, 405, kInvalidEndpoint);
  const bool get = method == "GET";
  if (konfig.Level == 1)
    addlogsync(get ? "[DEBUG] [API] Eingehende Get-Request!" : "[DEBUG] [API] Eingehender Post!");

  if (!get && token->carrier == Carrier::kCookie && ctx.foreignOrigin) {
    const std::string origin = ctx.foreignOrigin(request);
    if (!origin.empty()) {
      addlogsync("Anfrage von fremder Seite abgelehnt (" + LogExcerpt(origin) + "): " + sent());
      return Refuse(response, 403, ctx.foreignRefusal);
    }
  }

  for (const APIEndpoint& e : APIEndpoints()) {
    if (e.method != method || e.path != path || !GateOn(e.gate, ctx)) continue;
    APICaller caller;
    if (e.values == TokenValues::kUser || e.values == TokenValues::kUserOrt)
      caller.user = NeededClaim(claims->sub, "sub");
    if (e.values == TokenValues::kOrt || e.values == TokenValues::kUserOrt)
      caller.ort = NeededClaim(claims->ort, "Ort");
    const EndpointHandler& handler = FindEndpointHandler(e.path);
    if (!handler) return AnswerNotAvailable(e.handler, response);
    return handler(request, response, caller);
  }

  if (get && path == "/api/getstammdaten") {
    addlogsync("[DEBUG] [API] [Stammdatenexport] Zugriffsversuch, aber serverseitig deaktiviert");
    return Refuse(response, 405, kStammdatenOff);
  }
  addlogsync(std::string(get ? "[DEBUG] [API] Ungültiger GET Request \""
                             : "[DEBUG] [API] Ungültiger POST Request \"") +
             sent() + "\" von IP-Adresse: " + request.peerIp() + " (Benutzer: " + sub() + ")");
  Refuse(response, 405, kInvalidEndpoint);
}

}  // namespace

void apiHandler(http::HttpRequest& request, http::HttpResponse& response,
                const APIRequestContext& context) noexcept {
  try {
    Route(request, response, context);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler API: ") + e.what());
    Refuse(response, 500);
  } catch (...) {
    addlogsync("Fehler API: Unbekannter Fehler");
    Refuse(response, 500);
  }
}

}  // namespace vek
