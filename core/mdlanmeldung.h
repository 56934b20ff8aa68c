// Login and web sessions (module mdlanmeldung): the login with user name,
// password and command function, the login of a casualty collection point,
// the login key, the failed-login limit kept in USER_LOGINS, the session
// values and the session cookie "VEKweb Session", the logout and the
// password change with the password rule.
//
// The password hash is the one every program of the family uses for
// BENUTZER.PASSWORT: lower-case hex MD5 of prefix + lower-cased user name +
// ":" + password + suffix. Prefix and suffix are settings of the
// installation: [Anmeldung] HashPrefix and HashSuffix of vekweb.ini.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class DbPool;
class IniFile;

inline constexpr std::string_view kSessionCookieName = "VEKweb Session";
inline constexpr std::string_view kHashSection = "Anmeldung";
inline constexpr std::string_view kDefaultHashPrefix = "V4!";
inline constexpr std::string_view kDefaultHashSuffix = "*+7";
// Failed logins are stored (and counted) by this many characters of the
// given user name.
inline constexpr std::size_t kLoginNameLength = 20;

// ---- Login ----

// Action "anmelden" (and "anmeldung") without a session: parameters
// funktion, benutzer, passwort, optionally loginkey, showmyeinsatz,
// showdauerlage, showsite. Answers a page; on success creates the session
// and sets the cookie.
void Login(http::HttpRequest& request, http::HttpResponse& response);

// The stored user name, or "" when refused (wrong name or password, no web
// access, or 5 and more failed logins of any module in the last 5 minutes).
std::string CheckBenutzer(std::string_view user, std::string_view password);
// The stored LOGIN of the active collection point with that name, or "".
std::string CheckUHS(std::string_view user, std::string_view password, std::string_view uhsName);
// The stored user name when the login key is valid now, or "".
std::string CheckLoginKey(std::string_view user, std::string_view loginKey);
// True when the user may log in with the function.
bool Checkfunktion(std::string_view funktion, std::string_view user);
// True when fewer than 5 failed logins of this program were recorded for
// the user within the last 5 minutes; false also when they cannot be counted
// (then *databaseDown is set, when given).
bool CheckLoginTries(std::string_view user, bool* databaseDown = nullptr);
// The one lockout of every road that checks a password (the browser login,
// the interface's /jwt, the password change): CheckLoginTries, and when it
// refuses the line " Anmeldung <user> wegen zu vielen fehlerhaften Logins in
// den letzten 5 Minuten angelehnt." is logged (the name cut for the log).
// With databaseDown given, a count that failed sets it instead of that line,
// so the caller can tell the database's absence from a lockout.
bool AdmitLoginTry(std::string_view user, bool* databaseDown = nullptr);
// True when 5 and more failed logins of any module of the family were
// recorded for the user within the last 5 minutes: the password is then
// not checked. Raises when they cannot be counted.
bool LockedInAnyModule(std::string_view user);
// Records a failed login of this program in USER_LOGINS: the first 20
// characters of the given name, AKTION "Fehlerhafte Anmeldung " + what
// (the browser: Funktion "<funktion>").
void RecordFailedLogin(std::string_view user, std::string_view what);
// BENUTZER.ADMINRECHTE as text; "0" when empty or on error.
std::string GetStufe(std::string_view user);
// True when a statement can be run on the pool (null: the service's).
bool DatabaseReachable(DbPool* pool);
// The login's message while the database cannot be reached; the login then
// counts no failed try.
inline constexpr std::string_view kDatabaseUnreachable =
    "Die Datenbank ist zur Zeit nicht erreichbar. Bitte versuchen Sie es später erneut.";

// What a checked login has decided before its session opens.
struct LoginSession {
  std::string user;      // session value benutzer
  std::string funktion;  // funktion (a collection point's name for its login)
  std::string userlevel;
  bool department = false;  // a department user: ort and ortsfeld are set
  std::string ort;
  std::string ortsfeld;
  std::string uhsAnsicht;
  std::string stufe = "0";
};

// The user level of a role as the login stores it: a role beginning with
// "abteilung" (any case) is the level "abteilung", a department user whose
// ort and ortsfeld come from the role "abteilung<ort>|<ortsfeld>" (without
// "|": ort empty and ortsfeld the whole role); any other role stands as it is.
void SetLoginRole(LoginSession& login, const std::string& role);

// Opens the web session of a checked login: the session for the client's
// address with a fresh id, the values benutzer, funktion, userlevel (ort and
// ortsfeld for department users), lastmessage, uhs_ansicht, lageID "-1" and
// stufe, the cookie "VEKweb Session", then rufname (the unit whose call sign
// is the function), the function's LF_FUNKTIONEN row marked active and the
// USER_LOGINS row "Anmeldung Funktion "<funktion>"". A failure while the
// values or the cookie are set is logged "Fehler bei Anmeldung
// UHS/Abteilung…" and the login goes on. Raises when there is no session
// list.
std::shared_ptr<WebSession> OpenLoginSession(const http::HttpRequest& request,
                                             http::HttpResponse& response,
                                             const LoginSession& login);

// The request as the pages after a login see it: its parameters without
// the secrets (passwords, login key, an outside token), no body.
http::HttpRequest RequestWithoutSecrets(const http::HttpRequest& request);

// ---- Password hash and session ids ----

// With the prefix and suffix of the installation.
std::string PasswordHash(std::string_view user, std::string_view password);
std::string PasswordHash(std::string_view user, std::string_view password,
                         std::string_view prefix, std::string_view suffix);
// [Anmeldung] HashPrefix / HashSuffix with their defaults.
std::string HashPrefix(const IniFile& ini);
std::string HashSuffix(const IniFile& ini);

// 128 lower-case hexadecimal digits from the cryptographic source.
std::string NewSessionId();

// The attributes of the session cookie: "HttpOnly; SameSite=Lax", with
// "; Secure" when the browser talks TLS to the service.
std::string SessionCookieAttributes(bool tls);

// ---- Actions of a logged-in user ----

// Action "changepasswort": oldpasswort, newpasswort1, newpasswort2.
void ChangePassword(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// Action "logout": ends the session and answers the login page.
void Logout(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// The login page html/anmelden.htm without a session, with the message for
// {MELDUNG}.
void AnswerLoginPage(http::HttpRequest& request, http::HttpResponse& response,
                     std::string_view message);

}  // namespace vek
