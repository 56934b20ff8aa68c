// The login over HTTP: right and wrong credentials and functions, the
// failed-login limit, the collection-point and department logins, the IP
// binding, session expiry, logout and the password change.
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "login_fixture.h"
#include "platform/clock.h"
#include "platform/ini.h"

namespace logintest {
namespace {

using namespace std::chrono_literals;

// Builds the whole markup of a login page message, so a search finds it only inside this span and
// with these classes. The text goes in unescaped and must be given as it stands in the HTML.
std::string Alert(const std::string& text) { return "<span class=\"tally alert mb-2\">" + text + "</span>"; }

class Login : public LoginSuite {
 protected:
  // Each visit overwrites the result, so with several sessions the last one visited is returned,
  // and with none the pointer is null. The number is not checked: a test that logs in again has to
  // get rid of the earlier session first, as CollectionPointLogins does with ClearSessions.
  std::shared_ptr<vek::WebSession> OnlySession() {
    std::shared_ptr<vek::WebSession> found;
    sessions_->ForEach([&](const std::shared_ptr<vek::WebSession>& s) { found = s; });
    return found;
  }
  // The pattern ends in a wildcard because the recorded action goes on with the function, as in:
  // Fehlerhafte Anmeldung Funktion "ELW 1". The count comes back as text, so compare it with "5"
  // and not 5. The user name is put into the statement as it is and must contain no quote.
  std::string Failures(const std::string& user) {
    return Scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME='" + user +
                  "' AND AKTION LIKE 'Fehlerhafte Anmeldung%'");
  }
};

// The user name is typed in mixed case to show that the login ignores case and carries on with the
// stored spelling: the page, the session and USER_LOGINS must all have einsatzleiter.
TEST_F(Login, RightPasswordMakesTheSessionAndShowsTheRoleStartPage) {
  const Answer a = LoginAs("EinsatzLeiter", "vek", "ELW 1");
  EXPECT_EQ(a.status, 302);
  EXPECT_EQ(a.Header("Location"), "service.html?showsite=start");
  // The cookie: 128 lower-case hex digits, HttpOnly and SameSite=Lax, no
  // path, domain, expiry or Secure on plain HTTP.
  const std::string setCookie = a.Header("Set-Cookie");
  // regex_match has to cover the whole header value, so any further attribute, such as Path or
  // Secure, fails here without a check of its own.
  EXPECT_TRUE(std::regex_match(setCookie, std::regex("VEKweb Session=[0-9a-f]{128}; HttpOnly; SameSite=Lax")))
      << setCookie;
  // The redirect already carries the rendered start page as its body, which is why the page can be
  // checked without following the Location.
  EXPECT_NE(a.body.find("Willkommen, einsatzleiter"), std::string::npos);
  EXPECT_NE(a.body.find("Baum auf Straße"), std::string::npos);  // the running operations

  auto s = OnlySession();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->id(), a.SessionCookie());
  std::vector<std::string> keys;
  for (const auto& [k, v] : s->Values()) keys.push_back(k);
  // The comparison covers the order of the keys as well as their names. The key is listed as
  // lageID but read below as lageid, so the lookup by name ignores case while the listing keeps
  // the spelling.
  EXPECT_EQ(keys, (std::vector<std::string>{"benutzer", "funktion", "userlevel", "lastmessage",
                                            "uhs_ansicht", "lageID", "stufe", "rufname"}));
  EXPECT_EQ(s->Value("benutzer"), "einsatzleiter");  // as stored
  EXPECT_EQ(s->Value("funktion"), "ELW 1");
  EXPECT_EQ(s->Value("userlevel"), "elw");
  // The value -1 stands for no situation chosen; the situation pages need another number here.
  EXPECT_EQ(s->Value("lageid"), "-1");
  EXPECT_EQ(s->Value("stufe"), "4");
  EXPECT_EQ(s->Value("rufname"), "ELW 1");  // a resource of that name exists
  // The time of day is optional in the pattern, so a value made of the date alone passes too.
  EXPECT_TRUE(std::regex_match(s->Value("lastmessage"),
                               std::regex(R"(\d\d\.\d\d\.\d{4}( \d\d:\d\d:\d\d)?)")));
  EXPECT_EQ(s->ip(), "127.0.0.1");

  // There is no WHERE, so this relies on the table holding just the row of this login.
  EXPECT_EQ(Scalar("SELECT CONCAT(BENUTZERNAME, '|', AKTION, '|', MODUL) FROM USER_LOGINS"),
            "einsatzleiter|Anmeldung Funktion \"ELW 1\"|VEKweb");
  // The three parts join to 1, einsatzleiter and 1: the function is marked active, the user is
  // noted, and IS NOT NULL yields 1 for a set time. If USERACTIVE or LAST_USER were NULL, CONCAT
  // would give NULL and the comparison would fail.
  EXPECT_EQ(Scalar("SELECT CONCAT(USERACTIVE, LAST_USER, LAST_ACTIVE IS NOT NULL) FROM LF_FUNKTIONEN "
                   "WHERE FUNKTION='ELW 1'"),
            "1einsatzleiter1");

  // A second page with the cookie.
  const Answer list = Get("/service.html?showsite=einsatzliste", a.SessionCookie());
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.Header("X-Frame-Options"), "sameorigin");
  EXPECT_NE(list.body.find("<h2>Einsatzübersicht</h2>"), std::string::npos);
  EXPECT_NE(list.body.find("Gestürzte Person"), std::string::npos);  // closed ones are listed here
}

// A wrong password, an unknown user and a user without web access get the same message, so the
// answer does not tell which of them it was. Only these three are recorded as failed logins; a
// refused or empty function is not.
TEST_F(Login, RefusedLoginsAnswerTheLoginPageWithTheirMessage) {
  struct Case {
    std::string user, password, funktion, message;
    // True where the refusal must leave a row in USER_LOGINS. Those rows feed the failed-login
    // limit, so a wrongly chosen function does not bring the user closer to being locked out.
    bool failedRow;
  };
  const std::vector<Case> cases = {
      {"einsatzleiter", "falsch", "ELW 1", "Benutzername oder Kennwort falsch.", true},
      {"niemand", "vek", "ELW 1", "Benutzername oder Kennwort falsch.", true},
      {"gesperrt", "vek", "Lagedienst", "Benutzername oder Kennwort falsch.", true},  // no web access
      {"einsatzleiter", "vek", "Abschnitt Nord", "Keine Berechtigung für die gewählte Funktion.", false},
      {"einsatzleiter", "vek", "Niemandsland", "Keine Berechtigung für die gewählte Funktion.", false},
      // a general function must be given in its stored letter case
      {"einsatzleiter", "vek", "lagedienst", "Keine Berechtigung für die gewählte Funktion.", false},
      {"einsatzleiter", "vek", "", "Eine leere Funktion ist nicht zulässig.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.password + "/" + c.funktion);
    // Each case starts with an empty table, so the count below is 0 or 1 for this case alone and
    // earlier failures cannot add up to the limit.
    db_->Exec("DELETE FROM USER_LOGINS");
    const Answer a = LoginAs(c.user, c.password, c.funktion);
    EXPECT_EQ(a.status, 200);
    // No cookie may be handed out on a refusal; together with the session count below this shows
    // that no session was made, not even a hidden one.
    EXPECT_EQ(a.Header("Set-Cookie"), "");
    EXPECT_NE(a.body.find(Alert(c.message)), std::string::npos);
    EXPECT_NE(a.body.find("id=\"anmeldeformular\""), std::string::npos);
    EXPECT_EQ(sessions_->size(), 0u);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM USER_LOGINS"), c.failedRow ? "1" : "0");
    if (c.failedRow) {
      // The row keeps the user and the function as they were sent, even for a user that does not
      // exist.
      EXPECT_EQ(Scalar("SELECT CONCAT(BENUTZERNAME, '|', AKTION) FROM USER_LOGINS"),
                c.user + "|Fehlerhafte Anmeldung Funktion \"" + c.funktion + "\"");
    }
  }
  // Permitted through the user's own functions in any letter case, and a
  // general function in its own case.
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "elw 1").status, 302);
  EXPECT_EQ(LoginAs("abschnitt", "vek", "Lagedienst").status, 302);
}

// The templates are replaced by ones that ask for the request fields by name. That way the test
// shows that the fields themselves are withheld, and not merely that the normal pages happen not
// to print them.
TEST_F(Login, TheLoginPageNeverShowsTheSecretsOfTheRequest) {
  WriteFile("html/anmelden.htm", "{MELDUNG} U[{$benutzer}] F[{$funktion}] P[{$passwort}] K[{$loginkey}]");
  // The password is a wrong one, so the login page answers, and it is a word that occurs nowhere
  // else in the template, so finding it in the body could only mean that it was passed through.
  const Answer a = LoginAs("einsatzleiter", "geheim1", "ELW 1", {{"loginkey", "schluessel"}});
  EXPECT_NE(a.body.find("U[einsatzleiter] F[ELW 1] P[] K[]"), std::string::npos) << a.body;
  EXPECT_EQ(a.body.find("geheim1"), std::string::npos);
  // Nor do the pages after a successful login.
  WriteFile("html/start.htm", "START P[{$passwort}] F[{$funktion}] S[{$showsite}] X[{$extra}]");
  const Answer in = LoginAs("einsatzleiter", "vek", "ELW 1", {{"extra", "a&b=ü"}});
  EXPECT_EQ(in.status, 302);
  // S is empty because the login request carried no showsite. In X the ampersand is escaped to
  // &amp; while the umlaut stays as it is. The body ends in CR LF although the text given to
  // WriteFile has no line end.
  EXPECT_EQ(in.body, "START P[] F[ELW 1] S[] X[a&amp;b=ü]\r\n");
}

// A successful login does not reset the count: four failures, one success and one more failure
// make five, and from then on even the right password is refused.
TEST_F(Login, FiveFailuresLockTheUserOutUntilFiveMinutesHavePassed) {
  vektest::LogCapture log;
  for (int i = 0; i < 4; ++i) LoginAs("einsatzleiter", "falsch", "ELW 1");
  // Four failures still leave the door open.
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "ELW 1").status, 302);
  LoginAs("einsatzleiter", "falsch", "ELW 1");
  EXPECT_EQ(Failures("einsatzleiter"), "5");

  const Answer locked = LoginAs("einsatzleiter", "vek", "ELW 1");
  EXPECT_EQ(locked.status, 200);
  EXPECT_EQ(locked.Header("Set-Cookie"), "");
  EXPECT_NE(locked.body.find(Alert("Zu viele fehlerhafte Login-Versuche.")), std::string::npos);
  // Because refused tries leave no row, trying again while locked out does not prolong the lock;
  // it ends when the recorded failures are old enough.
  EXPECT_EQ(Failures("einsatzleiter"), "5") << "a refused try is not recorded";
  EXPECT_NE(log.Text().find(" Anmeldung einsatzleiter wegen zu vielen fehlerhaften Logins in den letzten 5 "
                            "Minuten angelehnt."),
            std::string::npos);

  // Five minutes later the failures no longer count.
  db_->Exec("UPDATE USER_LOGINS SET ADD_TIMESTAMP = NOW() - INTERVAL 301 SECOND");
  // The rows were moved back by 301 seconds, one more than the 300 of the window, so the test need
  // not wait. The failures still stand in the table; only their age lets the user in again.
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "ELW 1").status, 302);
}

// The recorded name is cut to 20 characters. If the limit were counted by the full 23 typed
// characters, no row would match and such a name could be tried without end.
TEST_F(Login, LongNamesAreCountedByTheNameTheyAreRecordedWith) {
  const std::string longName = "einsatzleiterinnordheim";  // 23 characters
  for (int i = 0; i < 5; ++i) LoginAs(longName, "falsch", "ELW 1");
  // DISTINCT reduces the five rows to the one name they share, einsatzleiterinnordh.
  EXPECT_EQ(Scalar("SELECT DISTINCT BENUTZERNAME FROM USER_LOGINS"), longName.substr(0, 20));
  // The sixth try: five rows stand under the cut name, so the limit answers instead of the
  // password check.
  const Answer a = LoginAs(longName, "falsch", "ELW 1");
  EXPECT_NE(a.body.find(Alert("Zu viele fehlerhafte Login-Versuche.")), std::string::npos);
}

// The limit message counts only failures of VEKweb, so it does not appear here. The password check
// also heeds the failures of other modules and refuses the right password with the ordinary
// message.
TEST_F(Login, FailuresOfOtherModulesRefuseThePasswordCheck) {
  for (int i = 0; i < 5; ++i)
    db_->Exec("INSERT INTO USER_LOGINS (MODUL, BENUTZERNAME, AKTION) VALUES ('VEKkonfig', 'einsatzleiter', "
              "'Fehlerhafte Anmeldung')");
  const Answer a = LoginAs("einsatzleiter", "vek", "ELW 1");
  EXPECT_NE(a.body.find(Alert("Benutzername oder Kennwort falsch.")), std::string::npos);
  // Unlike a try stopped by the limit, this refusal is recorded, and under the module VEKweb.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE MODUL='VEKweb'"), "1");
}

TEST_F(Login, AnUnreachableDatabaseIsSaidAsSuchAndCountsNoTry) {
  vek::DbSettings nowhere = db_->settings();
  nowhere.port = 1;  // nobody listens there
  nowhere.connectTimeoutSeconds = 1;
  // The short connect timeout and the wait of 200 milliseconds keep the test quick. The pool is
  // used through a bare pointer in the context, so it has to stay alive during the login below.
  vek::DbPool deadPool(nowhere, {.maxConnections = 4, .checkoutWait = std::chrono::milliseconds(200)});
  // A copy of the current context with only the pool exchanged; the other settings stay as the
  // fixture made them, and db_ still reaches the real database for the last check.
  vek::WebContext ctx = vek::CurrentWebContext();
  ctx.pool = &deadPool;
  vek::SetWebContext(ctx);
  vektest::LogCapture log;
  const Answer a = LoginAs("einsatzleiter", "vek", "ELW 1");
  // The login page's own blocks cannot run either: the login raises for the
  // dispatcher's 503 page (service.test_hardening checks that page); this
  // fixture has no dispatcher and shows the raise as its 500.
  EXPECT_EQ(a.status, 500) << a.body;
  // An outage must not look like a wrong password or a lock, so no message of the login page may
  // appear; the cause is found in the log.
  EXPECT_EQ(a.body.find("tally alert"), std::string::npos) << a.body;
  EXPECT_EQ(a.body.find("Zu viele fehlerhafte Login-Versuche."), std::string::npos);
  EXPECT_NE(log.Text().find("Anmeldung einsatzleiter nicht möglich: Datenbank nicht erreichbar."),
            std::string::npos);
  EXPECT_EQ(sessions_->size(), 0u);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM USER_LOGINS"), "0");  // on the real database: no try counted
}

// The prefix *UHS* in the function selects the login for a collection point. The session keeps the
// name without the prefix and gets the level UHS, whichever user logs in.
TEST_F(Login, CollectionPointLogins) {
  struct Case {
    // The last two are expected values: the user name in the session and its uhs_ansicht, which is
    // empty for a point that is not active.
    std::string user, password, funktion, stored, ansicht;
  };
  const std::vector<Case> cases = {
      {"uhs", "uhs", "*UHS*UHS Nordheim", "uhs", "standard"},            // its own account
      {"uhsleitung", "vek", "*UHS*UHS Nordheim", "uhsleitung", "standard"},  // any web user
      {"uhsleitung", "vek", "*UHS*Nord", "uhsleitung", ""},              // not active now: no view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.funktion + " " + c.user);
    // OnlySession can tell nothing about the order of logins, so the session of the previous case
    // has to go first.
    ClearSessions();
    const Answer a = LoginAs(c.user, c.password, c.funktion);
    ASSERT_EQ(a.status, 302);
    auto s = OnlySession();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Value("benutzer"), c.stored);
    // Five characters are the length of *UHS*, so *UHS*Nord becomes Nord.
    EXPECT_EQ(s->Value("funktion"), c.funktion.substr(5));
    EXPECT_EQ(s->Value("userlevel"), "UHS");
    EXPECT_EQ(s->Value("uhs_ansicht"), c.ansicht);
    EXPECT_NE(a.body.find("<h2>Unfallhilfsstelle " + c.funktion.substr(5) + "</h2>"), std::string::npos);
  }
  // The collection point's own patients.
  const Answer own = LoginAs("uhs", "uhs", "*UHS*UHS Nordheim");
  EXPECT_NE(own.body.find("Rauchgasintoxikation"), std::string::npos);

  // A wrong password of the collection point's account is a failed login.
  db_->Exec("DELETE FROM USER_LOGINS");
  const Answer wrong = LoginAs("uhs", "falsch", "*UHS*UHS Nordheim");
  EXPECT_NE(wrong.body.find(Alert("Benutzername oder Kennwort falsch.")), std::string::npos);
  // The failure is recorded with the function as sent, prefix included, while a session would hold
  // the bare name.
  EXPECT_EQ(Scalar("SELECT AKTION FROM USER_LOGINS"), "Fehlerhafte Anmeldung Funktion \"*UHS*UHS Nordheim\"");

  // The typed name of the collection point reaches the pages escaped.
  const Answer markup = LoginAs("uhsleitung", "vek", "*UHS*<img src=x onerror=alert(1)>");
  // The login succeeds although no collection point has this name, so the typed text does reach
  // the page, and escaping it on output is what keeps it from becoming markup.
  ASSERT_EQ(markup.status, 302);
  EXPECT_EQ(markup.body.find("<img src=x"), std::string::npos);
  EXPECT_NE(markup.body.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
}

// The session of a department gets two more values, ort and ortsfeld: the place and the column to
// compare it with. The start page lists operations of that place only.
TEST_F(Login, DepartmentFunctionsCarryTheirPlace) {
  const Answer a = LoginAs("abteilung", "vek", "Abteilung Nordheim");
  ASSERT_EQ(a.status, 302);
  auto s = OnlySession();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->Value("userlevel"), "abteilung");
  EXPECT_EQ(s->Value("ort"), "Nordheim");
  EXPECT_EQ(s->Value("ortsfeld"), "ORT");
  EXPECT_NE(a.body.find("Einsätze in Nordheim"), std::string::npos);
  EXPECT_NE(a.body.find("Hauptstraße"), std::string::npos);
  EXPECT_EQ(a.body.find("Lindenweg"), std::string::npos) << "an operation in Südheim";

  // Without "|" the place is empty and the column is the whole level.
  db_->Exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERLEVEL, ALLGEMEIN) VALUES ('Abteilung Wache', "
            "'AbteilungWache3', 1)");
  // The first session has to go, or OnlySession might return it instead of the one made by the
  // next login.
  sessions_->Remove(s->id());
  const Answer b = LoginAs("abteilung", "vek", "Abteilung Wache");
  // The row is deleted before the ASSERT, which leaves the test on failure and would otherwise
  // leave the function behind in the database.
  db_->Exec("DELETE FROM LF_FUNKTIONEN WHERE FUNKTION='Abteilung Wache'");
  ASSERT_EQ(b.status, 302);
  s = OnlySession();
  EXPECT_EQ(s->Value("ort"), "");
  EXPECT_EQ(s->Value("ortsfeld"), "AbteilungWache3");
}

TEST_F(Login, SessionsAreBoundToTheAddressWhileTheIpCheckIsOn) {
  const std::string cookie = LoginAs("einsatzleiter", "vek", "ELW 1").SessionCookie();
  ASSERT_FALSE(cookie.empty());
  // A request from another address gets the login page, but the session survives it: the same
  // cookie works again from its own address right after.
  const Answer other = Get("/service.html?showsite=start", cookie, "127.0.0.2");
  EXPECT_NE(other.body.find("id=\"anmeldeformular\""), std::string::npos);
  const Answer same = Get("/service.html?showsite=start", cookie, "127.0.0.1");
  EXPECT_NE(same.body.find("Willkommen, einsatzleiter"), std::string::npos);
  // The cookie's id is compared without regard to case.
  EXPECT_NE(Get("/service.html?showsite=start", vek::text::AsciiUpper(cookie)).body.find("Willkommen"),
            std::string::npos);

  UseContext(false, "");
  const std::string open = LoginAs("einsatzleiter", "vek", "ELW 1").SessionCookie();
  EXPECT_EQ(OnlySession()->ip(), "0.0.0.0");
  const Answer moved = Get("/service.html?showsite=start", open, "127.0.0.2");
  EXPECT_NE(moved.body.find("Willkommen, einsatzleiter"), std::string::npos);
}

// The ten minutes run from the last request, not from the login: the second request comes 1198
// seconds after the login and is still answered, because the first one renewed the session. At
// exactly 600 seconds without a request the session is over.
TEST_F(Login, ASessionEndsAfterTenMinutesWithoutARequest) {
  vek::clock::FakeClock fake(std::chrono::system_clock::now());
  vek::clock::SetNowForTests(fake.fn());
  // The destructor puts the real clock back however the test ends. It is declared after the fake
  // clock and so destroyed before it, which keeps the hook from outliving the clock it came from.
  struct Restore {
    ~Restore() { vek::clock::SetNowForTests(nullptr); }
  } restore;
  const std::string cookie = LoginAs("einsatzleiter", "vek", "ELW 1").SessionCookie();
  fake.Advance(599s);
  EXPECT_EQ(Get("/service.html?ajax=commandinfo", cookie).body, "&nbsp;");  // still there, and refreshed
  fake.Advance(599s);
  EXPECT_EQ(Get("/service.html?ajax=commandinfo", cookie).body, "&nbsp;");
  fake.Advance(600s);
  EXPECT_EQ(Get("/service.html?ajax=commandinfo", cookie).body, "Session abgelaufen.");
}

TEST_F(Login, LogoutEndsTheSessionAtOnce) {
  const std::string cookie = LoginAs("einsatzleiter", "vek", "ELW 1").SessionCookie();
  const Answer out = Get("/service.html?action=Logout", cookie);  // the action word in any case
  EXPECT_EQ(out.status, 200);
  EXPECT_NE(out.body.find("id=\"anmeldeformular\""), std::string::npos);
  EXPECT_EQ(out.body.find("tally alert"), std::string::npos) << "no message";
  EXPECT_EQ(sessions_->size(), 0u);
  // A fragment request with a dead session gets this short text, where a request for a whole page
  // gets the login page.
  EXPECT_EQ(Get("/service.html?ajax=einsatzliste", cookie).body, "Session abgelaufen.");
}

// The requested site changes only the Location; the body stays the start page. With showmyeinsatz,
// however, the body is already the page of the operation.
TEST_F(Login, TheLoginRedirectsToTheRequestedSite) {
  const Answer a = LoginAs("einsatzleiter", "vek", "ELW 1", {{"showsite", "einsatzliste"}});
  EXPECT_EQ(a.Header("Location"), "service.html?showsite=einsatzliste");
  EXPECT_NE(a.body.find("Willkommen, einsatzleiter"), std::string::npos) << "the body is the start page";
  // The resource ELW 1 is assigned to operation 1.
  const Answer elw = LoginAs("einsatzleiter", "vek", "ELW 1", {{"showmyeinsatz", "elw"}});
  EXPECT_EQ(elw.Header("Location"), "service.html?showsite=elweinsatz&einsatznummer=1");
  EXPECT_NE(elw.body.find("ELW – Einsatz 1: B 2"), std::string::npos);
}

TEST_F(Login, ThePermanentSituation) {
  WriteFile("html/lage/testcommand.htm", "LAGE {LAGEID} records={$records} seite={$seite}");
  WriteFile("showsite.dat", "[elw]\r\nstart=start.htm\r\ncommand=lage\\testcommand.htm\r\n");
  bool allowed = true;
  // The hook holds allowed by reference, so the test can switch the answer later. It also demands
  // lageid 1, which means that the login must enter the situation in the session before it asks
  // the hook.
  vek::SiteModuleHooks().IsLageFunktionAllowed = [&](vek::WebSession* s) {
    return allowed && s->Value("lageid") == "1";
  };
  const std::vector<std::pair<std::string, std::string>> dauerlage = {{"showdauerlage", "1"}};
  const Answer in = LoginAs("einsatzleiter", "vek", "ELW 1", dauerlage);
  // The situation page is sent directly with 200 instead of a redirect. The values records=25 and
  // seite=1 are defaults, since the request names neither.
  EXPECT_EQ(in.status, 200);
  EXPECT_EQ(in.body, "LAGE 1 records=25 seite=1\r\n");

  allowed = false;
  ClearSessions();
  const Answer refused = LoginAs("einsatzleiter", "vek", "ELW 1", dauerlage);
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("Keine Berechtigung für die Dauerlage!"), std::string::npos);
  // The login itself stands and the session remains; only the situation entered for the check is
  // taken back to -1.
  EXPECT_EQ(OnlySession()->Value("lageID"), "-1");

  db_->Exec("UPDATE LF_LAGEN SET AKTIV=0 WHERE DAUERLAGE=1");
  const Answer none = LoginAs("einsatzleiter", "vek", "ELW 1", dauerlage);
  db_->Exec("UPDATE LF_LAGEN SET AKTIV=1 WHERE ID=1");
  EXPECT_EQ(none.status, 400);
  EXPECT_NE(none.body.find("Es ist zur Zeit keine Dauerlage aktiv!"), std::string::npos);
}

// The context rule asks for at least eight characters with a digit among them: Feuerwehr112 has
// twelve and passes, kurz1 has a digit but only five characters.
TEST_F(Login, PasswordChange) {
  UseContext(true, "^(?=.*[0-9]).{8,}$");
  const std::string cookie = LoginAs("einsatzleiter", "vek", "ELW 1").SessionCookie();
  auto change = [&](const std::string& old, const std::string& n1, const std::string& n2) {
    return Post({{"action", "changepasswort"}, {"oldpasswort", old}, {"newpasswort1", n1}, {"newpasswort2", n2}},
                cookie);
  };
  struct Case {
    std::string old, n1, n2, message;
  };
  // Each case has a single fault except the second, which breaks the rule and also differs; that
  // case alone fixes the order of these two checks.
  const std::vector<Case> refused = {
      {"vek", "kurz1", "kurz1", "Das neue Passwort entspricht nicht den Mindestanforderungen!"},
      // the rule is checked before the two new passwords are compared
      {"vek", "kurz", "anders", "Das neue Passwort entspricht nicht den Mindestanforderungen!"},
      {"vek", "Feuerwehr112", "Feuerwehr113", "Das neue Passwort wurde unterschiedlich angegeben!"},
      {"falsch", "Feuerwehr112", "Feuerwehr112", "Das angegebene Passwort ist nicht korrekt!"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.message);
    const Answer a = change(c.old, c.n1, c.n2);
    EXPECT_EQ(a.status, 400);
    EXPECT_NE(a.body.find("<p id=\"fehlertext\" class=\"fehlertext\">" + c.message + "</p>"), std::string::npos);
  }
  // The stored hash covers a prefix, the user name, a colon, the password and a suffix. It still
  // matches vek, so none of the refusals has touched the row.
  EXPECT_EQ(Scalar("SELECT PASSWORT = MD5('V4!einsatzleiter:vek*+7') FROM BENUTZER WHERE ID=2"), "1");

  // An update that fails is reported as a failure.
  db_->Exec("CREATE TRIGGER BENUTZER_NO_UPDATE BEFORE UPDATE ON BENUTZER FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'gesperrt'");
  // The trigger lets reading go on and makes every UPDATE of the table fail, so the request passes
  // all checks and fails only when saving.
  const Answer failed = change("vek", "Feuerwehr112", "Feuerwehr112");
  // Dropped at once, since the successful change below and the fixture's other users of the table
  // need updates again.
  db_->Exec("DROP TRIGGER BENUTZER_NO_UPDATE");
  EXPECT_EQ(failed.status, 400);
  EXPECT_NE(failed.body.find("Das neue Passwort konnte nicht gespeichert werden!"), std::string::npos);

  const Answer ok = change("vek", "Feuerwehr112", "Feuerwehr112");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body, "OK");
  EXPECT_EQ(Scalar("SELECT PASSWORT = MD5('V4!einsatzleiter:Feuerwehr112*+7') FROM BENUTZER WHERE ID=2"), "1");
  EXPECT_EQ(LoginAs("einsatzleiter", "Feuerwehr112", "ELW 1").status, 302);
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "ELW 1").status, 200);

  // A rule that does not compile admits no password.
  UseContext(true, "([a-z]");
  vektest::LogCapture log;
  const std::string again = LoginAs("einsatzleiter", "Feuerwehr112", "ELW 1").SessionCookie();
  // The pattern lacks its closing parenthesis. The user gets the usual message about the
  // requirements, and the real cause appears only in the log.
  const Answer broken =
      Post({{"action", "changepasswort"}, {"oldpasswort", "Feuerwehr112"}, {"newpasswort1", "abc"},
            {"newpasswort2", "abc"}},
           again);
  EXPECT_NE(broken.body.find("Mindestanforderungen"), std::string::npos);
  EXPECT_NE(log.Text().find("Fehler bei ChangePassword: "), std::string::npos);
}

TEST_F(Login, ActionsOfTheLoginModuleAreAdmittedByActionsDat) {
  const std::string uhs = LoginAs("uhs", "uhs", "*UHS*UHS Nordheim").SessionCookie();
  const Answer a = Post({{"action", "changepasswort"}, {"oldpasswort", "uhs"}, {"newpasswort1", "x"},
                         {"newpasswort2", "x"}},
                        uhs);
  // The collection point's session is valid and its old password right, yet the action is refused
  // because the role is not admitted to it.
  EXPECT_EQ(a.body, std::string(vek::kActionRefusal));
  // A role without a section of its own is checked against [default].
  const std::string abt = LoginAs("abteilung", "vek", "Abteilung Nordheim").SessionCookie();
  WriteFile("actions.dat", "[default]\r\nlogout=0\r\n");
  // The value 0 refuses the action and 2 admits it. The file is rewritten between two requests of
  // the same session, so a change takes effect without a new login.
  EXPECT_EQ(Get("/service.html?action=logout", abt).body, std::string(vek::kActionRefusal));
  WriteFile("actions.dat", "[default]\r\nlogout=2\r\n");
  EXPECT_NE(Get("/service.html?action=logout", abt).body.find("id=\"anmeldeformular\""), std::string::npos);
}

TEST_F(Login, TheHashPepperIsASettingOfTheInstallation) {
  {
    vek::IniFile ini(dir_.path() / "vekweb.ini");
    ini.WriteString("Anmeldung", "HashPrefix", "Q7$");
    ini.WriteString("Anmeldung", "HashSuffix", "#!2");
  }
  // The right password fails now, because the stored hash was still made with the former prefix
  // and suffix. Changing these settings shuts out existing passwords until their hashes are made
  // anew, as the next step does for one user.
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "ELW 1").status, 200);
  db_->Exec("UPDATE BENUTZER SET PASSWORT = MD5('Q7$einsatzleiter:vek#!2') WHERE ID=2");
  EXPECT_EQ(LoginAs("einsatzleiter", "vek", "ELW 1").status, 302);
}

}  // namespace
}  // namespace logintest
