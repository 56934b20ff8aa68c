// The request dispatcher behind the real HTTP server of a started service
// object, with the routes of later modules filled by recording handlers:
// malformed paths, the pool guard, the URL token, the static files and their
// containment, the road without a session and the logged-in road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>

#include "core/db_pool.h"
#include "core/logfile.h"
#include "core/params.h"
#include "platform/mainloop.h"
#include "platform/paths.h"
#include "service/dispatcher.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"
#include "service_fixture.h"
#include "support/testdatabase.h"

namespace {

using namespace servicetest;
using vek::WebSession;
using vek::http::HttpRequest;
using vek::http::HttpResponse;

// What a recording handler saw.
struct Seen {
  std::string name;
  bool withSession = false;
  std::string site;
};

std::mutex g_seenMu;
std::vector<Seen> g_seen;

void Record(const std::string& name, HttpResponse& response, WebSession* session,
            const std::string& site = {}) {
  {
    std::lock_guard lock(g_seenMu);
    g_seen.push_back({name, session != nullptr, site});
  }
  response.AppendText("[" + name + (site.empty() ? "" : ":" + site) + "]");
}

// Every slot of the dispatcher filled with a recorder (login slots left empty).
void FillSlots(vek::ServiceHandlers& h) {
  auto session = [](const std::string& name) {
    return [name](HttpRequest&, HttpResponse& r, WebSession* s) { Record(name, r, s); };
  };
  auto plain = [](const std::string& name) {
    return [name](HttpRequest&, HttpResponse& r) { Record(name, r, nullptr); };
  };
  h.Showsite = session("Showsite");
  h.Showsiteintern = [](HttpRequest&, HttpResponse& r, WebSession* s, const std::string& site,
                        const std::string&) { Record("Showsiteintern", r, s, site); };
  h.Showlagesite = session("Showlagesite");
  h.Showmyeinsatz = session("Showmyeinsatz");
  h.Showexport = session("Showexport");
  h.doaction = [](HttpRequest& req, HttpResponse& r, WebSession* s) {
    if (vek::GetParam("action", req) == "kaputt") {
      r.SetStatus(403);
      throw std::runtime_error("Fehler <im> Handler");
    }
    Record("doaction", r, s);
  };
  h.ShowWiki = session("ShowWiki");
  h.EditWiki = session("EditWiki");
  h.ShowWikiDialog = session("ShowWikiDialog");
  h.showwikifile = session("showwikifile");
  h.showfile = session("showfile");
  h.Makereport = session("Makereport");
  h.EinsatzExport = session("EinsatzExport");
  h.ShowSessions = session("ShowSessions");
  h.DeleteSession = session("DeleteSession");
  h.jwtHandler = plain("jwtHandler");
  h.apiHandler = [](HttpRequest&, HttpResponse& r, const std::string& workingPath) {
    Record("apiHandler", r, nullptr, workingPath);
  };
  h.DoJSONExport = session("DoJSONExport");
}

// A started service object in this process on a run folder.
class InProcessService {
 public:
  InProcessService(const RunFolder& run, vektest::TestDatabase& db)
      : oldFolder_(vek::paths::ProgramFolder()) {
    db.WriteIni(run.path());
    run.Set("HTTP-Server", "Port", "0");
    vek::paths::SetProgramFolder(run.path());
    loop_.Start();
    service_ = std::make_unique<vek::Tvekwebservice>(loop_);
    if (!service_->ServiceStart()) throw std::runtime_error("start failed: " + run.Log());
  }
  ~InProcessService() {
    service_->ServiceStop();
    service_.reset();
    loop_.Stop();
    vek::UnregisterConnectionDef();
    vek::paths::SetProgramFolder(oldFolder_);
  }
  vek::Tvekwebservice& service() { return *service_; }
  std::uint16_t port() const { return service_->HttpPort(); }

 private:
  fs::path oldFolder_;
  vek::MainLoop loop_;
  std::unique_ptr<vek::Tvekwebservice> service_;
};

class Dispatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    locale_ = new ScopedEnv("LC_ALL", "de_DE.UTF-8");
    saved_ = new vek::ServiceHandlers(vek::Handlers());
    vek::ServiceHandlers& h = vek::Handlers();
    h = vek::ServiceHandlers();
    FillSlots(h);
    db_ = new vektest::TestDatabase();
    run_ = new RunFolder();
    run_->Write("html/img/logo.png", "\x89PNG\r\n\x1a\nBILD");
    run_->Write("html2/fremd.css", "body{}");  // sibling of html
    run_->Write("geheim.txt", "geheim");
    fs::create_symlink(run_->path() / "geheim.txt", run_->path() / "html" / "link.txt");
    service_ = new InProcessService(*run_, *db_);
  }
  static void TearDownTestSuite() {
    delete service_;
    delete run_;
    delete db_;
    vek::Handlers() = *saved_;
    delete saved_;
    delete locale_;
  }
  void SetUp() override {
    std::lock_guard lock(g_seenMu);
    g_seen.clear();
  }

  static std::uint16_t port() { return service_->port(); }
  // A session of this client with the given level.
  static std::string NewSession(const std::string& stufe = "1",
                                const std::string& ip = "127.0.0.1") {
    auto s = service_->service().Sessions()->Create(ip);
    s->SetValue("benutzer", "tester");
    s->SetValue("stufe", stufe);
    return s->id();
  }
  static std::string Cookie(const std::string& id) {
    return "Cookie: VEKweb Session=" + id + "\r\n";
  }
  static std::vector<Seen> SeenNow() {
    std::lock_guard lock(g_seenMu);
    return g_seen;
  }

  static inline ScopedEnv* locale_ = nullptr;
  static inline vek::ServiceHandlers* saved_ = nullptr;
  static inline vektest::TestDatabase* db_ = nullptr;
  static inline RunFolder* run_ = nullptr;
  static inline InProcessService* service_ = nullptr;
};

bool IsLoginPage(const Answer& a) {
  return a.status == 200 && a.header("x-frame-options") == "deny" &&
         a.body.find("name=\"passwort\"") != std::string::npos &&
         a.body.find("{MELDUNG}") == std::string::npos;
}

TEST_F(Dispatcher, StaticFilesFromTheHtmlFolder) {
  const std::string css = vektest::ReadFile(run_->path() / "html/css/vekweb.css");
  Answer a = Get(port(), "/css/vekweb.css");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.header("content-type"), "text/css");
  EXPECT_EQ(a.header("cache-control"), "public, max-age=99600;");
  EXPECT_EQ(a.header("server"), "Server");
  EXPECT_EQ(a.body, css);

  Answer head = Request(port(), "HEAD", "/css/vekweb.css");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("content-length"), std::to_string(css.size()));
  EXPECT_EQ(head.body, "");

  Answer png = Get(port(), "/img/LOGO.PNG");  // case of Windows copies, extension any case
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.header("content-type"), "image/PNG");
  EXPECT_EQ(png.body, "\x89PNG\r\n\x1a\nBILD");
}

TEST_F(Dispatcher, RefusedPaths) {
  struct Case {
    const char* target;
    int status;
  };
  for (const Case& c : {
           Case{"/../vekweb.ini", 403},       // out of html through ..
           Case{"/%2e%2e/vekweb.ini", 403},   // the same encoded
           Case{"/../html2/fremd.css", 403},  // sibling folder with the same prefix
           Case{"/link.txt", 403},            // link inside html to a file outside
           Case{"/a%00b.css", 400},           // NUL
           Case{"/css/vekweb.css%09", 400},   // tab
           Case{"/a%01b", 400},
       }) {
    SCOPED_TRACE(c.target);
    Answer a = Get(port(), c.target);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, "");
  }
  // A line feed is not refused by that step: the request goes on (login page).
  EXPECT_TRUE(IsLoginPage(Get(port(), "/a%0Ab")));
}

TEST_F(Dispatcher, WithoutSession) {
  EXPECT_TRUE(IsLoginPage(Get(port(), "/")));
  EXPECT_TRUE(IsLoginPage(Get(port(), "/gibtsnicht.css")));
  EXPECT_TRUE(IsLoginPage(Get(port(), "/anmelden.htm")));  // templates are never sent raw
  // The interface is off: its paths are refused, never the login page.
  // Every spelling of them: letter case, doubled "/", "." and ".." segments.
  for (const char* target : {"/api/status", "/jwt", "/api/x.css", "/API/STATUS", "/Api/PostEinsaetze",
                             "/JWT", "/Jwt", "//api/status", "/./api/status", "/x/../api/status",
                             "/%41pi/status", "/.//./JWT"}) {
    SCOPED_TRACE(target);
    const Answer off = Get(port(), target);
    EXPECT_EQ(off.status, 503);
    EXPECT_EQ(off.reason, "Die Schnittstelle ist nicht aktiv.");
    EXPECT_EQ(off.body, "");
  }
  EXPECT_TRUE(IsLoginPage(Get(port(), "/service.html?showsite=start")));
  // An unknown cookie is no session.
  EXPECT_TRUE(
      IsLoginPage(Get(port(), "/service.html?showsite=start", Cookie(std::string(128, 'a')))));

  EXPECT_EQ(Get(port(), "/service.html?ajax=liste").body, "Session abgelaufen.");
  EXPECT_EQ(Get(port(), "/service.html?ajaxlage=x").body, "Timeout");

  // Login and single sign-on come with their modules: 501 and a log line.
  Answer login = Request(port(), "POST", "/service.html",
                         "Content-Type: application/x-www-form-urlencoded\r\n",
                         "action=anmelden&benutzer=a&passwort=b");
  EXPECT_EQ(login.status, 501);
  EXPECT_EQ(login.body, "Login ist noch nicht verfügbar.");
  EXPECT_TRUE(run_->WaitForLog("| EMERGENCY | Login noch nicht verfügbar."));
  EXPECT_EQ(Get(port(), "/service.html?action=auth").status, 501);

  // The export authenticates by itself; it gets no session even with a cookie.
  const std::string id = NewSession();
  EXPECT_EQ(Get(port(), "/x?export=einsatz", Cookie(id)).body, "[Showexport]");
  EXPECT_FALSE(SeenNow().back().withSession);

  // The token endpoint is refused with the interface off (above); with it
  // on it reaches its handler (DispatcherToken.TokenInThePath).

  // Other methods get the empty default answer without a server name.
  Answer put = Request(port(), "PUT", "/service.html?ajax=1", {}, "x");
  EXPECT_EQ(put.status, 200);
  EXPECT_EQ(put.body, "");
  EXPECT_FALSE(put.hasHeader("server"));
}

TEST_F(Dispatcher, ServiceHtmlWithSession) {
  const std::string id = NewSession("5");
  struct Case {
    const char* query;
    const char* body;
  };
  for (const Case& c : {
           Case{"showsite=start", "[Showsite]"},
           Case{"ajax=liste", "[Showsite]"},
           Case{"showsite=x&action=speichern", "[Showsite]"},  // first match wins
           Case{"action=anmelden&showmyeinsatz=1", "[Showmyeinsatz]"},
           Case{"action=speichern", "[doaction]"},
           Case{"showlagesite=lage", "[Showlagesite]"},
           Case{"ajaxlage=lage", "[Showlagesite]"},
           Case{"wiki=Start", "[ShowWiki]"},
           Case{"wikiedit=Start", "[EditWiki]"},
           Case{"sessionadmin=all", "[ShowSessions]"},
           Case{"sessionadmin=delete&nummer=1", "[DeleteSession]"},
           Case{"sessionadmin=sonstwas", ""},
       }) {
    SCOPED_TRACE(c.query);
    Answer a = Get(port(), std::string("/service.html?") + c.query, Cookie(id));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.body);
    if (*c.body) {
      EXPECT_TRUE(SeenNow().back().withSession);
    }
  }

  // A logged-in user logging in again: redirect to the start page, which follows in the body.
  Answer again = Get(port(), "/service.html?action=anmelden", Cookie(id));
  EXPECT_EQ(again.status, 302);
  EXPECT_EQ(again.header("location"), "service.html?showsite=start");
  EXPECT_EQ(again.body, "[Showsiteintern:start]");

  // Without any of the parameters: not found.
  Answer none = Get(port(), "/service.html", Cookie(id));
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.body, "<h1>HTTP 404 Error</h1><br>Seite \"/service.html\" nicht gefunden.");
}

TEST_F(Dispatcher, SessionAdministrationNeedsALevelAboveFourAsText) {
  struct Case {
    const char* stufe;
    bool allowed;
  };
  for (const Case& c :
       {Case{"4", false}, Case{"10", false}, Case{"", false}, Case{"5", true}, Case{"40", true}}) {
    SCOPED_TRACE(c.stufe);
    const std::string id = NewSession(c.stufe);
    Answer a = Get(port(), "/service.html?sessionadmin=all", Cookie(id));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, c.allowed ? "[ShowSessions]" : "");
  }
}

TEST_F(Dispatcher, ResourcesWithSession) {
  const std::string id = NewSession();
  struct Case {
    const char* target;
    int status;
    const char* body;  // nullptr: not compared
    const char* type;  // nullptr: not compared
  };
  for (const Case& c : {
           Case{"/DATA.JSON?data=x", 200, "[DoJSONExport]", nullptr},
           Case{"/keepalive", 200, "OK", nullptr},
           Case{"/getDBconnections", 200, "0 Connections", nullptr},
           Case{"/report.pdf?report=x", 200, "[Makereport]", "application/pdf"},
           Case{"/", 200, "[Showsiteintern:start]", nullptr},
           Case{"/openfile?id=1", 200, "[showfile]", nullptr},
           Case{"/einsatzexport?format=xml", 200, "[EinsatzExport]", nullptr},
           Case{"/wikifile/Kat:bild.png", 200, "[showwikifile]", nullptr},
           Case{"/wikidlg.html", 200, "[ShowWikiDialog]", nullptr},
           Case{"/requestcount", 200, "", nullptr},
           Case{"/Keepalive", 404, nullptr, nullptr},  // exact case
           Case{"/api/x", 503, "", nullptr},  // the interface is off: refused, with a session too
       }) {
    SCOPED_TRACE(c.target);
    Answer a = Get(port(), c.target, Cookie(id));
    EXPECT_EQ(a.status, c.status);
    if (c.body) {
      EXPECT_EQ(a.body, c.body);
    }
    if (c.type) {
      EXPECT_EQ(a.header("content-type"), c.type);
    }
  }

  // Symbols: the symbol delivery answers SVG.
  Answer tz = Get(port(), "/vektz_dGVzdA==.svg", Cookie(id));
  EXPECT_EQ(tz.header("content-type").rfind("image/svg+xml", 0), 0u) << tz.header("content-type");

  // Not found: the path escaped; for an existing template its full path.
  Answer nf = Get(port(), "/gibt<es>%22nicht%22", Cookie(id));
  EXPECT_EQ(nf.status, 404);
  EXPECT_EQ(
      nf.body,
      "<h1>HTTP 404 Error</h1><br>Seite \"/gibt&lt;es&gt;&quot;nicht&quot;\" nicht gefunden.");
  Answer tmpl = Get(port(), "/anmelden.htm", Cookie(id));
  EXPECT_EQ(tmpl.status, 404);
  EXPECT_NE(tmpl.body.find((fs::canonical(run_->path()) / "html" / "anmelden.htm").string()),
            std::string::npos)
      << tmpl.body;
}

TEST_F(Dispatcher, SessionBoundToTheClientAddress) {
  const std::string id = NewSession("1", "127.0.0.1");
  EXPECT_EQ(Get(port(), "/keepalive", Cookie(id)).body, "OK");
  // The same cookie from another address: no session, and the session stays.
  EXPECT_TRUE(IsLoginPage(Get(port(), "/keepalive", Cookie(id), "127.0.0.2")));
  EXPECT_EQ(Get(port(), "/keepalive", Cookie(id)).body, "OK");
}

TEST_F(Dispatcher, ErrorsOfHandlersReachTheBrowserEscaped) {
  const std::string id = NewSession();
  Answer a = Get(port(), "/service.html?action=kaputt", Cookie(id));
  EXPECT_EQ(a.status, 403);  // the status the handler set stays
  EXPECT_EQ(a.body, "<h1>Interal Server Error</h1><p>Fehler &lt;im&gt; Handler</p>");
}

TEST_F(Dispatcher, PoolGuardRefusesAt115Connections) {
  auto pool = vek::VekPool();
  ASSERT_TRUE(pool);
  std::vector<std::unique_ptr<vek::Connection>> held;
  for (int i = 0; i < 115; ++i) held.push_back(pool->Acquire());
  ASSERT_EQ(vek::DbConnectionsInUse(), 115);
  Answer a = Get(port(), "/css/vekweb.css");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(a.body, "");
  EXPECT_TRUE(
      run_->WaitForLog("Die gepoolten Datenbankverbindungen haben ihr Maximum (115) erreicht."));
  held.pop_back();
  EXPECT_EQ(Get(port(), "/css/vekweb.css").status, 200);
  held.clear();
  const std::string id = NewSession();
  EXPECT_EQ(Get(port(), "/getdbconnections", Cookie(id)).body, "0 Connections");
}

// The URL token and the IP check off, on a second service.
TEST(DispatcherToken, TokenInThePath) {
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  vektest::TestDatabase db;
  RunFolder run;
  run.Set("Token", "Token", "abc123");
  run.Set("Session", "CheckIP", "0");
  run.Set("API", "Aktiv", "1");
  const vek::ServiceHandlers saved = vek::Handlers();
  vek::Handlers() = vek::ServiceHandlers();
  FillSlots(vek::Handlers());
  {
    InProcessService svc(run, db);
    const std::uint16_t port = svc.port();
    const std::string css = vektest::ReadFile(run.path() / "html/css/vekweb.css");

    Answer missing = Get(port, "/css/vekweb.css");
    EXPECT_EQ(missing.status, 200);
    EXPECT_EQ(missing.body, vek::dispatch::kTokenRefusal);
    EXPECT_EQ(Get(port, "/ABC123/css/vekweb.css").body,
              vek::dispatch::kTokenRefusal);  // presence: exact case
    EXPECT_EQ(Get(port, "/abc123/css/vekweb.css").body, css);
    EXPECT_EQ(Get(port, "/css/vekweb.css?t=abc123").body,
              vek::dispatch::kTokenRefusal);  // the path counts
    // Removal ignores case: both spellings go.
    EXPECT_EQ(Get(port, "/abc123/ABC123css/vekweb.css").body, css);

    // The interface's roads by the working path: the token in front, the
    // doubled "/" it leaves made one; the handler gets that path.
    struct Road {
      const char* target;
      const char* body;
    };
    for (const Road& r : {Road{"/abc123/jwt", "[jwtHandler]"},
                          Road{"/abc123/api/GetAPIVersion", "[apiHandler:/api/GetAPIVersion]"},
                          Road{"/abc123api/getendpoints", "[apiHandler:/api/getendpoints]"},
                          // Compared without case, the segments as a URL library sends them.
                          Road{"/abc123/API/POSTEINSAETZE", "[apiHandler:/API/POSTEINSAETZE]"},
                          Road{"/abc123/Api/PostEinsaetze", "[apiHandler:/Api/PostEinsaetze]"},
                          Road{"/abc123/./api/posteinsaetze", "[apiHandler:/api/posteinsaetze]"},
                          Road{"/abc123//api//getendpoints", "[apiHandler:/api/getendpoints]"},
                          Road{"/abc123/css/../api/getendpoints/", "[apiHandler:/api/getendpoints/]"},
                          Road{"/abc123/JWT", "[jwtHandler]"},
                          Road{"/abc123/./Jwt", "[jwtHandler]"},
                          // The pages keep their rule: a path that only holds the word.
                          Road{"/abc123/x/api/getendpoints", "<login>"},
                          Road{"/jwt", vek::dispatch::kTokenRefusal.data()},
                          Road{"/api/getendpoints", vek::dispatch::kTokenRefusal.data()}}) {
      SCOPED_TRACE(r.target);
      const Answer a = Get(port, r.target);
      if (std::string_view(r.body) == "<login>")
        EXPECT_TRUE(IsLoginPage(a)) << a.body;
      else
        EXPECT_EQ(a.body, r.body);
    }

    // IP check off: the session is found from any address.
    auto s = svc.service().Sessions()->Create("192.0.2.77");
    EXPECT_EQ(s->ip(), "0.0.0.0");
    EXPECT_EQ(
        Get(port, "/abc123/keepalive", "Cookie: VEKweb Session=" + s->id() + "\r\n", "127.0.0.3")
            .body,
        "OK");
  }
  vek::Handlers() = saved;
}

TEST(DispatcherPieces, ExtensionAndTable) {
  EXPECT_EQ(vek::dispatch::Extension("/a/b.CSS"), ".css");
  EXPECT_EQ(vek::dispatch::Extension("/a.b/c"), "");
  EXPECT_EQ(vek::dispatch::Extension("/a/b"), "");
  EXPECT_EQ(vek::dispatch::StaticContentType(".woff"), "application/font-woff");
  EXPECT_EQ(vek::dispatch::StaticContentType(".htm"), std::nullopt);
  EXPECT_EQ(vek::dispatch::StaticContentType(".html"), std::nullopt);
  EXPECT_EQ(vek::dispatch::RemoveToken("/Tok/x/tok", "tok"), "//x/");
}

TEST(DispatcherPieces, InterfaceRoads) {
  using vek::dispatch::Road;
  struct Case {
    const char* path;
    Road road;
    const char* normalised;
  };
  for (const Case& c : {Case{"/api/x", Road::kApi, "/api/x"}, Case{"/API/X", Road::kApi, "/API/X"},
                        Case{"/apix", Road::kApi, "/apix"}, Case{"//api/x", Road::kApi, "/api/x"},
                        Case{"/./api/./x", Road::kApi, "/api/x"}, Case{"/a/b/../../api/x", Road::kApi, "/api/x"},
                        Case{"/../api/x", Road::kApi, "/api/x"}, Case{"/api/x/", Road::kApi, "/api/x/"},
                        Case{"/api/x/.", Road::kApi, "/api/x/"}, Case{"/api/x/y/..", Road::kApi, "/api/x/"},
                        Case{"/Jwt", Road::kJwt, "/Jwt"}, Case{"/jwt/", Road::kJwt, "/jwt/"},
                        Case{"/", Road::kNone, "/"}, Case{"", Road::kNone, "/"},
                        Case{"/ap", Road::kNone, "/ap"}, Case{"/x/api", Road::kNone, "/x/api"},
                        Case{"/api/../x", Road::kNone, "/x"}, Case{"/service.html", Road::kNone, "/service.html"}}) {
    SCOPED_TRACE(c.path);
    const auto r = vek::dispatch::InterfaceRoadOf(c.path);
    EXPECT_EQ(r.road, c.road);
    EXPECT_EQ(r.path, c.normalised);
  }
}

}  // namespace
