/*
 * Turns a portal's signed token into text lines of its claims, or into one error line.
 * PortalTokenOutput first refuses an empty key or token, then has the signature and expiry
 * checked, and only after that decodes the payload itself to read "nbf" and the claims.
 * AppendClaim adds one line per claim to a shared output text, or fills in the reason that ends
 * the run. No state outlives a call.
 */
#include "api/portaltoken.h"

#include <rapidjson/document.h>

#include <chrono>

#include "api/jwt.h"
#include "platform/clock.h"

namespace vek {

namespace {

std::string Refusal(std::string_view reason) { return "error=" + std::string(reason) + "\n"; }

bool HasControlCharacter(std::string_view value) {
  for (char c : value) {
    // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, would
    // count as below 0x20, and a name with an umlaut would be refused.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return true;
  }
  return false;
}

// Appends "name=value" for a claim; false with the reason when the claim
// cannot stand as a line.
bool AppendClaim(const rapidjson::Document& payload, const char* name, bool required,
                 std::string& out, std::string& reason) {
  const auto it = payload.FindMember(name);
  if (it == payload.MemberEnd() || it->value.IsNull()) {
    // A JSON null counts as absent. An absent optional claim succeeds without adding a line and
    // leaves the reason untouched.
    if (required) reason = std::string("Angabe ") + name + " fehlt";
    return !required;
  }
  if (!it->value.IsString()) {
    reason = std::string("Angabe ") + name + " ist kein Text";
    return false;
  }
  const std::string_view value(it->value.GetString(), it->value.GetStringLength());
  if (HasControlCharacter(value)) {
    reason = std::string("Angabe ") + name + " enthält Steuerzeichen";
    return false;
  }
  if (required && value.empty()) {
    reason = std::string("Angabe ") + name + " fehlt";
    return false;
  }
  // Only an optional claim can be empty here; it passes but gets no line, just like an absent one.
  if (!value.empty()) out += std::string(name) + "=" + std::string(value) + "\n";
  return true;
}

}  // namespace

std::string PortalTokenOutput(std::string_view token, std::string_view key) {
  if (key.empty()) return Refusal("Kein Schlüssel konfiguriert");
  if (token.empty()) return Refusal("Kein Token übergeben");
  if (!VerifyJWT(token, key)) return Refusal("Token ungültig oder abgelaufen");

  // The check above has read the token's form; its payload is the second part.
  const auto first = token.find('.');
  // For "aa.bbb.cc", first is 2 and second is 6, so the substring starts at 3 with length 3 and
  // yields "bbb".
  const auto second = token.find('.', first + 1);
  std::string json;
  rapidjson::Document payload;
  if (!Base64UrlDecode(token.substr(first + 1, second - first - 1), json) ||
      payload.Parse(json.data(), json.size()).HasParseError() || !payload.IsObject())
    return Refusal("Token ungültig oder abgelaufen");

  const auto nbf = payload.FindMember("nbf");
  if (nbf != payload.MemberEnd()) {
    const double now = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>(clock::Now().time_since_epoch()).count());
    // Compared in whole seconds: an "nbf" equal to now is already valid, one second later is not.
    // A value that is not a number is refused too.
    if (!nbf->value.IsNumber() || nbf->value.GetDouble() > now)
      return Refusal("Token noch nicht gültig");
  }

  std::string out;
  std::string reason;
  // The order of the calls is the order of the output lines. The first failure stops the chain,
  // and lines already gathered in out are dropped for the refusal.
  if (!AppendClaim(payload, "benutzer", true, out, reason) ||
      !AppendClaim(payload, "funktion", true, out, reason) ||
      !AppendClaim(payload, "rolle", false, out, reason) ||
      !AppendClaim(payload, "ort", false, out, reason))
    return Refusal(reason);
  return out;
}

}  // namespace vek
