#include "documents/document_thread.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace vek {

namespace {

class DocumentThread {
 public:
  DocumentThread() : thread_([this] { Run(); }) { thread_.detach(); }

  std::string Call(const std::function<std::string()>& job) {
    if (std::this_thread::get_id() == id_) return job();  // a document drawn inside a job
    std::packaged_task<std::string()> task(job);
    std::future<std::string> result = task.get_future();
    {
      std::lock_guard<std::mutex> lock(mu_);
      jobs_.push_back(std::move(task));
    }
    cv_.notify_one();
    return result.get();
  }

 private:
  void Run() {
    id_ = std::this_thread::get_id();
    for (;;) {
      std::packaged_task<std::string()> task;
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
  std::deque<std::packaged_task<std::string()>> jobs_;
  std::thread::id id_;
  std::thread thread_;  // lives for the rest of the process
};

}  // namespace

std::string RunOnDocumentThread(const std::function<std::string()>& job) {
  static DocumentThread* thread = new DocumentThread();  // never ends: Qt's caches stay with it
  return thread->Call(job);
}

}  // namespace vek
