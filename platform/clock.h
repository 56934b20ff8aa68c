// The one clock of the program. Tests replace it to move time (rotation at a
// day change, session expiry and the like).
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>

namespace vek::clock {

using TimePoint = std::chrono::system_clock::time_point;

// Now, from the system clock unless a test has set its own.
TimePoint Now();

// Tests: replace the clock; an empty function restores the system clock.
void SetNowForTests(std::function<TimePoint()> now);

// Local broken-down time of a time point (the service works in local time).
std::tm LocalTime(TimePoint t);
// Local broken-down time back to a time point (whole seconds). A time not
// made by LocalTime lets the library decide on daylight saving time.
TimePoint FromLocalTime(std::tm tm);

// A settable clock for tests: SetNowForTests(fake.fn()). It may be read by
// other threads while the test moves it.
class FakeClock {
 public:
  explicit FakeClock(TimePoint start) : now_(start) {}
  TimePoint now() const { return now_.load(); }
  void Set(TimePoint t) { now_.store(t); }
  void Advance(std::chrono::seconds s) { now_.store(now_.load() + s); }
  std::function<TimePoint()> fn() { return [this] { return now_.load(); }; }

 private:
  std::atomic<TimePoint> now_;
};

}  // namespace vek::clock
