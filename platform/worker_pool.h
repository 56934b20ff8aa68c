// The threads that run the HTTP server's handlers. A task goes straight to
// the thread that became idle last (its caches are warm, and the database
// pool gives it back the connection it used last), which is woken alone on a
// word of its own; no other thread wakes to find nothing to do. With every
// thread busy, tasks wait in the order they came.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vek {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // Join()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // From any thread. A task that throws is left (the thread goes on).
  // After Join the task is dropped unrun.
  void Post(std::function<void()> task);
  // Runs what is queued, then ends the threads.
  void Join();

  // Threads waiting for a task.
  std::size_t idle();

 private:
  struct Worker {
    // 0: waiting for a task, 1: a task handed over (or the end), 2: asleep.
    std::atomic<std::uint32_t> word{0};
    std::function<void()> task;  // handed over under mutex_
  };
  void Run(Worker& self);
  static void Wake(Worker& w);
  static void Sleep(Worker& w);

  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::vector<Worker*> idle_;  // the last one became idle last
  bool ending_ = false;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<std::thread> threads_;
  std::mutex joinMutex_;
};

}  // namespace vek
