// The quick handler of the HTTP server: GET and HEAD requests it answers
// go out from the I/O thread, without a worker, exactly as the worker's
// answer would; everything it declines or fails at takes the usual way.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http_test_client.h"
#include "platform/http_server.h"
#include "support/loopbackserver.h"

namespace {

using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vek::http::HttpServerSettings;
using vek::http::QuickRequest;
using vektest::HttpTestClient;
using vektest::WireAnswer;

// The same answer for both roads.
void Fill(HttpResponse& r) {
  r.SetServerName("Eigener");
  r.SetContentType("text/css");
  r.SetBytes("body { color: red; }");
  r.SetHeader("Cache-Control", "public, max-age=99600;");
}

std::vector<std::pair<std::string, std::string>> Fields(const WireAnswer& a) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& f : a) out.emplace_back(std::string(f.name_string()), std::string(f.value()));
  return out;
}

struct Counts {
  std::atomic<int> quick{0};
  std::atomic<int> worker{0};
};

// Quick road: targets beginning "/schnell"; "/fehler" throws there.
HttpServerSettings Settings(Counts& counts, unsigned workers = 4) {
  HttpServerSettings s = vektest::LoopbackServerSettings(workers);
  s.quickHandler = [&counts](const QuickRequest& q, HttpResponse& r) {
    ++counts.quick;
    if (q.target.starts_with("/fehler")) throw std::runtime_error("kaputt");
    if (!q.target.starts_with("/schnell")) {
      r.SetText("verworfen");  // dropped: the worker answers anew
      return false;
    }
    Fill(r);
    return true;
  };
  return s;
}

TEST(HttpQuickHandler, AnswersAsTheWorkerWouldWithoutIt) {
  Counts counts;
  HttpServer server(Settings(counts), [&](HttpRequest& req, HttpResponse& r) {
    ++counts.worker;
    if (req.path() == "/langsam") Fill(r);
  });
  server.Start();
  HttpTestClient c(server.port());

  const WireAnswer quick = c.Get("/schnell?x=1");
  EXPECT_EQ(counts.quick, 1);
  EXPECT_EQ(counts.worker, 0);
  const WireAnswer slow = c.Get("/langsam?x=1");
  EXPECT_EQ(counts.worker, 1);
  EXPECT_EQ(quick.result_int(), 200);
  EXPECT_EQ(quick.body(), "body { color: red; }");
  EXPECT_EQ(Fields(quick), Fields(slow));
  EXPECT_EQ(quick.body(), slow.body());

  // HEAD: the header only, with the length of the body.
  const WireAnswer head = c.Request("HEAD", "/schnell");
  EXPECT_EQ(counts.worker, 1);
  EXPECT_EQ(Fields(head), Fields(slow));
  EXPECT_EQ(head.body(), "");

  // HTTP/1.0 with keep-alive and a close request: the same on both roads.
  for (const char* extra : {"Connection: close\r\n", ""}) {
    SCOPED_TRACE(extra);
    auto raw = [&](const char* target) {
      HttpTestClient one(server.port());
      const bool v10 = *extra == 0;
      one.SendRaw(std::string("GET ") + target + (v10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") +
                  "Host: x\r\n" + (v10 ? "Connection: keep-alive\r\n" : extra) + "\r\n");
      return one.Read();
    };
    const WireAnswer q = raw("/schnell");
    const WireAnswer s = raw("/langsam");
    EXPECT_EQ(Fields(q), Fields(s));
    EXPECT_EQ(q.keep_alive(), s.keep_alive());
    EXPECT_EQ(q.version(), s.version());
  }
  EXPECT_EQ(counts.worker, 3);
}

TEST(HttpQuickHandler, DeclinedFailedAndOtherMethodsGoToTheWorkers) {
  Counts counts;
  HttpServer server(Settings(counts), [&](HttpRequest& req, HttpResponse& r) {
    ++counts.worker;
    r.SetContentType("text/plain");
    r.SetText("worker " + req.method() + " " + req.target());
  });
  server.Start();
  HttpTestClient c(server.port());

  EXPECT_EQ(c.Get("/anders").body(), "worker GET /anders");
  EXPECT_EQ(c.Get("/fehler").body(), "worker GET /fehler");
  EXPECT_EQ(counts.quick, 2);
  // POST and other methods never reach the quick handler.
  EXPECT_EQ(c.Request("POST", "/schnell", {}, "a=1").body(), "worker POST /schnell");
  EXPECT_EQ(c.Request("PUT", "/schnell", {}, "a=1").body(), "worker PUT /schnell");
  EXPECT_EQ(counts.quick, 2);
  EXPECT_EQ(counts.worker, 4);
  // The connection lives on after all of them.
  EXPECT_EQ(c.Get("/schnell").body(), "body { color: red; }");
  EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpQuickHandler, ServesWhileEveryWorkerIsBusy) {
  Counts counts;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> entered;
  HttpServer server(Settings(counts, 1), [&](HttpRequest&, HttpResponse& r) {
    ++counts.worker;
    entered.set_value();
    released.wait();
    r.SetText("spät");
  });
  server.Start();

  HttpTestClient blocked(server.port());
  blocked.SendRaw("GET /langsam HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_EQ(entered.get_future().wait_for(10s), std::future_status::ready);

  // The only worker waits; the quick road still answers, on several connections.
  for (int i = 0; i < 3; ++i) {
    HttpTestClient c(server.port());
    EXPECT_EQ(c.Get("/schnell").body(), "body { color: red; }");
  }
  release.set_value();
  EXPECT_EQ(blocked.Read().body(), "spät");
  EXPECT_EQ(counts.worker, 1);
}

}  // namespace
