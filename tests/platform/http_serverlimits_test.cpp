// The HTTP server against clients that try to exhaust it: oversized header
// fields, large bodies without admission, the shared body budget, bodies
// that trickle in, the WebSocket cap, the headers every answer carries, and
// the stop that lets answers under way finish.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "http_test_client.h"
#include "platform/http_server.h"
#include "support/loopbackserver.h"

namespace {

using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vek::http::WebSocketRefusal;
using vektest::HttpTestClient;
using vektest::LoopbackServerSettings;

// Each test adjusts a settings object, builds a server from it, starts it and drives it with
// HttpTestClient connections, judging by the status, the body and whether the connection closes.
// Sizes, the handler behind the tests, returns the byte count of the body it was given, so
// "body=8000" proves that a whole body arrived. Post supplies only a header, which leaves each
// test free to send the body late, in part or not at all. Limits are set before the server is
// constructed, and counters its callbacks touch are declared before it, so they outlive it.
void Sizes(HttpRequest& req, HttpResponse& res) {
  res.SetContentType("text/plain");
  res.SetText("body=" + std::to_string(req.body().size()));
}

// Announces length bytes but sends none of them; the caller appends the body. The extra text must
// be empty or whole header lines, each ending in CRLF, because Content-Length follows directly.
std::string Post(const std::string& extra, std::size_t length) {
  return "POST /x HTTP/1.1\r\nHost: x\r\n" + extra + "Content-Length: " + std::to_string(length) +
         "\r\n\r\n";
}

TEST(HttpServerLimits, HeaderFieldsOf64KiBOrMoreAnswer431AndTheServerGoesOn) {
  auto settings = LoopbackServerSettings();
  settings.headerLimit = 200 * 1024;  // the whole header is within its limit
  HttpServer server(settings, Sizes);
  server.Start();
  // The middle case sits on the boundary: 64 * 1024 = 65536 bytes, one more than a 16-bit length
  // can hold.
  const struct {
    const char* what;
    std::string field;
  } cases[] = {
      {"cookie of 70 KiB", "Cookie: a=" + std::string(70 * 1024, 'c')},
      {"value of exactly 64 KiB", "X-Lang: " + std::string(64 * 1024, 'v')},
      {"name of 70 KiB", std::string(70 * 1024, 'N') + ": 1"},
  };
  for (const auto& tc : cases) {
    // Every case needs its own connection, since the server closes after the 431.
    HttpTestClient c(server.port());
    c.SendRaw("GET /x HTTP/1.1\r\nHost: x\r\n" + tc.field + "\r\n\r\n");
    auto answer = c.Read();
    EXPECT_EQ(answer.result_int(), 431) << tc.what;
    EXPECT_TRUE(c.ClosedWithin(3s)) << tc.what;
  }
  // A cookie of 60 KiB stays under the 64 KiB mark and must pass, which shows both that the
  // refusals did not harm the server and that long fields as such are allowed.
  HttpTestClient after(server.port());
  EXPECT_EQ(after.Get("/x", "Cookie: a=" + std::string(60 * 1024, 'c') + "\r\n").result_int(), 200);
}

TEST(HttpServerLimits, LargeBodiesOnlyForAdmittedRequests) {
  auto settings = LoopbackServerSettings();
  // Up to 1000 bytes need no admission, beyond that bodyGate decides. The bodyLimit of 100000 lies
  // far above every case, so a 413 here comes from the missing admission.
  settings.smallBodyLimit = 1000;
  settings.bodyLimit = 100000;
  std::atomic<int> asked{0};
  settings.bodyGate = [&](const vek::http::BodyGateRequest& r) {
    ++asked;
    // Name and value must match exactly; a request without such a cookie falls through to the
    // refusal.
    for (const auto& [name, value] : r.headers)
      if (name == "Cookie" && value == "VEKweb Session=gut") return true;
    return false;
  };
  std::atomic<int> handled{0};
  HttpServer server(settings, [&](HttpRequest& req, HttpResponse& res) {
    ++handled;
    Sizes(req, res);
  });
  server.Start();
  const std::string admitted = "Cookie: VEKweb Session=gut\r\n";
  // Refused cases with a Content-Length leave body empty, as the answer must come from the header
  // alone. The chunked cases carry their chunks in header: hex 1388 is 5000 bytes, hex 10 is 16.
  // They announce no total, so the size shows only as chunks arrive.
  const struct {
    const char* what;
    std::string header;
    std::string body;
    int status;
  } cases[] = {
      {"small body without a session", Post("", 1000), std::string(1000, 'b'), 200},
      {"large body without a session", Post("", 5000), {}, 413},
      {"large body of a session", Post(admitted, 5000), std::string(5000, 'b'), 200},
      {"large body with a wrong session", Post("Cookie: VEKweb Session=falsch\r\n", 5000), {}, 413},
      {"large chunked body without a session",
       "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1388\r\n" +
           std::string(5000, 'b') + "\r\n0\r\n\r\n",
       {}, 413},
      {"small chunked body without a session",
       "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" +
           std::string(16, 'b') + "\r\n0\r\n\r\n",
       {}, 200},
  };
  for (const auto& tc : cases) {
    handled = 0;
    HttpTestClient c(server.port());
    c.SendRaw(tc.header);  // refused ones are answered before the body is sent
    if (!tc.body.empty()) c.SendRaw(tc.body);
    auto answer = c.Read();
    EXPECT_EQ(answer.result_int(), tc.status) << tc.what;
    // The handler counts before it fills the answer, so the number is settled once the answer has
    // been read.
    EXPECT_EQ(handled, tc.status == 200 ? 1 : 0) << tc.what;
    EXPECT_EQ(answer["X-Content-Type-Options"], "nosniff") << tc.what;
  }
  // Four cases exceed 1000 bytes: three with a Content-Length of 5000 and the large chunked one.
  EXPECT_GE(asked, 4);
}

TEST(HttpServerLimits, BodiesInFlightShareOneBudget) {
  auto settings = LoopbackServerSettings();
  settings.bodyBudget = 10000;
  HttpServer server(settings, Sizes);
  server.Start();
  // One body of 8000 bytes is on its way (half sent) ...
  HttpTestClient slow(server.port());
  // The announced length is what counts against the budget: 8000 + 5000 exceeds 10000, while 8000
  // + 2000 just fits. Counting only the 4000 bytes received would let the 5000 in.
  slow.SendRaw(Post("", 8000) + std::string(4000, 'a'));
  // Gives the server time to read the first header and book its share before the others ask.
  std::this_thread::sleep_for(200ms);
  // ... so another of 5000 does not fit, one of 2000 does.
  HttpTestClient refused(server.port());
  refused.SendRaw(Post("", 5000));
  EXPECT_EQ(refused.Read().result_int(), 503);
  HttpTestClient fits(server.port());
  fits.SendRaw(Post("", 2000) + std::string(2000, 'b'));
  EXPECT_EQ(fits.Read().body(), "body=2000");
  // Once the first is done, its share is free again.
  slow.SendRaw(std::string(4000, 'a'));
  EXPECT_EQ(slow.Read().body(), "body=8000");
  HttpTestClient again(server.port());
  again.SendRaw(Post("", 5000) + std::string(5000, 'c'));
  EXPECT_EQ(again.Read().body(), "body=5000");
}

TEST(HttpServerLimits, ABodyBelowTheMinimumRateIsCutOffAfterTheGrace) {
  auto settings = LoopbackServerSettings();
  settings.bodyGrace = 500ms;
  settings.bodyMinRate = 10000;  // bytes per second
  HttpServer server(settings, Sizes);
  server.Start();
  HttpTestClient trickle(server.port());
  const auto start = std::chrono::steady_clock::now();
  // After these 1000 bytes nothing follows. When the 500 ms of grace end, the average is about
  // 2000 bytes per second, well below the 10000 required.
  trickle.SendRaw(Post("", 100000) + std::string(1000, 'a'));
  EXPECT_TRUE(trickle.ClosedWithin(3s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 2s);

  // A body sent at a good pace in pieces passes the grace time.
  HttpTestClient steady(server.port());
  // Eight pieces of 2000 bytes, 100 ms apart, make about 20000 bytes per second, twice the
  // minimum. The last leaves after some 700 ms, so the body is still under way when the grace
  // ends.
  steady.SendRaw(Post("", 16000));
  for (int i = 0; i < 8; ++i) {
    steady.SendRaw(std::string(2000, 'b'));
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(steady.Read().body(), "body=16000");
}

TEST(HttpServerLimits, WebSocketsHaveACapOfTheirOwn) {
  auto settings = LoopbackServerSettings();
  // With these caps a WebSocket that took an HTTP place would leave room for only one of the two
  // plain clients at the end.
  settings.maxWebSockets = 1;
  settings.maxConnections = 2;
  HttpServer server(settings, Sizes);
  vek::http::WebSocketHooks hooks;
  // Admits everyone, so the 503 for the second upgrade can only stem from the cap.
  hooks.authenticate = [](const HttpRequest&, const std::string&, WebSocketRefusal&) { return true; };
  server.SetWebSocketHooks(hooks);
  server.Start();
  const std::string upgrade =
      "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  // Turns an exception from reading, such as a connection closed early, into a recorded failure
  // and status 0, so the remaining steps still run.
  auto status = [](auto read) {
    try {
      return read().result_int();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      return 0u;
    }
  };
  HttpTestClient first(server.port());
  first.SendRaw(upgrade);
  EXPECT_EQ(status([&] { return first.Read(true); }), 101u);
  HttpTestClient second(server.port());
  second.SendRaw(upgrade);
  EXPECT_EQ(status([&] { return second.Read(); }), 503u);
  EXPECT_TRUE(second.ClosedWithin(3s));
  // Waits up to 3 s for the refused connection to leave the count; otherwise it could still occupy
  // a place that a or b needs.
  for (int i = 0; i < 300 && server.connectionCount() > 1; ++i) std::this_thread::sleep_for(10ms);
  // The WebSocket does not count against the HTTP connections.
  HttpTestClient a(server.port());
  HttpTestClient b(server.port());
  EXPECT_EQ(status([&] { return a.Get("/a"); }), 200u);
  EXPECT_EQ(status([&] { return b.Get("/b"); }), 200u);
}

TEST(HttpServerLimits, StopLetsAnswersUnderWayFinishAndClosesTheRest) {
  auto settings = LoopbackServerSettings();
  // Longer than the 800 ms the slow handler takes, so the drain does not cut its answer off.
  settings.drainTimeout = 3s;
  std::atomic<int> inside{0};
  HttpServer server(settings, [&](HttpRequest& req, HttpResponse& res) {
    // Counted before the sleep, so the test can tell that the slow request has reached its handler
    // before it calls Stop.
    ++inside;
    std::this_thread::sleep_for(req.path() == "/lang" ? 800ms : 0ms);
    Sizes(req, res);
  });
  server.Start();
  HttpTestClient idle(server.port());
  EXPECT_EQ(idle.Get("/x").result_int(), 200);
  HttpTestClient busy(server.port());
  busy.SendRaw("GET /lang HTTP/1.1\r\nHost: x\r\n\r\n");
  while (inside < 2) std::this_thread::sleep_for(5ms);
  // Stop runs on its own thread so that the test can watch both clients meanwhile. The idle one
  // must close within 500 ms, sooner than the 800 ms handler finishes.
  std::thread stopper([&] { server.Stop(); });
  // The idle connection ends at once; the request under way is answered,
  // with the connection closed after it.
  EXPECT_TRUE(idle.ClosedWithin(500ms));
  auto answer = busy.Read();
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_FALSE(answer.keep_alive());
  stopper.join();
}

}  // namespace
