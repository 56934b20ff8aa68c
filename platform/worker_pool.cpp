#include "platform/worker_pool.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>


namespace vek {

namespace {

constexpr std::uint32_t kWaiting = 0;
constexpr std::uint32_t kHanded = 1;
constexpr std::uint32_t kAsleep = 2;

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

}  // namespace

WorkerPool::WorkerPool(unsigned threads) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.push_back(std::make_unique<Worker>());
  threads_.reserve(threads);
  for (auto& w : workers_) threads_.emplace_back([this, worker = w.get()] { Run(*worker); });
}

WorkerPool::~WorkerPool() {
  Join();
}

// The word goes from waiting to handed by the one who hands a task over;
// the worker sleeps only after it has marked itself asleep, so a task handed
// over before costs no system call on either side.
void WorkerPool::Sleep(Worker& w) {
  std::uint32_t expected = kWaiting;
  if (!w.word.compare_exchange_strong(expected, kAsleep, std::memory_order_acquire)) return;
  while (w.word.load(std::memory_order_acquire) == kAsleep) FutexWait(w.word, kAsleep);
}

void WorkerPool::Wake(Worker& w) {
  if (w.word.exchange(kHanded, std::memory_order_acq_rel) == kAsleep) FutexWakeOne(w.word);
}

void WorkerPool::Post(std::function<void()> task) {
  Worker* idle = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (ending_) return;  // the task goes when this returns, outside the lock
    if (idle_.empty()) {
      queue_.push_back(std::move(task));
      return;
    }
    idle = idle_.back();
    idle_.pop_back();
    idle->task = std::move(task);
  }
  Wake(*idle);
}

std::size_t WorkerPool::idle() {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void WorkerPool::Run(Worker& self) {
  std::function<void()> task;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (!queue_.empty()) {
        task = std::move(queue_.front());
        queue_.pop_front();
      } else if (ending_) {
        return;
      } else {
        self.word.store(kWaiting, std::memory_order_relaxed);
        idle_.push_back(&self);
        lock.unlock();
        Sleep(self);
        task = std::move(self.task);
        self.task = nullptr;
        if (!task) continue;  // woken for the end
      }
    }
    try {
      task();
    } catch (...) {
    }
    task = nullptr;
  }
}

void WorkerPool::Join() {
  std::lock_guard joining(joinMutex_);
  std::vector<Worker*> idle;
  {
    std::lock_guard lock(mutex_);
    if (ending_ && threads_.empty()) return;
    ending_ = true;
    idle.swap(idle_);
  }
  for (Worker* w : idle) Wake(*w);
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

}  // namespace vek
