// Static files through the started service over real sockets: GET and HEAD
// take the quick road on the I/O threads, POST the full dispatcher; both give
// the same answer, files changed on disk show on the next request, and what
// leads out of html or belongs to an earlier rule never reaches that road.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "core/db_pool.h"
#include "core/logfile.h"
#include "platform/mainloop.h"
#include "platform/paths.h"
#include "service/handlers.h"
#include "service/vekweb_srv.h"
#include "service_fixture.h"
#include "support/testdatabase.h"

namespace {

using namespace servicetest;

class ServedStaticFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    locale_ = new ScopedEnv("LC_ALL", "de_DE.UTF-8");
    saved_ = new vek::ServiceHandlers(vek::Handlers());
    vek::Handlers() = vek::ServiceHandlers();
    db_ = new vektest::TestDatabase();
    run_ = new RunFolder();
    run_->Write("html/jwt/x.css", "jwt{}");
    run_->Write("geheim.css", "geheim{}");
    fs::create_symlink(run_->path() / "geheim.css", run_->path() / "html" / "raus.css");
    db_->WriteIni(run_->path());
    run_->Set("HTTP-Server", "Port", "0");
    oldFolder_ = new fs::path(vek::paths::ProgramFolder());
    vek::paths::SetProgramFolder(run_->path());
    loop_ = new vek::MainLoop();
    loop_->Start();
    service_ = new vek::Tvekwebservice(*loop_);
    if (!service_->ServiceStart()) FAIL() << run_->Log();
  }
  static void TearDownTestSuite() {
    service_->ServiceStop();
    delete service_;
    loop_->Stop();
    delete loop_;
    vek::UnregisterConnectionDef();
    vek::paths::SetProgramFolder(*oldFolder_);
    delete oldFolder_;
    delete run_;
    delete db_;
    vek::Handlers() = *saved_;
    delete saved_;
    delete locale_;
  }
  static std::uint16_t port() { return service_->HttpPort(); }

  static inline ScopedEnv* locale_ = nullptr;
  static inline vek::ServiceHandlers* saved_ = nullptr;
  static inline vektest::TestDatabase* db_ = nullptr;
  static inline RunFolder* run_ = nullptr;
  static inline fs::path* oldFolder_ = nullptr;
  static inline vek::MainLoop* loop_ = nullptr;
  static inline vek::Tvekwebservice* service_ = nullptr;
};

TEST_F(ServedStaticFiles, QuickAndFullRoadAnswerAlike) {
  const std::string css = vektest::ReadFile(run_->path() / "html/css/vekweb.css");
  ASSERT_FALSE(css.empty());
  const Answer get = Get(port(), "/css/vekweb.css?showsite=start");
  const Answer post = Request(port(), "POST", "/css/vekweb.css");  // always the full way
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, css);
  EXPECT_EQ(get.headers, post.headers);
  EXPECT_EQ(get.reason, post.reason);
  EXPECT_EQ(get.body, post.body);
  const Answer head = Request(port(), "HEAD", "/css/vekweb.css");
  EXPECT_EQ(head.headers, post.headers);
  EXPECT_EQ(head.body, "");
}

TEST_F(ServedStaticFiles, ChangedFileShowsOnTheNextRequest) {
  run_->Write("html/css/live.css", "a{color:red}");
  EXPECT_EQ(Get(port(), "/css/live.css").body, "a{color:red}");
  run_->Write("html/css/live.css", "b{color:red}");  // same size, at once
  EXPECT_EQ(Get(port(), "/css/live.css").body, "b{color:red}");
  // Settled and kept in memory, then changed again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Get(port(), "/css/live.css").body, "b{color:red}");
  EXPECT_EQ(Get(port(), "/css/live.css").body, "b{color:red}");
  run_->Write("html/css/live.css", "c{color:red}");
  EXPECT_EQ(Get(port(), "/css/live.css").body, "c{color:red}");
  fs::remove(run_->path() / "html/css/live.css");
  EXPECT_NE(Get(port(), "/css/live.css").body, "c{color:red}");
}

// A settled file is kept with its answer made once; a large one goes out
// from a memory file by sendfile. Both give the full way's answer, and a
// file replaced on disk is served anew.
TEST_F(ServedStaticFiles, KeptAnswersSmallAndLargeStayTheFullWays) {
  auto text = [](std::size_t size, char first) {
    std::string s(size, ' ');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(first + i % 20);
    return s;
  };
  const std::string small = text(1022, 'a'), large = text(100 * 1024, 'A');
  run_->Write("html/js/klein.js", small);
  run_->Write("html/js/gross.js", large);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // settled: kept from now on
  for (const auto& [target, bytes] : {std::pair<std::string, std::string>{"/js/klein.js", small},
                                      {"/js/gross.js", large}}) {
    SCOPED_TRACE(target);
    const Answer post = Request(port(), "POST", target);  // always the full way
    for (int i = 0; i < 3; ++i) {
      const Answer get = Get(port(), target);
      EXPECT_EQ(get.status, 200);
      EXPECT_EQ(get.headers, post.headers);
      EXPECT_EQ(get.body, bytes);
      const Answer head = Request(port(), "HEAD", target);
      EXPECT_EQ(head.headers, post.headers);
      EXPECT_EQ(head.body, "");
    }
  }
  // Replaced by a file of the same size.
  const std::string other = text(100 * 1024, 'K');
  run_->Write("html/js/neu.js", other);
  fs::rename(run_->path() / "html/js/neu.js", run_->path() / "html/js/gross.js");
  EXPECT_EQ(Get(port(), "/js/gross.js").body, other);
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Get(port(), "/js/gross.js").body, other);
  EXPECT_EQ(Get(port(), "/js/gross.js").body, other);
}

TEST_F(ServedStaticFiles, RefusalsAndEarlierRulesStay) {
  for (const char* target : {"/raus.css", "/../geheim.css", "/css/../../geheim.css"}) {
    SCOPED_TRACE(target);
    const Answer a = Get(port(), target);
    EXPECT_EQ(a.status, 403);
    EXPECT_EQ(a.body, "");
  }
  // The interface's paths never come from disk: with the interface off (as
  // here) they are refused.
  const Answer jwt = Get(port(), "/jwt/x.css");
  EXPECT_EQ(jwt.status, 503);
  EXPECT_EQ(jwt.body, "");
}

}  // namespace
