// Prepared answers: a quick handler gives an answer made once; the server
// sends its header made once per form and the body from where it lies (a
// large body by sendfile from a sealed memory file), byte for byte as the
// usual road sends the same response: GET and HEAD, keep-alive or close,
// HTTP/1.0, pipelined requests, two servers with their own defaults; a
// reader that leaves in the middle of a body harms no one else.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/http_prepared.h"
#include "platform/http_server.h"
#include "support/loopbackserver.h"

namespace {

using namespace std::chrono_literals;
using vek::http::HttpRequest;
using vek::http::HttpResponse;
using vek::http::HttpServer;
using vek::http::HttpServerSettings;
using vek::http::PreparedAnswer;
using vek::http::QuickRequest;

std::string Text(std::size_t size, char seed) {
  std::string s(size, ' ');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>(seed + i % 23);
  return s;
}

// The response both roads give for a name (the Server header the server's).
void Fill(HttpResponse& r, const std::shared_ptr<const std::string>& bytes) {
  r.SetSharedBytes(bytes);
  r.SetContentType("text/javascript");
  r.SetHeader("Cache-Control", "public, max-age=99600;");
}

// A raw socket client: bytes out, whole answers in as bytes.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw std::runtime_error("connect");
  }
  ~RawClient() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("send");
      done += static_cast<std::size_t>(n);
    }
  }
  // Up to n more bytes within the time (fewer at the end of the stream).
  bool Fill(std::size_t n) {
    while (buffer_.size() < n) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      char chunk[65536];
      const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return false;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // One whole answer as it came: header and Content-Length bytes of body
  // (none for HEAD); empty when the stream ends first.
  std::string Answer(bool head = false) {
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(buffer_.size() + 1)) return {};
    end += 4;
    std::size_t length = 0;
    const std::size_t at = buffer_.find("Content-Length: ");
    if (at != std::string::npos && at < end) length = std::stoul(buffer_.substr(at + 16));
    const std::size_t total = end + (head ? 0 : length);
    if (!Fill(total)) return {};
    std::string out = buffer_.substr(0, total);
    buffer_.erase(0, total);
    return out;
  }
  // True when the server closes the connection within the time.
  bool Closed() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) return false;
      char chunk[4096];
      if (recv(fd_, chunk, sizeof chunk, 0) <= 0) return true;
    }
  }

 private:
  int fd_ = -1;
  std::string buffer_;
};

std::string Request(const std::string& method, const std::string& target, const char* version,
                    const std::string& extra = {}) {
  return method + " " + target + " " + version + "\r\nHost: x\r\n" + extra + "\r\n";
}

// "/p/NAME": the prepared answer of NAME on the quick road; "/w/NAME": the
// same response filled by a worker.
class PreparedAnswers : public ::testing::Test {
 protected:
  PreparedAnswers() {
    for (const auto& [name, size] : {std::pair<std::string, std::size_t>{"klein", 1022},
                                     {"gross", 100 * 1024},
                                     {"riesig", 8 * 1024 * 1024}}) {
      bytes_[name] = std::make_shared<const std::string>(Text(size, name[0]));
      HttpResponse r;
      Fill(r, bytes_[name]);
      answers_[name] = std::make_shared<const PreparedAnswer>(std::move(r));
    }
  }

  std::unique_ptr<HttpServer> Start(const std::string& serverName = "Server") {
    HttpServerSettings s = vektest::LoopbackServerSettings(4);
    s.serverName = serverName;
    s.quickHandler = [this](const QuickRequest& q, HttpResponse& r) {
      if (!q.target.starts_with("/p/")) return false;
      auto it = answers_.find(std::string(q.target.substr(3)));
      if (it == answers_.end()) return false;
      vek::http::UsePrepared(r, it->second);
      return true;
    };
    auto server = std::make_unique<HttpServer>(s, [this](HttpRequest& req, HttpResponse& r) {
      auto it = bytes_.find(req.path().substr(3));
      if (it == bytes_.end()) return r.SetStatus(404);
      Fill(r, it->second);
    });
    server->Start();
    return server;
  }

  std::map<std::string, std::shared_ptr<const std::string>> bytes_;
  std::map<std::string, std::shared_ptr<const PreparedAnswer>> answers_;
};

TEST_F(PreparedAnswers, LargeBodiesLieInASealedMemoryFile) {
  const PreparedAnswer& large = *answers_["gross"];
  ASSERT_GE(large.bodyFile(), 0);
  std::string copy(large.body().size() + 10, '\0');
  const ssize_t n = pread(large.bodyFile(), copy.data(), copy.size(), 0);
  ASSERT_EQ(n, static_cast<ssize_t>(large.body().size()));
  copy.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(copy, *bytes_["gross"]);
  EXPECT_EQ(pwrite(large.bodyFile(), "x", 1, 0), -1);  // sealed
  EXPECT_EQ(answers_["klein"]->bodyFile(), -1);
  // Only complete answers of shared bytes can be prepared.
  HttpResponse text;
  text.SetText("x");
  EXPECT_THROW(PreparedAnswer{std::move(text)}, std::logic_error);
  HttpResponse missing;
  missing.SetStatus(404);
  missing.SetSharedBytes(bytes_["klein"]);
  EXPECT_THROW(PreparedAnswer{std::move(missing)}, std::logic_error);
}

TEST_F(PreparedAnswers, SameBytesAsTheUsualRoadInEveryForm) {
  auto server = Start();
  struct Form {
    const char* method;
    const char* version;
    const char* extra;
    bool closes;
  };
  for (const char* name : {"klein", "gross"}) {
    for (const Form& f : {Form{"GET", "HTTP/1.1", "", false},
                          Form{"HEAD", "HTTP/1.1", "", false},
                          Form{"GET", "HTTP/1.1", "Connection: close\r\n", true},
                          Form{"HEAD", "HTTP/1.1", "Connection: close\r\n", true},
                          Form{"GET", "HTTP/1.0", "Connection: keep-alive\r\n", false},
                          Form{"HEAD", "HTTP/1.0", "Connection: keep-alive\r\n", false},
                          Form{"GET", "HTTP/1.0", "", true}}) {
      SCOPED_TRACE(std::string(name) + " " + f.method + " " + f.version + " " + f.extra);
      const bool head = std::string_view(f.method) == "HEAD";
      std::string answers[2];
      for (int road = 0; road < 2; ++road) {
        RawClient c(server->port());
        c.Send(Request(f.method, std::string(road ? "/w/" : "/p/") + name, f.version, f.extra));
        answers[road] = c.Answer(head);
        ASSERT_FALSE(answers[road].empty());
        if (f.closes) EXPECT_TRUE(c.Closed());
      }
      EXPECT_EQ(answers[0], answers[1]);
      const std::string body = head ? "" : *bytes_[name];
      EXPECT_EQ(answers[0].substr(answers[0].size() - body.size()), body);
    }
  }
  // Answer after answer on one connection.
  RawClient c(server->port());
  for (int i = 0; i < 3; ++i) {
    c.Send(Request("GET", "/p/gross", "HTTP/1.1"));
    const std::string a = c.Answer();
    ASSERT_GT(a.size(), bytes_["gross"]->size());
    EXPECT_EQ(a.substr(a.size() - bytes_["gross"]->size()), *bytes_["gross"]);
  }
}

TEST_F(PreparedAnswers, PipelinedRequestsAreAnsweredInOrder) {
  auto server = Start();
  auto usual = [&](const std::string& method, const std::string& name) {
    RawClient c(server->port());
    c.Send(Request(method, "/w/" + name, "HTTP/1.1"));
    return c.Answer(method == "HEAD");
  };
  struct Step {
    const char* method;
    const char* target;
  };
  const Step steps[] = {{"GET", "/p/gross"}, {"HEAD", "/p/klein"}, {"GET", "/p/klein"},
                        {"GET", "/w/gross"}, {"HEAD", "/p/gross"}, {"GET", "/p/gross"},
                        {"GET", "/p/klein"}};
  std::string all;
  for (const Step& s : steps) all += Request(s.method, s.target, "HTTP/1.1");
  RawClient c(server->port());
  c.Send(all);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.method) + " " + s.target);
    const bool head = std::string_view(s.method) == "HEAD";
    EXPECT_EQ(c.Answer(head), usual(s.method, std::string(s.target).substr(3)));
  }
}

TEST_F(PreparedAnswers, EachServerSendsItsOwnHeader) {
  auto first = Start("Erster");
  auto second = Start("Zweiter");
  for (int round = 0; round < 2; ++round) {
    for (auto* server : {first.get(), second.get()}) {
      RawClient c(server->port());
      c.Send(Request("GET", "/p/klein", "HTTP/1.1"));
      const std::string prepared = c.Answer();
      c.Send(Request("GET", "/w/klein", "HTTP/1.1"));
      EXPECT_EQ(prepared, c.Answer());
      EXPECT_NE(prepared.find(server == first.get() ? "Server: Erster\r\n" : "Server: Zweiter\r\n"),
                std::string::npos);
    }
  }
}

TEST_F(PreparedAnswers, AReaderLeavingMidBodyHarmsNoOne) {
  auto server = Start();
  for (int i = 0; i < 5; ++i) {
    // A small window: the 8 MiB cannot all be under way when it leaves.
    RawClient leaving(server->port(), 4096);
    leaving.Send(Request("GET", "/p/riesig", "HTTP/1.1"));
    ASSERT_TRUE(leaving.Fill(1000));
    leaving.Close();  // unread bytes: a reset
  }
  RawClient c(server->port());
  for (const char* name : {"gross", "riesig", "klein"}) {
    c.Send(Request("GET", std::string("/p/") + name, "HTTP/1.1"));
    const std::string a = c.Answer();
    ASSERT_GT(a.size(), bytes_[name]->size());
    EXPECT_EQ(a.substr(a.size() - bytes_[name]->size()), *bytes_[name]);
  }
  // The left connections are gone.
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (server->connectionCount() > 1 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(server->connectionCount(), 1u);
}

}  // namespace
