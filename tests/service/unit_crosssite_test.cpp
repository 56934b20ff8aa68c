// The cross-site check on requests built directly: which sources pass and
// which are refused (same-site pages on another port and sibling names
// included), the origin comparison with default ports per scheme, and the
// refusal log that writes one line per source and minute with its count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "service/crosssite.h"

namespace {

using namespace vek;
using namespace std::chrono_literals;

http::HttpRequest Request(http::HeaderList headers, std::string host = "vek.example:8080", bool secure = false,
                          std::string peer = "10.0.0.5") {
  // Host is added here from its own parameter, so the header lists in the case tables must not
  // carry one, or the request would have two.
  headers.emplace_back("Host", std::move(host));
  return http::HttpRequest("POST", "/service.html?action=savewachbuch", std::move(headers), "", std::move(peer),
                           40000, secure);
}

// ForeignOrigin gives an empty string for a request that may pass, so passes is compared with
// empty(). A Sec-Fetch-Site that is present but empty or unknown is refused, while a request with
// none of the three headers passes. Origin outranks Referer: a foreign Origin is refused even
// beside a Referer of the service itself.
TEST(CrossSite, OnlyTheServicesOwnPagesAndTheUsersOwnHandPass) {
  struct Case {
    const char* what;
    http::HeaderList headers;
    bool passes;
  } cases[] = {
      {"same-origin", {{"Sec-Fetch-Site", "same-origin"}}, true},
      {"typed address or bookmark", {{"Sec-Fetch-Site", "none"}}, true},
      {"another port of the same host",
       {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://vek.example:9000"}}, false},
      {"a sibling host name", {{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://wiki.example"}}, false},
      {"cross-site", {{"Sec-Fetch-Site", "cross-site"}, {"Origin", "http://boese.example"}}, false},
      {"a value no browser sends", {{"Sec-Fetch-Site", "irgendwas"}}, false},
      {"an empty value", {{"Sec-Fetch-Site", ""}}, false},
      {"own Origin without Sec-Fetch", {{"Origin", "http://vek.example:8080"}}, true},
      {"own Origin, host in capitals", {{"Origin", "http://VEK.example:8080"}}, true},
      {"own Referer", {{"Referer", "http://vek.example:8080/service.html?showsite=start"}}, true},
      {"Origin on another port", {{"Origin", "http://vek.example:9000"}}, false},
      {"Referer on another port", {{"Referer", "http://vek.example:9000/seite.html"}}, false},
      {"Origin of https on the same port", {{"Origin", "https://vek.example:8080"}}, false},
      {"Origin of another host", {{"Origin", "http://boese.example"}}, false},
      {"Origin null", {{"Origin", "null"}}, false},
      {"Origin without a host", {{"Origin", "file:///tmp/a.html"}}, false},
      {"foreign Origin before an own Referer",
       {{"Origin", "http://boese.example"}, {"Referer", "http://vek.example:8080/"}}, false},
      {"a program without these headers", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(crosssite::ForeignOrigin(Request(c.headers)).empty(), c.passes);
  }
}

TEST(CrossSite, DefaultPortsBelongToTheirScheme) {
  struct Case {
    const char* what;
    std::string host, origin;
    bool secure, passes;
  } cases[] = {
      {"plain on 80, Origin without port", "vek.example", "http://vek.example", false, true},
      {"plain on 80, Origin with :80", "vek.example", "http://vek.example:80", false, true},
      {"plain on 80, https page of the same name", "vek.example", "https://vek.example", false, false},
      {"TLS on 443", "vek.example", "https://vek.example", true, true},
      {"TLS on 443, plain page of the same name", "vek.example", "http://vek.example", true, false},
      {"TLS, Host with :443", "vek.example:443", "https://vek.example", true, true},
      {"plain on 80, page on 443 named with its port", "vek.example", "http://vek.example:443", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(crosssite::ForeignOrigin(Request({{"Origin", c.origin}}, c.host, c.secure)).empty(), c.passes);
  }
}

TEST(CrossSite, TheLocalTlsFrontHandsOnHttpsPagesOfItsOwnPort) {
  // The front program on this machine: plain HTTP from a loopback peer.
  EXPECT_TRUE(crosssite::ForeignOrigin(Request({{"Origin", "https://vek.example:8443"}}, "vek.example:8443", false,
                                               "127.0.0.1"))
                  .empty());
  EXPECT_FALSE(crosssite::ForeignOrigin(Request({{"Origin", "https://vek.example:9443"}}, "vek.example:8443", false,
                                                "127.0.0.1"))
                   .empty());
  // From another machine the scheme must be the connection's own.
  EXPECT_FALSE(crosssite::ForeignOrigin(Request({{"Origin", "https://vek.example:8443"}}, "vek.example:8443")).empty());
}

TEST(CrossSite, TheCheckAnswers403OnlyForStateChanges) {
  http::HeaderList foreign{{"Sec-Fetch-Site", "same-site"}, {"Origin", "http://vek.example:9000"}};
  foreign.emplace_back("Host", "vek.example:8080");
  struct Case {
    const char* target;
    // Every request below is a GET from the same foreign page, so the query alone decides. An
    // action parameter is not enough to be refused: action=auth passes where action=savewachbuch
    // does not.
    bool refused;
  } cases[] = {{"/service.html?action=savewachbuch", true},
               {"/service.html?sessionadmin=all", true},
               {"/service.html?action=auth&token=x", false},
               {"/service.html?showsite=start", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    http::HttpRequest request("GET", c.target, foreign, "", "10.0.0.5", 40000, false);
    http::HttpResponse response;
    // Check returns true when handling may go on and then leaves the response at its initial 200;
    // on a refusal it sets 403 itself.
    EXPECT_EQ(crosssite::Check(request, response), !c.refused);
    EXPECT_EQ(response.status(), c.refused ? 403 : 200);
    // The other roads' writes are checked whatever their parameters.
    http::HttpResponse write;
    // A response of its own, so that a 403 left by Check cannot stand in for the one CheckWrite
    // has to set.
    EXPECT_FALSE(crosssite::CheckWrite(request, write));
    EXPECT_EQ(write.status(), 403);
  }
}

TEST(CrossSite, OneLogLinePerSourceAndMinuteWithTheCount) {
  clock::FakeClock fake(clock::TimePoint{} + 1000h);
  // RefusalLog is given no time by its caller; the minute is measured on this clock, which moves
  // only through Advance.
  clock::SetNowForTests(fake.fn());
  crosssite::RefusalLog log;
  std::vector<std::string> lines;
  // Refused gives a line only when one is due; otherwise the refusal is just counted and nothing
  // is collected.
  auto refuse = [&](const char* source, int times) {
    for (int i = 0; i < times; ++i)
      if (auto line = log.Refused(source, "/service.html")) lines.push_back(*line);
  };
  refuse("http://a.example", 2000);
  refuse("http://b.example", 3);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Anfrage von fremder Seite abgelehnt (http://a.example): /service.html");
  // The first burst wrote one line and held back 1999. This refusal at 59 s is still within the
  // minute and makes it 2000; the one at 61 s writes the next line, which reports those 2000
  // without counting itself.
  fake.Advance(59s);
  refuse("http://a.example", 1);
  EXPECT_EQ(lines.size(), 2u);
  fake.Advance(2s);
  refuse("http://a.example", 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Anfrage von fremder Seite abgelehnt (http://a.example): /service.html (2000 weitere seit der "
                      "letzten Meldung)");
  // Sources beyond the bound share one line a minute.
  lines.clear();
  // All these names are new and arrive at the same fake instant, so at most kSources of them get a
  // line of their own and the rest share one, hence the bound kSources + 1.
  for (std::size_t i = 0; i < crosssite::RefusalLog::kSources * 4; ++i)
    if (auto line = log.Refused("http://s" + std::to_string(i) + ".example", "/")) lines.push_back(*line);
  EXPECT_LE(lines.size(), crosssite::RefusalLog::kSources + 1);
  // Takes the fake clock out while it still exists, so that later tests in this process do not run
  // on its time.
  clock::SetNowForTests({});
}

}  // namespace
