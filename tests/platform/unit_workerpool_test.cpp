// The worker pool: every task runs, as many at once as there are threads,
// the thread idle last takes the next task, no wake-up is lost under load,
// and the end runs what is queued and drops what comes after.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/worker_pool.h"

namespace {

using namespace std::chrono_literals;

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds timeout = 10000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WorkerPool, AsManyTasksRunAtOnceAsThereAreThreads) {
  constexpr int kThreads = 6;
  vek::WorkerPool pool(kThreads);
  std::mutex m;
  std::condition_variable cv;
  int inside = 0;
  std::atomic<int> together{0};
  for (int i = 0; i < kThreads; ++i)
    pool.Post([&] {
      std::unique_lock lock(m);
      ++inside;
      cv.notify_all();
      if (cv.wait_for(lock, 10s, [&] { return inside >= kThreads; })) ++together;
    });
  EXPECT_TRUE(WaitFor([&] { return together == kThreads; }));
}

TEST(WorkerPool, TheThreadIdleLastTakesTheNextTask) {
  constexpr unsigned kThreads = 4;
  vek::WorkerPool pool(kThreads);
  ASSERT_TRUE(WaitFor([&] { return pool.idle() == kThreads; }));
  std::set<std::thread::id> ran;
  for (int i = 0; i < 20; ++i) {
    std::promise<std::thread::id> done;
    pool.Post([&] { done.set_value(std::this_thread::get_id()); });
    ran.insert(done.get_future().get());
    ASSERT_TRUE(WaitFor([&] { return pool.idle() == kThreads; }));
  }
  EXPECT_EQ(ran.size(), 1u);
}

TEST(WorkerPool, NoTaskIsLostWhenManyPostAtOnce) {
  constexpr int kPosters = 8;
  constexpr int kEach = 20000;
  vek::WorkerPool pool(4);
  std::atomic<int> ran{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p)
    posters.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        pool.Post([&] { ++ran; });
        if (i % 64 == 0) std::this_thread::yield();  // let workers fall asleep in between
      }
    });
  for (auto& t : posters) t.join();
  EXPECT_TRUE(WaitFor([&] { return ran == kPosters * kEach; })) << ran;
}

TEST(WorkerPool, AThrowingTaskLeavesItsThreadWorking) {
  vek::WorkerPool pool(1);
  pool.Post([] { throw std::runtime_error("kaputt"); });
  std::promise<void> after;
  pool.Post([&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(10s), std::future_status::ready);
}

TEST(WorkerPool, JoinRunsWhatIsQueuedAndDropsWhatComesAfter) {
  vek::WorkerPool pool(1);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::atomic<int> ran{0};
  pool.Post([released] { released.wait(); });
  for (int i = 0; i < 5; ++i) pool.Post([&] { ++ran; });  // queued behind the first
  std::thread joiner([&] { pool.Join(); });
  std::this_thread::sleep_for(50ms);
  release.set_value();
  joiner.join();
  EXPECT_EQ(ran, 5);
  // After the end a task is dropped unrun, and what it holds is let go.
  auto held = std::make_shared<int>(1);
  pool.Post([&, held] { ++ran; });
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(ran, 5);
}

}  // namespace
