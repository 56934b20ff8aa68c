// The report module's own routines without the service: image sources,
// the rights rule, temporary files, the HTML renderer's failure and the
// saved operation report with its file name, title and author.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/webcontext.h"
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "documents/document_thread.h"
#include "documents/html2pdf.h"
#include "documents/html_pages.h"
#include "documents/tz_render.h"
#include "documents/html_images.h"
#include "documents/reports.h"
#include "platform/clock.h"
#include "platform/http_request.h"
#include "platform/paths.h"
#include "support/calendar.h"
#include "support/logcapture.h"
#include "support/scopedenv.h"
#include "support/tempdir.h"
#include "tz_test_support.h"

namespace fs = std::filesystem;

namespace {

// Namespace-scope initialisation runs PrepareEnvironment before main starts the tests; the bool
// only gives the call a place to stand.
const bool kEnvironment = tztest::PrepareEnvironment();

TEST(ReportImages, EverySourceBecomesATokenWithItsOriginalText) {
  struct Case {
    std::string html;
    std::string expected;
    std::vector<std::string> sources;
  };
  // Tokens count from 0 in each text. A quoted source keeps its quote character and an unquoted
  // one gains double quotes. The collected source is entity-decoded, so "&amp;" comes back as "&"
  // and "&#92;" as a backslash. A "src=" inside an alt value or in a tag that merely starts with
  // "img" stays untouched, and an unclosed value runs to the end of the text.
  const std::vector<Case> cases = {
      {R"(<img src="C:\Bilder\logo.png">)", R"(<img src="vekimg:0">)", {R"(C:\Bilder\logo.png)"}},
      {"<IMG width=3 SRC='a.png' alt=\"x\"><img src=b.png>", "<IMG width=3 SRC='vekimg:0' alt=\"x\"><img src=\"vekimg:1\">",
       {"a.png", "b.png"}},
      {R"(<img alt="src=x" src="/wikifile/K:b.png?wikifile=K:b.png&amp;x=1">)",
       R"(<img alt="src=x" src="vekimg:0">)", {"/wikifile/K:b.png?wikifile=K:b.png&x=1"}},
      {R"(<img src="d&#92;e.png" />)", R"(<img src="vekimg:0" />)", {R"(d\e.png)"}},
      {R"(<imgx src="no.png"><p>src="a"</p>)", R"(<imgx src="no.png"><p>src="a"</p>)", {}},
      {R"(<img src="unclosed)", R"(<img src="vekimg:0)", {"unclosed"}},
  };
  for (const auto& c : cases) {
    const vek::TokenizedHtml t = vek::TokenizeImageSources(c.html);
    EXPECT_EQ(t.html, c.expected) << c.html;
    EXPECT_EQ(t.sources, c.sources) << c.html;
  }
  EXPECT_EQ(vek::ImageTokenNumber("vekimg:12"), 12);
  // 0 is a valid token number, so -1 marks everything else. The whole string must match: trailing
  // characters or a prefix before "vekimg:" disqualify it.
  for (const char* other : {"vekimg:", "vekimg:1x", "file:vekimg:1", "a.png"})
    EXPECT_EQ(vek::ImageTokenNumber(other), -1) << other;
}

TEST(ReportRights, KeyValuesSectionsAndNames) {
  vektest::TempDir dir;
  // The values cover the number rule: 2 and 0x10 are non-zero and grant, while 0 and the word "ja"
  // do not. The "..\x" key has a granting value, so its refusal below must come from the name
  // itself.
  dir.Write("reports.dat", "[elw]\nzwei=2\nhex=0x10\nnull=0\nja=ja\n..\\x=1\n[default]\nallen=1\n");
  struct Case {
    const char* role;
    const char* name;
    bool allowed;
  };
  // Role and name match regardless of case. A right listed under [default] does not carry over to
  // another role: "allen" is refused for "elw" although [default] grants it.
  const Case cases[] = {
      {"elw", "zwei", true},   {"elw", "hex", true},     {"elw", "null", false}, {"elw", "ja", false},
      {"elw", "fehlt", false}, {"elw", "allen", false},  {"default", "allen", true},
      {"ELW", "ZWEI", true},   {"elw", "..\\x", false},  {"elw", "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::reports::ReportAllowed(dir.path(), c.role, c.name), c.allowed) << c.role << " " << c.name;
  vektest::TempDir empty;
  // Without a reports.dat in the folder, nothing is allowed.
  EXPECT_FALSE(vek::reports::ReportAllowed(empty.path(), "elw", "zwei"));
  for (const char* bad : {"a/b", "a\\b", "..", "a..b", ".", "a\tb"}) EXPECT_FALSE(vek::reports::IsPlainReportName(bad)) << bad;
  EXPECT_TRUE(vek::reports::IsPlainReportName("einsatz_2"));
}

TEST(ReportTempFile, ExclusiveFreshNamesInTmpdir) {
  vektest::TempDir dir;
  vektest::ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
  const fs::path a = vek::reports::CreateReportTempFile();
  const fs::path b = vek::reports::CreateReportTempFile();
  EXPECT_NE(a, b);
  for (const fs::path& p : {a, b}) {
    EXPECT_EQ(p.parent_path(), dir.path());
    const std::string name = p.filename().string();
    // The shortest name has 28 characters: the prefix of 9, 15 digits and ".pdf". This has to be
    // an ASSERT, because with a shorter name the subtractions below could wrap around and substr
    // could throw.
    ASSERT_GE(name.size(), 9u + 14 + 1 + 4);
    EXPECT_EQ(name.substr(0, 9), "vekreport");
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
    // 13 is the prefix of 9 plus the suffix of 4, so a name of 28 characters leaves 15 digits to
    // check.
    const std::string digits = name.substr(9, name.size() - 13);
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_LE(digits.size(), 14u + 7u);
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file already exists, empty, when the call returns: the name is reserved on disk and not
    // merely proposed.
    EXPECT_EQ(st.st_size, 0);
  }
  // Declared after tmpdir and therefore destroyed before it, so the two overrides of the same
  // variable unwind in reverse order.
  vektest::ScopedEnv missing("TMPDIR", (dir.path() / "fehlt").c_str());
  EXPECT_THROW(vek::reports::CreateReportTempFile(), std::runtime_error);
}

TEST(Html2Pdf, AFileInAMissingFolderIsLoggedAndNotWritten) {
  vektest::LogCapture log;
  vektest::TempDir dir;
  const fs::path file = dir.path() / "fehlt" / "x.pdf";
  // The call must return normally even though it cannot write; an escaping exception would fail
  // the test. The caller learns of the failure from the log alone.
  vek::html2pdffile(file, "<p>Hallo</p>", false);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(log.Text().find("Fehler HTML2PDF: "), std::string::npos) << log.Text();
}

// Page breaks against the page limit, on the document thread as a report.
struct PageCount {
  std::size_t pages = 0;      // pages found; 0 when refused
  std::string refusal;
  bool lastBlockLaidOut = false;
};

// Lays out the HTML 500 units wide and records either the page count or the refusal text. The
// lambda fills out by reference and out is returned straight afterwards, so this relies on
// RunOnDocumentThread returning only when the work is finished.
PageCount CountPages(const std::string& html, double pageHeight, std::size_t maxPages) {
  PageCount out;
  vek::RunOnDocumentThread([&] {
    vek::EnsureDrawingToolkit();
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    document.setTextWidth(500);
    try {
      // PageStarts gives one entry per page, so its size is the page count. When it throws, the
      // assignment never happens and pages stays 0.
      out.pages = vek::PageStarts(document, pageHeight, maxPages).size();
    } catch (const vek::ReportTooLarge& e) {
      out.refusal = e.what();
    }
    // Read after the catch, so it is recorded for accepted and refused documents alike, and inside
    // the lambda, while the document still exists. A block without lines has not been laid out
    // yet.
    out.lastBlockLaidOut = document.lastBlock().layout()->lineCount() > 0;
    return std::string();
  });
  return out;
}

// The style is inserted directly after "<p", so a non-empty one must begin with a space.
std::string Paragraphs(int n, const char* style = "") {
  std::string html;
  for (int i = 0; i < n; ++i) html += "<p" + std::string(style) + ">Zeile " + std::to_string(i) + "</p>";
  return html;
}

TEST(ReportPages, TheLimitStopsTheLayoutWhereItIsPassed) {
  // A long document over the limit is refused before its end is laid out.
  const PageCount longOne = CountPages(Paragraphs(20000), 100, 3);
  EXPECT_EQ(longOne.refusal, "Der Bericht hat mehr als 3 Seiten");
  EXPECT_FALSE(longOne.lastBlockLaidOut);

  // At the limit and one below, by height and by forced breaks.
  const struct {
    const char* name;
    std::string html;
  } cases[] = {{"by height", Paragraphs(60)},
               {"by forced breaks", Paragraphs(6, " style=\"page-break-before: always\"")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The generous limit of 1000 finds the real page count first, so the test does not depend on
    // font metrics. If it were 5, a limit of 5 must pass and a limit of 4 must be refused.
    const PageCount free = CountPages(c.html, 300, 1000);
    ASSERT_EQ(free.refusal, "");
    ASSERT_GT(free.pages, 2u);
    EXPECT_TRUE(free.lastBlockLaidOut);
    EXPECT_EQ(CountPages(c.html, 300, free.pages).pages, free.pages);
    EXPECT_EQ(CountPages(c.html, 300, free.pages - 1).refusal,
              "Der Bericht hat mehr als " + std::to_string(free.pages - 1) + " Seiten");
  }
}

TEST(ReportPages, BlockTagsCounted) {
  // The eleven are P, div, table, tr, td, TH, ul, two li, h2 and pre. Tag case does not matter,
  // and html, body, inline tags, br, img and closing tags do not count.
  EXPECT_EQ(vek::CountBlockTags("<html><body><P>a</p><div><b>b</b><br></div><table><tr><td>1</td><TH>2</th>"
                                "</tr></table><ul><li>x<li>y</ul><h2>k</h2><pre>p</pre><img src=x><a>l</a></body>"),
            11u);
  // The two are the unclosed "<p" and the "<td>" after a stray "<". "<progress>" shows that the
  // whole tag name is compared, not just its first letter.
  EXPECT_EQ(vek::CountBlockTags("a < b, <p, <progress>, <<td>, </p> <"), 2u);
}

// The operation report stored for the operation handlers.
class OperationReport : public ::testing::Test {
 protected:
  void SetUp() override {
    previousFolder_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(program_.path());
    fs::create_directories(drive_.path() / "Berichte");
    vek::WebContext ctx;
    ctx.programFolder = program_.path();
    vek::SetWebContext(ctx);
    vek::ReportModuleHooks().organisation = [] { return std::string("Feuerwehr Südstadt"); };
    // 3 March 2025, 10:00 local time
    std::tm tm = vektest::Tm(2025, 3, 3, 10);
    // A negative value leaves it to the time conversion to determine whether daylight saving
    // applies.
    tm.tm_isdst = -1;
    // Kept in a member so that the clock outlives the function installed from it: TearDown removes
    // that function before the members are destroyed.
    clock_ = std::make_unique<vek::clock::FakeClock>(vek::clock::FromLocalTime(tm));
    vek::clock::SetNowForTests(clock_->fn());
  }
  void TearDown() override {
    vek::clock::SetNowForTests({});
    vek::ReportModuleHooks().organisation = {};
    vek::ResetWebContext();
    vek::paths::SetProgramFolder(previousFolder_);
  }
  // Writes the report folder and maps drive D: to the temporary drive folder. Call it before Save,
  // which takes no folder of its own.
  void Settings(const std::string& pfad) {
    program_.Write("vekweb.ini", "[Einsatzbericht]\nPfad=" + pfad + "\n[Dateipfade]\nD:=" +
                                     drive_.path().string() + "\n");
  }
  // The keyvalue goes into the query string unescaped, so special characters must arrive
  // percent-encoded, as in "..%2F..%2Fx".
  static void Save(const std::string& html, const std::string& keyvalue) {
    vek::http::HttpRequest request("GET", "/service.html?action=saveeb&keyvalue=" + keyvalue, {}, "",
                                   "127.0.0.1", 1, false);
    vek::saveeinsatzbericht(html, request);
  }
  vektest::TempDir program_;
  vektest::TempDir drive_;
  fs::path previousFolder_;
  std::unique_ptr<vek::clock::FakeClock> clock_;
};

TEST_F(OperationReport, WindowsFolderMappedNamedByDateTitledAndReplacedTheSameDay) {
  vektest::LogCapture log;
  Settings("D:\\Berichte\\");
  Save("<p>Erste Fassung</p>", "4711");
  // The name is the fake clock's date followed by the operation number: 3 March 2025 and 4711 give
  // 2025_03_03_4711.pdf.
  const fs::path file = drive_.path() / "Berichte" / "2025_03_03_4711.pdf";
  ASSERT_TRUE(fs::exists(file)) << log.Text();
  const std::string info = tztest::RunChild("pdfinfo", {"-enc", "UTF-8", file.string()}).output;
  EXPECT_NE(info.find("Title:           Einsatzbericht - Nummer 4711\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:          Feuerwehr Südstadt\n"), std::string::npos) << info;
  // A4 with the longer side first: the operation report is in landscape.
  EXPECT_NE(info.find("Page size:       842 x 595 pts (A4)"), std::string::npos) << info;
  EXPECT_NE(tztest::RunChild("pdftotext", {file.string(), "-"}).output.find("Erste Fassung"), std::string::npos);

  // The clock has not moved and the number is the same, so the second save meets the same file
  // name. The old text must be gone, which rules out appending.
  Save("<p>Zweite Fassung</p>", "4711");
  const std::string second = tztest::RunChild("pdftotext", {file.string(), "-"}).output;
  EXPECT_NE(second.find("Zweite Fassung"), std::string::npos) << second;
  EXPECT_EQ(second.find("Erste Fassung"), std::string::npos);
  EXPECT_NE(second.find("Erstellt: 03.03.2025 10:00"), std::string::npos) << second;
  EXPECT_EQ(log.Text().find("Fehler"), std::string::npos) << log.Text();
}

TEST_F(OperationReport, LinuxFolderAsItStands) {
  vektest::LogCapture log;
  // A folder without a drive letter is used unchanged, although the D: mapping is present in the
  // settings here too.
  Settings((drive_.path() / "Berichte").string() + "/");
  Save("<p>x</p>", "12");
  EXPECT_TRUE(fs::exists(drive_.path() / "Berichte" / "2025_03_03_12.pdf")) << log.Text();
}

TEST_F(OperationReport, RefusedNumbersAndMissingFoldersAreLoggedAndWriteNothing) {
  struct Case {
    std::string pfad;
    std::string keyvalue;
    std::string logged;
  };
  // The first three fail on the number, the last two on the folder: D: is mapped but has no
  // "Fehlt", and E: has no mapping at all. The messages quote the folder as configured, not as
  // mapped.
  const std::vector<Case> cases = {
      {"D:\\Berichte\\", "47a1", "Fehler bei \"saveeinsatzbericht\". (Ungültige Einsatznummer \"47a1\")"},
      {"D:\\Berichte\\", "", "Fehler bei \"saveeinsatzbericht\". (Ungültige Einsatznummer \"\")"},
      {"D:\\Berichte\\", "..%2F..%2Fx", "Fehler bei \"saveeinsatzbericht\". (Ungültige Einsatznummer"},
      {"D:\\Fehlt\\", "4711", "Fehler bei \"saveeinsatzbericht\". (Ordner \"D:\\Fehlt\\\" nicht gefunden)"},
      {"E:\\Berichte\\", "4711", "Fehler bei \"saveeinsatzbericht\". (Ordner \"E:\\Berichte\\\" nicht gefunden)"},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so that a message from an earlier case cannot satisfy this
    // one.
    vektest::LogCapture log;
    Settings(c.pfad);
    Save("<p>x</p>", c.keyvalue);
    EXPECT_NE(log.Text().find(c.logged), std::string::npos) << c.pfad << " " << c.keyvalue << ": " << log.Text();
    // The whole drive folder is searched, so a report written to the wrong place inside it is
    // found too. Directories are skipped because "Berichte" is always there.
    std::vector<fs::path> written;
    for (const auto& e : fs::recursive_directory_iterator(drive_.path()))
      if (e.is_regular_file()) written.push_back(e.path());
    // The streamed part is evaluated only when the expectation fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(written.empty()) << written.front();
  }
}

}  // namespace
