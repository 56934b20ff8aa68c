// The main loop: one thread that runs queued events and timers one after
// another, in the order they were posted. Timers tick again a full interval
// after their handler has returned. Either Run() on the calling thread or
// Start() a thread of its own; Stop() ends both.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vek {

class MainLoop {
 public:
  using TimerId = std::uint64_t;

  MainLoop();
  ~MainLoop();  // stops and joins its own thread
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;

  // Runs the loop on the calling thread until Stop().
  void Run();
  // Runs the loop on a thread of its own.
  void Start();
  // Ends the loop after the event that runs now; the events still queued
  // are run first (no timer fires any more). Events posted after the stop
  // are dropped. Joins the own thread unless called from the loop itself.
  void Stop();
  bool running() const;
  // True on the thread that runs the loop.
  bool InLoopThread() const;

  // Queues fn; it runs on the loop thread after everything queued before.
  void Post(std::function<void()> fn);
  // Runs fn on the loop thread and waits until it has run. On the loop
  // thread itself, or when the loop does not run, fn runs at once on the
  // calling thread.
  void PostAndWait(const std::function<void()>& fn);

  // A timer that calls fn every interval while enabled. Exceptions from fn
  // are caught and dropped.
  TimerId AddTimer(std::chrono::milliseconds interval, std::function<void()> fn,
                   bool enabled = true);
  // Changes the interval; an enabled timer then starts a full interval anew.
  void SetInterval(TimerId id, std::chrono::milliseconds interval);
  // Enables (counting a full interval from now) or disables a timer.
  void SetEnabled(TimerId id, bool enabled);
  bool enabled(TimerId id) const;
  void RemoveTimer(TimerId id);
  // Disables every timer.
  void StopTimers();

 private:
  using SteadyClock = std::chrono::steady_clock;
  struct Timer {
    std::chrono::milliseconds interval;
    std::function<void()> fn;
    bool enabled = false;
    SteadyClock::time_point due;
    std::uint64_t generation = 0;  // bumped by every change, so a tick in flight does not re-arm
  };

  void Loop();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
  bool running_ = false;
  bool stopRequested_ = false;
  std::thread::id loopThread_;
  std::thread own_;
};

}  // namespace vek
