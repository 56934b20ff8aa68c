#include "service/staticfiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/db_pool.h"
#include "platform/paths.h"
#include "service/dispatcher.h"
#include "service/vekweb_srv.h"

namespace vek {

namespace {

// The whole file from offset 0; false when it does not hold exactly size bytes.
bool ReadWhole(int fd, std::size_t size, std::string& out) {
  out.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  char probe;
  ssize_t n;
  do n = pread(fd, &probe, 1, static_cast<off_t>(size));
  while (n < 0 && errno == EINTR);
  return n == 0;
}

// Closes a descriptor at the end of the scope.
struct Descriptor {
  int fd;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Opens relative below the folder dir for reading, refusing every way out
// of it (".." above it, absolute names, links that lead out or are
// absolute): the file opened lies inside the folder. Not blocking on a FIFO
// or a device; regular files read as usual. -1 on failure.
int OpenBeneath(int dir, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do fd = syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
  while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

// Characters of a request path that percent-decoding and the text decoding
// leave as they are and that the dispatcher's path rules treat as plain
// text. Paths with any other character take the full way.
bool PlainPathCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '/': case '.': case '-': case '_': case '~': case '+': case ',': case '=': case '@':
    case '!': case '$': case '(': case ')': case ';':
      return true;
    default:
      return false;
  }
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// ---------------------------------------------------------------------------
// StaticFileCache

StaticFileCache::StaticFileCache() : StaticFileCache(Limits{}) {}
StaticFileCache::StaticFileCache(Limits limits)
    : limits_(limits), cache_(limits.maxEntries, limits.maxTotalSize) {}

std::shared_ptr<const std::string> StaticFileCache::Contents(int fd, const struct stat& st) {
  if (st.st_size < 0 || static_cast<std::size_t>(st.st_size) > limits_.maxFileSize)
    return nullptr;
  const std::string key = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // A stamp of a file changed in the last seconds is not settled: its
  // contents are served but not kept, so a second write in the same clock
  // tick is seen.
  const paths::FileStamp stamp = paths::StampFromStat(st);
  if (auto hit = cache_.Find(key, stamp)) return hit;
  auto bytes = std::make_shared<std::string>();
  if (!ReadWhole(fd, static_cast<std::size_t>(st.st_size), *bytes)) return nullptr;
  // Changed while it was read: the content may be torn.
  struct stat after {};
  if (fstat(fd, &after) != 0 || !paths::StampFromStat(after).SameAs(stamp)) return nullptr;
  cache_.Store(key, stamp, bytes, bytes->size());
  return bytes;
}

// ---------------------------------------------------------------------------
// StaticFiles

struct StaticFiles::Folder {
  std::string path;
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;
  ~Folder() {
    if (fd >= 0) close(fd);
  }
};

StaticFiles::StaticFiles(StaticFileCache::Limits limits) : cache_(limits) {}
StaticFiles::~StaticFiles() = default;

std::shared_ptr<const StaticFiles::Folder> StaticFiles::CurrentFolder(const std::string& path) {
  // The folder the path names now (a link followed); the descriptor kept
  // open holds its inode, so equal numbers mean the same folder.
  struct stat now {};
  if (stat(path.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return nullptr;
  {
    std::lock_guard lock(folderMu_);
    if (folder_ && folder_->path == path && folder_->dev == now.st_dev &&
        folder_->ino == now.st_ino)
      return folder_;
  }
  auto folder = std::make_shared<Folder>();
  folder->path = path;
  folder->fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  struct stat st {};
  if (folder->fd < 0 || fstat(folder->fd, &st) != 0 || st.st_dev != now.st_dev ||
      st.st_ino != now.st_ino)
    return nullptr;  // changed meanwhile
  folder->dev = st.st_dev;
  folder->ino = st.st_ino;
  std::lock_guard lock(folderMu_);
  folder_ = folder;
  return folder;
}

// Each test mirrors a rule of the dispatcher that comes before the static
// files or decides their answer; whatever would make one of those rules
// answer, or cannot be judged here cheaply, gives false.
bool StaticFiles::Answer(Tvekwebservice& service, std::string_view method,
                         std::string_view target, http::HttpResponse& response) {
  if (method != "GET" && method != "HEAD") return false;
  // The query plays no part before the static files.
  const std::string_view path = target.substr(0, target.find('?'));
  if (path.empty() || path.front() != '/') return false;
  for (char c : path)
    if (!PlainPathCharacter(c)) return false;  // also: no control characters, nothing encoded
  // Only extensions of the table are served from disk.
  const auto type = dispatch::StaticContentType(dispatch::Extension(path));
  if (!type) return false;
  // The pool guard answers first.
  if (DbConnectionsInUse() >= dispatch::kPoolGuard) return false;
  std::string wp(path);
  if (!service.sURLToken.empty()) {
    if (path.find(service.sURLToken) == std::string_view::npos) return false;
    wp = dispatch::RemoveToken(wp, service.sURLToken);
  }
  // The data-exchange interface.
  if (StartsWith(path, "/jwt") || StartsWith(path, "/api")) return false;

  const auto folder = CurrentFolder((paths::ProgramFolder() / "html").string());
  if (!folder) return false;
  const std::size_t from = wp.find_first_not_of('/');
  if (from == std::string::npos) return false;
  // A name of another case, a way out of html (403) and the rest: the full way.
  Descriptor file(OpenBeneath(folder->fd, wp.substr(from)));
  if (file.fd < 0) return false;
  struct stat st {};
  if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto bytes = cache_.Contents(file.fd, st);
  if (bytes) {
    response.SetSharedBytes(std::move(bytes));
  } else {
    // Too large for the cache (or changing while read): the file itself is
    // the body, as the dispatcher gives it. Opened again through the
    // descriptor's own link, so it is the very file found below html.
    if (!response.SetFile("/proc/self/fd/" + std::to_string(file.fd))) return false;
  }
  response.SetContentType(*type);
  dispatch::SetAnswerHeaders(response, dispatch::AnswerKind::kStaticFile);
  return true;
}

}  // namespace vek
