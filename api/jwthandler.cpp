#include "api/jwthandler.h"

#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include <openssl/crypto.h>

#include "api/apikonfig.h"
#include "api/jwt.h"
#include "core/db.h"
#include "core/json_value.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/pageproducer.h"
#include "core/mdlanmeldung.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kBadBody = "[DEBUG] [JWT] Request Body falsch strukturiert";
// A refused /jwt login in USER_LOGINS: "Fehlerhafte Anmeldung Schnittstelle "/jwt"",
// counted in the one lockout of the logins.
constexpr std::string_view kFailedLoginAction = "Schnittstelle \"/jwt\"";

struct APIUser {
  std::string role;
  bool api = false;
  std::string passwordHash;  // BENUTZER.PASSWORT as stored
};

enum class UserRows { kNone, kOne, kMany };

// The role and API right as the login gives them: an API user with an
// empty role sees every operation ("*"); a user without the right keeps
// the role as read (its tokens carry neither).
UserRows ReadUser(std::string_view sql, const std::vector<DbValue>& values, APIUser& user) {
  auto con = NewConnection();
  auto q = OpenQuery(*con, sql, values);
  if (q->Eof()) return UserRows::kNone;
  if (q->RecordCount() > 1) return UserRows::kMany;
  user.role = FieldAsStringDef(*q, "ort", "");
  user.api = FieldAsIntegerDef(*q, "API_USER", 0) == 1;
  user.passwordHash = FieldAsStringDef(*q, "PASSWORT", "");
  if (user.api && user.role.empty()) user.role = "*";
  return UserRows::kOne;
}

std::string AccessTokenFor(std::string_view name, const APIUser& user) {
  return user.api ? CreateAccessToken(name, user.role, true) : CreateAccessToken(name, "", false);
}

// The path of the token endpoint as the client addressed it (with a URL
// token in front of it: "/<token>/jwt").
std::string EndpointPath(const http::HttpRequest& request) {
  const std::string& raw = request.rawPath();
  const std::size_t at = raw.find("/jwt");
  return at == std::string::npos ? std::string("/jwt") : raw.substr(0, at + 4);
}

void Refuse(http::HttpResponse& response, int status) {
  response.SetStatus(status);
  response.SetText({});
}

// The database is away: the password may be right, so no 401.
void RefuseWithoutDatabase(http::HttpResponse& response) {
  response.SetStatus(503, kPageWithoutDatabase);
  response.SetText({});
}

// Text member of a JSON object; none when absent or not a text.
std::optional<std::string> TextMember(const std::optional<JsonValue>& body, std::string_view name) {
  if (!body || !body->IsObject()) return std::nullopt;
  const JsonValue* v = body->Member(name);
  if (!v || !v->IsString()) return std::nullopt;
  return v->text();
}

long long NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(clock::Now().time_since_epoch()).count();
}

// The answer of an accepted login or refresh: the access token as body and
// the cookies. A token that cannot be made is a failure. The refresh token
// carries the time of the login its chain began with and the fingerprint of
// the password hash as stored now.
void AnswerTokens(const http::HttpRequest& request, http::HttpResponse& response,
                  std::string_view name, const APIUser& user, long long loginTime, bool accessCookie) {
  const std::string access = AccessTokenFor(name, user);
  const std::string refresh =
      CreateRefreshToken(name, user.role, RefreshChain{loginTime, PasswordFingerprint(name, user.passwordHash)});
  if (access.empty() || refresh.empty()) return Refuse(response, 500);
  if (accessCookie) SetAccessCookie(response, access, request.secure());
  SetRefreshCookie(response, refresh, request.secure(), EndpointPath(request));
  response.SetStatus(200);
  response.SetContentType("text/plain");
  response.SetCharset("UTF-8");
  response.SetText(access);
}

void Login(const http::HttpRequest& request, http::HttpResponse& response,
           const std::optional<JsonValue>& body) {
  const auto name = TextMember(body, "username");
  const auto password = TextMember(body, "password");
  if (!name || !password) {
    addlogsync(kBadBody);
    return Refuse(response, 400);
  }
  // The lockout of the browser login: a locked user gets no token.
  bool databaseDown = false;
  if (!AdmitLoginTry(*name, &databaseDown))
    return databaseDown ? RefuseWithoutDatabase(response) : Refuse(response, 401);
  APIUser user;
  if (!CheckAPILogin(*name, *password, user.role, user.api, &databaseDown, &user.passwordHash))
    return databaseDown ? RefuseWithoutDatabase(response) : Refuse(response, 401);
  AnswerTokens(request, response, *name, user, NowSeconds(), false);
}

void Refresh(const http::HttpRequest& request, http::HttpResponse& response) {
  if (!request.hasCookie(kRefreshCookie)) return Refuse(response, 401);
  const std::string token = request.cookie(kRefreshCookie);
  if (!VerifyJWT(token) || GetJWTIss(token) != kRefreshIssuer) return Refuse(response, 401);
  // A chain is as old as its login: past the setting a new login is needed.
  const std::optional<RefreshChain> chain = GetJWTRefreshChain(token);
  if (!chain || NowSeconds() - chain->loginTime > CurrentAPIKonfig().TokenAnmeldungGueltigSekunden)
    return Refuse(response, 401);
  const std::string name = GetJWTSub(token);
  APIUser user;
  UserRows rows = UserRows::kNone;
  try {
    rows = ReadUser(
        "SELECT API_ORTSFELD AS ort, API_USER, PASSWORT FROM BENUTZER WHERE LOWER(BENUTZERNAME) = "
        ":param1",
        {DbValue(text::AsciiLower(name))}, user);
  } catch (const std::exception&) {
    addlogsync("[ERROR] [JWT] Fehler bei der SQL Abfrage zur Benutzerüberprüfung.");
    return RefuseWithoutDatabase(response);
  }
  if (rows == UserRows::kMany)
    addlogsync("[ERROR] [JWT] Mehr als ein Benutzer mit dem Benutzernamen: " + LogExcerpt(name));
  if (rows != UserRows::kOne) return Refuse(response, 401);
  // The password changed since the login (or was reset in the database).
  const std::string fingerprint = PasswordFingerprint(name, user.passwordHash);
  if (fingerprint.size() != chain->fingerprint.size() ||
      CRYPTO_memcmp(fingerprint.data(), chain->fingerprint.data(), fingerprint.size()) != 0)
    return Refuse(response, 401);
  AnswerTokens(request, response, name, user, chain->loginTime, true);
}

void Handle(http::HttpRequest& request, http::HttpResponse& response) {
  response.SetHeader("Cache-Control", "no-store");
  if (request.method() != "POST" || request.body().empty()) return Refuse(response, 405);
  const std::optional<JsonValue> body = ParseJson(request.body());
  const auto action = TextMember(body, "action");
  if (action && *action == "login") return Login(request, response, body);
  if (action && *action == "refresh") return Refresh(request, response);
  addlogsync(kBadBody);
  Refuse(response, 400);
}

}  // namespace

bool CheckAPILogin(std::string_view user, std::string_view password, std::string& role,
                   bool& api, bool* databaseDown, std::string* passwordHash) {
  APIUser found;
  UserRows rows = UserRows::kNone;
  try {
    // 5 and more failed logins of any module: the password is not checked
    // (as for the browser), and the try counts as one more.
    if (!LockedInAnyModule(user))
      rows = ReadUser(
          "SELECT API_ORTSFELD AS ort, API_USER, PASSWORT FROM BENUTZER WHERE LOWER(BENUTZERNAME) = "
          ":param1 AND PASSWORT = :param2",
          {DbValue(text::AsciiLower(user)), DbValue(PasswordHash(user, password))}, found);
  } catch (const std::exception&) {
    addlogsync("[ERROR] [JWT] Fehler bei der SQL Abfrage zur Benutzerüberprüfung.");
    if (databaseDown) *databaseDown = true;
    return false;
  }
  if (rows == UserRows::kNone) {
    addlogsync(
        "[DEBUG] [JWT] Falscher Benutzername oder falsches Passwort bei Loginversuch von "
        "Benutzer: " +
        LogExcerpt(user));
    RecordFailedLogin(user, kFailedLoginAction);
    return false;
  }
  if (rows == UserRows::kMany) {
    addlogsync("[ERROR] [JWT] Mehr als ein Benutzer mit dem Benutzernamen: " + LogExcerpt(user));
    return false;
  }
  role = std::move(found.role);
  api = found.api;
  if (passwordHash) *passwordHash = std::move(found.passwordHash);
  return true;
}

void SetAccessCookie(http::HttpResponse& response, const std::string& token, bool secure) {
  response.SetCookie(kAccessCookie, token,
                     secure ? "HttpOnly; Max-Age=1800; Path=/; Secure"
                            : "HttpOnly; Max-Age=1800; Path=/");
}

void SetRefreshCookie(http::HttpResponse& response, const std::string& token, bool secure,
                      std::string_view cookiePath) {
  std::string attributes = "HttpOnly; Max-Age=1800; Path=" + std::string(cookiePath);
  if (secure) attributes += "; Secure";
  response.SetCookie(kRefreshCookie, token, attributes);
}

void jwtHandler(http::HttpRequest& request, http::HttpResponse& response) {
  try {
    Handle(request, response);
  } catch (const std::exception& e) {
    addlogsync(std::string("[ERROR] [JWT] Fehler aufgetreten im jwtHandler: ") + e.what());
    Refuse(response, 500);
  } catch (...) {
    addlogsync("[ERROR] [JWT] Fehler aufgetreten im jwtHandler: Unbekannter Fehler");
    Refuse(response, 500);
  }
}

}  // namespace vek
