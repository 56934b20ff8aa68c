// The HTTP server under bursts of connections far beyond its cap: it sheds
// them without touching the requests in their handlers, says so once a
// second at most, answers a new client right after the burst, and stops
// during one. Clients that send nothing, half a request or half an upgrade
// are closed at the time limits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_server.h"
#include "support/loopbackserver.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vektest::LoopbackServerSettings;

// A socket to the server on 127.0.0.1, with send and receive time-outs so
// that no client of a burst can hang; -1 when the connect fails.
int Dial(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// What arrives until the header of an answer is complete, the peer closes
// or the time is up.
std::string ReadHeader(int fd, std::chrono::milliseconds timeout) {
  std::string in;
  const auto end = Clock::now() + timeout;
  while (in.find("\r\n\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  return in;
}

// The moment the server ended the connection (end of file or reset), or
// none within the time.
std::optional<Clock::time_point> ClosedAt(int fd, Clock::time_point end) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Clock::now();
  }
}

// Closes with a reset instead of a FIN, as a client that gives up does.
void Reset(int fd) {
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  ::close(fd);
}

// Threads that open connections in waves of several times the cap, for as
// long as they run: some send a request and leave at once, some read their
// answer and keep the connection, some send half a request, some nothing;
// each wave is closed by a mix of resets and ordinary closes.
class Burst {
 public:
  Burst(std::uint16_t port, std::size_t wave, int threads) {
    for (int t = 0; t < threads; ++t)
      threads_.emplace_back([this, port, wave, t] { Run(port, wave, t); });
  }
  ~Burst() { Stop(); }
  void Stop() {
    stop_ = true;
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  std::size_t opened() const { return opened_.load(); }
  std::size_t answered() const { return answered_.load(); }

 private:
  void Run(std::uint16_t port, std::size_t wave, int seed) {
    std::mt19937 random(static_cast<unsigned>(seed) * 7919u + 1u);
    const std::string request = "GET /burst HTTP/1.1\r\nHost: x\r\n\r\n";
    while (!stop_) {
      std::vector<int> open;
      for (std::size_t i = 0; i < wave && !stop_; ++i) {
        const int fd = Dial(port);
        if (fd < 0) continue;
        ++opened_;
        switch (random() % 4) {
          case 0:
            SendAll(fd, request);
            break;
          case 1:
            SendAll(fd, request);
            if (ReadHeader(fd, 200ms).rfind("HTTP/1.1 200", 0) == 0) ++answered_;
            break;
          case 2:
            SendAll(fd, "GET /halb HTTP/1.1\r\nHost");
            break;
          default:
            break;
        }
        open.push_back(fd);
      }
      for (const int fd : open) {
        if (random() % 2)
          Reset(fd);
        else
          ::close(fd);
      }
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> opened_{0};
  std::atomic<std::size_t> answered_{0};
  std::vector<std::thread> threads_;
};

// Log lines of the server with the moment they were written.
struct LogLines {
  std::mutex mutex;
  std::vector<std::pair<Clock::time_point, std::string>> lines;
  void Add(const std::string& text) {
    std::lock_guard lock(mutex);
    lines.emplace_back(Clock::now(), text);
  }
  std::vector<Clock::time_point> Containing(const std::string& part) {
    std::lock_guard lock(mutex);
    std::vector<Clock::time_point> out;
    for (const auto& [when, text] : lines)
      if (text.find(part) != std::string::npos) out.push_back(when);
    return out;
  }
};

void Hello(HttpRequest& req, HttpResponse& res) {
  res.SetContentType("text/plain");
  res.SetText("hallo " + req.path());
}

constexpr std::size_t kCap = 16;

TEST(HttpServerBurst, ManyTimesTheCapAgainAndAgainThenANewClientIsAnsweredAtOnce) {
  auto settings = LoopbackServerSettings(4);
  settings.maxConnections = kCap;
  settings.headerTimeout = 2s;
  LogLines log;
  settings.log = [&log](int, const std::string& text) { log.Add(text); };
  std::atomic<int> slowDone{0};
  std::atomic<bool> slowStarted{false};
  HttpServer server(settings, [&](HttpRequest& req, HttpResponse& res) {
    if (req.path() == "/lang") {
      slowStarted = true;
      std::this_thread::sleep_for(1500ms);
      ++slowDone;
    }
    Hello(req, res);
  });
  server.Start();

  // A request in its handler while the bursts run: its connection is not
  // pushed out, and its answer arrives.
  const int slow = Dial(server.port());
  ASSERT_GE(slow, 0);
  SendAll(slow, "GET /lang HTTP/1.1\r\nHost: x\r\n\r\n");
  // The bursts begin once it is in its handler (before, it is a connection
  // like any other, which the cap may push out).
  const auto sent = Clock::now();
  while (!slowStarted && Clock::now() - sent < 10s) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(slowStarted);

  std::size_t opened = 0;
  {
    Burst burst(server.port(), 4 * kCap, 6);
    std::this_thread::sleep_for(4s);
    burst.Stop();
    opened = burst.opened();
  }
  EXPECT_GT(opened, 20 * kCap) << "the burst did not get far beyond the cap";

  const std::string slowAnswer = ReadHeader(slow, 10s);
  EXPECT_EQ(slowAnswer.rfind("HTTP/1.1 200", 0), 0u) << slowAnswer;
  EXPECT_EQ(slowDone.load(), 1);
  ::close(slow);

  // Right after the burst a new client gets its answer (the bound only
  // guards against a hang).
  const auto asked = Clock::now();
  const int fresh = Dial(server.port());
  ASSERT_GE(fresh, 0);
  SendAll(fresh, "GET /danach HTTP/1.1\r\nHost: x\r\n\r\n");
  const std::string answer = ReadHeader(fresh, 10s);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << "no answer after the burst: " << answer;
  EXPECT_LT(Clock::now() - asked, 10s);
  ::close(fresh);

  // The cap was met, and said so at most once a second (the moments here
  // are taken a little after the server's own).
  std::vector<Clock::time_point> capLines = log.Containing("Verbindungen belegt");
  ASSERT_FALSE(capLines.empty()) << "the burst never reached the cap";
  for (std::size_t i = 1; i < capLines.size(); ++i)
    EXPECT_GE(capLines[i] - capLines[i - 1], 950ms) << "line " << i;

  // Every connection of the burst goes; none stays behind in the table.
  for (int i = 0; i < 1000 && server.connectionCount() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.connectionCount(), 0u);
}

TEST(HttpServerBurst, AStopDuringABurstEndsWithinTheDrainTime) {
  auto settings = LoopbackServerSettings(4);
  settings.maxConnections = kCap;
  settings.drainTimeout = 1s;
  HttpServer server(settings, Hello);
  server.Start();
  Burst burst(server.port(), 4 * kCap, 6);
  std::this_thread::sleep_for(1500ms);
  auto stopped = std::async(std::launch::async, [&] {
    const auto start = Clock::now();
    server.Stop();
    return Clock::now() - start;
  });
  // The stop gives up on connections only after 30 s; well before that it
  // must be done (a hang guard, not a measurement).
  ASSERT_EQ(stopped.wait_for(20s), std::future_status::ready) << "the stop hangs under the burst";
  EXPECT_LT(stopped.get(), 20s);
  EXPECT_FALSE(server.running());
  burst.Stop();
  EXPECT_GT(burst.opened(), kCap);
}

// Each kind of client that holds a connection without a request: closed
// by the server once its time limit is over, not before, while a real
// client is served meanwhile.
TEST(HttpServerBurst, ClientsThatSendNothingOrHalfARequestAreClosedAtTheTimeLimits) {
  auto settings = LoopbackServerSettings(2);
  settings.headerTimeout = 800ms;
  settings.idleTimeout = 1200ms;
  HttpServer server(settings, Hello);
  vek::http::WebSocketHooks hooks;
  hooks.authenticate = [](const HttpRequest&, const std::string&, vek::http::WebSocketRefusal&) {
    return true;
  };
  server.SetWebSocketHooks(hooks);
  server.Start();

  struct Kind {
    const char* name;
    std::string sent;
    bool readAnswer;  // an answer comes first, then the connection waits idle
    std::chrono::milliseconds limit;
  };
  const std::vector<Kind> kinds = {
      {"nothing", "", false, settings.headerTimeout},
      {"half a header", "GET /halb HTTP/1.1\r\nHost: x\r\nCookie: a=", false,
       settings.headerTimeout},
      {"half an upgrade",
       "GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", false,
       settings.headerTimeout},
      {"nothing after an answer", "GET /eins HTTP/1.1\r\nHost: x\r\n\r\n", true,
       settings.idleTimeout},
  };
  constexpr int kEach = 40;
  struct Client {
    const Kind* kind;
    int fd;
    Clock::time_point since;  // the moment the limit began to run
  };
  std::vector<Client> clients;
  for (const Kind& kind : kinds)
    for (int i = 0; i < kEach; ++i) {
      const int fd = Dial(server.port());
      ASSERT_GE(fd, 0) << kind.name;
      const auto opened = Clock::now();
      SendAll(fd, kind.sent);
      if (kind.readAnswer) {
        const std::string answer = ReadHeader(fd, 10s);
        ASSERT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << kind.name << ": " << answer;
      }
      clients.push_back({&kind, fd, kind.readAnswer ? Clock::now() : opened});
    }

  // Served meanwhile.
  const int other = Dial(server.port());
  ASSERT_GE(other, 0);
  SendAll(other, "GET /andere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const std::string otherAnswer = ReadHeader(other, 10s);
  EXPECT_EQ(otherAnswer.rfind("HTTP/1.1 200", 0), 0u) << otherAnswer;
  ::close(other);

  const auto guard = Clock::now() + 20s;
  for (const Client& c : clients) {
    const auto closed = ClosedAt(c.fd, guard);
    ASSERT_TRUE(closed.has_value()) << c.kind->name << " was never closed";
    // Not before its limit (a little slack for the clock of the socket).
    EXPECT_GE(*closed - c.since, c.kind->limit - 100ms) << c.kind->name;
    ::close(c.fd);
  }
  for (int i = 0; i < 500 && server.connectionCount() > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server.connectionCount(), 0u);
}

}  // namespace
