// The main loop: events in order on one thread, waiting posts, timers that
// tick a full interval after their handler, and the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mainloop.h"

namespace {

using namespace std::chrono_literals;

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 5000ms) {
  // The condition is tested before the deadline, so a true one returns at once and the timeout
  // matters only on failure. The predicate runs on the calling thread and must take whatever lock
  // its data needs.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

TEST(MainLoop, EventsFromManyThreadsRunInOrderPerThreadOnTheLoopThread) {
  vek::MainLoop loop;
  loop.Start();
  std::mutex m;
  std::vector<std::pair<int, int>> seen;  // (poster, sequence)
  std::atomic<int> offThread{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; ++p)
    posters.emplace_back([&, p] {
      // The event copies p and i, because it may run after this iteration, or the whole posting
      // thread, is over.
      for (int i = 0; i < 500; ++i)
        loop.Post([&, p, i] {
          if (!loop.InLoopThread()) ++offThread;
          std::lock_guard lock(m);
          seen.emplace_back(p, i);
        });
    });
  for (auto& t : posters) t.join();
  // All posters have been joined, so this empty event queues behind their 2000; once it returns,
  // they have all run and seen can be read without the lock.
  loop.PostAndWait([] {});
  EXPECT_EQ(offThread, 0);
  ASSERT_EQ(seen.size(), 2000u);
  std::vector<int> next(4, 0);
  // Posters may interleave freely, but each one's numbers must rise without gaps. After a gap,
  // counting resumes from the number seen, so 0, 1, 3 reports one failure rather than one for
  // every later event.
  for (const auto& [p, i] : seen) {
    EXPECT_EQ(i, next[p]) << "poster " << p;
    next[p] = i + 1;
  }
  EXPECT_FALSE(loop.InLoopThread());
}

TEST(MainLoop, PostAndWaitRunsOnLoopAndInlineWhenNotRunning) {
  vek::MainLoop loop;
  std::thread::id ran;
  loop.PostAndWait([&] { ran = std::this_thread::get_id(); });  // not started: inline
  EXPECT_EQ(ran, std::this_thread::get_id());

  loop.Start();
  loop.PostAndWait([&] {
    ran = std::this_thread::get_id();
    // From the loop itself it must not wait for itself.
    bool inner = false;
    loop.PostAndWait([&] { inner = true; });
    EXPECT_TRUE(inner);
  });
  EXPECT_NE(ran, std::this_thread::get_id());
}

TEST(MainLoop, TimerTicksAFullIntervalAfterItsHandlerAndCanBeToggled) {
  vek::MainLoop loop;
  loop.Start();
  std::mutex m;
  std::vector<std::chrono::steady_clock::time_point> ticks;
  const auto id = loop.AddTimer(40ms, [&] {
    {
      // Held only for the push, so the polling test thread is not shut out during the slow part of
      // the handler.
      std::lock_guard lock(m);
      ticks.push_back(std::chrono::steady_clock::now());
    }
    std::this_thread::sleep_for(30ms);  // a slow handler
  });
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard lock(m);
    return ticks.size() >= 4;
  }));
  loop.SetEnabled(id, false);
  EXPECT_FALSE(loop.enabled(id));
  {
    std::lock_guard lock(m);
    for (std::size_t i = 1; i < ticks.size(); ++i)
      EXPECT_GE(ticks[i] - ticks[i - 1], 70ms) << "tick " << i;  // 30 ms handler + 40 ms
  }
  // A handler may still be running when the timer is disabled. Waiting for an event behind it lets
  // its tick be counted in stoppedAt.
  loop.PostAndWait([] {});
  std::size_t stoppedAt;
  {
    std::lock_guard lock(m);
    stoppedAt = ticks.size();
  }
  // Longer than two rounds of 70 ms, so a timer still running would show.
  std::this_thread::sleep_for(150ms);
  {
    std::lock_guard lock(m);
    EXPECT_EQ(ticks.size(), stoppedAt);
  }
  loop.SetEnabled(id, true);
  EXPECT_TRUE(WaitFor([&] {
    std::lock_guard lock(m);
    return ticks.size() > stoppedAt;
  }));
}

TEST(MainLoop, DisabledTimerNeverFiresAndIntervalChangeApplies) {
  vek::MainLoop loop;
  loop.Start();
  std::atomic<int> fired{0};
  const auto id = loop.AddTimer(10ms, [&] { ++fired; }, false);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(fired, 0);
  // Set before enabling, so the first wait must already use the hour; at 10 ms the timer would
  // fire several times in the sleep below.
  loop.SetInterval(id, 1h);
  loop.SetEnabled(id, true);
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(fired, 0);
  // The timer is already waiting out its hour. The change must shorten that wait, or WaitFor gives
  // up after five seconds.
  loop.SetInterval(id, 10ms);
  EXPECT_TRUE(WaitFor([&] { return fired > 0; }));
}

TEST(MainLoop, StopRunsQueuedEventsThenDropsLaterOnes) {
  vek::MainLoop loop;
  std::atomic<int> ran{0};
  std::atomic<bool> release{false};
  loop.Start();
  // Holds the loop in its first event, so the ten that follow are still queued when the stop is
  // requested.
  loop.Post([&] {
    while (!release) std::this_thread::sleep_for(1ms);
    ++ran;
  });
  for (int i = 0; i < 10; ++i) loop.Post([&] { ++ran; });
  // Stop needs a thread of its own: this one still has to set release, and Stop must not return
  // before the queue is done, as the count of 1 + 10 after the join requires.
  std::thread stopper([&] { loop.Stop(); });
  std::this_thread::sleep_for(20ms);
  release = true;
  stopper.join();
  EXPECT_EQ(ran, 11);
  EXPECT_FALSE(loop.running());
  // After the stop a plain post is dropped, while PostAndWait runs its function inline, so its
  // caller never hangs.
  loop.Post([&] { ++ran; });
  bool inlineRan = false;
  loop.PostAndWait([&] { inlineRan = true; });
  EXPECT_TRUE(inlineRan);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ran, 11);
}

TEST(MainLoop, RunOnCallingThreadUntilStopFromAnEvent) {
  vek::MainLoop loop;
  std::atomic<int> ticks{0};
  // The handler runs inside Run on this thread, so Stop must not wait for the loop to end here. No
  // fourth tick may follow it.
  loop.AddTimer(5ms, [&] {
    if (++ticks == 3) loop.Stop();
  });
  loop.Run();  // returns once the timer stopped it
  EXPECT_EQ(ticks, 3);
}

TEST(MainLoop, ThrowingEventDoesNotEndTheLoop) {
  vek::MainLoop loop;
  loop.Start();
  // An exception leaving a thread's function would terminate the process, so the loop has to catch
  // it around the event and go on to the next.
  loop.Post([] { throw std::runtime_error("x"); });
  bool after = false;
  loop.PostAndWait([&] { after = true; });
  EXPECT_TRUE(after);
}

}  // namespace
