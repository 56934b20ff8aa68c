// The stand-in central operations server (tests/peers/vekserver_standin) as
// a child process for tests that send telegrams: it records every telegram
// it receives as a line "RECV\t<client>\t<time>\t<telegram>".
//
//   vektest::StandIn standIn;
//   const std::size_t from = standIn.Lines();
//   ... something sends "UPDATE|LF|LAGEN" ...
//   EXPECT_TRUE(standIn.Received("UPDATE|LF|LAGEN", 10s, from));
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/telegramkey.h"
#include "service/telegramlink.h"
#include "support/peerprocess.h"

namespace vektest {

class StandIn {
 public:
  StandIn() {
    using namespace std::chrono_literals;
    proc_ = std::make_unique<PeerProcess>(std::string(VEK_BINARY_DIR) + "/tests/vekserver_standin",
                                          std::vector<std::string>{"--port", "0", "--max-seconds", "600"});
    auto l = proc_->WaitForLine([](const std::string& s) { return s.rfind("LISTEN\t", 0) == 0; }, 10s);
    if (!l) throw std::runtime_error("stand-in did not start");
    port_ = static_cast<std::uint16_t>(std::stoi(l->substr(7)));
  }
  std::uint16_t port() const { return port_; }
  // Waits for a received telegram, from line index `from` on.
  bool Received(const std::string& telegram, std::chrono::milliseconds timeout, std::size_t from) {
    return proc_->WaitForLine([&](const std::string& s) { return TelegramOf(s) == telegram; }, timeout, from)
        .has_value();
  }
  // The telegram of a RECV line, "" for other lines.
  static std::string TelegramOf(const std::string& line) {
    if (line.rfind("RECV\t", 0) != 0) return {};
    const std::size_t tab = line.rfind('\t');
    return line.substr(tab + 1);
  }
  // The telegrams received from line index `from` on, in order.
  std::vector<std::string> TelegramsSince(std::size_t from) const {
    std::vector<std::string> out;
    const auto lines = proc_->Lines();
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].rfind("RECV\t", 0) == 0) out.push_back(TelegramOf(lines[i]));
    return out;
  }
  std::size_t Lines() const { return proc_->LineCount(); }
  std::vector<std::string> All() const { return proc_->Lines(); }

 private:
  std::unique_ptr<PeerProcess> proc_;
  std::uint16_t port_ = 0;
};

// The stand-in with the service's real telegram client connected to it (the
// family's default key). Connected() tells whether the link came up.
class StandInLink {
 public:
  StandInLink() {
    using namespace std::chrono_literals;
    client_.SetHost("127.0.0.1");
    client_.SetPort(standIn_.port());
    client_.SetKey(std::string(vek::kDefaultTelegramKey));
    client_.SetReconnectInterval(200ms);
    client_.Activate();
    for (int i = 0; i < 500 && !client_.Connected(); ++i) std::this_thread::sleep_for(10ms);
  }
  ~StandInLink() { client_.Deactivate(); }
  StandIn& standIn() { return standIn_; }
  vek::TTelegramClient& client() { return client_; }
  bool Connected() const { return client_.Connected(); }

 private:
  StandIn standIn_;
  vek::TTelegramClient client_;
};

}  // namespace vektest
