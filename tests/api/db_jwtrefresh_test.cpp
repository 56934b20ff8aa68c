// The refresh of /jwt on the clock seam: a refresh token is accepted in its
// last second and refused one second after; a chain of refreshes keeps the
// time of its login and ends when that login is older than the setting
// (the default, 12 hours), although each token in it is fresh; a refresh
// token without a login's chain is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "api/apikonfig.h"
#include "api/jwt.h"
#include "api/jwthandler.h"
#include "platform/clock.h"
#include "support/testdatabase.h"

namespace {

using namespace std::chrono_literals;

const vek::clock::TimePoint kStart{std::chrono::seconds(1'800'000'000)};

class JwtRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.RegisterVek();
    vek::SetJWTKeySource([] { return std::string(128, 'c'); });
    vek::clock::SetNowForTests(fake_.fn());
  }
  void TearDown() override {
    vek::clock::SetNowForTests({});
    vek::SetJWTKeySource({});
  }

  static vek::http::HttpResponse Post(const std::string& body, const std::string& refresh = {}) {
    vek::http::HeaderList headers;
    if (!refresh.empty()) headers.emplace_back("Cookie", "VEKweb API - Refresh=" + refresh);
    vek::http::HttpRequest request("POST", "/jwt", headers, body, "127.0.0.1", 4000, false);
    vek::http::HttpResponse response;
    vek::jwtHandler(request, response);
    return response;
  }

  // The refresh cookie an answer sets; empty when none.
  static std::string RefreshCookie(const vek::http::HttpResponse& response) {
    const std::string prefix = "VEKweb API - Refresh=";
    for (const auto& [name, value] : response.headers())
      if (name == "Set-Cookie" && value.rfind(prefix, 0) == 0)
        return value.substr(prefix.size(), value.find(';') - prefix.size());
    return {};
  }

  static std::string Login() {
    const auto response = Post(R"({"action":"login","username":"api_nordheim","password":"vek"})");
    EXPECT_EQ(response.status(), 200);
    return RefreshCookie(response);
  }

  vektest::TestDatabase db_{{.schema = true, .demo = true}};
  vek::clock::FakeClock fake_{kStart};
};

TEST_F(JwtRefresh, ExpiryOnTheClockSeam) {
  const std::string refresh = Login();
  ASSERT_FALSE(refresh.empty());

  struct Case {
    std::chrono::seconds later;
    int status;
  };
  for (const Case& c : {Case{1799s, 200}, Case{1800s, 200}, Case{1801s, 401}}) {
    SCOPED_TRACE(c.later.count());
    fake_.Set(kStart + c.later);
    const auto response = Post(R"({"action":"refresh"})", refresh);
    EXPECT_EQ(response.status(), c.status);
    if (c.status == 200) {
      EXPECT_TRUE(vek::VerifyJWT(response.text()));
      EXPECT_EQ(vek::GetJWTOrt(response.text()), "Nordheim");
    } else {
      EXPECT_EQ(response.text(), "");
    }
  }
}

TEST_F(JwtRefresh, ChainEndsWithTheAgeOfItsLogin) {
  const long long limit = vek::CurrentAPIKonfig().TokenAnmeldungGueltigSekunden;
  ASSERT_EQ(limit, 12 * 60 * 60);
  std::string cookie = Login();
  ASSERT_FALSE(cookie.empty());
  const long long loginTime = 1'800'000'000;
  // A refresh every 25 minutes up to the last second of the chain.
  for (long long at = 1500; at < limit; at += 1500) {
    fake_.Set(kStart + std::chrono::seconds(at));
    const auto response = Post(R"({"action":"refresh"})", cookie);
    ASSERT_EQ(response.status(), 200) << at;
    cookie = RefreshCookie(response);
    const std::optional<vek::RefreshChain> chain = vek::GetJWTRefreshChain(cookie);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->loginTime, loginTime);
  }
  fake_.Set(kStart + std::chrono::seconds(limit));
  auto response = Post(R"({"action":"refresh"})", cookie);
  ASSERT_EQ(response.status(), 200);
  cookie = RefreshCookie(response);
  fake_.Set(kStart + std::chrono::seconds(limit + 1));
  ASSERT_TRUE(vek::VerifyJWT(cookie));  // the token is fresh, its chain is not
  response = Post(R"({"action":"refresh"})", cookie);
  EXPECT_EQ(response.status(), 401);
  EXPECT_EQ(RefreshCookie(response), "");
  // a new login begins a new chain
  EXPECT_EQ(Post(R"({"action":"refresh"})", Login()).status(), 200);
}

TEST_F(JwtRefresh, TokenWithoutChainIsRefused) {
  const std::string bare = vek::CreateRefreshToken("api_nordheim", "Nordheim");
  ASSERT_TRUE(vek::VerifyJWT(bare));
  EXPECT_FALSE(vek::GetJWTRefreshChain(bare));
  EXPECT_EQ(Post(R"({"action":"refresh"})", bare).status(), 401);
  // with a chain but the fingerprint of another hash
  const std::string other = vek::CreateRefreshToken(
      "api_nordheim", "Nordheim", vek::RefreshChain{1'800'000'000, vek::PasswordFingerprint("api_nordheim", "x")});
  EXPECT_EQ(Post(R"({"action":"refresh"})", other).status(), 401);
  EXPECT_EQ(Post(R"({"action":"refresh"})", Login()).status(), 200);
}

}  // namespace
