// API tokens: compact JSON Web Tokens signed with HMAC SHA-256 (HS256).
//
// Access token claims, in order: sub, iat, exp (iat + 30 minutes), iss
// "VEKweb API - Access", "Ort" (only when not empty), "API" true (only when
// the user has the API right). Refresh tokens: the same with iss
// "VEKweb API - Refresh" and never an "API" claim; those of a login carry
// its chain besides: "auth_time", the time of the login (seconds), which
// every refresh passes on unchanged, and "pwf", a keyed fingerprint of the
// user's stored password hash, so that a new password ends the chain.
//
// The key is the service's sSecretKey_JWT (its UTF-8 bytes). The functions
// without a key argument take it from the key source set once at start.
// Verification is strict: exactly three base64url parts without padding, a
// header whose "alg" is "HS256", the signature compared in constant time and
// an "exp" claim that is not earlier than now (vek::clock::Now()).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

inline constexpr std::string_view kAccessIssuer = "VEKweb API - Access";
inline constexpr std::string_view kRefreshIssuer = "VEKweb API - Refresh";

// Lifetime of access and refresh tokens.
inline constexpr std::chrono::seconds kJWTLifetime{30 * 60};

// How long the refreshes of one login may go on: the default of
// vekapi.ini [Token] AnmeldungGueltigSekunden (12 hours).
inline constexpr std::chrono::seconds kRefreshChainLifetime{12 * 60 * 60};

// The chain a refresh token descends from: when its login was (Unix
// seconds) and the fingerprint of the password hash it was made with.
struct RefreshChain {
  long long loginTime = 0;
  std::string fingerprint;
};

// Where the functions without a key argument get the key (the service's
// sSecretKey_JWT). Set once before the server starts.
void SetJWTKeySource(std::function<std::string()> source);
// The key the source gives now; empty without a source.
std::string CurrentJWTKey();

// Tokens; the empty text when the key is empty (logged as the failure).
std::string CreateAccessToken(std::string_view user, std::string_view role, bool api);
std::string CreateAccessToken(std::string_view user, std::string_view role, bool api,
                              std::string_view key);
std::string CreateRefreshToken(std::string_view user, std::string_view role);
std::string CreateRefreshToken(std::string_view user, std::string_view role,
                               std::string_view key);
// A refresh token of a login's chain (the two forms above carry none, and
// the refresh of /jwt takes no token without one).
std::string CreateRefreshToken(std::string_view user, std::string_view role, const RefreshChain& chain);
std::string CreateRefreshToken(std::string_view user, std::string_view role, const RefreshChain& chain,
                               std::string_view key);

// The fingerprint of a user's stored password hash under the key
// (base64url of an HMAC SHA-256, cut to 128 bits): the hash itself never
// stands in a token. The user name counts in lower case.
std::string PasswordFingerprint(std::string_view user, std::string_view storedHash, std::string_view key);
std::string PasswordFingerprint(std::string_view user, std::string_view storedHash);

// True when the token is a well-formed HS256 token signed with the key and
// not expired. A malformed token logs "Fehler beim Verifizieren des
// JWT-API-Tokens"; the token itself is never logged.
bool VerifyJWT(std::string_view token);
bool VerifyJWT(std::string_view token, std::string_view key);

// Claim readers; they check neither signature nor expiry (verify first).
// An absent claim gives the empty text or false; a token that cannot be read
// raises std::runtime_error.
std::string GetJWTSub(std::string_view token);
std::string GetJWTOrt(std::string_view token);
// The "iss" claim: "VEKweb API - Access" or "VEKweb API - Refresh".
std::string GetJWTIss(std::string_view token);
bool GetJWTAPI(std::string_view token);
// The claims the interface reads, from one reading of the payload (its form
// checked only, as by the readers above): "API" as GetJWTAPI gives it,
// "sub" and "Ort" as GetJWTSub and GetJWTOrt give them, nothing in their
// place where those raise (a claim that is not a text). Nothing at all for
// a token that cannot be read.
struct JWTClaims {
  bool api = false;
  std::optional<std::string> sub, ort;
  double exp = 0;  // the "exp" claim; 0 when it is absent or no number
};
std::optional<JWTClaims> ReadJWTClaims(std::string_view token);
// The claims of a token that this thread verified (VerifyJWT) and kept
// (KeepVerifiedJWT) under the key the source gives now, while its "exp" is
// not earlier than now; nothing otherwise. The last few tokens are kept per
// thread: a client sends the same token until it refreshes it.
std::optional<JWTClaims> VerifiedJWTClaims(std::string_view token);
// Keeps a token that VerifyJWT has just accepted with its claims.
void KeepVerifiedJWT(std::string_view token, const JWTClaims& claims);
// The chain claims; nothing when either is absent or of another type.
std::optional<RefreshChain> GetJWTRefreshChain(std::string_view token);
// The "exp" claim in seconds since 1970; 0 when it is absent or no number.
long long GetJWTExp(std::string_view token);

// base64url without padding (exposed for the tests and the token tool).
std::string Base64UrlEncode(std::string_view bytes);
// False when the text is not base64url without padding.
bool Base64UrlDecode(std::string_view text, std::string& out);

}  // namespace vek
