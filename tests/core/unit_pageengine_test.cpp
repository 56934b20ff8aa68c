// The page engine over small template fixtures: each pass, the order of the
// passes, includes, master pages, replacement lists, failures and values
// that try to open blocks of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/db_pool.h"
#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "core/websession.h"
#include "platform/clock.h"
#include "support/calendar.h"
#include "support/logcapture.h"
#include "support/pagefixtures.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using vek::BuildPage;
using vek::PageRequest;
using vek::WebSession;

const fs::path kFixtures = vektest::PageFixtures();

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Sessions of the golden table.
std::unique_ptr<WebSession> MakeSession(std::string_view kind) {
  if (kind == "none") return nullptr;
  auto s = std::make_unique<WebSession>(kind == "uhs" ? "S2" : "S1", "127.0.0.1");
  if (kind == "user") {
    s->SetValue("benutzer", "Ann <A&B>");
    s->SetValue("userlevel", "admin");
    s->SetValue("funktion", "ELW 1");
    s->SetValue("lageID", "7");
    s->SetValue("filter", "f");
    s->SetValue("ort", "");
    s->SetValue("ortsfeld", "");
  } else if (kind == "uhs") {
    s->SetValue("benutzer", "Uwe");
    s->SetValue("userlevel", "UHS");
    s->SetValue("funktion", "UHS Nord");
    s->SetValue("lageid", "-1");
    s->SetValue("ort", "Nord");
    s->SetValue("ortsfeld", "ORT");
    s->SetValue("uhs_ansicht", "belegung");
  } else if (kind == "evil") {
    s->SetValue("benutzer", "{----HIDE##}{inc}..\\secret.txt{/inc}");
    s->SetValue("funktion", "{if}\"a\"==\"a\"{then}JA{endif}");
    s->SetValue("userlevel", "<script>");
  }
  return s;
}

class PageEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    auto services = std::make_shared<vek::PageServices>();
    services->version = "4.0.1";
    services->organisation = "FW Test";
    services->sSecretKey_Files = "KEY";
    vek::SetPageServices(services);
    std::tm t = vektest::Tm(2025, 12, 15, 8, 5, 9);
    t.tm_isdst = -1;
    clock_ = std::make_unique<vek::clock::FakeClock>(vek::clock::FromLocalTime(t));
    vek::clock::SetNowForTests(clock_->fn());
  }
  void TearDown() override {
    vek::clock::SetNowForTests({});
    vek::SetPageServices(nullptr);
  }

  PageRequest Request(std::string params = {}) {
    return vektest::PageFixtureRequest(std::move(params));
  }

  vektest::LogCapture log_;
  std::unique_ptr<vek::clock::FakeClock> clock_;
};

struct GoldenCase {
  const char* name;
  const char* templ;
  const char* session;  // none, user, uhs, evil
  const char* params;
  const char* message;
  std::string expected;
  const char* logged;   // a text the log must hold, or ""
};

TEST_F(PageEngine, GoldenTable) {
  const std::string locked = "<h1>Diese Seite ist für Sie gesperrt.</h1>";
  const std::vector<GoldenCase> cases = {
      // placeholders from the session, or the texts without one
      {"no session", "html\\placeholders.htm", "none", "", "",
       "Nicht angemeldet.|0||0|0|{LAGEID}|{FILTER}|{ORT}|{ORTSFELD}|{START}|{UHS_ANSICHT}|"
       "Nicht angemeldet.\r\n", ""},
      {"session values escaped", "html\\placeholders.htm", "user", "", "",
       "Ann &lt;A&amp;B&gt;|admin|ELW 1|admin|S1|7|f|{ORT}|{ORTSFELD}|{START}|{UHS_ANSICHT}|"
       "Ann &lt;A&amp;B&gt;\r\n", ""},
      {"uhs user with place field", "html\\placeholders.htm", "uhs", "", "",
       "Uwe|UHS|UHS Nord|UHS|S2|-1||Nord|ORT|{START}|belegung|Uwe\r\n", ""},
      {"message, service fields, date", "html\\message.htm", "none", "", "<b>Hallo</b> {sql}x{/sql}",
       "<b>Hallo</b> &#123;sql&#125;x&#123;/sql&#125;/4.0.1/FW Test/"
       "<b>Hallo</b> &#123;sql&#125;x&#123;/sql&#125;/15.12.2025 08:05:09\r\n", ""},
      // page lock
      {"{HIDE} locks the page", "html\\hide.htm", "none", "", "", locked, ""},
      {"{HIDE} from the late list stays text", "html\\late_hide.htm", "none", "", "",
       "A {HIDE} B\r\n", ""},
      {"{HIDE} from the early list locks", "html\\start_hide.htm", "none", "", "", locked, ""},
      {"lock marker from the late list locks", "html\\late_lock.htm", "none", "", "", locked, ""},
      // replacement lists: twice for start pages, once for others
      {".rep twice on start pages", "html\\start_twice.htm", "none", "", "", "YY|a:=b|x\r\n", ""},
      {".rep once elsewhere", "html\\other_twice.htm", "none", "", "", "YX|a:=b|x\r\n", ""},
      {"early list feeds every later pass", "html\\start_param.htm", "none", "x=7\r\n", "",
       "7|ja|C Nicht angemeldet.\r\n\r\n", ""},
      {"late list feeds only conditions", "html\\late_param.htm", "none", "x=7\r\n", "",
       "{$x}|ja|{inc}inc\\nest_c.htm{/inc}\r\n", ""},
      // includes
      {"nested includes, names without case", "html\\nest_a.htm", "none", "", "",
       "A[B(C Nicht angemeldet.\r\n)\r\n]\r\n", ""},
      {"include without {inc} is raw", "html\\raw_host.htm", "none", "x=<i>\r\n", "",
       "raw R &lt;i&gt;\r\n\r\n", ""},
      {"include with {inc} is rendered", "html\\rendered_host.htm", "none", "", "",
       "rendered ersetzt \r\n\r\n", ""},
      {"include outside html stays, later ones too", "html\\outside.htm", "none", "", "",
       "{inc}..\\secret.txt{/inc}|{inc}inc\\nest_c.htm{/inc}\r\n", ""},
      {"missing include undoes the pass", "html\\missing_inc.htm", "none", "", "",
       "{inc}inc\\nest_c.htm{/inc}|{inc}inc\\fehlt.htm{/inc}\r\n", "Fehler bei Includepage: "},
      {"self include ends", "html\\self.htm", "none", "", "",
       std::string(16, 'S') + "Vorlage html\\self.htm zu tief verschachtelt." + Repeat("\r\n", 16),
       "zu tief verschachtelt"},
      // master pages
      {"master page", "html\\page_m.htm", "none", "", "", "<m1>P Nicht angemeldet.\r\n</m1>\r\n", ""},
      {"master of a master", "html\\page_mm.htm", "none", "", "",
       "<m1><m2>X\r\n</m2>\r\n</m1>\r\n", ""},
      {"missing master", "html\\page_mx.htm", "none", "", "",
       "Seite html\\fehlt.htm nicht vorhanden.", "Fehler bei Laden der Vorlage \"html\\fehlt.htm\"!"},
      {"master outside html stays", "html\\page_mo.htm", "none", "", "",
       "{master}..\\secret.txt{/master}X\r\n", ""},
      // text filters
      {"nobr, stop, ###", "html\\filters.htm", "none", "", "", "abc|Kurz <b>[...]</b>|xy\r\n", ""},
      {"### kept for new messages", "html\\neue_nachricht.htm", "none", "", "",
       "abc|Kurz <b>[...]</b>|x###y\r\n", ""},
      {"page title", "html\\title.htm", "none", "", "",
       "<title> Lage  </title><!-- Titel: Lage  -->\r\n", ""},
      // request parameters
      {"request values escaped", "html\\params.htm", "none", "name=A<b>\r\ntext=l1\nl2\r\n", "",
       "A&lt;b&gt;|A&lt;b&gt;|l1<br>l2|\r\n", ""},
      {"operation number with ; stops the pass", "html\\params_stop.htm", "none",
       "a=1\r\neinsatznummer=12;3\r\nb=2\r\n", "", "1|{$einsatznummer}|{$b}\r\n", ""},
      {"operation number", "html\\params_stop.htm", "none", "a=1\r\neinsatznummer=12\r\nb=2\r\n", "",
       "1|12|2\r\n", ""},
      {"operation number text without ; or )", "html\\params_stop.htm", "none",
       "a=1\r\neinsatznummer=abc\r\nb=2\r\n", "", "1|abc|2\r\n", ""},
      // order: parameters and session values before conditions, raw includes
      // filled by the outer render
      {"order of passes", "html\\order.htm", "none", "mode=1\r\nx=v\r\n", "",
       "eins|gast|raw R v\r\n\r\n", ""},
      // values cannot open blocks, conditions or the page lock
      {"session values inert", "html\\placeholders.htm", "evil", "", "",
       "&#123;----HIDE##&#125; ..\\secret.txt |&lt;script&gt;|"
       "&#123;if&#125;&quot;a&quot;==&quot;a&quot;&#123;then&#125;JA&#123;endif&#125;|&lt;script&gt;|S1|"
       "||{ORT}|{ORTSFELD}|{START}|{UHS_ANSICHT}|"
       "&#123;----HIDE##&#125; ..\\secret.txt \r\n", ""},
      {"request value inert", "html\\raw_host.htm", "none",
       "x={----HIDE##}{if}\"1\"==\"1\"{then}X{endif}\r\n", "",
       "raw R &#123;----HIDE##&#125;&#123;if&#125;&quot;1&quot;==&quot;1&quot;&#123;then&#125;X"
       "&#123;endif&#125;\r\n\r\n", ""},
      {"message inert", "html\\message.htm", "none", "", "{----HIDE##}",
       "&#123;----HIDE##&#125;/4.0.1/FW Test/&#123;----HIDE##&#125;/15.12.2025 08:05:09\r\n", ""},
      // failures
      {"missing template", "html\\gibtsnicht.htm", "none", "", "",
       "Seite html\\gibtsnicht.htm nicht vorhanden.",
       "Fehler bei Laden der Vorlage \"html\\gibtsnicht.htm\"!"},
      {"template outside the program folder", "..\\pageengine\\secret.txt", "none", "", "",
       "Seite ..\\pageengine\\secret.txt nicht vorhanden.", "Fehler bei Laden der Vorlage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Mark();
    auto session = MakeSession(c.session);
    EXPECT_EQ(BuildPage(c.templ, c.message, session.get(), Request(c.params)), c.expected);
    if (*c.logged) {
      EXPECT_NE(log_.SinceMark().find(c.logged), std::string::npos) << log_.SinceMark();
    }
  }
}

TEST_F(PageEngine, PlaceholdersAsTheyStandAfterEachReplacement) {
  // Each placeholder is looked for in what the earlier ones left: a value
  // of the service that is (or completes) a later placeholder is filled
  // too, an earlier one is not; tags in any case, at either end of the
  // text, next to multibyte text; what only looks like a tag stays.
  struct Case {
    const char* name;
    const char* version;
    const char* organisation;
    const char* commandInfo;  // appended by InsertCommandInfo, or nullptr
    const char* session;
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"empty text", "4.0.1", "FW", nullptr, "none", "", ""},
      {"tags at both ends", "4.0.1", "FW", nullptr, "none", "{VERSION}x{ORGANISATION}", "4.0.1xFW"},
      {"tag is the whole text", "4.0.1", "FW", nullptr, "none", "{UHRZEIT}", "08:05:09"},
      {"case of tags", "4.0.1", "FW", nullptr, "none", "{datum}|{Uhrzeit}|{vErSiOn}",
       "15.12.2025|08:05:09|4.0.1"},
      {"cut tags stay", "4.0.1", "FW", nullptr, "none", "{DATUM|{UHRZEI|DATUM}|{ VERSION}",
       "{DATUM|{UHRZEI|DATUM}|{ VERSION}"},
      {"multibyte text around", "4.0.1", "Süd", nullptr, "none", "Straße {ORGANISATION}ä{DATUM}Ä",
       "Straße Südä15.12.2025Ä"},
      {"a value that is a later tag", "{DATUM}", "FW", nullptr, "none", "{VERSION}", "15.12.2025"},
      {"a value that completes a later tag", "UM}", "FW", nullptr, "none", "{DAT{VERSION}", "15.12.2025"},
      {"a value inside a later tag", "ATU", "FW", nullptr, "none", "{D{VERSION}M}", "15.12.2025"},
      {"a value that begins a later tag", "{ORGANI", "FW", nullptr, "none", "{VERSION}SATION}", "FW"},
      {"an empty value joins the text around it", "", "FW", nullptr, "none", "{DAT{VERSION}UM}", "15.12.2025"},
      {"values that make no tag leave the others", "4.0.1", "FW", nullptr, "none",
       "{VERSION}{DATUM}{UHRZEIT}{ORGANISATION}{VERSION}", "4.0.115.12.202508:05:09FW4.0.1"},
      {"a value that is an earlier tag", "4.0.1", "{VERSION}", nullptr, "none", "{ORGANISATION}",
       "{VERSION}"},
      {"a value that is a tag of no session", "{BENUTZER}", "FW", nullptr, "none", "{VERSION}|{SSID}",
       "Nicht angemeldet.|0"},
      {"tags the command information adds", "4.0.1", "FW", "|{BENUTZER}{DATUM}", "none", "{VERSION}",
       "4.0.1|Nicht angemeldet.{DATUM}"},
      {"command information that changes nothing", "4.0.1", "FW", "", "none", "{VERSION}{ADMIN}",
       "4.0.10"},
      {"session values: the last tag of the text", "4.0.1", "FW", nullptr, "user", "a{USERLEVEL}",
       "aadmin"},
      {"session value next to a tag it cannot complete", "4.0.1", "FW", nullptr, "user",
       "{{FUNKTION}}{ADMIN}", "{ELW 1}admin"},
      {"repeated tags in any case", "4.0.1", "FW", nullptr, "none", "{VERSION}{version}{Datum}{DATUM}{VERSION}",
       "4.0.14.0.115.12.202515.12.20254.0.1"},
      {"a value that is an earlier tag after values that make none", "4.0.1", "{DATUM}", nullptr, "none",
       "{ORGANISATION}{DATUM}{VERSION}{UHRZEIT}", "{DATUM}15.12.20254.0.108:05:09"},
      {"the command information sees the values before it", "4.0.1", "FW", "+", "none", "{VERSION}{DATUM}",
       "4.0.115.12.2025+"},
      {"session values in query text and beside it", "4.0.1", "FW", nullptr, "uhs",
       "{VERSION}{sql}SELECT '{BENUTZER}', {LAGEID}, {FUNKTION}|{benutzer}{/sql}{Benutzer}{DATUM}",
       "4.0.1{sql}SELECT 'Uwe', -1, NULL|Uwe{/sql}Uwe15.12.2025"},
      {"query text a value opens", "{sql}SELECT ", "FW", nullptr, "uhs", "{VERSION}{FUNKTION}|x{/sql}{FUNKTION}",
       "{sql}SELECT NULL|x{/sql}UHS Nord"},
      {"a session value that makes an earlier tag", "4.0.1", "FW", nullptr, "user", "{{USERLEVEL}}{HIDE}{ADMIN}",
       "{admin}{----HIDE##}admin"},
      {"query text in another case", "4.0.1", "FW", nullptr, "uhs", "{SQL}SELECT {FUNKTION}{/Sql}{FUNKTION}",
       "{SQL}SELECT NULL{/Sql}UHS Nord"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto services = std::make_shared<vek::PageServices>();
    services->version = c.version;
    services->organisation = c.organisation;
    if (c.commandInfo) {
      const std::string added = c.commandInfo;
      services->InsertCommandInfo = [added](const std::string& text, WebSession*) { return text + added; };
    }
    vek::SetPageServices(services);
    auto session = MakeSession(c.session);
    EXPECT_EQ(vek::ReplacePlaceholders(c.text, "", session.get()), c.expected);
  }
}

TEST_F(PageEngine, FileTagsGetTheKeyWhereverTheyCameFrom) {
  // Written in the template in any case, or brought by a placeholder's
  // value: every file tag carries the key after the placeholders; a page
  // without one is left as it is.
  struct Case {
    const char* version;
    const char* templ;
    const char* expected;
  };
  const Case cases[] = {
      {"4.0.1", "{FILE\"b\"}|{VERSION}", "{fileKEY\"b\"}|4.0.1\r\n"},
      {"{file\"a\"}", "{VERSION}|x", "{fileKEY\"a\"}|x\r\n"},
      {"{fi", "{VERSION}le\"c\"}", "{fileKEY\"c\"}\r\n"},
      {"file\"d", "{{VERSION}\"}", "{fileKEY\"d\"}\r\n"},
      {"4.0.1", "{file b}|{VERSION}", "{file b}|4.0.1\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    auto services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
    services->version = c.version;
    vek::SetPageServices(services);
    vektest::TempDir dir;
    PageRequest request;
    request.programFolder = dir.path();
    dir.Write("html/seite.htm", c.templ);
    EXPECT_EQ(BuildPage("html\\seite.htm", "", nullptr, request), c.expected);
  }
}

TEST_F(PageEngine, SqlPassWithoutDatabaseRaisesDatabaseUnreachable) {
  // A pool on a port where nothing listens: the SQL pass fails as a whole.
  vek::DbSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 1;
  settings.connectTimeoutSeconds = 2;
  vek::DbPool dead(settings, {.maxConnections = 2, .checkoutWait = std::chrono::milliseconds(100)});
  PageRequest request = Request("x=1\r\n");
  request.pool = &dead;
  WebSession session("S1", "127.0.0.1");
  session.SetValue("benutzer", "O'Brien|{x}");
  session.SetValue("lageid", "1 or 1=1");

  // Without a reachable database the page is not answered with its blocks
  // left in: the render raises, and the dispatcher answers the 503 page.
  EXPECT_THROW(BuildPage("html\\sql_nodb.htm", "", &session, request), vek::DatabaseUnreachable);
}

TEST_F(PageEngine, ModulesAreCalledAtTheirSteps) {
  auto services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
  std::string seenByBadge;
  services->InsertCommandInfo = [&](const std::string& text, WebSession*) {
    seenByBadge = text;
    return text;
  };
  services->BuildStartBox = [](WebSession*) { return std::string("<box>"); };
  services->replaceuhs = [](const std::string& text, WebSession*) {
    return vek::ReplaceAllText("{UHS_INCLUDE}", "inc\\nest_c", text);
  };
  services->Makecommandlist = [](WebSession*, const std::string& params) {
    return "<rows " + params.substr(0, 3) + ">";
  };
  services->LinkEinsatzRefs = [](const std::string& text) { return "[" + text + "]"; };
  std::string seenByFiles;
  services->ExpandFileTags = [&](const std::string& text) {
    seenByFiles = text;
    return text;
  };
  vek::SetPageServices(services);

  WebSession user("S1", "127.0.0.1");
  user.SetValue("benutzer", "Ann");
  user.SetValue("userlevel", "uhs");

  // The badge sees the message filled and {BENUTZER} still open.
  EXPECT_EQ(BuildPage("html\\hooks.htm", "hi", &user, Request()), "M:hi B:Ann\r\n");
  EXPECT_EQ(seenByBadge, "M:hi B:{BENUTZER}\r\n");

  // {START}: the first, exact case only, and only with a session.
  EXPECT_EQ(BuildPage("html\\startbox.htm", "", &user, Request()), "<box>|{start}|{START}\r\n");
  EXPECT_EQ(BuildPage("html\\startbox.htm", "", nullptr, Request()),
            "{START}|{start}|{START}\r\n");

  // The collection-point pass runs before includes, so an include name may
  // hold its tag.
  EXPECT_EQ(BuildPage("html\\uhs_host.htm", "", &user, Request()), "C Ann\r\n\r\n");

  // The message list replaces the first tag; situation pages get links.
  EXPECT_EQ(BuildPage("html\\lage\\liste.htm", "", &user, Request("abc=1\r\n")),
            "[<rows abc>|{COMMANDLIST}|<!-- Titel:T-->\r\n]");

  // File tags written in the template carry the key; a request value
  // cannot make one.
  EXPECT_EQ(BuildPage("html\\filetag.htm", "", &user, Request("p={file\"x\"}\r\n")),
            "{fileKEY\"C:\\Daten\\plan.pdf\"}|&#123;file&quot;x&quot;&#125;\r\n");
  EXPECT_EQ(seenByFiles, "{fileKEY\"C:\\Daten\\plan.pdf\"}|&#123;file&quot;x&quot;&#125;\r\n");
}

TEST_F(PageEngine, FailingModuleLeavesTheTextAsFarAsItGot) {
  auto services = std::make_shared<vek::PageServices>(*vek::GetPageServices());
  services->BuildStartBox = [](WebSession*) -> std::string { throw std::runtime_error("kaputt"); };
  services->ExpandTableaus = [](const std::string&) -> std::string { throw std::runtime_error("weg"); };
  vek::SetPageServices(services);
  WebSession user("S1", "127.0.0.1");
  user.SetValue("benutzer", "Ann");
  // The first group ends with the text of the last whole step (the
  // placeholders are not filled); the later steps still run (the request
  // value is filled). The second group stops at the status boards, before
  // the text filters (a page without a board does not call them).
  vektest::TempDir dir;
  PageRequest request;
  request.programFolder = dir.path();
  request.params = "x=1\r\n";
  dir.Write("html/start.htm", "{BENUTZER}|{START}|{$x}|a###b{tableau}1{/tableau}");
  EXPECT_EQ(BuildPage("html\\start.htm", "", &user, request), "{BENUTZER}|{START}|1|a###b{tableau}1{/tableau}\r\n");
  EXPECT_NE(log_.Text().find("Fehler bei Erstellung der Seite \"html\\start.htm\" (1) ! (kaputt)"),
            std::string::npos)
      << log_.Text();
  EXPECT_NE(log_.Text().find("Fehler bei Erstellung der Seite \"html\\start.htm\"!  2  (weg)"),
            std::string::npos)
      << log_.Text();
}

TEST_F(PageEngine, ErrorPage) {
  EXPECT_EQ(vek::ErrorPage("<b>Fehler</b>", kFixtures), "<p><b>Fehler</b></p><p>{error}</p>\r\n");
  vektest::TempDir empty;
  EXPECT_EQ(vek::ErrorPage("x", empty.path()), "");
  EXPECT_NE(log_.Text().find("Fehler beim Erstellen der Fehlerseite: "), std::string::npos);
}

// Files: encodings, names without case, links out of the folders.
TEST_F(PageEngine, TemplateFiles) {
  vektest::TempDir dir;
  PageRequest request;
  request.programFolder = dir.path();
  dir.Write("html/utf16.htm", std::string("\xFF\xFE" "f\0\xFC\0r\0\r\0\n\0z\0", 14));
  dir.Write("html/ansi.htm", "f\xFCr\nz");
  dir.Write("html/utf8.htm", "\xEF\xBB\xBF" "f\xC3\xBCr\rz\r\n");
  dir.Write("HTML_Ordner/Sub/Page.HTM", "mixed");
  dir.Write("geheim.txt", "geheim");
  fs::create_symlink(dir.path() / "geheim.txt", dir.path() / "html/link.htm");
  dir.Write("html/viaLink.htm", "[{inc}link.htm{/inc}]");

  for (const char* name : {"html\\utf16.htm", "html\\ansi.htm", "html\\utf8.htm"})
    EXPECT_EQ(BuildPage(name, "", nullptr, request), "für\r\nz\r\n") << name;
  EXPECT_EQ(BuildPage("html_ordner\\SUB\\page.htm", "", nullptr, request), "mixed\r\n");
  // A link out of html is not read, and the block stays.
  EXPECT_EQ(BuildPage("html\\viaLink.htm", "", nullptr, request), "[{inc}link.htm{/inc}]\r\n");
}

// Conditions: {if}"left"OP"right"{then}text{endif}, nothing between the
// quotes and the operator.
TEST(PageConditions, Table) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"{if}\"a\"==\"a\"{then}X{endif}", "X"},
      {"{if}\"a\"==\"A\"{then}X{endif}", ""},
      {"{if}\"a\"<>\"A\"{then}X{endif}", "X"},
      {"{if}\"10\">\"9\"{then}X{endif}", "X"},
      {"{if}\"10\"<\"9\"{then}X{endif}|", "|"},
      {"{if}\"-2\"<\"1\"{then}X{endif}", "X"},
      {"{if}\"\"==\"\"{then}leer{endif}", "leer"},
      // blanks defeat the grammar: this block and every later one stay
      {"{if}\"a\" == \"a\"{then}X{endif}{if}\"a\"==\"a\"{then}Y{endif}",
       "{if}\"a\" == \"a\"{then}X{endif}{if}\"a\"==\"a\"{then}Y{endif}"},
      // a blank after the closing quote becomes part of the right side
      {"{if}\"a\"==\"a\" {then}X{endif}|", "|"},
      {"{if}\"a\"<>\"a\" {then}X{endif}|", "X|"},
      // a side that is no number ends the pass; earlier blocks are done
      {"{if}\"1\"==\"1\"{then}A{endif}{if}\"x\">\"1\"{then}B{endif}{if}\"1\"==\"1\"{then}C{endif}",
       "A{if}\"x\">\"1\"{then}B{endif}{if}\"1\"==\"1\"{then}C{endif}"},
      // every occurrence of the same block, case ignored
      {"{if}\"a\"==\"a\"{then}X{endif}-{IF}\"a\"==\"a\"{THEN}X{ENDIF}", "X-X"},
      // blocks do not nest: a block runs to the next {endif}
      {"{if}\"1\"==\"2\"{then}a{if}\"1\"==\"1\"{then}b{endif}c{endif}", "c{endif}"},
      {"{iflage}L{endiflage}", "L"},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::ExpandConditions(c.text), c.expected) << c.text;
}

}  // namespace
