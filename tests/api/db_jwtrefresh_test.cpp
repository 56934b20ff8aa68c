// The refresh of /jwt at the edges of a refresh token's life, on the clock
// seam: accepted in its last second, refused one second after.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/jwt.h"
#include "api/jwthandler.h"
#include "platform/clock.h"
#include "support/testdatabase.h"

namespace {

using namespace std::chrono_literals;

TEST(JwtRefresh, ExpiryOnTheClockSeam) {
  vektest::TestDatabase db({.schema = true, .demo = true});
  db.RegisterVek();
  vek::SetJWTKeySource([] { return std::string(128, 'c'); });
  vek::clock::FakeClock fake{vek::clock::TimePoint(std::chrono::seconds(1'800'000'000))};
  vek::clock::SetNowForTests(fake.fn());
  const std::string refresh = vek::CreateRefreshToken("api_nordheim", "Nordheim");
  ASSERT_FALSE(refresh.empty());

  struct Case {
    std::chrono::seconds later;
    int status;
  };
  for (const Case& c : {Case{1799s, 200}, Case{1800s, 200}, Case{1801s, 401}}) {
    SCOPED_TRACE(c.later.count());
    fake.Set(vek::clock::TimePoint(std::chrono::seconds(1'800'000'000)) + c.later);
    vek::http::HttpRequest request("POST", "/jwt",
                                   {{"Cookie", "VEKweb API - Refresh=" + refresh}},
                                   R"({"action":"refresh"})", "127.0.0.1", 4000, false);
    vek::http::HttpResponse response;
    vek::jwtHandler(request, response);
    EXPECT_EQ(response.status(), c.status);
    if (c.status == 200) {
      EXPECT_TRUE(vek::VerifyJWT(response.text()));
      EXPECT_EQ(vek::GetJWTOrt(response.text()), "Nordheim");
    } else {
      EXPECT_EQ(response.text(), "");
    }
  }
  vek::clock::SetNowForTests({});
  vek::SetJWTKeySource({});
}

}  // namespace
