// The quick road for static files against the full dispatcher: where it
// answers, the answer on the wire is the dispatcher's to the byte; where an
// earlier rule, a refusal or an unsure case is involved it declines; and a
// file changed on disk is served fresh on the next request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/http_wire.h"
#include "platform/mainloop.h"
#include "platform/paths.h"
#include "service/dispatcher.h"
#include "service/staticfiles.h"
#include "service/vekweb_srv.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;

const std::string kCss = "body { margin: 0; }\n";

// The bytes an answer puts on the wire (HTTP/1.1, kept alive).
std::string Wire(HttpResponse& response, bool head) {
  auto wire = vek::http::MakeResponse(response, head, true, 11, vek::http::AnswerDefaults{});
  std::string out;
  boost::beast::error_code ec;
  while (!wire.message.is_done()) {
    const auto buffers = wire.message.prepare(ec);
    if (ec) return "<Fehler: " + ec.message() + ">";
    std::size_t n = 0;
    for (const auto& b : buffers) {
      out.append(static_cast<const char*>(b.data()), b.size());
      n += b.size();
    }
    wire.message.consume(n);
  }
  return out;
}

class StaticFilesRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    oldFolder_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    dir_.Write("html/css/a.css", kCss);
    dir_.Write("html/img/b.png", "\x89PNG\r\n\x1a\nBILD");
    dir_.Write("html/leer.txt", "");
    dir_.Write("html/sub/unten.js", "var a = 1;");
    dir_.Write("html/CaSe/Gross.css", "x{}");
    dir_.Write("html/jwt/x.css", kCss);
    dir_.Write("html/api/x.css", kCss);
    dir_.Write("html/seite.htm", "<html></html>");
    dir_.Write("html/verz.css/drin.txt", "x");
    dir_.Write("geheim.css", "geheim{}");
    dir_.Write("aussen/x.css", "geheim{}");
    dir_.Write("html2/y.css", "geheim{}");
    const fs::path html = dir_.path() / "html";
    fs::create_symlink("css", html / "innen");                    // stays inside
    fs::create_symlink("../geheim.css", html / "link.css");        // leads out
    fs::create_symlink(dir_.path() / "aussen", html / "aussendir");  // a folder outside
    fs::create_symlink(html / "css" / "a.css", html / "absolut.css");  // absolute, inside
    ASSERT_EQ(mkfifo((html / "rohr.css").c_str(), 0644), 0);
    service_ = std::make_unique<vek::Tvekwebservice>(loop_);
  }
  void TearDown() override {
    service_.reset();
    vek::paths::SetProgramFolder(oldFolder_);
  }

  HttpRequest Request(const std::string& target, const std::string& method = "GET") {
    return HttpRequest(method, target, {}, {}, "127.0.0.1", 40000, false);
  }
  HttpResponse Full(const std::string& target, const std::string& method = "GET") {
    HttpRequest request = Request(target, method);
    HttpResponse response;
    vek::DispatchRequest(*service_, request, response);
    return response;
  }
  std::optional<HttpResponse> Quick(const std::string& target, const std::string& method = "GET") {
    HttpResponse response;
    if (!files_.Answer(*service_, method, target, response)) return std::nullopt;
    return response;
  }

  vektest::TempDir dir_;
  fs::path oldFolder_;
  vek::MainLoop loop_;
  std::unique_ptr<vek::Tvekwebservice> service_;
  vek::StaticFiles files_;
};

TEST_F(StaticFilesRoad, SameBytesOnTheWireAsTheDispatcher) {
  struct Case {
    const char* target;
    const char* method;
  };
  for (const Case& c : {
           Case{"/css/a.css", "GET"},
           Case{"/css/a.css", "HEAD"},
           Case{"/css/a.css?action=anmelden&export=1&ajax=x", "GET"},  // the query plays no part
           Case{"/img/b.png", "GET"},
           Case{"/leer.txt", "GET"},
           Case{"/sub/unten.js", "GET"},
           Case{"/css//a.css", "GET"},
           Case{"/css/./a.css", "GET"},
           Case{"/sub/../css/a.css", "GET"},
           Case{"/innen/a.css", "GET"},  // a link that stays inside
       }) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    auto quick = Quick(c.target, c.method);
    ASSERT_TRUE(quick) << "the quick road declined";
    HttpResponse full = Full(c.target, c.method);
    ASSERT_TRUE(full.hasFile()) << full.text();  // the dispatcher's static-file rule answered
    const bool head = std::string_view(c.method) == "HEAD";
    EXPECT_EQ(Wire(*quick, head), Wire(full, head));
  }
  // Spot check of what both give.
  auto quick = Quick("/css/a.css");
  ASSERT_TRUE(quick);
  EXPECT_EQ(Wire(*quick, false),
            "HTTP/1.1 200 OK\r\nServer: Server\r\nContent-Type: text/css\r\n"
            "Cache-Control: public, max-age=99600;\r\nX-Content-Type-Options: nosniff\r\n"
            "Content-Length: " +
                std::to_string(kCss.size()) + "\r\n\r\n" + kCss);
}

TEST_F(StaticFilesRoad, DeclinesWhatTheFullWayMustDecide) {
  vektest::LogCapture log;  // the handlers not filled log their absence
  struct Case {
    const char* target;
    const char* method;
    int fullStatus;    // what the dispatcher answers instead
    bool fullIsFile;   // with the file (a case the quick road leaves to it)
  };
  for (const Case& c : {
           Case{"/../geheim.css", "GET", 403, false},   // out of html through ..
           Case{"/css/../../geheim.css", "GET", 403, false},
           Case{"/../html2/y.css", "GET", 403, false},  // sibling with the same prefix
           Case{"/link.css", "GET", 403, false},        // a link to a file outside
           Case{"/aussendir/x.css", "GET", 403, false},  // a link to a folder outside
           Case{"/absolut.css", "GET", 200, true},      // absolute link: left to the full way
           Case{"/case/gross.css", "GET", 200, true},   // another case
           Case{"/css/a%2Ecss", "GET", 200, true},      // encoded
           Case{"/jwt/x.css", "GET", 503, false},       // the data-exchange routes come first (off here)
           Case{"/css/a.css", "POST", 200, true},
       }) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    EXPECT_FALSE(Quick(c.target, c.method));
    HttpResponse full = Full(c.target, c.method);
    EXPECT_EQ(full.status(), c.fullStatus);
    EXPECT_EQ(full.hasFile(), c.fullIsFile);
  }
  // Not served from disk at all, or nothing to serve: declined without a look.
  for (const char* target : {"/seite.htm", "/verz.css", "/verz.css/", "/rohr.css", "/fehlt.css",
                             "/", "css/a.css", "/a%00.css"}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(Quick(target));
  }
  // With the interface on, "/api" belongs to it.
  service_->bAPI = true;
  EXPECT_FALSE(Quick("/api/x.css"));
  EXPECT_EQ(Full("/api/x.css").status(), 501);
}

TEST_F(StaticFilesRoad, UrlToken) {
  service_->sURLToken = "abc123";
  EXPECT_FALSE(Quick("/css/a.css"));  // the refusal page
  EXPECT_FALSE(Full("/css/a.css").hasFile());
  EXPECT_FALSE(Quick("/ABC123/css/a.css"));  // the presence test is exact case
  for (const char* target : {"/abc123/css/a.css", "/abc123/css/aABC123.css"}) {
    SCOPED_TRACE(target);
    auto quick = Quick(target);
    ASSERT_TRUE(quick);
    HttpResponse full = Full(target);
    EXPECT_EQ(Wire(*quick, false), Wire(full, false));
  }
}

TEST_F(StaticFilesRoad, ChangedFilesAreServedFresh) {
  const fs::path file = dir_.Write("html/css/neu.css", "eins{}");
  auto body = [&] {
    auto r = Quick("/css/neu.css");
    return r ? r->text() : std::string("<abgelehnt>");
  };
  // Fresh files are read on every request: two writes in one clock tick
  // leave the same times.
  EXPECT_EQ(body(), "eins{}");
  dir_.Write("html/css/neu.css", "zwei{}");
  EXPECT_EQ(body(), "zwei{}");
  EXPECT_EQ(files_.cache().entries(), 0u);

  // Once settled, the content is kept ...
  std::this_thread::sleep_for(2100ms);
  EXPECT_EQ(body(), "zwei{}");
  EXPECT_EQ(files_.cache().entries(), 1u);
  EXPECT_EQ(body(), "zwei{}");
  // ... until the file changes, even with the same size and modification time.
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  dir_.Write("html/css/neu.css", "drei{}");
  timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(body(), "drei{}");
  // Replaced by another file.
  dir_.Write("html/css/anders.css", "vier{}");
  fs::rename(dir_.path() / "html/css/anders.css", file);
  EXPECT_EQ(body(), "vier{}");
  // Gone: the full way answers.
  fs::remove(file);
  EXPECT_EQ(body(), "<abgelehnt>");
  // The folder html itself replaced.
  std::this_thread::sleep_for(10ms);
  fs::rename(dir_.path() / "html", dir_.path() / "html-alt");
  dir_.Write("html/css/a.css", "neu{}");
  auto quick = Quick("/css/a.css");
  ASSERT_TRUE(quick);
  EXPECT_EQ(quick->text(), "neu{}");
}

// A name known to lead to a kept file is looked at with a stat per folder
// whose entries decide the way, not opened again: every change on the way
// (a folder moved out of html and a link put in its place, deeper down too,
// a link turned to the same file under a name outside, an edit in place, a
// replaced file) must still give the dispatcher's answer.
TEST_F(StaticFilesRoad, AKnownNameGivesWayToEveryChangeOnItsWay) {
  dir_.Write("html/tief/mitte/x.css", "tief{}");
  dir_.Write("html/zwei/y.js", "var y;");
  dir_.Write("html/ordner/z.css", "z{}");
  dir_.Write("html/css/fest.css", "fest{}");
  dir_.Write("html/css/ersetzt.css", "alt{}");
  dir_.Write("html/css/ziel.css", "ziel{}");
  fs::create_directories(dir_.path() / "draussen");
  const fs::path html = dir_.path() / "html";
  fs::create_hard_link(html / "css/ziel.css", dir_.path() / "draussen/hart.css");
  fs::create_symlink("ziel.css", html / "css/verweis.css");  // a link that stays inside
  std::this_thread::sleep_for(2100ms);  // settled: names become known
  struct Case {
    const char* target;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"/css/fest.css",
       [&] {  // the same size and modification time
         struct stat before {};
         ASSERT_EQ(stat((html / "css/fest.css").c_str(), &before), 0);
         dir_.Write("html/css/fest.css", "FEST{}");
         timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, (html / "css/fest.css").c_str(), times, 0), 0);
       }},
      {"/css/ersetzt.css",
       [&] {
         dir_.Write("html/css/neu.tmp", "neu{}");
         fs::rename(html / "css/neu.tmp", html / "css/ersetzt.css");
       }},
      {"/css/verweis.css",
       [&] {  // now to the same file under a name outside
         fs::remove(html / "css/verweis.css");
         fs::create_symlink(dir_.path() / "draussen/hart.css", html / "css/verweis.css");
       }},
      {"/tief/mitte/x.css",
       [&] {  // deeper down: html itself stays as it was
         fs::rename(html / "tief/mitte", dir_.path() / "draussen/mitte");
         fs::create_symlink(dir_.path() / "draussen/mitte", html / "tief/mitte");
       }},
      {"/ordner/z.css",
       [&] {  // renamed, a link inside in its place
         fs::rename(html / "ordner", html / "ordner-alt");
         fs::create_symlink("ordner-alt", html / "ordner");
       }},
      {"/zwei/y.js",
       [&] {
         fs::rename(html / "zwei", dir_.path() / "draussen/zwei");
         fs::create_symlink(dir_.path() / "draussen/zwei", html / "zwei");
       }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Quick(c.target));
    ASSERT_TRUE(Quick(c.target));
  }
  // Every one but the name that is a link itself.
  EXPECT_EQ(files_.knownNames(), std::size(cases) - 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ASSERT_TRUE(Quick(c.target)) << "answered before the change";
    c.change();
    HttpResponse full = Full(c.target);
    auto quick = Quick(c.target);
    if (!full.hasFile()) {
      EXPECT_FALSE(quick) << "the dispatcher answers " << full.status();
    } else {
      ASSERT_TRUE(quick);
      EXPECT_EQ(Wire(*quick, false), Wire(full, false));
    }
  }
  // What the changes lead to, as the dispatcher has it.
  EXPECT_EQ(Full("/tief/mitte/x.css").status(), 403);
  EXPECT_EQ(Full("/zwei/y.js").status(), 403);
  EXPECT_EQ(Full("/css/verweis.css").status(), 403);
  auto edited = Quick("/css/fest.css");
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->text(), "FEST{}");
}

TEST_F(StaticFilesRoad, CacheStaysWithinItsLimits) {
  vek::StaticFiles small(vek::StaticFileCache::Limits{16, 40, 100});
  dir_.Write("html/gross.css", std::string(17, 'x'));
  for (int i = 0; i < 6; ++i) dir_.Write("html/k" + std::to_string(i) + ".css", "0123456789");
  std::this_thread::sleep_for(2100ms);
  HttpResponse r;
  // Too large to keep: the file itself is the body, the bytes those of the
  // full way, and nothing is kept.
  ASSERT_TRUE(small.Answer(*service_, "GET", "/gross.css", r));
  EXPECT_TRUE(r.hasFile());
  HttpResponse full = Full("/gross.css");
  EXPECT_EQ(Wire(r, false), Wire(full, false));
  EXPECT_EQ(small.cache().entries(), 0u);
  for (int i = 0; i < 6; ++i) {
    HttpResponse one;
    ASSERT_TRUE(small.Answer(*service_, "GET", "/k" + std::to_string(i) + ".css", one));
    EXPECT_EQ(one.text(), "0123456789");
    EXPECT_LE(small.cache().totalSize(), 40u);
    EXPECT_GE(small.cache().entries(), 1u);
  }
}

}  // namespace
