// The kept previews of stored photos (FotoPreview).
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "operations/einsatzfoto.h"

namespace vek {

namespace {

using Preview = std::shared_ptr<const std::string>;

// Makes previews on demand and keeps the most recently served ones. The mutex guards all fields:
// kept_ and order_ hold the same ids, bytes_ is the total size of the kept previews, and making_
// holds those still being made.
class PreviewCache {
 public:
  // Reading and scaling run without the lock, so other ids are served meanwhile; callers asking
  // for the same id wait for the one result. A failure reaches the waiting callers too and is not
  // kept, so a later call tries again.
  Preview Get(const std::string& id, const std::function<std::string()>& picture) {
    std::unique_lock lock(mutex_);
    if (auto it = kept_.find(id); it != kept_.end()) {
      // splice moves the list node without invalidating iterators, so the entry's pos stays valid.
      order_.splice(order_.begin(), order_, it->second.pos);
      return it->second.preview;
    }
    if (auto it = making_.find(id); it != making_.end()) {
      std::shared_future<Preview> pending = it->second;
      // The maker needs the mutex to finish, so waiting with it held would block both for good.
      lock.unlock();
      return pending.get();
    }
    std::promise<Preview> promise;
    making_.emplace(id, promise.get_future().share());
    lock.unlock();
    Preview preview;
    try {
      preview = std::make_shared<const std::string>(ScaleJPEG(picture(), kFotoPreviewSide));
    } catch (...) {
      lock.lock();
      making_.erase(id);
      promise.set_exception(std::current_exception());
      throw;
    }
    lock.lock();
    making_.erase(id);
    Keep(id, preview);
    promise.set_value(preview);
    return preview;
  }

 private:
  struct Entry {
    Preview preview;
    std::list<std::string>::iterator pos;
  };

  void Keep(const std::string& id, const Preview& preview) {
    // A preview above the limit is still returned by Get, just not kept.
    if (preview->size() > kFotoPreviewLargestKept || kept_.contains(id)) return;
    order_.push_front(id);
    kept_.emplace(id, Entry{preview, order_.begin()});
    bytes_ += preview->size();
    while (kept_.size() > kFotoPreviewsKept || bytes_ > kFotoPreviewBytesKept) {
      const auto last = kept_.find(order_.back());
      bytes_ -= last->second.preview->size();
      kept_.erase(last);
      order_.pop_back();
    }
  }

  std::mutex mutex_;
  std::list<std::string> order_;  // most recently served first
  std::unordered_map<std::string, Entry> kept_;
  std::unordered_map<std::string, std::shared_future<Preview>> making_;
  std::size_t bytes_ = 0;
};

PreviewCache& Cache() {
  static PreviewCache cache;
  return cache;
}

}  // namespace

std::shared_ptr<const std::string> FotoPreview(const std::string& key, const std::function<std::string()>& picture) {
  return Cache().Get(key, picture);
}

}  // namespace vek
