// The wiki conversion on a real database: one table of markup and its HTML
// per construct, the database lists, links to stored and missing pages,
// includes, the step error of a pathological page, and the demo start page
// with every construct against its golden HTML.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/db_helpers.h"
#include "core/pageservices.h"
#include "core/websession.h"
#include "platform/paths.h"
#include "situation/wikimarkup.h"
#include "support/suitedatabase.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

const std::string kTable =
    "<table class=\"table table-border row-border cell-border striped\" style=\"width: 100%\">";
const std::string kGrey = "<tr style=\"background: #eaeaea;\"><td>";

std::string Tile(const std::string& href, const std::string& icon, const std::string& caption,
                 const std::string& extra = "") {
  return "<a href=\"" + href + "\"" + extra +
         "><div data-role=\"tile\" data-size=\"medium\" class=\"fg-white place-left mr-2 mb-2\" "
         "style=\"background: #4E4E4E\"><span class=\"icon mif-" +
         icon + "\"></span><span class=\"branding-bar\">" + caption + "</span></div></a>";
}

class WikiFormat : public vektest::SuiteDatabaseTest<WikiFormat> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec(
        "INSERT INTO wiki_eintraege (KATEGORIE, BEZEICHNUNG, WIKI) VALUES "
        "('start', 'index', 'Start'), ('s', 'selbst', 'x{eintrag}s:selbst{/eintrag}'), "
        "('s', 'doppelt', '{eintrag}s:doppelt{/eintrag}{eintrag}s:doppelt{/eintrag}'), "
        "('s', 'aussen', 'A[{eintrag}s:innen{/eintrag}]'), ('s', 'innen', '**I**')");
    db_->Exec(
        "INSERT INTO KONTAKTE (NAME, FUNKTION, ADRESSE) VALUES "
        "('Stadtwerke', 'Energie', 'Weg 1\\r\\nOrt'), ('A & <B> **c** [[x|y]]', 'Energie', NULL)");
    db_->Exec(
        "INSERT INTO EINSATZMITTEL (RUFNAME, TYP, STANDORT, WACHE, ZUSATZ) VALUES "
        "('HLF 1', 'HLF', 'Nord', 'FW', NULL)");
    db_->Exec(
        "INSERT INTO AUSRUESTUNG (BEZEICHNUNG, KATEGORIE) WITH RECURSIVE n(i) AS (SELECT 1 UNION "
        "ALL SELECT i + 1 FROM n WHERE i < 400) SELECT CONCAT('Teil ', i), 'Viel' FROM n");
  }
  void SetUp() override {
    saved_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    dir_.Write("vekweb.ini", "[Wiki]\r\ndir=wiki\r\n");
    auto services = std::make_shared<vek::PageServices>();
    services->organisation = "FW <Test>";
    vek::SetPageServices(services);
  }
  void TearDown() override {
    vek::SetPageServices(nullptr);
    vek::paths::SetProgramFolder(saved_);
  }
  std::string Format(const std::string& text, vek::WebSession* session = nullptr) {
    return vek::FormatWiki(text, "Start:Index", session, pool());
  }
  vektest::TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(WikiFormat, EachConstructBecomesItsHtml) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"=====Titel=====", "<h1>Titel</h1>"},
      {"====T====", "<h2>T</h2>"},
      {"===T===", "<h4>T</h4>"},
      {"== T ==", "<h5> T </h5>"},
      {"//k//", "<i>k</i>"},
      {"##p##", "<p style=\"font-size: 14px\">p</p>"},
      {"**b** __u__", "<b>b</b> <u>u</u>"},
      {"  * a\r\n  * b",
       "<ul><li style=\"font-size: 14px\">a</li></ul>\r\n<ul><li style=\"font-size: 14px\">b</li></ul>"},
      {">> z", "<blockquote class=\"bd-gray\"><p>z</p></blockquote>"},
      {"a\\\\\r\nb", "a<br>\r\nb"},
      {"**$1 \\1**", "<b>$1 \\1</b>"},
      // a tile group after a heading floats as one block
      {"==Kacheln==\r\n[(x:y|A--home)]\r\n\r\n",
       "<h5>Kacheln</h5>\r\n<div style=\"float:left; width: 100%\">" +
           Tile("service.html?wiki=x:y", "home", "A") + "</div>\r\n\r\n"},
      {"[(_kat:seite|T--star)]", Tile("javascript:loaddiv('kat','seite')", "star", "T")},
      {"[(x:y|Xicon)]", Tile("service.html?wiki=x:y", "icon", "")},
      {"[(https://e.org|E--globe)]", Tile("https://e.org", "globe", "E", " target=\"blank\" ")},
      {"[[start:index|Start]]", "<a href=\"service.html?wiki=start:index\"  class=\"fg-darkRed\">Start</a>"},
      {"[[START:Index|S]]", "<a href=\"service.html?wiki=START:Index\"  class=\"fg-darkRed\">S</a>"},
      {"[[start:fehlt|F]]", "<a href=\"service.html?wiki=start:fehlt\" class=\"fg-orange\">F</a>"},
      {"[[index|I]]", "<a href=\"service.html?wiki=index\" class=\"fg-orange\">I</a>"},
      {"[[service.html?wiki=start:index|S]]",
       "<a href=\"service.html?wiki=start:index\" class=\"fg-orange\">S</a>"},
      {"[[service.html?showsite=start|X]]",
       "<a href=\"service.html?showsite=start\"  class=\"fg-darkRed\">X</a>"},
      {"[[https://example.org/x|E]]",
       "<a href=\"https://example.org/x\"  class=\"fg-darkRed\" target=\"blank\" >E</a>"},
      {"[[mailto:a@b.de|M]]", "<a href=\"mailto:a@b.de\"  class=\"fg-darkRed\" target=\"blank\" >M</a>"},
      {"[[^start:fehlt|B]]",
       "<a href=\"service.html?wiki=start:fehlt\" class=\"button bg-hover-white large\" "
       "style=\"width:200px; margin-bottom: 8px\">B</a>"},
      {"((s:p|Text|v1))",
       "<a href=\"service.html?wiki=s:p&values=v1\" class=\"button alert large outline rounded m-8\">Text</a>"},
      {"((s:p|Text|))",
       "<a href=\"service.html?wiki=s:p\" class=\"button alert large outline rounded m-8\">Text</a>"},
      {"{WIKI}/{wiki} {Organisation}", "Start:Index/Start:Index FW &lt;Test&gt;"},
      {"{BENUTZER}|{funktion}", "Nicht angemeldet.|"},
      // blocks of the page engine stay text
      {"{sql}SELECT PASSWORT FROM BENUTZER|%PASSWORT%{/sql}{inc}x{/inc}",
       "{sql}SELECT PASSWORT FROM BENUTZER|%PASSWORT%{/sql}{inc}x{/inc}"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.in;

  vek::WebSession session("id", "127.0.0.1");
  session.SetValue("benutzer", "<b>");
  session.SetValue("funktion", "ELW 1");
  EXPECT_EQ(Format("{BENUTZER}|{FUNKTION}", &session), "&lt;b&gt;|ELW 1");
}

TEST_F(WikiFormat, DatabaseListsBindTheValueAndEscapeTheRows) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"{kontakt}STADTWERKE|-|%NAME%||%ADRESSE%|-{/kontakt}", "-|Stadtwerke||Weg 1<br>\nOrt|-"},
      // values can bring neither HTML nor markup
      {"{kontakte}energie|(%NAME%){/kontakte}",
       "(Stadtwerke)(A &amp; &lt;B&gt; &#42;&#42;c&#42;&#42; &#91;&#91;x&#124;y&#93;&#93;)"},
      {"[{kontakt}niemand{/kontakt}]", "[]"},
      {"[{kontakt}' OR '1'='1{/kontakt}]", "[]"},
      {"---\r\n{einsatzmittel}hlf{/einsatzmittel}\r\n---",
       kTable + kGrey + "HLF 1</td><td>HLF</td><td>Nord</td><td>FW</td><td></td></tr></table>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.in;
  // at most 350 rows per tag
  EXPECT_EQ(Count(Format("{ausruestung}viel|x;{/ausruestung}"), "x;"), 350);
}

TEST_F(WikiFormat, PagesCostTheirLength) {
  // List start tags without an end tag, and a run of "=" (every heading tag
  // matches again and again): ten times the page may take ten times as
  // long; the bound leaves room for a loaded machine.
  struct Case {
    std::string name, piece, mark;  // mark: a piece of the converted page
  };
  const Case cases[] = {
      {"list start tags", "{kontakt}", "{kontakt}{kontakt}"},
      {"a run of =", "=", "<h1>=</h1>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string small, large;
    while (small.size() < 20'000) small += c.piece;
    while (large.size() < 200'000) large += c.piece;
    std::string out;
    auto start = std::chrono::steady_clock::now();
    out = Format(small);
    const double tSmall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(out.find(c.mark), std::string::npos) << out.substr(0, 200);
    start = std::chrono::steady_clock::now();
    out = Format(large);
    const double tLarge = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(out.find(c.mark), std::string::npos) << out.substr(0, 200);
    EXPECT_LT(tLarge, 30 * std::max(tSmall, 0.05)) << tSmall << " s for 20,000, " << tLarge << " s for 200,000";
  }
}

TEST_F(WikiFormat, IncludesExpandRawAndStop) {
  EXPECT_EQ(vek::FormatWiki(vek::IncludeEntries("{eintrag}S:Aussen{/eintrag}", pool()), "s:a",
                            nullptr, pool()),
            "A[<b>I</b>]");
  // a page that includes itself is expanded 76 times, the block stays
  const std::string self = vek::IncludeEntries("{eintrag}s:selbst{/eintrag}", pool());
  EXPECT_EQ(self, std::string(76, 'x') + "{eintrag}s:selbst{/eintrag}");
  // no colon: an empty category, nothing found; missing pages are empty
  EXPECT_EQ(vek::IncludeEntries("[{eintrag}index{/eintrag}|{eintrag}s:fehlt{/eintrag}]", pool()),
            "[|]");
  // a page that includes itself twice would double the text on every pass
  const std::string doubled = vek::IncludeEntries("{eintrag}s:doppelt{/eintrag}", pool());
  EXPECT_LE(doubled.size(), 8u << 20);
  EXPECT_GT(Count(doubled, "{eintrag}s:doppelt{/eintrag}"), 1000);
}

TEST_F(WikiFormat, ASelfDoublingPageFromTheFuzzerIsConvertedOnce) {
  // The fuzzer's input (its seed of includes): a session byte, the page up
  // to a 0xFF byte, the address. The doubling page grows to the size bound;
  // the passes then run over 8 MiB in which only the first include left
  // markup. The bound is a hang guard for a loaded machine: on it the
  // passes took seconds each when every one copied the page.
  const std::string input =
      vektest::ReadFile(std::filesystem::path(VEK_SOURCE_DIR) / "tests/fuzz/seeds_wiki_markup/includes");
  const std::size_t split = input.find('\xFF');
  ASSERT_NE(split, std::string::npos);
  const std::string page = input.substr(1, split - 1);
  const std::string expanded = vek::IncludeEntries(page, pool());
  const std::string doubling = "{eintrag}s:doppelt{/eintrag}";
  const std::string self = " {eintrag}s:selbst{/eintrag}";
  const int copies = Count(expanded, doubling);
  EXPECT_GT(expanded.size(), 4u << 20);
  EXPECT_LE(expanded.size(), 8u << 20);
  std::string rest;
  for (int i = 0; i < copies; ++i) rest += doubling;
  ASSERT_EQ(expanded, "A[**I**] " + rest + self);
  const auto start = std::chrono::steady_clock::now();
  const std::string html = vek::FormatWiki(expanded, input.substr(split + 1), nullptr, pool());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(html == "A[<b>I</b>] " + rest + self) << html.substr(0, 200);
  EXPECT_LT(seconds, 30.0);
}

TEST_F(WikiFormat, APassWithoutAMatchHandsThePageBack) {
  // The page moves through the passes: one that finds nothing gives the
  // same buffer back instead of a copy.
  const std::string page = "Nur Text, " + std::string(100'000, 'a');
  std::string text = page;
  const char* buffer = text.data();
  text = vek::Converttag(std::move(text), R"(\*\*(.+?)\*\*)", "<b>", "</b>");
  EXPECT_EQ(text.data(), buffer);
  const std::unique_ptr<vek::Connection> connection = vek::NewConnection(pool());
  for (const vek::WikiDbList& list : vek::WikiDbLists()) text = vek::ConvertDB(std::move(text), list, *connection);
  EXPECT_EQ(text.data(), buffer);
  text = vek::ConvertFiles(std::move(text));
  EXPECT_EQ(text.data(), buffer);
  EXPECT_EQ(text, page);
  // with a match the pass does convert
  EXPECT_EQ(vek::Converttag(page + " **b**", R"(\*\*(.+?)\*\*)", "<b>", "</b>"), page + " <b>b</b>");
}

TEST_F(WikiFormat, ALimitErrorOfTheLinkPassGivesTheStep) {
  // one "]" keeps the pattern from failing at once for want of it
  const std::string out = Format("vor\r\n[[" + std::string(10000, '|') + "]\r\n");
  EXPECT_EQ(out.rfind("4Fehler beim Formatieren der Wiki-Seite: ", 0), 0u) << out.substr(0, 200);
  EXPECT_NE(out.find("limit"), std::string::npos) << out.substr(0, 200);
}

// The demo installation's start page, with its navigation, includes, lists,
// files and tiles, against the golden HTML.
TEST(WikiDemoPage, StartPageMatchesItsGoldenHtml) {
  vektest::TestDatabase demo({.demo = true});
  vektest::TempDir dir;
  const std::filesystem::path saved = vek::paths::ProgramFolder();
  vek::paths::SetProgramFolder(dir.path());
  std::filesystem::copy(std::filesystem::path(VEK_SOURCE_DIR) / "install" / "wiki", dir.path() / "wiki",
                        std::filesystem::copy_options::recursive);
  std::tm t{};
  t.tm_year = 125;
  t.tm_mon = 10;
  t.tm_mday = 20;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  const utimbuf times{std::mktime(&t), std::mktime(&t)};
  ASSERT_EQ(utime((dir.path() / "wiki/Technik/Pumpenplan.pdf").c_str(), &times), 0);
  auto services = std::make_shared<vek::PageServices>();
  services->organisation = "Feuerwehr Musterkreis";
  vek::SetPageServices(services);
  vek::WebSession session("id", "127.0.0.1");
  session.SetValue("benutzer", "admin");
  session.SetValue("funktion", "Administrator");

  const std::string html = vek::FormatWiki(
      vek::IncludeEntries("{eintrag}start:index{/eintrag}", &demo.pool()), "start:index", &session,
      &demo.pool());
  vek::SetPageServices(nullptr);
  vek::paths::SetProgramFolder(saved);
  const std::filesystem::path golden =
      std::filesystem::path(VEK_SOURCE_DIR) / "tests/situation/fixtures/wiki_start_index.html";
  if (const char* write = std::getenv("VEK_WRITE_GOLDEN"); write && *write) {
    std::ofstream(golden, std::ios::binary) << html;
    ADD_FAILURE() << "golden file written: review it";
    return;
  }
  EXPECT_EQ(html, vektest::ReadFile(golden));
}

}  // namespace
