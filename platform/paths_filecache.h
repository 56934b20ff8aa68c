// Contents of files kept in memory while the file stays unchanged on disk.
// A file counts as unchanged while device, inode, size, modification and
// change time are the same; every lookup takes the stamp anew, so an edited
// or replaced file is read again on the next call. A stamp taken while the
// file's change time is still within the last seconds is not trusted (two
// writes within one tick of the file system clock could leave the same
// stamp), so a file that has just been written is read again until it has
// settled.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace vek::paths {

struct FileStamp {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modified = 0;  // nanoseconds since the epoch
  long long changed = 0;
  bool regular = false;     // a regular file (links followed)
  bool directory = false;
  bool settled = false;     // changed long enough before the stamp was taken

  bool SameAs(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified == o.modified &&
           changed == o.changed && regular == o.regular && directory == o.directory;
  }
};

// The stamp of a file (links followed); nothing when it cannot be had.
std::optional<FileStamp> StampOf(const std::filesystem::path& file);
// The stamp from what stat gave, settled as of now.
FileStamp StampFromStat(const struct stat& st);

// A bounded cache of values derived from files (their text, a listing),
// keyed by path and valid for one stamp. Thread-safe.
template <typename Value>
class StampedCache {
 public:
  StampedCache(std::size_t maxEntries, std::size_t maxBytes)
      : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // The value stored for the path when its stamp is still the given one.
  std::shared_ptr<const Value> Find(const std::string& path, const FileStamp& stamp) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it == entries_.end() || !it->second.stamp.SameAs(stamp)) return nullptr;
    return it->second.value;
  }

  // Keeps the value for the path and stamp; an unsettled stamp or a value
  // larger than the cache is not kept (and drops what was kept for the path).
  void Store(const std::string& path, const FileStamp& stamp, std::shared_ptr<const Value> value,
             std::size_t bytes) {
    // What leaves the cache is released after the lock.
    std::unordered_map<std::string, Entry> gone;
    std::shared_ptr<const Value> replaced;
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end()) {
      bytes_ -= it->second.bytes;
      replaced = std::move(it->second.value);
      entries_.erase(it);
    }
    if (!stamp.settled || bytes > maxBytes_ || !value) return;
    if (entries_.size() >= maxEntries_ || bytes_ + bytes > maxBytes_) {
      gone.swap(entries_);  // simple and rare: the working set is small
      bytes_ = 0;
    }
    entries_.emplace(path, Entry{stamp, std::move(value), bytes});
    bytes_ += bytes;
  }

  std::size_t entries() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  std::size_t bytes() const {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<const Value> value;
    std::size_t bytes;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t bytes_ = 0;
  const std::size_t maxEntries_;
  const std::size_t maxBytes_;
};

}  // namespace vek::paths
