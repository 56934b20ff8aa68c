// The check of jwt.exe, the token program of the single sign-on that this
// system ships: a portal's token is an HS256 JSON Web Token signed with the
// key [Portal] Schluessel of jwt.ini beside the program (its UTF-8 bytes);
// there is no default key. The token is checked by the API's own check
// (api/jwt.h: HS256 only, signature, "exp" required and not past), then
// "nbf" when it is there, then its claims: "benutzer" and "funktion" (texts,
// required), "rolle" and "ort" (texts, optional), none with a control
// character.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The program's output for a token: the lines "benutzer=", "funktion=",
// then "rolle=" and "ort=" when the token has them, each ended by a line
// feed; a refusal is the one line "error=" + the reason.
std::string PortalTokenOutput(std::string_view token, std::string_view key);

}  // namespace vek
