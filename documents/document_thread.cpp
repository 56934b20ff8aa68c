/*
 * Runs jobs on two process-long threads, each with its own queue: one for strings, whose callers
 * wait, and one that hands back a future. Start queues a task under the mutex and wakes Run, which
 * executes it outside the lock so that others can queue meanwhile.
 */
#include "documents/document_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vek {

namespace {

template <typename Result>
class DocumentThread {
 public:
  DocumentThread() : thread_([this] { Run(); }) { thread_.detach(); }

  bool OnIt() const { return std::this_thread::get_id() == id_; }

  std::future<Result> Start(std::function<Result()> job) {
    std::packaged_task<Result()> task(std::move(job));
    std::future<Result> result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.push_back(std::move(task));
    }
    cv_.notify_one();
    return result;
  }

 private:
  void Run() {
    id_ = std::this_thread::get_id();
    for (;;) {
      std::packaged_task<Result()> task;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return !jobs_.empty(); });
        task = std::move(jobs_.front());
        jobs_.pop_front();
      }
      task();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::packaged_task<Result()>> jobs_;
  std::thread::id id_;
  // Declared last, so the mutex, condition and queue exist before Run uses them.
  std::thread thread_;  // lives for the rest of the process
};

}  // namespace

std::string RunOnDocumentThread(const std::function<std::string()>& job) {
  static auto* thread = new DocumentThread<std::string>();  // never ends: Qt's caches stay with it
  // Queued instead, it would wait for the very thread it runs on and deadlock.
  if (thread->OnIt()) return job();  // a document drawn inside a job
  return thread->Start(job).get();
}

std::future<void> RunBesideDocumentThread(std::function<void()> job) {
  static auto* thread = new DocumentThread<void>();  // never ends, as the document thread
  return thread->Start(std::move(job));
}

}  // namespace vek
