/*
 * Runs queued events and timer handlers one at a time on a single thread, either the caller's or
 * one it starts itself. The queue, the timers and the state flags are shared under mutex_, while
 * handlers run with it released, so they may call back into the loop. Each change that could give
 * the loop something new to do notifies wake_, and Loop then looks at everything again.
 */
#include "platform/mainloop.h"

#include <future>

namespace vek {

MainLoop::MainLoop() = default;

MainLoop::~MainLoop() {
  Stop();
  if (own_.joinable() && own_.get_id() != std::this_thread::get_id()) own_.join();
  if (own_.joinable()) own_.detach();
}

void MainLoop::Run() {
  {
    std::lock_guard lock(mutex_);
    // stopRequested_ is never reset, so a loop that was stopped, even before its start, cannot run
    // again.
    if (running_ || stopRequested_) return;
    running_ = true;
    loopThread_ = std::this_thread::get_id();
  }
  Loop();
}

void MainLoop::Start() {
  std::lock_guard lock(mutex_);
  if (running_ || stopRequested_ || own_.joinable()) return;
  // Set before the thread exists, so a PostAndWait right after Start queues its call instead of
  // running it on the caller's thread.
  running_ = true;
  own_ = std::thread([this] {
    {
      std::lock_guard inner(mutex_);
      loopThread_ = std::this_thread::get_id();
    }
    Loop();
  });
}

void MainLoop::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  wake_.notify_all();
  // Joined with the mutex released, because Loop needs it to drain the queue and finish.
  if (own_.joinable() && own_.get_id() != std::this_thread::get_id()) own_.join();
}

bool MainLoop::running() const {
  std::lock_guard lock(mutex_);
  return running_ && !stopRequested_;
}

bool MainLoop::InLoopThread() const {
  std::lock_guard lock(mutex_);
  return running_ && loopThread_ == std::this_thread::get_id();
}

void MainLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    if (stopRequested_) return;
    queue_.push_back(std::move(fn));
  }
  wake_.notify_all();
}

void MainLoop::PostAndWait(const std::function<void()>& fn) {
  std::promise<void> done;
  auto future = done.get_future();
  {
    std::unique_lock lock(mutex_);
    const bool inline_ = !running_ || stopRequested_ || loopThread_ == std::this_thread::get_id();
    if (!inline_) {
      // The references stay valid because the caller blocks until set_value. Exceptions are
      // swallowed here so that the caller is woken even then; the direct call below lets them
      // through.
      queue_.push_back([&fn, &done] {
        try {
          fn();
        } catch (...) {
        }
        done.set_value();
      });
    } else {
      lock.unlock();
      fn();
      return;
    }
  }
  wake_.notify_all();
  future.wait();
}

MainLoop::TimerId MainLoop::AddTimer(std::chrono::milliseconds interval, std::function<void()> fn,
                                     bool enabled) {
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextTimer_++;
    Timer& t = timers_[id];
    t.interval = interval;
    t.fn = std::move(fn);
    t.enabled = enabled;
    t.due = SteadyClock::now() + interval;
  }
  wake_.notify_all();
  return id;
}

void MainLoop::SetInterval(TimerId id, std::chrono::milliseconds interval) {
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.interval = interval;
    it->second.due = SteadyClock::now() + interval;
    ++it->second.generation;
  }
  wake_.notify_all();
}

void MainLoop::SetEnabled(TimerId id, bool enabled) {
  {
    std::lock_guard lock(mutex_);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second.enabled = enabled;
    it->second.due = SteadyClock::now() + it->second.interval;
    ++it->second.generation;
  }
  wake_.notify_all();
}

bool MainLoop::enabled(TimerId id) const {
  std::lock_guard lock(mutex_);
  auto it = timers_.find(id);
  return it != timers_.end() && it->second.enabled;
}

void MainLoop::RemoveTimer(TimerId id) {
  std::function<void()> gone;  // released after the lock
  std::lock_guard lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  gone = std::move(it->second.fn);
  timers_.erase(it);
}

void MainLoop::StopTimers() {
  std::lock_guard lock(mutex_);
  for (auto& [id, t] : timers_) {
    t.enabled = false;
    ++t.generation;
  }
}

void MainLoop::Loop() {
  std::unique_lock lock(mutex_);
  // Runs the first queued event outside the lock; a failing event is dropped.
  auto runFirst = [&] {
    auto fn = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      fn();
    } catch (...) {
    }
    fn = nullptr;  // what it holds goes outside the lock
    lock.lock();
  };
  while (!stopRequested_) {
    if (!queue_.empty()) {
      runFirst();
      continue;
    }
    // The earliest enabled timer.
    auto next = timers_.end();
    // The comparison is strict and the map ordered by id, so of two timers due at the same moment
    // the lower id goes first.
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
      if (it->second.enabled && (next == timers_.end() || it->second.due < next->second.due))
        next = it;
    if (next == timers_.end()) {
      wake_.wait(lock);
      continue;
    }
    if (SteadyClock::now() < next->second.due) {
      wake_.wait_until(lock, next->second.due);
      continue;
    }
    const TimerId id = next->first;
    // The handler may change or remove its timer while the lock is free, so only the id, the
    // generation and a copy of fn are carried across, no iterator.
    const std::uint64_t generation = next->second.generation;
    auto fn = next->second.fn;
    lock.unlock();
    try {
      fn();
    } catch (...) {
    }
    // The copy may be the last one (the timer removed meanwhile).
    fn = nullptr;
    lock.lock();
    auto it = timers_.find(id);
    // With a 100 ms interval and a handler taking 30 ms, ticks start at least 130 ms apart. A
    // changed generation leaves due as SetInterval or SetEnabled set it meanwhile.
    if (it != timers_.end() && it->second.generation == generation)
      it->second.due = SteadyClock::now() + it->second.interval;
  }
  // Events queued before the stop still run; timers no longer fire.
  while (!queue_.empty()) runFirst();
  running_ = false;
}

}  // namespace vek
