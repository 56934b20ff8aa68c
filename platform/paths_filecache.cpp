/*
 * Turns what stat reports into a stamp for telling whether a file changed; StampOf looks the path
 * up and StampFromStat converts, judging settledness by the clock.
 */
#include "platform/paths_filecache.h"

#include <sys/stat.h>
#include <time.h>

namespace vek::paths {

namespace {

// How long a file's change time must lie back before its stamp is trusted.
constexpr long long kSettleNanos = 2'000'000'000LL;

long long Nanos(const timespec& t) {
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

}  // namespace

FileStamp StampFromStat(const struct stat& st) {
  timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  FileStamp s;
  s.device = static_cast<unsigned long long>(st.st_dev);
  s.inode = static_cast<unsigned long long>(st.st_ino);
  s.size = static_cast<long long>(st.st_size);
  s.modified = Nanos(st.st_mtim);
  s.changed = Nanos(st.st_ctim);
  s.regular = S_ISREG(st.st_mode);
  s.directory = S_ISDIR(st.st_mode);
  // The later one counts: a program can set the modification time back, but that itself moves the
  // change time.
  const long long latest = s.changed > s.modified ? s.changed : s.modified;
  // A change 1.5 s ago gives 1,500,000,000, so unsettled; a time ahead of the clock gives a
  // negative difference, also unsettled.
  s.settled = Nanos(now) - latest >= kSettleNanos;
  return s;
}

std::optional<FileStamp> StampOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return std::nullopt;
  return StampFromStat(st);
}

}  // namespace vek::paths
