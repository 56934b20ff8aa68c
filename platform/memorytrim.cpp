/*
 * Counts the bytes of freed answers and has one background thread call the release function once
 * enough has gathered. AnswerFreed decides, and Request sets wanted_ and starts the thread on
 * first use. Requests that come before the thread clears the flag share one trim.
 */
#include "platform/memorytrim.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vek::memory {

namespace {

using namespace std::chrono_literals;

void TrimCLibrary() { malloc_trim(0); }

std::atomic<ReleaseFunction>& TheRelease() {
  static std::atomic<ReleaseFunction> release{&TrimCLibrary};
  return release;
}

class Trimmer {
 public:
  ~Trimmer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Request() {
    {
      std::lock_guard lock(mutex_);
      wanted_ = true;
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_all();
  }

  std::size_t count() const { return count_.load(); }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stop_ || wanted_; });
      if (stop_) return;
      // answers freed in the same moment give one trim
      wake_.wait_for(lock, 200ms, [&] { return stop_; });
      if (stop_) return;
      // Cleared before the release, so a request arriving during it or the pause leads to another
      // trim.
      wanted_ = false;
      lock.unlock();
      TheRelease().load()();
      ++count_;
      // Together with the 200 ms gathering wait this keeps trims at least about a second apart.
      std::this_thread::sleep_for(800ms);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool wanted_ = false;
  bool stop_ = false;
  std::atomic<std::size_t> count_{0};
  std::thread thread_;
};

Trimmer& TheTrimmer() {
  static Trimmer trimmer;
  return trimmer;
}

std::atomic<std::size_t>& FreedSinceTrim() {
  static std::atomic<std::size_t> bytes{0};
  return bytes;
}

}  // namespace

void FixAllocatorThresholds() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnPages));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kOwnPages));
}

void AnswerFreed(std::size_t bytes) {
  // fetch_add gives the sum before this answer, hence the second addition. Of answers of 3 MiB
  // each, the sixth brings the sum to 18 MiB and asks for a trim.
  const std::size_t together = FreedSinceTrim().fetch_add(bytes) + bytes;
  if (bytes >= kLargeAnswer || together >= kManyAnswers) {
    FreedSinceTrim() = 0;
    TheTrimmer().Request();
  }
}

void SetReleaseFunction(ReleaseFunction release) { TheRelease() = release ? release : &TrimCLibrary; }

std::size_t TrimCount() { return TheTrimmer().count(); }

}  // namespace vek::memory
