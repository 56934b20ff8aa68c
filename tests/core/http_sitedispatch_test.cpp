// Site dispatch, exports and the rights checks: roles of showsite.dat, the
// fragments and their charset, the situation pages, the export endpoint with
// its credentials, rights and folder, the jump to the own operation, and
// CheckOperationOpen / checkoperation / SendErrorPage.
#include <string>
#include <vector>

#include "core/rights.h"
#include "login_fixture.h"
#include "platform/ini.h"

namespace logintest {
namespace {

// Builds a request for calling the functions directly, without the server. It carries no cookie,
// so a session has to be handed over separately or left null.
vek::http::HttpRequest RequestWith(const std::string& query) {
  return vek::http::HttpRequest("GET", "/service.html?" + query, {}, {}, "127.0.0.1", 4000, false);
}

class Sites : public LoginSuite {
 protected:
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
  // login the test therefore runs on with whatever cookie the answer holds; the start of the body
  // in the message shows why.
  std::string Session(const std::string& user, const std::string& password, const std::string& funktion) {
    const Answer a = LoginAs(user, password, funktion);
    EXPECT_EQ(a.status, 302) << a.body.substr(0, 400);
    return a.SessionCookie();
  }
  // Returns the stored session itself, not a copy, so a SetValue on it is seen by the next
  // request. The address has to be the one the session was made with.
  std::shared_ptr<vek::WebSession> SessionOf(const std::string& cookie) {
    return sessions_->Find(cookie, "127.0.0.1");
  }
};

// The level in the session selects the section of showsite.dat, so the same showsite leads to two
// templates, and the second lists only the operations of the user's section.
TEST_F(Sites, TwoRolesGetDifferentTemplatesForTheSameSite) {
  const std::string elw = Session("einsatzleiter", "vek", "ELW 1");
  const std::string abschnitt = Session("abschnitt", "vek", "Abschnitt Nord");
  const Answer a = Get("/service.html?showsite=einsatzliste", elw);
  const Answer b = Get("/service.html?showsite=einsatzliste", abschnitt);
  EXPECT_NE(a.body.find("<h2>Einsatzübersicht</h2>"), std::string::npos);
  EXPECT_NE(b.body.find("<h2>Einsätze Ihrer Abschnitte</h2>"), std::string::npos);
  EXPECT_NE(b.body.find("Am Sportplatz"), std::string::npos);  // the section's operation
  EXPECT_EQ(b.body.find("Hauptstraße"), std::string::npos);    // not in the section
  // The header, the master page and the title are filled in both.
  for (const Answer* x : {&a, &b}) {
    EXPECT_NE(x->body.find("<header class=\"kopf\">"), std::string::npos);
    EXPECT_NE(x->body.find("<!--Commandinfo-->"), std::string::npos) << "the badge's marker";
    // Any brace left over counts as an unfilled tag, so the templates used here must not contain
    // braces for other purposes, such as inline styles or scripts.
    EXPECT_EQ(x->body.find("{"), std::string::npos) << "no tag left";
  }
  EXPECT_NE(a.body.find("<title>Einsatzübersicht – VEKweb</title>"), std::string::npos);
}

TEST_F(Sites, RolesAndKeysOfShowsiteDat) {
  const std::string elw = Session("einsatzleiter", "vek", "ELW 1");
  // A site without a key: leer.htm.
  EXPECT_NE(Get("/service.html?showsite=gibtsnicht", elw).body.find("Keine Seite hinterlegt"), std::string::npos);

  // A role without a section: the error page naming the function, escaped.
  db_->Exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERLEVEL, ALLGEMEIN) VALUES ('Sonder<b>rolle</b>', "
            "'unbekannt', 1)");
  const Answer login = LoginAs("einsatzleiter", "vek", "Sonder<b>rolle</b>");
  // Removed before the checks, although the session made by the login goes on using the function's
  // name and level.
  db_->Exec("DELETE FROM LF_FUNKTIONEN WHERE FUNKTION='Sonder<b>rolle</b>'");
  // The login has worked and made a session, whose cookie is used below; only the page for the
  // unknown role cannot be shown.
  EXPECT_EQ(login.status, 400);
  const std::string message =
      "Für die Funktion \"Sonder&lt;b&gt;rolle&lt;/b&gt;\" wurde im Editor im Feld \"Benutzerrolle\" ein Wert "
      "erfasst, der nicht als Nutzerrolle in VEKweb definiert ist. <br>Löschen Sie den Inhalt des Feldes für "
      "die Funktion im Editor, um für die Funktion die Standard-Rolle zu verwenden.";
  EXPECT_NE(login.body.find(message), std::string::npos);
  const Answer page = Get("/service.html?showsite=start", login.SessionCookie());
  EXPECT_EQ(page.status, 400);
  EXPECT_NE(page.body.find(message), std::string::npos);

  // An empty userlevel uses [default]; without [default] the message names
  // an empty function.
  auto s = SessionOf(elw);
  // Changes the stored session directly, to get a state without a role that the logins of this
  // test do not produce.
  s->SetValue("userlevel", "");
  WriteFile("showsite.dat", "[Default]\r\nstart=leer.htm\r\n");
  EXPECT_NE(Get("/service.html?showsite=start", elw).body.find("Keine Seite hinterlegt"), std::string::npos);
  auto rq = RequestWith("showsite=start");
  vek::http::HttpResponse rs;
  // A null session is treated like an empty userlevel and also uses the default section.
  vek::Showsite(rq, rs, nullptr);
  EXPECT_NE(rs.text().find("Keine Seite hinterlegt"), std::string::npos);
  WriteFile("showsite.dat", "[elw]\r\nstart=start.htm\r\n");
  vek::http::HttpResponse none;
  // The same request again, now with a file that has only [elw]. There is no session to name a
  // function, so the quotes in the message stay empty.
  vek::Showsite(rq, none, nullptr);
  EXPECT_EQ(none.status(), 400);
  EXPECT_NE(none.text().find("Für die Funktion \"\" wurde"), std::string::npos);
}

TEST_F(Sites, FragmentsGoOutAsLatin1) {
  const std::string elw = Session("einsatzleiter", "vek", "ELW 1");
  const Answer a = Get("/service.html?ajax=einsatzliste", elw);
  EXPECT_EQ(a.Header("Content-Type"), "text/html; charset=ISO-8859-1");
  // \xFC is the ü in Latin-1. The literal is split because the following b is a hex digit and
  // would otherwise be read as part of the escape.
  EXPECT_NE(a.body.find("Einsatz\xFC" "bersicht"), std::string::npos);
  const Answer page = Get("/service.html?showsite=einsatzliste", elw);
  EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");

  // The badge answers even without a key commandinfo.
  vek::SiteModuleHooks().MakeCommandInfo = [](vek::WebSession* s) { return "3 " + s->Value("funktion") + " ä"; };
  const Answer badge = Get("/service.html?ajax=commandinfo", elw);
  // The hook returns its text in UTF-8, and the ä arrives as the single byte \xE4: the answer of
  // the badge is converted like the other fragments.
  EXPECT_EQ(badge.body, "3 ELW 1 \xE4");
  EXPECT_EQ(badge.Header("Content-Type"), "text/html; charset=ISO-8859-1");

  // None of showsite, ajax, ajaxlage.
  auto rq = RequestWith("x=1");
  vek::http::HttpResponse rs;
  vek::Showsite(rq, rs, SessionOf(elw).get());
  EXPECT_EQ(rs.text(), "<tr><td>Keine Datei gefunden</td></tr>");
}

// A start entry that points to the wiki is answered by the ShowWiki hook, both in the login's
// answer and on a later request. The choice depends on the entry and not on the role, so
// einsatzliste still comes from its template.
TEST_F(Sites, AWikiStartPageAndOtherSitesOfThatRole) {
  WriteFile("showsite.dat", "[elw]\r\nstart=wiki\\wiki.htm\r\neinsatzliste=einsatzliste.htm\r\n");
  vek::SiteModuleHooks().ShowWiki = [](vek::http::HttpRequest&, vek::http::HttpResponse& rs, vek::WebSession*) {
    rs.SetText("WIKI-STARTSEITE");
  };
  const Answer a = LoginAs("einsatzleiter", "vek", "ELW 1");
  EXPECT_EQ(a.body, "WIKI-STARTSEITE");
  const std::string cookie = a.SessionCookie();
  EXPECT_EQ(Get("/service.html?showsite=start", cookie).body, "WIKI-STARTSEITE");
  EXPECT_NE(Get("/service.html?showsite=einsatzliste", cookie).body.find("Einsatzübersicht"), std::string::npos);
}

TEST_F(Sites, SituationPages) {
  WriteFile("html/lage/test.htm", "LAGESEITE {$showsite}");
  {
    // Adds the two keys to the existing file, where WriteFile would replace it and lose the
    // entries the login needs.
    vek::IniFile ini(dir_.path() / "showsite.dat");
    ini.WriteString("elw", "lageselect", "lage\\test.htm");
    ini.WriteString("elw", "command", "lage\\test.htm");
  }
  const std::string elw = Session("einsatzleiter", "vek", "ELW 1");
  // No situation chosen: the keinelage page, except for choosing one.
  EXPECT_NE(Get("/service.html?showlagesite=command", elw).body.find("Keine Lage ausgewählt"), std::string::npos);
  EXPECT_NE(Get("/service.html?ajaxlage=command", elw).body.find("Keine Lage ausgewählt"), std::string::npos);
  // Choosing a situation has to work without one; otherwise a session could never leave the
  // keinelage page.
  EXPECT_EQ(Get("/service.html?showlagesite=lageselect", elw).body, "LAGESEITE lageselect\r\n");
  SessionOf(elw)->SetValue("lageID", "1");
  EXPECT_EQ(Get("/service.html?showlagesite=command", elw).body, "LAGESEITE command\r\n");
  const Answer fragment = Get("/service.html?ajaxlage=command", elw);
  // The tag stays empty here, since only showlagesite makes its value available as showsite and
  // ajaxlage does not.
  EXPECT_EQ(fragment.body, "LAGESEITE \r\n");
  EXPECT_EQ(fragment.Header("Content-Type"), "text/html; charset=ISO-8859-1");
}

TEST_F(Sites, ExportsAuthenticateByPasswordOrSession) {
  const std::string csv = "Einsatznummer;Status;Eröffnet;Stichwort;Ort;Straße;Hausnummer";
  // The credentials stand in the query and no cookie is sent, so an export can be fetched without
  // logging in first.
  const Answer byPassword = Get("/service.html?export=einsaetze&benutzer=admin&passwort=admin");
  EXPECT_EQ(byPassword.status, 200);
  // Searching backwards from position 0 can match only at the very start, so the column heading
  // has to be the first thing in the body.
  EXPECT_EQ(byPassword.body.rfind(csv, 0), 0u) << byPassword.body.substr(0, 200);
  EXPECT_NE(byPassword.body.find("\r\n1;Alarmiert;"), std::string::npos);
  EXPECT_EQ(byPassword.body.find("Geschlossen"), std::string::npos);

  // Wrong credentials are failed logins, and they lock the export too.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Get("/service.html?export=einsaetze&benutzer=admin&passwort=x").body, "Kein korrekter Login!");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM USER_LOGINS WHERE BENUTZERNAME='admin' AND AKTION LIKE "
                   "'Fehlerhafte Anmeldung%'"),
            "5");
  // The right password is refused after five failures, with the same text as a wrong one.
  EXPECT_EQ(Get("/service.html?export=einsaetze&benutzer=admin&passwort=admin").body, "Kein korrekter Login!");
  db_->Exec("DELETE FROM USER_LOGINS");

  const std::string cookie = Session("einsatzleiter", "vek", "ELW 1");
  EXPECT_EQ(Get("/service.html?export=einsaetze&ssid=" + cookie).body.rfind(csv, 0), 0u);
  EXPECT_EQ(Get("/service.html?export=einsaetze&ssid=abc").body, "Fehler: Falsche Session-ID");
  EXPECT_EQ(Get("/service.html?export=einsaetze&ssid=" + cookie, {}, "127.0.0.2").body,
            "Fehler: Falsche Session-ID");

  // The map layer goes to the situation module, with the session.
  std::string seen;
  // The hook notes the user in seen, so the check below proves that the session found by ssid was
  // handed on; without one it would read ohne.
  vek::SiteModuleHooks().getlagekarte = [&](vek::http::HttpRequest&, vek::http::HttpResponse& rs,
                                            vek::WebSession* s) {
    seen = s ? s->Value("benutzer") : "ohne";
    rs.SetText("{\"type\":\"FeatureCollection\"}");
  };
  EXPECT_EQ(Get("/service.html?export=MAP_lagekarte&id=1&ssid=" + cookie).body, "{\"type\":\"FeatureCollection\"}");
  EXPECT_EQ(seen, "einsatzleiter");
}

TEST_F(Sites, ExportNamesStayInsideTheirFolder) {
  WriteFile("exports/sub/liste.txt", "UNTERORDNER");
  WriteFile("geheim.txt", "GEHEIM");
  // The name of the link lies inside the folder and only its target lies outside, so a check of
  // the text of the path would let it through. The link has to be resolved.
  fs::create_symlink(dir_.path() / "geheim.txt", dir_.path() / "exports" / "link.txt");
  const std::string login = "&benutzer=admin&passwort=admin";
  struct Case {
    std::string name;
    int status;
    std::string body;
  };
  // Names are given without their extension, and a backslash separates folders like a slash. Two
  // dots are not refused as such: sub\..\sub\liste ends at sub/liste and is sent, while
  // sub/../../geheim ends one level above the folder. As geheim.txt exists there, the 403 does not
  // come from a missing file.
  const std::vector<Case> cases = {
      {"sub/liste", 200, "UNTERORDNER\r\n"},
      {"sub\\..\\sub\\liste", 200, "UNTERORDNER\r\n"},
      {"../geheim", 403, ""},
      {"..\\geheim", 403, ""},
      {"sub/../../geheim", 403, ""},
      {"/etc/passwd", 403, ""},
      {"C:geheim", 403, ""},
      {"link", 403, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FormEncode yields x= followed by the encoded name, and substr(2) cuts off the x= so that
    // just the encoded value goes into the query.
    const std::string exported = vektest::FormEncode({{"x", c.name}}).substr(2);
    const Answer a = Get("/service.html?export=" + exported + login);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
  }
}

TEST_F(Sites, ExportRightsOfSectionRechte) {
  const std::string login = "&benutzer=admin&passwort=admin";
  vek::IniFile ini(dir_.path() / "vekweb.ini");
  // Written while the server is running: the next request already follows the new value.
  ini.WriteString("Rechte", "Exports", "0");
  EXPECT_EQ(Get("/service.html?export=einsaetze" + login).body,
            "Sie besitzen keine Berechtigung Abrufen von Exporten.");
  ini.WriteString("Rechte", "Exports", "true");  // not an integer: the default (on)
  EXPECT_NE(Get("/service.html?export=einsaetze" + login).body.find("1;Alarmiert;"), std::string::npos);
  // Without Owninserts an export that carries a save action is refused.
  EXPECT_EQ(Get("/service.html?export=einsaetze&action=saveinsert" + login).body,
            "Sie besitzen keine Berechtigung zum Speichern dieser Daten.");
}

TEST_F(Sites, TheJumpToTheOwnOperation) {
  db_->Exec("INSERT INTO LF_BENUTZER_FUNKTIONEN (BENUTZER, FUNKTION) VALUES ('einsatzleiter', 'HLF 20-1'), "
            "('einsatzleiter', 'DLK 23-1')");
  // With the value 1 the jump leads to einsatzinfo; the value elw leads to elweinsatz if the
  // resource has an assignment.
  const Answer info = LoginAs("einsatzleiter", "vek", "HLF 20-1", {{"showmyeinsatz", "1"}});
  // The resource DLK 23-1 has no operation, so the login falls back to the ordinary start page
  // instead of reporting an error.
  const Answer none = LoginAs("einsatzleiter", "vek", "DLK 23-1", {{"showmyeinsatz", "elw"}});
  db_->Exec("DELETE FROM LF_BENUTZER_FUNKTIONEN WHERE FUNKTION IN ('HLF 20-1', 'DLK 23-1')");
  EXPECT_EQ(info.Header("Location"), "service.html?showsite=einsatzinfo&einsatznummer=1");
  EXPECT_NE(info.body.find("Einsatz 1: B 2 – Brand Wohngebäude"), std::string::npos);
  EXPECT_NE(info.body.find("HLF 20-1"), std::string::npos);
  EXPECT_EQ(none.Header("Location"), "service.html?showsite=start");  // no active assignment
  EXPECT_NE(none.body.find("Willkommen, einsatzleiter"), std::string::npos);
}

TEST_F(Sites, DepartmentUsersSeeOnlyTheirOperations) {
  const std::string abt = Session("abteilung", "vek", "Abteilung Nordheim");
  EXPECT_NE(Get("/service.html?showsite=einsatzinfo&einsatznummer=1", abt).body.find("Brand Wohngebäude"),
            std::string::npos);
  // The number of a foreign operation can simply be typed into the address, so the page itself has
  // to check the place. The refusal must not give away the keyword of the operation either.
  const Answer other = Get("/service.html?showsite=einsatzinfo&einsatznummer=2", abt);
  EXPECT_NE(other.body.find("Keine Berechtigung!"), std::string::npos);
  EXPECT_EQ(other.body.find("Baum auf Straße"), std::string::npos);
}

TEST_F(Sites, CheckOperationOpen) {
  struct Case {
    std::string query;
    bool open;
  };
  // An unknown number counts as open, a request without a number as closed. einsatznummer comes
  // before param1: with 1 and 4 given, operation 1 decides, and the closed 4 is ignored.
  const std::vector<Case> cases = {
      {"einsatznummer=1", true},         // Alarmiert
      {"einsatznummer=4", false},        // Geschlossen
      {"einsatznummer=4711", true},      // unknown
      {"param1=4", false},               // the number from param1
      {"einsatznummer=1&param1=4", true},
      {"x=1", false},                    // no number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    auto rq = RequestWith(c.query);
    vek::http::HttpResponse rs;
    EXPECT_EQ(vek::CheckOperationOpen(rq, rs, nullptr), c.open);
    // The function only returns its verdict and writes nothing, even for a closed operation; the
    // answer is left to the caller.
    EXPECT_EQ(rs.text(), "");
  }
  db_->Exec("UPDATE EINSAETZE SET STATUS='Beendet' WHERE EINSATZNUMMER=2");
  auto rq = RequestWith("einsatznummer=2");
  vek::http::HttpResponse rs;
  // Beendet still counts as open, unlike Geschlossen.
  EXPECT_TRUE(vek::CheckOperationOpen(rq, rs, nullptr));
  db_->Exec("UPDATE EINSAETZE SET STATUS='Erfasst' WHERE EINSATZNUMMER=2");
}

TEST_F(Sites, CheckoperationBySwitchesOfSectionRechte) {
  vek::IniFile ini(dir_.path() / "vekweb.ini");
  struct Case {
    std::string settings;  // key=value lines of [Rechte]
    std::string query;
    // The return value and the text are independent. An unknown action gives false with no text,
    // and the last case gives true although the refusal of the export has been written, because
    // the permitted action decides the result.
    bool allowed;
    std::string answer;
  };
  const std::string noSave = "Sie besitzen keine Berechtigung zum Speichern dieser Daten.";
  // The cases without settings show the defaults: Owninserts is off, so saveinsert is refused,
  // while SaveEMData and Exports are on. SaveUpdate shows that the action is compared without
  // regard to case.
  const std::vector<Case> cases = {
      {"", "action=saveinsert", false, noSave},
      {"Owninserts=1", "action=SaveUpdate", true, ""},
      {"", "action=savebes", true, ""},
      {"SaveEMData=0", "action=savebes", false, noSave},
      {"SaveEinsatzData=0", "action=savemasn", false, noSave},
      {"", "action=saveuwsichtung", true, ""},
      {"", "action=etwas", false, ""},
      {"", "export=x", true, ""},
      {"Exports=0", "export=x", false, "Sie besitzen keine Berechtigung Abrufen von Exporten."},
      {"Exports=0", "export=x&action=saverm", true, "Sie besitzen keine Berechtigung Abrufen von Exporten."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + " " + c.query);
    // Removes the switch of the previous case, so that each case sees the defaults plus at most
    // its own setting.
    ini.EraseSection("Rechte");
    if (!c.settings.empty()) {
      const auto eq = c.settings.find('=');
      ini.WriteString("Rechte", c.settings.substr(0, eq), c.settings.substr(eq + 1));
    }
    auto rq = RequestWith(c.query);
    vek::http::HttpResponse rs;
    EXPECT_EQ(vek::checkoperation(rq, rs, nullptr), c.allowed);
    EXPECT_EQ(rs.text(), c.answer);
    // A refusal does not change the status; callers have to go by the return value and the text.
    EXPECT_EQ(rs.status(), 200);
  }
}

// Needs no session or request: the message is set into the page and the status becomes 400.
TEST_F(Sites, SendErrorPage) {
  vek::http::HttpResponse rs;
  vek::SendErrorPage("Keine Berechtigung!", rs);
  EXPECT_EQ(rs.status(), 400);
  EXPECT_EQ(rs.contentType(), "text/html");
  EXPECT_NE(rs.text().find("<p id=\"fehlertext\" class=\"fehlertext\">Keine Berechtigung!</p>"), std::string::npos);
}

}  // namespace
}  // namespace logintest
