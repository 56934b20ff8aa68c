/*
 * Lists log files and deletes old ones by age and name mask. The public functions open a folder
 * and walk it with ForEachEntry; entries are examined and deleted relative to the open folder, not
 * by a path looked up anew. The full paths passed along as "shown" serve only the error messages.
 * System errors end the walk with std::runtime_error, and files deleted up to then stay deleted.
 */
#include "konfig/logfiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vek::konfig {

namespace fs = std::filesystem;

namespace {

// err is handed over as a value because later calls may overwrite errno.
[[noreturn]] void Fail(const std::string& what, const fs::path& path, int err) {
  throw std::runtime_error(what + path.string() + " (" + std::strerror(err) + ")");
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

// A folder as configured (at -1: the path as given, links included), or a
// sub-folder of an open folder, which is never entered through a link.
Dir OpenFolder(int at, const fs::path& name, const fs::path& shown) {
  const int fd = at < 0 ? open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                        : openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) Fail("Ordner kann nicht gelesen werden: ", shown, errno);
  DIR* d = fdopendir(fd);
  if (!d) {
    // A failed fdopendir leaves fd with us, and close may change errno, so it is saved first. On
    // success the DIR owns fd and closedir closes it.
    const int err = errno;
    close(fd);
    Fail("Ordner kann nicht gelesen werden: ", shown, err);
  }
  return Dir(d);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Each entry's status, the entry itself (a link is not followed).
template <typename Visit>
void ForEachEntry(DIR* dir, const fs::path& shown, Visit visit) {
  const int fd = dirfd(dir);
  while (true) {
    // readdir returns null both at the end and on an error; only errno tells them apart. It is
    // reset in each round because the calls in between may set it.
    errno = 0;
    const dirent* e = readdir(dir);
    if (!e) {
      if (errno != 0) Fail("Ordner kann nicht gelesen werden: ", shown, errno);
      return;
    }
    if (IsDotEntry(e->d_name)) continue;
    struct stat st {};
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      Fail("Datei kann nicht gelesen werden: ", shown / e->d_name, errno);
    }
    visit(std::string(e->d_name), st);
  }
}

bool MatchesMask(std::string_view mask, const std::string& name) {
  // "*.*" is meant as on Windows and includes names without a dot, which fnmatch would refuse.
  // Other masks are case-sensitive, and "*.log" does not match a name starting with a dot.
  if (mask == "*" || mask == "*.*") return true;
  return fnmatch(std::string(mask).c_str(), name.c_str(), FNM_PERIOD) == 0;
}

clock::TimePoint LastWrite(const struct stat& st) {
  using namespace std::chrono;
  return clock::TimePoint(duration_cast<clock::TimePoint::duration>(
      seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

int DeleteOlderIn(DIR* dir, const fs::path& shown, clock::TimePoint limit, std::string_view mask) {
  int deleted = 0;
  ForEachEntry(dir, shown, [&](const std::string& name, const struct stat& st) {
    // The status is that of the entry itself, so links are passed over and neither they nor their
    // targets are deleted.
    if (!S_ISREG(st.st_mode) || !MatchesMask(mask, name)) return;
    // Strictly older: a file written exactly at the limit stays.
    if (!(limit > LastWrite(st))) return;
    if (unlinkat(dirfd(dir), name.c_str(), 0) != 0) Fail("Datei kann nicht gelöscht werden: ", shown / name, errno);
    ++deleted;
  });
  return deleted;
}

clock::TimePoint Limit(int days, clock::TimePoint now) {
  // A negative count would put the limit in the future and take in even the newest files. With 0
  // the limit is now; 30 means 720 hours back.
  if (days < 0) throw std::invalid_argument("DeleteFilesOlderThan: negative Anzahl Tage");
  return now - std::chrono::hours(24) * days;
}

}  // namespace

std::vector<std::string> ListLogFiles(const fs::path& folder) {
  std::vector<std::string> names;
  Dir dir = OpenFolder(-1, folder, folder);
  const int fd = dirfd(dir.get());
  ForEachEntry(dir.get(), folder, [&](const std::string& name, const struct stat& st) {
    // Names come in the order the folder delivers them, unsorted. A link whose target is missing
    // fails the second status call and is left out.
    struct stat target {};
    // A linked file counts as the file it names.
    if (S_ISREG(st.st_mode) || (S_ISLNK(st.st_mode) && fstatat(fd, name.c_str(), &target, 0) == 0 &&
                                S_ISREG(target.st_mode)))
      names.push_back(name);
  });
  return names;
}

int DeleteFilesOlderThan(int days, const fs::path& folder, std::string_view mask, clock::TimePoint now) {
  // Computed first, so a bad day count throws before the folder is opened.
  const clock::TimePoint limit = Limit(days, now);
  Dir dir = OpenFolder(-1, folder, folder);
  return DeleteOlderIn(dir.get(), folder, limit, mask);
}

int PruneLogArchive(const fs::path& archive, int days, clock::TimePoint now) {
  const clock::TimePoint limit = Limit(days, now);
  Dir root = OpenFolder(-1, archive, archive);
  int deleted = 0;
  ForEachEntry(root.get(), archive, [&](const std::string& name, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return;  // files of the root, and links, stay
    Dir sub = OpenFolder(dirfd(root.get()), name, archive / name);
    // Goes one level deep only, and the sub-folder itself remains even when it has become empty.
    deleted += DeleteOlderIn(sub.get(), archive / name, limit, "*.*");
  });
  return deleted;
}

}  // namespace vek::konfig
