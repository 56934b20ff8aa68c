// The telegram link under load: telegrams sent at a steady rate to the
// stand-in central server, which echoes each back; every telegram carries
// its send time, so its echo gives the lag through the link's queue and the
// server. Prints, per rate, the telegrams sent, the lag (median, p99, max)
// and the deepest queue; at the end the stop's drain: the telegrams still
// queued, the time the stop took to write them and what it left unsent.
//
//   telegramlag_bench PORT RATE[,RATE...] SECONDS
//
// The first rate is the anchor (a link with no load to speak of).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "service/telegramlink.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Lags {
  std::mutex mu;
  std::vector<double> ms;
  Clock::time_point start;
};

double Pick(std::vector<double>& v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: telegramlag_bench PORT RATE[,RATE...] SECONDS\n");
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  std::vector<int> rates;
  std::stringstream list(argv[2]);
  for (std::string r; std::getline(list, r, ',');) rates.push_back(std::max(1, std::atoi(r.c_str())));
  const int seconds = std::max(1, std::atoi(argv[3]));

  Lags lags;
  lags.start = Clock::now();
  vek::TTelegramClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.SetReconnectInterval(std::chrono::milliseconds(200));
  client.SetMaxQueuedBytes(256u << 20);
  client.SetOnTelegram([&](const std::string& t) {
    // BENCH|<send time in microseconds>|...
    if (t.rfind("BENCH|", 0) != 0) return;
    const double sent = std::atof(t.c_str() + 6) / 1000.0;
    const double now = Millis(Clock::now() - lags.start);
    std::lock_guard lock(lags.mu);
    lags.ms.push_back(now - sent);
  });
  client.Activate();
  for (int i = 0; i < 500 && !client.Connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!client.Connected()) {
    std::fprintf(stderr, "telegramlag_bench: no link to port %u\n", port);
    return 1;
  }
  const std::string pad(160, 'x');  // about the size of an operation's telegram with its key words
  std::printf("%-10s %8s %10s %10s %10s %10s\n", "rate/s", "sent", "lag p50", "lag p99", "lag max", "queue max");
  for (const int rate : rates) {
    {
      std::lock_guard lock(lags.mu);
      lags.ms.clear();
    }
    const auto begin = Clock::now();
    const auto every = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    std::size_t sent = 0, deepest = 0;
    for (auto next = begin; Clock::now() - begin < std::chrono::seconds(seconds); next += every) {
      std::this_thread::sleep_until(next);
      const long long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - lags.start).count();
      client.sendtelegramm("BENCH|" + std::to_string(us) + "|" + pad);
      ++sent;
      deepest = std::max(deepest, client.Queued());
    }
    // The echoes of this rate, for at most as long again.
    const auto wait = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      std::size_t got;
      {
        std::lock_guard lock(lags.mu);
        got = lags.ms.size();
      }
      if (got >= sent || Clock::now() > wait) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<double> v;
    {
      std::lock_guard lock(lags.mu);
      v = lags.ms;
    }
    const double mx = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    std::printf("%-10d %8zu %8.1fms %8.1fms %8.1fms %10zu   (%zu of %zu echoed)\n", rate, sent, Pick(v, 0.5),
                Pick(v, 0.99), mx, deepest, v.size(), sent);
  }
  // The stop with the last rate's load queued: a burst, then the stop.
  const int burst = rates.back() * 10;
  for (int i = 0; i < burst; ++i) client.sendtelegramm("BENCH|0|" + pad);
  const std::size_t queued = client.Queued();
  const auto stopAt = Clock::now();
  const std::size_t unsent = client.Deactivate(std::chrono::seconds(10));
  std::printf("stop: %zu queued of a burst of %d, written in %.1f ms, %zu unsent (bound 10 s)\n", queued, burst,
              Millis(Clock::now() - stopAt), unsent);
  return 0;
}
