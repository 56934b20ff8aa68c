#include "platform/paths_watch.h"

#include <linux/magic.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "platform/text.h"

namespace vek::paths::watch {

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// What happens to a file's content or rights: it matters only for names a
// kept look-up depends on (the service's own log in the program folder
// changes all the time and touches none).
constexpr std::uint32_t kContent = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;
constexpr std::uint32_t kEntries = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::size_t kMaxFolders = 1024;
constexpr std::size_t kMaxNames = 16384;

struct State {
  State() : fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  const int fd;
  // Read without the mutex on the common road (nothing queued).
  std::atomic<bool> enabled{true};
  std::atomic<std::uint64_t> generation{1};
  std::atomic<int> reading{0};  // threads reading the queue under the mutex
  std::mutex mutex;
  std::unordered_map<int, std::string> folderOf;  // watch -> folder
  std::unordered_map<std::string, int> watchOf;   // folder -> watch
  std::unordered_set<std::string> unwatchable;    // folders on other file systems
  std::unordered_set<std::string> names;          // watch, '\0', name in A-Z lower case
};

State& Shared() {
  static State* state = new State;  // used by threads until the very end
  return *state;
}

bool LocalFileSystem(const std::string& folder) {
  struct statfs info {};
  if (::statfs(folder.c_str(), &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

std::string NameKey(int watch, std::string_view name) {
  std::string key = std::to_string(watch);
  key += '\0';
  for (char c : name) key += text::AsciiLowerChar(c);
  return key;
}

// Every kept look-up dropped, and every watch with it: a folder renamed or
// replaced would keep its watch on what is no longer at its path. The
// folders are watched again as look-ups pass them.
void DropAll(State& s) {
  s.generation.fetch_add(1);
  for (const auto& [watch, folder] : s.folderOf) ::inotify_rm_watch(s.fd, watch);
  s.folderOf.clear();
  s.watchOf.clear();
  s.unwatchable.clear();
  s.names.clear();
}

bool Matters(const State& s, const struct inotify_event& e) {
  if (e.mask & IN_Q_OVERFLOW) return true;
  // Watches dropped here still report what was queued for them, and their
  // end: nothing kept depends on them any more.
  if (!s.folderOf.count(e.wd)) return false;
  if (e.mask & (IN_IGNORED | IN_UNMOUNT | IN_DELETE_SELF | IN_MOVE_SELF | kEntries)) return true;
  if (e.mask & kContent) return s.names.count(NameKey(e.wd, e.len ? std::string_view(e.name) : "")) > 0;
  return false;
}

}  // namespace

std::uint64_t Current() {
  State& s = Shared();
  if (!s.enabled.load() || s.fd < 0) return 0;
  // Nothing queued and nobody taking the queue: what was kept holds. A
  // thread that has taken events from the queue but not yet dropped what
  // they touch counts in reading from before its read until after the drop,
  // so a look at an empty queue in between waits for it below.
  struct pollfd queued {s.fd, POLLIN, 0};
  if (::poll(&queued, 1, 0) == 0 && s.reading.load() == 0) return s.generation.load();
  std::lock_guard lock(s.mutex);
  s.reading.fetch_add(1);
  alignas(struct inotify_event) char buffer[16384];
  bool changed = false;
  for (;;) {
    const ssize_t n = ::read(s.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) changed = true;  // nothing known: trust nothing kept
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* e = reinterpret_cast<const struct inotify_event*>(buffer + at);
      changed = changed || Matters(s, *e);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + e->len);
    }
  }
  if (changed) DropAll(s);
  s.reading.fetch_sub(1);
  return s.enabled.load() ? s.generation.load() : 0;
}

bool Watch(const std::string& folder, std::string_view name) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  if (!s.enabled.load() || s.fd < 0) return false;
  auto it = s.watchOf.find(folder);
  if (it == s.watchOf.end()) {
    if (s.unwatchable.count(folder) || s.watchOf.size() >= kMaxFolders) return false;
    if (!LocalFileSystem(folder)) {
      if (s.unwatchable.size() < kMaxFolders) s.unwatchable.insert(folder);
      return false;
    }
    const int watch = ::inotify_add_watch(s.fd, folder.c_str(), kMask);
    if (watch < 0) return false;
    // Two paths of one folder (a bind mount) share its watch.
    s.folderOf[watch] = folder;
    it = s.watchOf.emplace(folder, watch).first;
  }
  if (s.names.size() >= kMaxNames) {
    DropAll(s);
    return false;
  }
  s.names.insert(NameKey(it->second, name));
  return true;
}

void SetEnabled(bool enabled) {
  State& s = Shared();
  std::lock_guard lock(s.mutex);
  s.enabled.store(enabled);
  DropAll(s);
}

}  // namespace vek::paths::watch
