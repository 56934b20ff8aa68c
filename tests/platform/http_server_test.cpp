// The HTTP server over real sockets: keep-alive, limits, timeouts, the
// worker pool, and every kind of answer a handler can give.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "http_test_client.h"
#include "platform/http_server.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vektest::HttpTestClient;
using vektest::LoopbackServerSettings;

// Tells what the handler saw, one item a line.
void Echo(HttpRequest& req, HttpResponse& res) {
  res.SetContentType("text/plain");
  // Each item but the last ends in a newline, so a search for "path=/eins\n" matches the whole
  // value and not just its beginning. The body comes last because it may itself hold newlines.
  res.SetText("method=" + req.method() + "\npath=" + req.path() + "\nparams=" + req.params() +
              "\nsession=" + req.cookie("VEKweb Session") + "\npeer=" + req.peerIp() + ":" +
              std::to_string(req.peerPort()) + "\nbody=" + req.body());
}

TEST(HttpServer, KeepAliveServesTwoRequestsOnOneConnection) {
  // Atomic because the handler counts on a server thread while the test reads the value on its
  // own.
  std::atomic<int> calls{0};
  HttpServer server(LoopbackServerSettings(), [&](HttpRequest& req, HttpResponse& res) {
    ++calls;
    Echo(req, res);
  });
  server.Start();
  HttpTestClient c(server.port());
  // The client's own port marks the connection: a second request sent over a new connection would
  // show another peer port in the echo.
  const std::string peer = "peer=127.0.0.1:" + std::to_string(c.localPort());
  auto first = c.Get("/eins?a=1");
  auto second = c.Get("/zwei?b=2", "Cookie: VEKweb Session=abc\r\n");
  EXPECT_EQ(first.result_int(), 200);
  EXPECT_TRUE(first.keep_alive());
  EXPECT_NE(first.body().find("path=/eins\n"), std::string::npos);
  EXPECT_NE(first.body().find(peer), std::string::npos);
  // Each entry of params ends in CR LF and Echo adds its own newline after the list. The one entry
  // "b=2" therefore reads "params=b=2\r\n\n" before the session line.
  EXPECT_NE(second.body().find("path=/zwei\nparams=b=2\r\n\nsession=abc\n"), std::string::npos)
      << second.body();
  EXPECT_NE(second.body().find(peer), std::string::npos);  // the same connection
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(server.connectionCount(), 1u);

  // "Connection: close" ends it after the answer.
  auto last = c.Get("/drei", "Connection: close\r\n");
  // Two separate promises are checked: the answer must announce the close, and the server must
  // then really end the connection.
  EXPECT_FALSE(last.keep_alive());
  EXPECT_TRUE(c.ClosedWithin(3s));
}

TEST(HttpServer, PostFormAndPipelinedRequests) {
  HttpServer server(LoopbackServerSettings(), Echo);
  server.Start();
  HttpTestClient c(server.port());
  const std::string form = "benutzer=M%C3%BCller&passwort=a+b";
  // Two requests in one write: both answered, in order.
  c.SendRaw("POST /service.html?action=anmelden HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(form.size()) + "\r\n\r\n" + form +
            "GET /zweite HTTP/1.1\r\nHost: x\r\n\r\n");
  auto post = c.Read();
  auto get = c.Read();
  // The entry from the query string comes first, then the form fields in the order sent. They are
  // decoded: "M%C3%BCller" gives the UTF-8 bytes of "Müller", and "a+b" becomes "a b".
  EXPECT_NE(post.body().find("method=POST\npath=/service.html\n"
                             "params=action=anmelden\r\nbenutzer=M\xC3\xBCller\r\npasswort=a b\r\n"),
            std::string::npos)
      << post.body();
  // The body itself stays as it was sent, with its percent signs and plus, although params holds
  // the decoded values.
  EXPECT_NE(post.body().find("body=" + form), std::string::npos);
  EXPECT_NE(get.body().find("path=/zweite\n"), std::string::npos);
  // A whole request and the start of the next in one write, the rest of it
  // later: the second is answered once its header is whole.
  c.SendRaw("GET /dritte HTTP/1.1\r\nHost: x\r\n\r\nGET /vier");
  EXPECT_NE(c.Read().body().find("path=/dritte\n"), std::string::npos);
  // The pauses make it likely that the server reads the pieces one by one. Sent without them, they
  // could arrive joined and no half header would be tested. The cuts fall inside the target
  // ("/vier" + "te") and inside a header name ("Ho" + "st").
  std::this_thread::sleep_for(50ms);
  c.SendRaw("te HTTP/1.1\r\nHo");
  std::this_thread::sleep_for(50ms);
  c.SendRaw("st: x\r\n\r\n");
  EXPECT_NE(c.Read().body().find("path=/vierte\n"), std::string::npos);
}

TEST(HttpServer, AnAnswerBeyondWhatTheSocketTakesAtOnceArrivesWholeAndTheConnectionGoesOn) {
  // Far more than the kernel buffers while the reader waits: the answer is
  // written in parts as the reader takes it.
  std::string big(24 * 1024 * 1024, ' ');
  // The content alternates between two letters, since 13 is half of 26: i = 0 gives 'a', i = 1
  // gives 'a' + 13 = 'n', i = 2 gives 'a' again.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i * 13 % 26);
  auto settings = LoopbackServerSettings();
  settings.idleTimeout = 3s;  // an answer cut short shows within it
  // The handler holds big by reference. It must be declared before the server, so that it is
  // destroyed after it.
  HttpServer server(settings, [&](HttpRequest& req, HttpResponse& res) {
    if (req.path() == "/gross")
      res.SetText(big);
    else
      Echo(req, res);
  });
  server.Start();
  HttpTestClient c(server.port());
  c.SendRaw("GET /gross HTTP/1.1\r\nHost: x\r\n\r\n");
  // While nothing is read here, the socket buffers fill and the server has to wait before it can
  // write on. The pause must stay well below the idle timeout set above, or the server could
  // rightly give up on the reader.
  std::this_thread::sleep_for(300ms);
  auto answer = c.Read();
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer[boost::beast::http::field::content_length], std::to_string(big.size()));
  // EXPECT_TRUE instead of EXPECT_EQ, so that a failure prints the size and not two texts of 24
  // MiB.
  EXPECT_TRUE(answer.body() == big) << "size " << answer.body().size();
  EXPECT_NE(c.Get("/danach").body().find("path=/danach\n"), std::string::npos);
}

TEST(HttpServer, HeaderAndBodyLimitsAnswer431And413) {
  auto settings = LoopbackServerSettings();
  // The limit of 81920 bytes lies between the two cookies below: 64 * 1024 - 100 = 65436 bytes fit
  // with the rest of the header, 90 * 1024 = 92160 alone are too many.
  settings.headerLimit = 80 * 1024;
  settings.bodyLimit = 100000;
  HttpServer server(settings, Echo);
  server.Start();

  struct Case {
    const char* what;
    std::string request;
    int status;
    std::string inBody;  // for answers 200: what the handler must have seen
  };
  const std::string bigCookie(64 * 1024 - 100, 'c');
  const std::string hugeCookie(90 * 1024, 'c');
  const std::string body(100000, 'b');
  // The body limit is inclusive: 100000 bytes pass and 100001 are refused. The chunked case
  // announces no total: its first chunk has hex 186a0 = 100000 bytes and the second has one more,
  // so only counting the data as it arrives can find the excess.
  const Case cases[] = {
      {"cookie of almost 64 KiB passes",
       "GET /x HTTP/1.1\r\nHost: x\r\nCookie: VEKweb Session=" + bigCookie + "\r\n\r\n", 200,
       "session=" + bigCookie + "\n"},
      {"header beyond the limit",
       "GET /x HTTP/1.1\r\nHost: x\r\nCookie: a=" + hugeCookie + "\r\n\r\n", 431, {}},
      {"body at the limit passes",
       "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + body, 200,
       "body=" + body},
      // Refused by its announced length, before the body is read.
      {"announced body beyond the limit",
       "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 100001\r\n\r\n", 413, {}},
      {"chunked body beyond the limit",
       "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
       "186a0\r\n" + body + "\r\n1\r\nb\r\n0\r\n\r\n", 413, {}},
      {"malformed request line", "GET\r\n\r\n", 400, {}},
  };
  for (const auto& tc : cases) {
    // Each case needs a fresh connection, because the server closes the one on which it refused a
    // request.
    HttpTestClient c(server.port());
    c.SendRaw(tc.request);
    auto answer = c.Read();
    EXPECT_EQ(answer.result_int(), tc.status) << tc.what;
    EXPECT_EQ(answer[boost::beast::http::field::server], "Server") << tc.what;
    if (tc.status == 200) {
      EXPECT_TRUE(answer.keep_alive()) << tc.what;
      EXPECT_NE(answer.body().find(tc.inBody), std::string::npos) << tc.what;
    } else {
      // After a refusal the rest of the request may still be unread, so the start of a next one
      // could not be found. The connection has to end.
      EXPECT_TRUE(c.ClosedWithin(5s)) << tc.what;
    }
  }
}

TEST(HttpServer, ExpectContinueGetsInterimAnswerBeforeTheBody) {
  HttpServer server(LoopbackServerSettings(), Echo);
  server.Start();
  HttpTestClient c(server.port());
  c.SendRaw("PUT /upload HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n");
  // The client holds the body back until this answer is here. A server that waited for the body
  // first would leave both sides waiting for each other.
  auto interim = c.Read();
  EXPECT_EQ(interim.result_int(), 100);
  c.SendRaw("hallo");
  auto answer = c.Read();
  EXPECT_EQ(answer.result_int(), 200);
  EXPECT_NE(answer.body().find("method=PUT\n"), std::string::npos);
  EXPECT_NE(answer.body().find("body=hallo"), std::string::npos);
}

TEST(HttpServer, SlowClientIsClosedAfterTimeoutWithoutHoldingAWorker) {
  auto settings = LoopbackServerSettings();
  // With a single worker, one half-sent header that occupied it would hold up all the other
  // clients below.
  settings.workerThreads = 1;
  settings.headerTimeout = 600ms;
  settings.idleTimeout = 600ms;
  HttpServer server(settings, Echo);
  server.Start();

  HttpTestClient slow(server.port());
  slow.SendRaw("GET /langsam HTTP/1.1\r\nHost: x\r\nCookie: a=");  // half a header
  const auto start = std::chrono::steady_clock::now();
  // Meanwhile others are served, several times over.
  for (int i = 0; i < 3; ++i) {
    HttpTestClient other(server.port());
    auto answer = other.Get("/schnell");
    EXPECT_EQ(answer.result_int(), 200);
  }
  // The bound lies under the header timeout of 600 ms. The three answers must therefore come while
  // the slow connection is still waiting, and not only after it was dropped.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_TRUE(slow.ClosedWithin(5s));
  const auto took = std::chrono::steady_clock::now() - start;
  // The clock starts only after the half header was sent, so the time measured can fall a little
  // short of 600 ms. The bound leaves 100 ms for that.
  EXPECT_GE(took, 500ms);
  EXPECT_LT(took, 3s);

  // A silent client (connects, sends nothing) goes the same way; so does an
  // idle kept-alive connection.
  HttpTestClient silent(server.port());
  HttpTestClient idle(server.port());
  EXPECT_EQ(idle.Get("/x").result_int(), 200);
  EXPECT_TRUE(silent.ClosedWithin(5s));
  EXPECT_TRUE(idle.ClosedWithin(5s));
}

TEST(HttpServer, HandlersRunInParallelBeyondThePoolGuard) {
  // 120 requests must be able to wait in their handlers at the same time
  // (the dispatcher refuses at 115 pooled connections, so that must be reachable).
  constexpr int kParallel = 120;
  auto settings = LoopbackServerSettings();
  // More threads than requests, so the size of the pool is not what keeps the 120 handlers from
  // being inside together.
  settings.workerThreads = 128;
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  HttpServer server(settings, [&](HttpRequest&, HttpResponse& res) {
    std::unique_lock lock(m);
    ++inside;
    cv.notify_all();
    // Waiting gives up the mutex, so further handlers can enter and count themselves. The number
    // inside never goes down, so a handler that wakes late still finds the condition true. If
    // fewer than 120 arrive, each gives up after 20 s and answers "allein", and the test fails
    // instead of hanging.
    const bool all = cv.wait_for(lock, 20s, [&] { return inside >= kParallel; });
    res.SetText(all ? "alle" : "allein");
  });
  server.Start();
  std::vector<std::thread> clients;
  std::atomic<int> together{0};
  for (int i = 0; i < kParallel; ++i)
    clients.emplace_back([&] {
      HttpTestClient c(server.port());
      if (c.Get("/warte").body() == "alle") ++together;
    });
  // All clients must be joined before the count is read, and before the locals they use by
  // reference go away.
  for (auto& t : clients) t.join();
  EXPECT_EQ(together, kParallel);
}

TEST(HttpServer, AtTheConnectionLimitTheLongestIdleGivesWayAndBusyOnesStay) {
  auto settings = LoopbackServerSettings();
  settings.maxConnections = 2;
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  HttpServer server(settings, [&](HttpRequest& req, HttpResponse& res) {
    if (req.path() == "/warte") {
      std::unique_lock lock(m);
      // The time limit lets the handlers end even if the test never gets as far as setting
      // release.
      cv.wait_for(lock, 10s, [&] { return release; });
    }
    Echo(req, res);
  });
  server.Start();
  HttpTestClient a(server.port());
  HttpTestClient b(server.port());
  // The server marks a connection idle once its answer has gone out: give
  // each that moment, so a is the one idle for longer.
  EXPECT_EQ(a.Get("/a").result_int(), 200);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(b.Get("/b").result_int(), 200);
  std::this_thread::sleep_for(100ms);
  // Both wait idle; a new one pushes out the one idle for longest (a).
  HttpTestClient third(server.port());
  EXPECT_EQ(third.Get("/c").result_int(), 200);
  EXPECT_TRUE(a.ClosedWithin(3s));
  // The answer shows that b was spared. From here on b and third fill the limit of two.
  EXPECT_EQ(b.Get("/b2").result_int(), 200);

  // With both in their handlers, a further connection is closed at once.
  b.SendRaw("GET /warte HTTP/1.1\r\nHost: x\r\n\r\n");
  third.SendRaw("GET /warte HTTP/1.1\r\nHost: x\r\n\r\n");
  // Both requests must have reached their handlers before the next client connects. A connection
  // still counted as idle would give way to it, and the fourth would be served.
  std::this_thread::sleep_for(200ms);
  HttpTestClient fourth(server.port());
  EXPECT_TRUE(fourth.ClosedWithin(3s));
  {
    // The flag changes under the mutex, so a handler cannot check it, find it false and then miss
    // the notification before it begins to wait.
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  EXPECT_EQ(b.Read().result_int(), 200);
  EXPECT_EQ(third.Read().result_int(), 200);
}

// One server whose handler picks the kind of answer by path, so each test only asks for a path and
// checks what arrives. A path without a branch in Answer gets the response untouched.
class AnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of a power
    // of two, and a swapped or repeated block shows. Its values run through 0 to 250, so zero
    // bytes and line breaks are in the file too: i = 36 gives 252 % 251 = 1.
    for (std::size_t i = 0; i < 300000; ++i)
      bigContent_ += static_cast<char>(i * 7 % 251);
    bigFile_ = dir_.Write("bild.png", bigContent_);
    tempFile_ = dir_.Write("bericht.pdf", "%PDF-1.4 bericht");
    server_ = std::make_unique<HttpServer>(
        LoopbackServerSettings(), [this](HttpRequest& req, HttpResponse& res) { Answer(req, res); });
    server_->Start();
  }

  // This runs on the server's threads, not on the test's. It must return void, because a failing
  // ASSERT_TRUE leaves the function by a plain return.
  void Answer(HttpRequest& req, HttpResponse& res) {
    const std::string& p = req.path();
    if (p == "/seite") {
      res.SetText("<p>Grüße €</p>");
    } else if (p == "/fragment") {
      res.SetText("<td>Grüße € Ω</td>");
      res.SetLatin1();
    } else if (p == "/grund") {
      res.SetStatus(299, "Eigener Grund");
      res.SetText("x");
    } else if (p == "/umlautgrund") {
      res.SetStatus(400, "Patient benötigt einen PZC");
    } else if (p == "/zeilengrund") {
      res.SetStatus(500, "Zeile\r\nX-Eingeschleust: 1 \xe2\x82\xac");
    } else if (p == "/unbekannt") {
      res.SetStatus(599);
    } else if (p == "/cookie") {
      res.SetCookie("VEKweb Session", "ab12", "HttpOnly; SameSite=Lax");
      res.AddHeader("X-Frame-Options", "deny");
      res.SetHeader("Cache-Control", "public, max-age=99600;");
    } else if (p == "/umleitung") {
      res.Redirect("service.html?showsite=start");
      res.SetText("<h1>Start</h1>");
    } else if (p == "/datei") {
      ASSERT_TRUE(res.SetFile(bigFile_, "image/PNG"));
    } else if (p == "/fehltdatei") {
      EXPECT_FALSE(res.SetFile(dir_.path() / "nicht.da", "image/PNG"));
      EXPECT_FALSE(res.SetFile(dir_.path(), "image/PNG"));  // a folder is no file
      res.SetStatus(404);
    } else if (p == "/bericht") {
      ASSERT_TRUE(res.SetFile(tempFile_, "application/pdf", true));
    } else if (p == "/ohneserver") {
      res.SetServerName("");
    } else if (p == "/json") {
      res.SetContentType("application/json");
      res.SetText("{\"a\":\"ü\"}");
    } else if (p == "/wirft") {
      throw std::runtime_error("kaputt");
    }
  }

  vektest::TempDir dir_;
  std::string bigContent_;
  std::filesystem::path bigFile_;
  std::filesystem::path tempFile_;
  // Declared last and so destroyed first: the handler uses the members above, which must outlive
  // the server.
  std::unique_ptr<HttpServer> server_;
};

TEST_F(AnswerTest, TextPagesGoOutAsUtf8AndFragmentsAsLatin1) {
  HttpTestClient c(server_->port());
  auto page = c.Get("/seite");
  EXPECT_EQ(page[boost::beast::http::field::content_type], "text/html; charset=utf-8");
  // The literal is split before the "e" because that letter is a hex digit and would otherwise be
  // read as part of the escape \x9F.
  EXPECT_EQ(page.body(), "<p>Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC</p>");
  auto fragment = c.Get("/fragment");
  EXPECT_EQ(fragment[boost::beast::http::field::content_type], "text/html; charset=ISO-8859-1");
  // The euro sign and omega are not in ISO-8859-1: numeric character
  // references, which the browser shows as the characters.
  EXPECT_EQ(fragment.body(), "<td>Gr\xFC\xDF" "e &#8364; &#937;</td>");
  auto json = c.Get("/json");
  EXPECT_EQ(json[boost::beast::http::field::content_type], "application/json");
  EXPECT_EQ(json.body(), "{\"a\":\"\xC3\xBC\"}");
}

TEST_F(AnswerTest, StatusReasonHeadersCookiesAndRedirect) {
  HttpTestClient c(server_->port());
  auto own = c.Get("/grund");
  EXPECT_EQ(own.result_int(), 299);
  EXPECT_EQ(own.reason(), "Eigener Grund");
  // Reason phrases go out in ISO-8859-1; a line break cannot add a header.
  auto umlaut = c.Get("/umlautgrund");
  EXPECT_EQ(umlaut.result_int(), 400);
  EXPECT_EQ(umlaut.reason(), "Patient ben\xf6tigt einen PZC");
  auto lines = c.Get("/zeilengrund");
  EXPECT_EQ(lines.result_int(), 500);
  // CR and LF are dropped, which joins "Zeile" to the text after it. The euro sign becomes "?"
  // here, not a numeric reference as in a body.
  EXPECT_EQ(lines.reason(), "ZeileX-Eingeschleust: 1 ?");
  EXPECT_EQ(lines.find("X-Eingeschleust"), lines.end());
  auto unknown = c.Get("/unbekannt");
  EXPECT_EQ(unknown.result_int(), 599);

  auto cookie = c.Get("/cookie");
  EXPECT_EQ(cookie[boost::beast::http::field::set_cookie], "VEKweb Session=ab12; HttpOnly; SameSite=Lax");
  EXPECT_EQ(cookie["X-Frame-Options"], "deny");
  EXPECT_EQ(cookie[boost::beast::http::field::cache_control], "public, max-age=99600;");
  EXPECT_EQ(cookie[boost::beast::http::field::server], "Server");

  auto redirect = c.Get("/umleitung");
  EXPECT_EQ(redirect.result_int(), 302);
  EXPECT_EQ(redirect[boost::beast::http::field::location], "service.html?showsite=start");
  EXPECT_EQ(redirect.body(), "<h1>Start</h1>");

  auto bare = c.Get("/ohneserver");
  // Counted instead of looked up, because operator[] gives an empty value for an absent field as
  // well.
  EXPECT_EQ(bare.count(boost::beast::http::field::server), 0u);

  auto thrown = c.Get("/wirft");
  EXPECT_EQ(thrown.result_int(), 500);
  // The connection goes on after a handler failed.
  EXPECT_EQ(c.Get("/seite").result_int(), 200);
}

TEST_F(AnswerTest, FileBodiesStreamFromDiskAndTemporaryOnesAreRemoved) {
  HttpTestClient c(server_->port());
  auto file = c.Get("/datei");
  EXPECT_EQ(file.result_int(), 200);
  EXPECT_EQ(file[boost::beast::http::field::content_type], "image/PNG");
  EXPECT_EQ(file.body().size(), bigContent_.size());
  EXPECT_TRUE(file.body() == bigContent_);

  EXPECT_EQ(c.Get("/fehltdatei").result_int(), 404);

  auto report = c.Get("/bericht");
  EXPECT_EQ(report.body(), "%PDF-1.4 bericht");
  EXPECT_EQ(report[boost::beast::http::field::content_type], "application/pdf");
  // The client can have the whole body before the server has removed the file, so the test polls
  // for at least a second (200 times 5 ms) before it judges.
  for (int i = 0; i < 200 && std::filesystem::exists(tempFile_); ++i)
    std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(std::filesystem::exists(tempFile_));
  EXPECT_TRUE(std::filesystem::exists(bigFile_));  // a plain file body stays
}

TEST_F(AnswerTest, HeadSendsHeadersWithLengthButNoBody) {
  HttpTestClient c(server_->port());
  auto page = c.Request("HEAD", "/seite");
  EXPECT_EQ(page.result_int(), 200);
  // The length counts UTF-8 bytes, not characters: ü and ß take two each and the euro sign three,
  // so the 14 characters make 18 bytes.
  EXPECT_EQ(page[boost::beast::http::field::content_length],
            std::to_string(std::string("<p>Grüße €</p>").size()));
  EXPECT_EQ(page.body(), "");
  auto file = c.Request("HEAD", "/datei");
  EXPECT_EQ(file[boost::beast::http::field::content_length], std::to_string(bigContent_.size()));
  // Nothing of a body came after the headers: the next answer is parsed cleanly.
  auto next = c.Get("/fragment");
  EXPECT_EQ(next.body(), "<td>Gr\xFC\xDF" "e &#8364; &#937;</td>");
}

TEST(HttpServerLifecycle, StartFailsOnATakenPortAndStopEndsEverything) {
  HttpServer first(LoopbackServerSettings(), Echo);
  first.Start();
  auto settings = LoopbackServerSettings();
  // The first server must have been started by now, so that its port is really taken when the
  // second tries to bind it.
  settings.port = first.port();
  HttpServer second(settings, Echo);
  try {
    second.Start();
    FAIL() << "second bind succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("kann nicht geöffnet werden"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(second.running());

  // Stop with a kept-alive connection and a handler still running.
  std::atomic<int> entered{0};
  HttpServer busy(LoopbackServerSettings(), [&](HttpRequest&, HttpResponse& res) {
    ++entered;
    std::this_thread::sleep_for(300ms);
    res.SetText("spaet");
  });
  busy.Start();
  HttpTestClient idle(busy.port());
  EXPECT_EQ(idle.Get("/").body(), "spaet");
  HttpTestClient waiting(busy.port());
  waiting.SendRaw("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  // The idle client's request has already counted one, so the second entry means that the waiting
  // request is in its handler. That handler then sleeps 300 ms, which lets Stop meet it still
  // running.
  for (int i = 0; i < 400 && entered < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(entered, 2);
  const auto port = busy.port();
  busy.Stop();
  EXPECT_FALSE(busy.running());
  EXPECT_EQ(busy.connectionCount(), 0u);
  EXPECT_TRUE(idle.ClosedWithin(2s));
  EXPECT_TRUE(waiting.ClosedWithin(2s));
  // Braces are needed: with parentheses the statement would declare a variable named port instead
  // of connecting to it.
  EXPECT_THROW(HttpTestClient{port}, boost::system::system_error);
}

}  // namespace
