/*
 * Checks logins, opens the session that follows, changes passwords and logs out. Login goes
 * through fixed stages: function, database, failed-login limit, credentials, right to the
 * function, role and session, and then renders the answer from a copy of the request without its
 * secrets. Login and ChangePassword share the lockout in AdmitLoginTry, which counts the
 * USER_LOGINS rows that RecordFailedLogin writes. The credential checks return the user's name or
 * an empty string, and empty can also mean a database failure, so Login probes the database before
 * it calls a password wrong.
 */
#include "core/mdlanmeldung.h"

#include <exception>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/passwordrule.h"
#include "core/rights.h"
#include "core/sessionlist.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/hex.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/urlencoded.h"

namespace vek {

namespace {

constexpr std::string_view kLoginPage = "html\\anmelden.htm";
constexpr std::string_view kUhsPrefix = "*UHS*";

std::string Alert(std::string_view text) {
  return "<span class=\"tally alert mb-2\">" + std::string(text) + "</span>";
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The count of a COUNT query as a number; raises when the text is none
// (also the empty text the helpers give when the database fails).
long long CountOf(const std::string& text) {
  if (text.empty()) throw std::runtime_error("'' ist kein gültiger Integerwert");
  // Digits only, so a sign or a blank raises as well; stoll itself raises for a number too large
  // for long long.
  for (char c : text)
    if (c < '0' || c > '9') throw std::runtime_error("'" + text + "' ist kein gültiger Integerwert");
  return std::stoll(text);
}

// Failed logins are recorded by the first 20 characters of the given name;
// they are counted by that cut name and by the whole name (which other
// modules of the family may store), so long names are locked out too. The
// column's collation ignores letter case, so the column itself is compared
// (and its index used) rather than LOWER(BENUTZERNAME).
std::vector<DbValue> LoginNames(std::string_view user) {
  const std::string lower = text::AsciiLower(user);
  // For a name within the length limit both values are equal, and the IN list then simply holds it
  // twice.
  return {DbValue(lower), DbValue(text::Utf8Left(lower, kLoginNameLength))};
}

// The failed logins of the user within the last 5 minutes: of this program
// only, or of every module of the family. Raises when they cannot be counted.
long long FailedLogins(std::string_view user, bool thisProgram) {
  // The LIKE pattern relies on the words RecordFailedLogin puts at the start of AKTION; changing
  // one without the other would switch the lockout off.
  const std::string count = GetSQLFieldByParams(
      thisProgram ? "SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME IN (:param1,:param2) AND "
                    "MODUL='VEKweb' AND AKTION LIKE 'Fehlerhafte Anmeldung%' AND ADD_TIMESTAMP>( "
                    "ADDDATE(CURRENT_TIMESTAMP, INTERVAL -5 MINUTE))"
                  : "SELECT COUNT(ID) FROM USER_LOGINS WHERE BENUTZERNAME IN (:param1,:param2) AND "
                    "AKTION LIKE 'Fehlerhafte Anmeldung%' AND ADD_TIMESTAMP>( "
                    "ADDDATE(CURRENT_TIMESTAMP, INTERVAL -5 MINUTE))",
      LoginNames(user), CurrentWebContext().pool);
  return CountOf(count);
}

// The request's parameter text without the secrets, for pages rendered in
// answer to a login or a password change: no {$passwort} (nor the outside
// token of the single sign-on) can show them.
std::string WithoutSecrets(const std::string& params) {
  // Matched at the start of a lower-cased line, so "PASSWORT=x" is dropped as well. The "=" keeps
  // a name that merely begins alike, such as "passwortregel", in the text.
  static const char* const kSecret[] = {"passwort=",     "loginkey=",     "oldpasswort=",
                                        "newpasswort1=", "newpasswort2=", "auth="};
  std::string out;
  std::size_t i = 0;
  while (i < params.size()) {
    // The parameter text holds one name=value per line, separated by CR LF; the last line may lack
    // its line end.
    std::size_t end = params.find("\r\n", i);
    const std::size_t next = end == std::string::npos ? params.size() : end + 2;
    if (end == std::string::npos) end = params.size();
    const std::string line = text::AsciiLower(std::string_view(params).substr(i, end - i));
    bool secret = false;
    for (const char* s : kSecret)
      if (line.rfind(s, 0) == 0) secret = true;
    // Lower case served only the comparison; the line is copied as it was sent, with its line end.
    if (!secret) out.append(params, i, next - i);
    i = next;
  }
  return out;
}

// The request as the pages after a login see it: its parameters without the
// secrets (re-encoded into the query), no body.
http::HttpRequest WithoutSecrets(const http::HttpRequest& request) {
  const std::string params = WithoutSecrets(request.params());
  std::string query;
  std::size_t i = 0;
  while (i < params.size()) {
    std::size_t end = params.find("\r\n", i);
    if (end == std::string::npos) end = params.size();
    if (!query.empty()) query += '&';
    // The "=" stays unencoded to keep name and value apart, while an "&" inside a value is encoded
    // and cannot start a new parameter.
    query += urlencoded::PercentEncode(std::string_view(params).substr(i, end - i), "=");
    // After a last line without a line end this goes past the size, which ends the loop.
    i = end + 2;
  }
  return http::HttpRequest(request.method(), "/service.html?" + query, request.headers(), {},
                           request.peerIp(), request.peerPort(), request.secure(), request.version());
}

// A request value put into a redirect target: characters that cannot stand
// in a header or a URL are percent-encoded, the rest stays as sent (so a
// site with further parameters keeps them).
std::string UrlSafe(std::string_view value) {
  return urlencoded::PercentEncode(value, "!#$%&'()*+,/:;=?@[]");
}

// The bytes the hash runs over: one per UTF-16 code unit, "?" for every unit
// from 128 on (a character beyond the BMP is two units, "??").
std::string HashBytes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    std::size_t len = 1;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) len = 2;
    else if ((c & 0xF0) == 0xE0) len = 3;
    else if ((c & 0xF8) == 0xF0) len = 4;
    // A sequence counts only when its lead byte is known, it fits into the rest of the text and
    // each following byte has the form 10xxxxxx.
    bool valid = len > 1 && i + len <= utf8.size();
    for (std::size_t k = 1; valid && k < len; ++k)
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) valid = false;
    // A broken sequence costs one "?" and one byte; reading resumes at the very next byte, so
    // valid characters after it are not swallowed.
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += len == 4 ? "??" : "?";
    i += len;
  }
  return out;
}

}  // namespace

// ---- Password hash and session ids ----

std::string HashPrefix(const IniFile& ini) {
  return ini.ReadString(kHashSection, "HashPrefix", kDefaultHashPrefix);
}

std::string HashSuffix(const IniFile& ini) {
  return ini.ReadString(kHashSection, "HashSuffix", kDefaultHashSuffix);
}

// Hashes prefix, lower-case user, ":", password and suffix in this order: "Max" with "abc" runs
// over prefix + "max:abc" + suffix. Stored passwords depend on each of these parts, so changing
// the order, the prefix or the suffix makes existing ones stop matching. The letter case of the
// user's name makes no difference.
std::string PasswordHash(std::string_view user, std::string_view password, std::string_view prefix,
                         std::string_view suffix) {
  std::string plain(prefix);
  plain += text::AsciiLower(user);
  plain += ':';
  plain += password;
  plain += suffix;
  const std::string bytes = HashBytes(plain);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest returns 1 on success; length then holds the number of bytes that are turned into
  // hex.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 nicht verfügbar");
  return hex::Lower(digest, length);
}

std::string PasswordHash(std::string_view user, std::string_view password) {
  const IniFile ini = CurrentWebContext().Ini();
  return PasswordHash(user, password, HashPrefix(ini), HashSuffix(ini));
}

std::string NewSessionId() { return SessionList::NewId(); }

// HttpOnly keeps the cookie from page scripts. Secure is added only for TLS, because browsers do
// not send such a cookie over plain HTTP and the session would be lost there.
std::string SessionCookieAttributes(bool tls) {
  return tls ? "HttpOnly; SameSite=Lax; Secure" : "HttpOnly; SameSite=Lax";
}

// ---- Checks ----

bool CheckLoginTries(std::string_view user, bool* databaseDown) {
  try {
    // Up to four failures within the window still admit a try; from the fifth on it is refused.
    return FailedLogins(user, true) < 5;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Checklogins-Trys: ") + e.what());
    // A count that fails refuses the try as well; the flag is how a caller can tell this from a
    // lockout, and the pointer may be null.
    if (databaseDown) *databaseDown = true;
    return false;
  }
}

bool AdmitLoginTry(std::string_view user, bool* databaseDown) {
  bool failed = false;
  if (CheckLoginTries(user, &failed)) return true;
  // A caller that passed a pointer learns of the database failure, and no lockout is logged for
  // it.
  if (failed && databaseDown) {
    *databaseDown = true;
    return false;
  }
  // The leading blank gives the line level 7 in addlogsync.
  addlogsync(" Anmeldung " + LogExcerpt(user) +
             " wegen zu vielen fehlerhaften Logins in den letzten 5 Minuten angelehnt.");
  return false;
}

// More than four is the same limit as in CheckLoginTries, but over the rows of all modules. An
// exception passes to the caller, where CheckBenutzer turns it into a refusal.
bool LockedInAnyModule(std::string_view user) { return FailedLogins(user, false) > 4; }

// Stores the name cut to the length that LoginNames also looks for, so long names are found again.
// The words at the start of AKTION are what FailedLogins counts.
void RecordFailedLogin(std::string_view user, std::string_view what) {
  ExecSQLByParams("INSERT INTO USER_LOGINS SET MODUL='VEKweb',BENUTZERNAME=:param1,AKTION=:param2",
                  {DbValue(text::Utf8Left(user, kLoginNameLength)),
                   DbValue("Fehlerhafte Anmeldung " + std::string(what))},
                  CurrentWebContext().pool);
}

std::string CheckBenutzer(std::string_view user, std::string_view password) {
  try {
    DbPool* pool = CurrentWebContext().pool;
    // A locked user gets the same empty result as a wrong password, so the caller cannot tell the
    // two apart.
    if (LockedInAnyModule(user)) return {};
    // Returns the name as the table spells it, not as it was typed, and only for users with VEKWEB
    // above 0.
    return GetSQLFieldByParams(
        "SELECT BENUTZERNAME FROM BENUTZER WHERE LOWER(BENUTZERNAME) = :param1 AND PASSWORT = "
        ":param2 AND VEKWEB > 0",
        {DbValue(text::AsciiLower(user)), DbValue(PasswordHash(user, password))}, pool);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei CheckBenutzer: ") + e.what());
    return {};
  }
}

std::string CheckUHS(std::string_view user, std::string_view password, std::string_view uhsName) {
  try {
    auto con = NewConnection(CurrentWebContext().pool);
    auto q = NewQuery(*con);
    q->SetSQL(
        "SELECT LOGIN FROM UHS WHERE LOWER(LOGIN) = :benutzer AND PASSWORT = :passwort AND "
        "BEZEICHNUNG =:funktion AND CURRENT_TIMESTAMP BETWEEN BEGINN AND ENDE");
    q->SetParam("benutzer", DbValue(text::AsciiLower(user)));
    q->SetParam("passwort", DbValue(password));
    q->SetParam("funktion", DbValue(uhsName));
    q->Open();
    // No row means a wrong name or password, or a time outside BEGINN to ENDE; all of these give
    // the empty string.
    std::string login = q->Eof() ? std::string() : q->Field(0).AsString();
    q.reset();
    return login;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei CheckUHS: ") + e.what());
    return {};
  }
}

// Accepts a key in place of the password until LOGINKEY_ENDE. A std::exception gives the same
// empty result as a wrong key and is not logged.
std::string CheckLoginKey(std::string_view user, std::string_view loginKey) {
  try {
    return GetSQLFieldByParams(
        "SELECT BENUTZERNAME FROM BENUTZER WHERE LOWER(BENUTZERNAME) = :param1 AND LOGINKEY = "
        ":param2 AND LOGINKEY_ENDE>CURRENT_TIMESTAMP AND VEKWEB>0",
        {DbValue(text::AsciiLower(user)), DbValue(loginKey)}, CurrentWebContext().pool);
  } catch (const std::exception&) {
    return {};
  }
}

bool Checkfunktion(std::string_view funktion, std::string_view user) {
  try {
    DbPool* pool = CurrentWebContext().pool;
    const std::string own = GetSQLFieldByParams(
        "SELECT FUNKTION FROM LF_BENUTZER_FUNKTIONEN WHERE FUNKTION = :param1 AND LOWER(BENUTZER) = "
        ":param2",
        {DbValue(funktion), DbValue(text::AsciiLower(user))}, pool);
    // A function assigned to the user personally comes first, compared without regard to ASCII
    // letter case.
    if (!own.empty() && text::SameTextAscii(own, funktion)) return true;
    const std::string general = GetSQLFieldByParams(
        "SELECT FUNKTION FROM LF_FUNKTIONEN WHERE ALLGEMEIN=1 AND FUNKTION= :param1", {DbValue(funktion)},
        pool);
    // For a function open to everybody the spelling must match exactly, even if the database
    // matched it more loosely.
    return !general.empty() && general == funktion;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Checkfunktion: ") + e.what());
    return false;
  }
}

std::string GetStufe(std::string_view user) {
  try {
    const std::string stufe = GetSQLFieldByParams(
        "SELECT ADMINRECHTE FROM BENUTZER WHERE LOWER(BENUTZERNAME) = :param1",
        {DbValue(text::AsciiLower(user))}, CurrentWebContext().pool);
    // A user without a row, or with an empty value, gets the lowest text "0", the same as after an
    // exception.
    return stufe.empty() ? "0" : stufe;
  } catch (const std::exception&) {
    return "0";
  }
}

// ---- Pages ----

void AnswerLoginPage(http::HttpRequest& request, http::HttpResponse& response,
                     std::string_view message) {
  const WebContext ctx = CurrentWebContext();
  PageRequest page{ctx.ProgramFolder(), WithoutSecrets(request.params()), ctx.pool};
  // Browsers then refuse to show the login page inside a frame of another page.
  response.SetHeader("X-Frame-Options", "deny");
  response.SetText(BuildPage(kLoginPage, message, nullptr, page));
}

// ---- Login ----

bool DatabaseReachable(DbPool* pool) {
  // Runs a real query, since an empty answer from the query helpers does not show whether the
  // database failed or nothing matched.
  try {
    auto con = NewConnection(pool);
    con->Execute("SELECT 1");
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

void AnswerDatabaseUnreachable(std::string_view user, http::HttpRequest& request,
                               http::HttpResponse& response) {
  addlogsync("Anmeldung " + LogExcerpt(user) + " nicht möglich: Datenbank nicht erreichbar.");
  AnswerLoginPage(request, response, Alert(kDatabaseUnreachable));
}

}  // namespace

// Splits a department role into its parts: "AbteilungNord|Bezirk" gives userlevel "abteilung", ort
// "Nord" and ortsfeld "Bezirk". Without a bar, "AbteilungNord" leaves ort empty and puts the whole
// role into ortsfeld. Any other role becomes the userlevel unchanged.
void SetLoginRole(LoginSession& login, const std::string& role) {
  login.userlevel = role;
  login.department = text::AsciiLower(role).rfind("abteilung", 0) == 0;
  if (!login.department) return;
  // "abteilung" has nine letters and was just found at the start, so the position is always within
  // the string.
  const std::string rest = role.substr(9);
  const std::size_t bar = rest.find('|');
  login.userlevel = "abteilung";
  login.ort = bar == std::string::npos ? std::string() : rest.substr(0, bar);
  login.ortsfeld = bar == std::string::npos ? role : rest.substr(bar + 1);
}

http::HttpRequest RequestWithoutSecrets(const http::HttpRequest& request) {
  return WithoutSecrets(request);
}

std::shared_ptr<WebSession> OpenLoginSession(const http::HttpRequest& request,
                                             http::HttpResponse& response,
                                             const LoginSession& login) {
  const WebContext ctx = CurrentWebContext();
  // Raised before anything is created or recorded; Login logs it.
  if (!ctx.sessions) throw std::runtime_error("keine Sessionliste");
  std::shared_ptr<WebSession> session = ctx.sessions->Create(request.peerIp());
  session->SetValue("benutzer", login.user);
  session->SetValue("funktion", login.funktion);
  // A failure in this block is logged and the login goes on with the values set so far; failures
  // after the block reach the caller.
  try {
    session->SetValue("userlevel", login.userlevel);
    if (login.department) {
      session->SetValue("ort", login.ort);
      session->SetValue("ortsfeld", login.ortsfeld);
    }
    session->SetValue("lastmessage", german::FormatDateTime(clock::LocalTime(clock::Now())));
    session->SetValue("uhs_ansicht", login.uhsAnsicht);
    // "-1" stands for no chosen Lage; Login sets a real ID afterwards only on the way to the
    // Dauerlage.
    session->SetValue("lageID", "-1");
    session->SetValue("stufe", login.stufe);
    // Secure is set when either the service itself or this request uses TLS.
    response.SetCookie(kSessionCookieName, session->id(),
                       SessionCookieAttributes(ctx.Tls() || request.secure()));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Anmeldung UHS/Abteilung") + e.what());
  }
  // Stays empty when the function is not the RUFNAME of an EINSATZMITTEL.
  session->SetValue("rufname",
                    GetSQLFieldByParams("SELECT RUFNAME FROM EINSATZMITTEL WHERE RUFNAME =:param1",
                                        {DbValue(login.funktion)}, ctx.pool));
  ExecSQLByParams(
      "UPDATE LF_FUNKTIONEN SET LAST_ACTIVE=CURRENT_TIMESTAMP,USERACTIVE=1,LAST_USER=:param2 "
      "WHERE FUNKTION =:param1",
      {DbValue(login.funktion), DbValue(login.user)}, ctx.pool);
  // The values are listed by parameter number, not by their place in the statement, so the action
  // text comes before the user. It does not begin with "Fehlerhafte Anmeldung" and therefore does
  // not count as a failed login.
  ExecSQLByParams(
      "INSERT INTO USER_LOGINS (MODUL,BENUTZERNAME,AKTION) VALUES ('VEKweb',:param2,:param1)",
      {DbValue("Anmeldung Funktion " + Quoted(login.funktion)), DbValue(login.user)}, ctx.pool);
  return session;
}

void Login(http::HttpRequest& request, http::HttpResponse& response) {
  try {
    const WebContext ctx = CurrentWebContext();
    DbPool* pool = ctx.pool;

    // 1. the function
    const std::string funktion = GetParam("funktion", request);
    if (funktion.empty()) {
      AnswerLoginPage(request, response, Alert("Eine leere Funktion ist nicht zulässig."));
      return;
    }

    // 2. the failed-login limit of this program; a database that cannot be
    // reached is said as such (a failed check is no lockout, and no try is
    // counted)
    const std::string benutzer = GetParam("benutzer", request);
    // Asked before the limit check, because AdmitLoginTry is called without a flag here and would
    // report a dead database as a lockout.
    if (!DatabaseReachable(pool)) {
      AnswerDatabaseUnreachable(benutzer, request, response);
      return;
    }
    if (!AdmitLoginTry(benutzer)) {
      AnswerLoginPage(request, response, Alert("Zu viele fehlerhafte Login-Versuche."));
      return;
    }

    // 3. and 4. the user
    const std::string passwort = GetParam("passwort", request);
    const bool uhs = funktion.rfind(kUhsPrefix, 0) == 0;
    std::string uhsName;
    std::string uhsAnsicht;
    std::string user;
    std::string role;
    if (uhs) {
      // The rest after the prefix is the name: "*UHS*Messe" gives "Messe", cut to 200 characters.
      uhsName = text::Utf8Left(std::string_view(funktion).substr(kUhsPrefix.size()), 200);
      user = CheckUHS(benutzer, passwort, uhsName);
      // An ordinary user may also log in to a UHS, so the BENUTZER table is tried when the UHS
      // table has no match.
      if (user.empty()) user = CheckBenutzer(benutzer, passwort);
      // The role is fixed for a UHS: the check of the function and the lookup of its USERLEVEL
      // below are both skipped.
      role = "UHS";
      uhsAnsicht = GetSQLFieldByParams(
          "SELECT UHS_ANSICHT FROM UHS WHERE LOWER(BEZEICHNUNG) =:param1 AND CURRENT_TIMESTAMP "
          "BETWEEN BEGINN AND ENDE",
          {DbValue(text::AsciiLower(uhsName))}, pool);
    } else {
      user = CheckBenutzer(benutzer, passwort);
      if (user.empty()) {
        const std::string loginkey = GetParam("loginkey", request);
        // The key is tried only after the password check gave no user.
        if (!loginkey.empty()) user = CheckLoginKey(benutzer, loginkey);
      }
    }

    // 5. refused
    if (user.empty()) {
      // The checks above swallow database errors, so the database is probed again; an outage must
      // not be recorded as the user's failed login.
      if (!DatabaseReachable(pool)) {
        AnswerDatabaseUnreachable(benutzer, request, response);
        return;
      }
      AnswerLoginPage(request, response, Alert("Benutzername oder Kennwort falsch."));
      // Recorded after the answer is set, so if the insert raises an ordinary exception the user
      // still gets the refusal.
      RecordFailedLogin(benutzer, "Funktion " + Quoted(funktion));
      return;
    }

    // 6. the function check
    if (!uhs && !Checkfunktion(funktion, benutzer)) {
      AnswerLoginPage(request, response, Alert("Keine Berechtigung für die gewählte Funktion."));
      return;
    }

    // 7. to 13. the role, the session and what a login records
    if (!uhs)
      role = GetSQLFieldByParams("SELECT USERLEVEL FROM LF_FUNKTIONEN WHERE FUNKTION =:param1 ",
                                 {DbValue(funktion)}, pool);
    LoginSession login;
    // The name as stored, not as typed; ChangePassword later compares the session's name with the
    // table's exactly.
    login.user = user;
    login.funktion = uhs ? uhsName : funktion;
    SetLoginRole(login, role);
    login.uhsAnsicht = uhsAnsicht;
    login.stufe = GetStufe(user);
    std::shared_ptr<WebSession> session = OpenLoginSession(request, response, login);

    // 14. the answer, rendered from the request without its secrets
    http::HttpRequest clean = RequestWithoutSecrets(request);
    // This parameter wins over showdauerlage and showsite when several are sent.
    if (!GetParam("showmyeinsatz", clean).empty()) {
      Showmyeinsatz(clean, response, session.get());
      return;
    }
    if (GetParam("showdauerlage", clean) != "1") {
      const std::string site = GetParam("showsite", clean);
      // An absent showsite leads to "start". UrlSafe encodes line breaks, so the value cannot add
      // a header of its own.
      response.Redirect("service.html?showsite=" + (site.empty() ? std::string("start") : UrlSafe(site)));
      Showsiteintern("start", "", clean, response, session.get());
      return;
    }
    const std::string lage =
        GetSQLFieldByParams("SELECT ID FROM LF_LAGEN WHERE DAUERLAGE=1 AND AKTIV=1", {}, pool);
    // The session is already open at this point, so the user stays logged in despite the error
    // page.
    if (lage.empty()) {
      SendErrorPage("Es ist zur Zeit keine Dauerlage aktiv!", response);
      return;
    }
    // Set before the rights check, because the hook is given only the session; a refusal below
    // puts "-1" back.
    session->SetValue("lageID", lage);
    const auto& allowed = SiteModuleHooks().IsLageFunktionAllowed;
    // A hook that is not set counts as a refusal.
    if (allowed && allowed(session.get())) {
      clean.AppendParam("records", "25");
      clean.AppendParam("seite", "1");
      Showsiteintern("command", "", clean, response, session.get());
    } else {
      session->SetValue("lageID", "-1");
      SendErrorPage("Keine Berechtigung für die Dauerlage!", response);
    }
  } catch (const DatabaseUnreachable&) {
    throw;  // the login page cannot be built either: the dispatcher answers 503
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Anmeldung: ") + e.what());
  }
}

// ---- Password change and logout ----

void ChangePassword(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const WebContext ctx = CurrentWebContext();
    const std::string neu1 = GetParam("newpasswort1", request);
    const std::string neu2 = GetParam("newpasswort2", request);
    // Stays false when the rule raises, so the change is refused below.
    bool ruleMet = false;
    try {
      ruleMet = MatchesPasswordRule(ctx.regexPassword, neu1);
    } catch (const std::exception& e) {
      // A rule that does not compile admits no password.
      addlogsync(std::string("Fehler bei ChangePassword: ") + e.what());
    }
    // The checks that need no database come first; a weak or mistyped new password therefore never
    // counts as a failed login.
    if (!ruleMet) {
      SendErrorPage("Das neue Passwort entspricht nicht den Mindestanforderungen!", response);
      return;
    }
    if (neu1 != neu2) {
      SendErrorPage("Das neue Passwort wurde unterschiedlich angegeben!", response);
      return;
    }
    // Without a session the name is empty; the test further down then refuses the change and
    // records no failed login.
    const std::string user = session ? session->Value("benutzer") : std::string();
    // The old password is checked under the lockout of the login: a wrong
    // one counts as a failed login of the user.
    if (!AdmitLoginTry(user)) {
      SendErrorPage("Zu viele fehlerhafte Login-Versuche.", response);
      return;
    }
    const std::string found = GetSQLFieldByParams(
        "SELECT BENUTZERNAME FROM BENUTZER WHERE BENUTZERNAME = :param1 AND PASSWORT = :param2",
        {DbValue(user), DbValue(PasswordHash(user, GetParam("oldpasswort", request)))}, ctx.pool);
    // An empty result means a wrong old password or a failed query. The exact comparison also
    // rejects a row whose name differs only in letter case.
    if (user.empty() || found != user) {
      if (!user.empty()) RecordFailedLogin(user, "Passwortänderung");
      SendErrorPage("Das angegebene Passwort ist nicht korrekt!", response);
      return;
    }
    // The new hash is built from the session's name, just like the check above, so the next login
    // finds it.
    if (!ExecSQLByParams("UPDATE BENUTZER SET PASSWORT=:param2 WHERE BENUTZERNAME = :param1",
                         {DbValue(user), DbValue(PasswordHash(user, neu1))}, ctx.pool)) {
      SendErrorPage("Das neue Passwort konnte nicht gespeichert werden!", response);
      return;
    }
    response.SetText("OK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei ChangePassword: ") + e.what());
  }
}

void Logout(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const WebContext ctx = CurrentWebContext();
    // Removing the session from the list is what ends the login; a call without a session still
    // gets the login page.
    if (session && ctx.sessions) ctx.sessions->Remove(session->id());
    AnswerLoginPage(request, response, "");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Logout: ") + e.what());
  }
}

}  // namespace vek
