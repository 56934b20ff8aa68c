#include "platform/clock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace vek::clock {

namespace {

std::atomic<bool> g_replaced{false};
std::mutex g_mutex;
std::shared_ptr<std::function<TimePoint()>> g_now;  // guarded by g_mutex

}  // namespace

TimePoint Now() {
  if (!g_replaced.load(std::memory_order_acquire)) return std::chrono::system_clock::now();
  std::shared_ptr<std::function<TimePoint()>> fn;
  {
    std::lock_guard lock(g_mutex);
    fn = g_now;
  }
  if (!fn) return std::chrono::system_clock::now();
  return (*fn)();
}

void SetNowForTests(std::function<TimePoint()> now) {
  std::lock_guard lock(g_mutex);
  if (now) {
    g_now = std::make_shared<std::function<TimePoint()>>(std::move(now));
    g_replaced.store(true, std::memory_order_release);
  } else {
    g_now.reset();
    g_replaced.store(false, std::memory_order_release);
  }
}

std::tm LocalTime(TimePoint t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(t));
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

TimePoint FromLocalTime(std::tm tm) {
  // A broken-down time made by hand (not by LocalTime) says nothing reliable
  // about daylight saving time: let the library decide.
  if (tm.tm_zone == nullptr) tm.tm_isdst = -1;
  const std::time_t secs = mktime(&tm);
  return std::chrono::system_clock::from_time_t(secs);
}

}  // namespace vek::clock
