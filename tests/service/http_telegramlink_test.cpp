// The telegram link against the stand-in central server (a real process on a
// real socket): greeting, sign of life, frames however the stream is cut,
// frames that do not decipher, shutdown and reconnect, the link while down,
// the data-exchange interface's hooks and the bounds of the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/logfile.h"
#include "core/telegramkey.h"
#include "platform/ini.h"
#include "service/telegramlink.h"
#include "service/timeformatcheck.h"
#include "support/logcapture.h"
#include "support/peerprocess.h"
#include "support/tempdir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kStandIn = std::string(VEK_BINARY_DIR) + "/tests/vekserver_standin";

std::vector<std::string> Tabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t t = line.find('\t', start);
    out.push_back(line.substr(start, t == std::string::npos ? t : t - start));
    if (t == std::string::npos) return out;
    start = t + 1;
  }
}

bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// The stand-in server as a child process.
class StandIn {
 public:
  explicit StandIn(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--port", "0", "--max-seconds", "120"};
    args.insert(args.end(), extra.begin(), extra.end());
    proc_ = std::make_unique<vektest::PeerProcess>(kStandIn, args);
    auto l = proc_->WaitForLine([](const std::string& s) { return Starts(s, "LISTEN\t"); }, 10s);
    if (!l) throw std::runtime_error("stand-in did not start");
    port_ = static_cast<std::uint16_t>(std::stoi(Tabs(*l)[1]));
  }
  std::uint16_t port() const { return port_; }
  vektest::PeerProcess& proc() { return *proc_; }

  // Runs a command and waits until the stand-in has done it.
  void Command(const std::string& line) {
    std::size_t from = proc_->LineCount();
    proc_->WriteLine(line);
    std::string word = Tabs(line)[0];
    auto r = proc_->WaitForLine(
        [&](const std::string& s) { return s == "OK\t" + word || Starts(s, "ERR\t"); }, 10s, from);
    ASSERT_TRUE(r.has_value()) << line;
    ASSERT_EQ(*r, "OK\t" + word) << line;
  }

  std::optional<std::string> Wait(const std::function<bool(const std::string&)>& pred,
                                  std::chrono::milliseconds timeout, std::size_t from = 0,
                                  std::size_t* index = nullptr) {
    return proc_->WaitForLine(pred, timeout, from, index);
  }
  // Index of the n-th (1-based) line starting with prefix, waiting for it.
  std::optional<std::size_t> WaitNth(const std::string& prefix, int n,
                                     std::chrono::milliseconds timeout) {
    std::size_t from = 0, idx = 0;
    for (int i = 0; i < n; ++i) {
      if (!proc_->WaitForLine([&](const std::string& s) { return Starts(s, prefix); }, timeout,
                              from, &idx)) {
        return std::nullopt;
      }
      from = idx + 1;
    }
    return idx;
  }
  std::vector<std::string> Received() const {
    std::vector<std::string> out;
    for (const auto& l : proc_->Lines()) {
      if (Starts(l, "RECV\t")) out.push_back(Tabs(l)[3]);
    }
    return out;
  }
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const auto& l : proc_->Lines()) n += Starts(l, prefix) ? 1 : 0;
    return n;
  }

 private:
  std::unique_ptr<vektest::PeerProcess> proc_;
  std::uint16_t port_ = 0;
};

// Telegrams handed on by the link, in order.
class Inbox {
 public:
  void Add(const std::string& t) {
    std::lock_guard lock(mu_);
    items_.push_back(t);
    cv_.notify_all();
  }
  bool WaitFor(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return items_.size() >= n; });
  }
  std::vector<std::string> Items() const {
    std::lock_guard lock(mu_);
    return items_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> items_;
};

class TelegramLinkTest : public ::testing::Test {
 protected:
  void TearDown() override { client_.Deactivate(); }

  void Connect(StandIn& server, std::chrono::milliseconds interval = 200ms) {
    client_.SetHost("127.0.0.1");
    client_.SetPort(server.port());
    client_.SetKey(std::string(vek::kDefaultTelegramKey));
    client_.SetReconnectInterval(interval);
    client_.SetOnTelegram([this](const std::string& t) { inbox_.Add(t); });
    client_.Activate();
    ASSERT_TRUE(server.WaitNth("RECV\t", 2, 10s)) << "no greeting answer";
    ASSERT_TRUE(WaitUntil([&] { return client_.Connected(); }, 5s));
  }

  static bool WaitUntil(const std::function<bool()>& cond, std::chrono::milliseconds timeout) {
    auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (cond()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return cond();
  }

  // Deactivates the client when it goes: declared after the locals its hooks
  // use, so the hooks never outlive them.
  struct StopOnExit {
    vek::TTelegramClient& c;
    ~StopOnExit() { c.Deactivate(); }
  };

  std::string Log() const { return log_.Bytes(); }
  int LogCount(const std::string& needle) const {
    std::string all = Log();
    int n = 0;
    for (std::size_t p = all.find(needle); p != std::string::npos; p = all.find(needle, p + 1)) ++n;
    return n;
  }
  bool WaitForLog(const std::string& needle, std::chrono::milliseconds timeout) const {
    return WaitUntil([&] { return Log().find(needle) != std::string::npos; }, timeout);
  }

  vektest::TempDir dir_;
  vektest::LogCapture log_{7};
  vek::TTelegramClient client_;
  Inbox inbox_;
};

TEST_F(TelegramLinkTest, GreetingIsAnsweredInOrderAndTelegramsTravelBothWays) {
  StandIn server;
  Connect(server);
  EXPECT_EQ(server.Received(), (std::vector<std::string>{"KONFIG|PROGRAMM|VEKCOUNTED",
                                                          "KONFIG|USER|VEKWEB"}));
  ASSERT_TRUE(WaitForLog("Verbunden mit VEK-Server.", 5s));
  EXPECT_NE(Log().find("| Debug     | Verbunden mit VEK-Server."), std::string::npos) << Log();
  // The greeting itself is handed on like every received telegram.
  ASSERT_TRUE(inbox_.WaitFor(1, 5s));
  EXPECT_EQ(inbox_.Items()[0], "KONFIG|DB|VEKdb");

  // Out through the global sender, relayed back to the sender by the server.
  vek::SetTelegramClient(&client_);
  vek::sendtelegramm("EINSATZ|UPDATE|4711");
  vek::sendtelegramm("UPDATE|LF|NEWMSG|Lage \"Süd\" 3");
  vek::SetTelegramClient(nullptr);
  ASSERT_TRUE(server.WaitNth("RECV\t", 4, 10s));
  auto rec = server.Received();
  EXPECT_EQ(rec[2], "EINSATZ|UPDATE|4711");
  EXPECT_EQ(rec[3], "UPDATE|LF|NEWMSG|Lage \"Süd\" 3");
  ASSERT_TRUE(inbox_.WaitFor(3, 5s));
  EXPECT_EQ(inbox_.Items()[1], "EINSATZ|UPDATE|4711");
  // A telegram from the server of the same greeting words is answered again.
  server.Command("send\tKONFIG|DB");
  ASSERT_TRUE(server.WaitNth("RECV\t", 6, 10s));
  rec = server.Received();
  EXPECT_EQ(rec[4], "KONFIG|PROGRAMM|VEKCOUNTED");
  EXPECT_EQ(rec[5], "KONFIG|USER|VEKWEB");
  // "KONFIG" alone or in another case is no greeting.
  server.Command("multi\tKONFIG\tkonfig|db\tKONFIG|DBX");
  ASSERT_TRUE(inbox_.WaitFor(7, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(server.Received().size(), 6u);
}

TEST_F(TelegramLinkTest, EnqIsAnsweredWithOneAckAndFramesAreTakenHoweverTheyArrive) {
  StandIn server;
  Connect(server);
  ASSERT_TRUE(inbox_.WaitFor(1, 5s));  // the greeting
  // ENQ and two frames in one segment.
  server.Command("multi\t<ENQ>\tEINSATZ|NEW|1\tEINSATZ|NEW|2");
  ASSERT_TRUE(inbox_.WaitFor(3, 5s));
  ASSERT_TRUE(server.WaitNth("ACK\t", 1, 5s));
  // One frame in two segments, 300 ms apart.
  server.Command("split\t12\t300\tEINSATZ|VERLAUF|3");
  // A lone ENQ.
  ASSERT_TRUE(inbox_.WaitFor(4, 5s));
  server.Command("enq");
  ASSERT_TRUE(server.WaitNth("ACK\t", 2, 5s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.Count("ACK\t"), 2);
  EXPECT_EQ(inbox_.Items(), (std::vector<std::string>{"KONFIG|DB|VEKdb", "EINSATZ|NEW|1",
                                                       "EINSATZ|NEW|2", "EINSATZ|VERLAUF|3"}));
  EXPECT_EQ(LogCount("Fehler beim Lesen von Server-Telegramm"), 0) << Log();
  // ACK is a bare byte, never a telegram.
  EXPECT_EQ(server.Count("BAD\t"), 0);
}

TEST_F(TelegramLinkTest, FrameUnderAnotherKeyIsLoggedOnceAndTheLinkStays) {
  StandIn server;
  Connect(server);
  server.Command("wrongkey\tein0ganz0anderer0schluessel000000000000000000000\tEINSATZ|NEW|9");
  server.Command("send\tEINSATZ|NEW|10");
  ASSERT_TRUE(inbox_.WaitFor(2, 5s));
  EXPECT_EQ(inbox_.Items().back(), "EINSATZ|NEW|10");
  EXPECT_EQ(LogCount("Fehler beim Lesen von Server-Telegramm: "), 1) << Log();
  EXPECT_NE(Log().find("| EMERGENCY | Fehler beim Lesen von Server-Telegramm: "),
            std::string::npos);
  EXPECT_TRUE(client_.Connected());
  EXPECT_EQ(server.Count("DISCONNECT\t"), 0);
  EXPECT_EQ(server.Count("CONNECT\t"), 1);
  // A frame cut short by the next one: one line, the next frame still counts.
  server.Command("raw\t0241424344");
  server.Command("multi\tEINSATZ|NEW|11");
  ASSERT_TRUE(inbox_.WaitFor(3, 5s));
  EXPECT_EQ(inbox_.Items().back(), "EINSATZ|NEW|11");
  EXPECT_EQ(LogCount("Fehler beim Lesen von Server-Telegramm: "), 2) << Log();
  EXPECT_TRUE(client_.Connected());
}

TEST_F(TelegramLinkTest, ShutdownClosesTheLinkAndTheNextTickConnectsAgain) {
  StandIn server;
  Connect(server, 1000ms);
  server.Command("shutdown");
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "DISCONNECT\t1"); }, 5s));
  auto down = Clock::now();
  ASSERT_TRUE(WaitForLog("Verbindung zum VEK-Server verloren.", 5s));
  EXPECT_NE(Log().find("| FEHLER    | Verbindung zum VEK-Server verloren."), std::string::npos);
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "CONNECT\t2"); }, 3s));
  EXPECT_LE(Clock::now() - down, 1500ms);
  // The new connection is greeted and answered again.
  ASSERT_TRUE(server.WaitNth("RECV\t", 4, 5s));
  EXPECT_EQ(server.Received()[2], "KONFIG|PROGRAMM|VEKCOUNTED");
  EXPECT_EQ(LogCount("Verbindung zum VEK-Server verloren."), 1);
}

TEST_F(TelegramLinkTest, ReconnectWithTheStandardIntervalWithin21Seconds) {
  StandIn server;
  Connect(server, 20000ms);
  server.Command("shutdown");
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "DISCONNECT\t1"); }, 5s));
  auto down = Clock::now();
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "CONNECT\t2"); }, 22s));
  EXPECT_LE(Clock::now() - down, 21s);
  EXPECT_TRUE(WaitUntil([&] { return client_.Connected(); }, 2s));
}

TEST_F(TelegramLinkTest, WhileDownTelegramsAreDroppedAtOnceAndGoToTheTranslationWhenTheApiIsOn) {
  // Nothing listens on this port: it is held bound without a listen, so
  // that no other test running beside this one takes it meanwhile.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::uint16_t deadPort = ntohs(address.sin_port);
  std::vector<std::string> translated;
  std::mutex mu;
  std::atomic<int> calls{0};
  client_.SetHost("127.0.0.1");
  client_.SetPort(deadPort);
  client_.SetReconnectInterval(100ms);
  client_.SetTranslateTelegram([&](const std::string& t) {
    std::lock_guard lock(mu);
    translated.push_back(t);
  });
  StopOnExit stop{client_};
  client_.Activate();
  std::this_thread::sleep_for(300ms);
  ASSERT_FALSE(client_.Connected());

  // Interface off: nothing at all happens, and fast.
  auto t0 = Clock::now();
  for (int i = 0; i < 2000; ++i) client_.sendtelegramm("EINSATZ|UPDATE|" + std::to_string(i));
  EXPECT_LT(Clock::now() - t0, 2s);
  EXPECT_TRUE(translated.empty());

  // Interface on: each telegram goes to the translation, in order.
  client_.SetApiActive(true);
  client_.sendtelegramm("EINSATZ|UPDATE|1");
  client_.sendtelegramm("EM|FL 1|2");
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(translated, (std::vector<std::string>{"EINSATZ|UPDATE|1", "EM|FL 1|2"}));
  }
  // A translation that raises is logged, the send returns.
  client_.SetTranslateTelegram([](const std::string&) { throw std::runtime_error("kaputt"); });
  client_.sendtelegramm("EINSATZ|UPDATE|2");
  EXPECT_EQ(LogCount("Fehler bei TX: kaputt"), 1) << Log();
  // No connection attempt logs anything.
  EXPECT_EQ(LogCount("Verbindung zum VEK-Server"), 0);

  // Once a server listens there, the sends go out and no longer to the translation.
  client_.SetTranslateTelegram([&](const std::string&) { ++calls; });
  ::close(holder);
  StandIn server({"--port", std::to_string(deadPort)});
  ASSERT_TRUE(WaitUntil([&] { return client_.Connected(); }, 5s));
  ASSERT_TRUE(server.WaitNth("RECV\t", 2, 5s));  // greeting answered
  client_.sendtelegramm("EINSATZ|UPDATE|3");
  ASSERT_TRUE(server.WaitNth("RECV\t", 3, 5s));
  EXPECT_EQ(server.Received()[2], "EINSATZ|UPDATE|3");
  // Received telegrams (greeting and the relayed one) go to the translation.
  EXPECT_TRUE(WaitUntil([&] { return calls >= 2; }, 5s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls, 2);
}

TEST_F(TelegramLinkTest, ApiHooksSubscriptionAndDebugLine) {
  StandIn server({"--no-echo"});
  std::atomic<int> subscribed{0};
  Inbox translated;
  client_.SetApiActive(true);
  client_.SetApiDebugLevel(1);
  client_.SetSubscribeEMStatus([&] {
    ++subscribed;
    client_.sendtelegramm("SUBSCRIBE|EM|1");
  });
  client_.SetTranslateTelegram([&](const std::string& t) { translated.Add(t); });
  StopOnExit stop{client_};
  Connect(server);
  ASSERT_TRUE(server.WaitNth("RECV\t", 3, 5s));
  auto rec = server.Received();
  EXPECT_EQ(rec[0], "SUBSCRIBE|EM|1");  // sent from the connect event, before the greeting
  EXPECT_EQ(subscribed, 1);
  ASSERT_TRUE(translated.WaitFor(1, 5s));
  EXPECT_EQ(translated.Items()[0], "KONFIG|DB|VEKdb");
  server.Command("shutdown");
  ASSERT_TRUE(translated.WaitFor(2, 5s));
  EXPECT_EQ(translated.Items()[1], "SYSTEM|SHUTDOWN");  // also after the link's own answer
  EXPECT_TRUE(WaitForLog("Telegramm: SYSTEM|SHUTDOWN", 2s)) << Log();
  EXPECT_TRUE(WaitUntil([&] { return subscribed == 2; }, 5s));  // the next connect subscribes again
}

TEST_F(TelegramLinkTest, RelaySwitchAndTwoClients) {
  StandIn server({"--no-echo"});
  Connect(server);
  Inbox otherInbox;
  vek::TTelegramClient other;
  other.SetHost("127.0.0.1");
  other.SetPort(server.port());
  other.SetKey(std::string(vek::kDefaultTelegramKey));
  other.SetOnTelegram([&](const std::string& t) { otherInbox.Add(t); });
  other.Activate();
  ASSERT_TRUE(otherInbox.WaitFor(1, 5s));
  ASSERT_TRUE(WaitUntil([&] { return other.Connected(); }, 5s));
  client_.sendtelegramm("UPDATE|LAGEKARTE");
  ASSERT_TRUE(otherInbox.WaitFor(2, 5s));
  EXPECT_EQ(otherInbox.Items()[1], "UPDATE|LAGEKARTE");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(inbox_.Items(), (std::vector<std::string>{"KONFIG|DB|VEKdb"}));  // not back to the sender
  other.Deactivate();
}

TEST_F(TelegramLinkTest, StreamOverTheBoundIsCutOffAndConnectedAgain) {
  StandIn server;
  client_.SetMaxFrame(4096);
  Connect(server);
  server.Command("flood\t100000");
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "DISCONNECT\t1"); }, 5s));
  EXPECT_EQ(LogCount("Fehler beim Lesen von Server-Telegramm: "), 1) << Log();
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "CONNECT\t2"); }, 5s));
  // Bytes that never form a frame are cut off the same way.
  std::string junk(5000 * 2, '4');
  server.Command("raw\t" + junk);
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "DISCONNECT\t2"); }, 5s));
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "CONNECT\t3"); }, 5s));
  // Afterwards the link works as before.
  server.Command("send\tEINSATZ|NEW|12");
  ASSERT_TRUE(WaitUntil([&] {
    auto items = inbox_.Items();
    return !items.empty() && items.back() == "EINSATZ|NEW|12";
  }, 5s));
}

TEST_F(TelegramLinkTest, DeactivateClosesQuietlyAndSendsNothingAfterwards) {
  StandIn server;
  Connect(server);
  client_.Deactivate();
  EXPECT_FALSE(client_.Connected());
  EXPECT_FALSE(client_.Active());
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "DISCONNECT\t1"); }, 5s));
  client_.sendtelegramm("EINSATZ|UPDATE|1");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(server.Received().size(), 2u);
  EXPECT_EQ(server.Count("CONNECT\t"), 1);  // no reconnect after the stop
  EXPECT_EQ(LogCount("Verbindung zum VEK-Server verloren."), 0);
  // It can be activated again.
  client_.Activate();
  ASSERT_TRUE(server.Wait([](const std::string& s) { return Starts(s, "CONNECT\t2"); }, 5s));
}

// The stop with telegrams queued behind a server that reads nothing for a
// while: more than the sockets hold waits in the link's own queue. With a
// drain time every queued telegram is written before the link closes; a
// server that never reads again leaves them unsent, counted in the log.
TEST_F(TelegramLinkTest, TheStopSendsWhatIsQueuedWithinItsTimeAndCountsTheRest) {
  constexpr int kTelegrams = 400;
  const std::string pad(64 * 1024, 'x');  // 400 of them are far beyond the socket buffers
  client_.SetMaxQueuedBytes(256u << 20);
  for (const bool resumes : {true, false}) {
    SCOPED_TRACE(resumes ? "the server reads again" : "the server never reads again");
    StandIn server({"--no-echo"});
    Connect(server);
    server.Command("pause");
    for (int i = 0; i < kTelegrams; ++i) client_.sendtelegramm("EINSATZ|UPDATE|" + std::to_string(i) + "|" + pad);
    // Most of them are still in the link's queue.
    ASSERT_TRUE(WaitUntil([&] { return client_.Queued() > kTelegrams / 2; }, 10s)) << client_.Queued();
    std::size_t unsent = 0;
    std::thread stop([&] { unsent = client_.Deactivate(resumes ? 60s : 1500ms); });
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(client_.Active());  // still writing out
    if (resumes) server.Command("resume");
    stop.join();
    EXPECT_FALSE(client_.Active());
    if (resumes) {
      EXPECT_EQ(unsent, 0u);
      ASSERT_TRUE(server.WaitNth("RECV\t", 2 + kTelegrams, 30s));
      const auto rec = server.Received();
      for (int i = 0; i < kTelegrams; ++i)
        ASSERT_EQ(rec[2 + i], "EINSATZ|UPDATE|" + std::to_string(i) + "|" + pad) << i;
      EXPECT_EQ(LogCount("Telegramme beim Beenden nicht gesendet"), 0);
    } else {
      EXPECT_GT(unsent, static_cast<std::size_t>(kTelegrams / 2));
      EXPECT_LE(unsent, static_cast<std::size_t>(kTelegrams));
      ASSERT_TRUE(WaitForLog(std::to_string(unsent) + " Telegramme beim Beenden nicht gesendet", 5s)) << Log();
    }
  }
}

TEST_F(TelegramLinkTest, SendsFromManyThreadsArriveWholeAndNeverBlock) {
  StandIn server({"--no-echo"});
  Connect(server);
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        client_.sendtelegramm("EINSATZ|UPDATE|" + std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(server.WaitNth("RECV\t", 2 + kThreads * kEach, 20s));
  auto rec = server.Received();
  // Each thread's telegrams arrive whole and in its own order.
  std::vector<int> next(kThreads, 0);
  for (std::size_t i = 2; i < rec.size(); ++i) {
    const std::string prefix = "EINSATZ|UPDATE|";
    ASSERT_TRUE(Starts(rec[i], prefix)) << rec[i];
    std::size_t dash = rec[i].find('-');
    ASSERT_NE(dash, std::string::npos) << rec[i];
    int t = std::stoi(rec[i].substr(prefix.size(), dash - prefix.size()));
    int n = std::stoi(rec[i].substr(dash + 1));
    ASSERT_TRUE(t >= 0 && t < kThreads) << rec[i];
    EXPECT_EQ(n, next[t]++) << rec[i];
  }
  EXPECT_EQ(server.Count("BAD\t"), 0);
}

TEST_F(TelegramLinkTest, FailedRegionalFormatCheckSendsItsTelegram) {
  StandIn server;
  Connect(server);
  std::vector<std::string> rows;
  StopOnExit stop{client_};
  vek::SystemMessageSink sink;
  sink.insert = [&](const std::string& meldung) {
    rows.push_back(meldung);
    return std::string("815");
  };
  sink.send = [&](std::string_view t) { client_.sendtelegramm(t); };
  EXPECT_FALSE(vek::checkTimeFormat(sink, "C"));
  ASSERT_TRUE(server.WaitNth("RECV\t", 3, 5s));
  EXPECT_EQ(server.Received()[2], "UPDATE|SYSMESSAGE|815");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], vek::RegionalFormatWarning());
  EXPECT_TRUE(vek::checkTimeFormat(sink, "de_DE.UTF-8"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(server.Received().size(), 3u);
}

TEST_F(TelegramLinkTest, BothSidesTakeTheKeyFromTheInstallationSettings) {
  auto ini = dir_.Write("vekweb.ini",
                        "[VEK-Server]\r\n"
                        "Schluessel=abcdefghijklmnopqrstuvwxyz0123456789abcdefghij\r\n");
  StandIn server({"--ini", ini.string()});
  client_.SetHost("127.0.0.1");
  client_.SetPort(server.port());
  client_.SetKey(vek::ReadTelegramKey(vek::IniFile(ini)));
  client_.SetReconnectInterval(200ms);
  client_.Activate();
  ASSERT_TRUE(server.WaitNth("RECV\t", 2, 10s));
  EXPECT_EQ(server.Received()[1], "KONFIG|USER|VEKWEB");
  client_.Deactivate();
  // With the built-in key on one side only, nothing deciphers (a frame under
  // another key passes the padding test about once in sixteen and then gives
  // garbage; greet again until one fails).
  client_.SetKey(std::string(vek::kDefaultTelegramKey));
  client_.Activate();
  ASSERT_TRUE(WaitUntil([&] { return client_.Connected(); }, 5s));
  bool failed = WaitForLog("Fehler beim Lesen von Server-Telegramm: ", 1s);
  for (int i = 0; i < 20 && !failed; ++i) {
    server.Command("greet");
    failed = WaitForLog("Fehler beim Lesen von Server-Telegramm: ", 1s);
  }
  EXPECT_TRUE(failed);
  client_.sendtelegramm("EINSATZ|NEW|1");
  ASSERT_TRUE(server.Wait(
      [](const std::string& s) { return Starts(s, "BAD\t2") || Starts(s, "RECV\t2"); }, 5s));
  auto rec = server.Received();
  EXPECT_EQ(std::count(rec.begin(), rec.end(), "EINSATZ|NEW|1"), 0);
  EXPECT_EQ(std::count(rec.begin(), rec.end(), "KONFIG|USER|VEKWEB"), 1);
}

TEST(StandInServer, EndsByItselfAfterItsTimeOrCount) {
  {
    auto t0 = Clock::now();
    StandIn server({"--max-seconds", "1"});
    auto exit = server.Wait([](const std::string& s) { return Starts(s, "EXIT\t"); }, 5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, "EXIT\tmax-seconds");
    EXPECT_EQ(server.proc().Wait(5s), 0);
    EXPECT_LT(Clock::now() - t0, 4s);
  }
  {
    StandIn server({"--max-telegrams", "3"});
    vek::TTelegramClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    client.Activate();
    ASSERT_TRUE(server.WaitNth("RECV\t", 2, 5s));
    client.sendtelegramm("EINSATZ|NEW|1");
    client.sendtelegramm("EINSATZ|NEW|2");
    auto exit = server.Wait([](const std::string& s) { return Starts(s, "EXIT\t"); }, 5s);
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(*exit, "EXIT\tmax-telegrams");
    EXPECT_EQ(server.Received().size(), 3u);
    EXPECT_EQ(server.proc().Wait(5s), 0);
  }
}

}  // namespace
