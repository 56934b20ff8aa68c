#include "service/staticfiles.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

StaticFiles::StaticFiles(StaticFileCache::Limits limits)
    : cache_(limits), known_(limits.maxEntries, limits.maxTotalSize) {}
StaticFiles::~StaticFiles() = default;

std::shared_ptr<const StaticFiles::Folder> StaticFiles::CurrentFolder(const std::string& path,
                                                                     paths::FileStamp& stamp) {
  // The folder the path names now (a link followed); the descriptor kept
  // open holds its inode, so equal numbers mean the same folder.
  struct stat now {};
  if (stat(path.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return nullptr;
  stamp = paths::StampFromStat(now);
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
  std::shared_ptr<const Folder> replaced = folder;  // the one before goes after the lock
  {
    std::lock_guard lock(folderMu_);
    folder_.swap(replaced);
  }
  return folder;
}

// A name below html that led, without a link, through folders to a file
// whose bytes are kept. The stamp of html (the key's) vouches for the
// entry naming the first folder; the stamps in between vouch for the
// entries naming the folders after it; the last name is looked at itself.
// While all of them and the file's own stamp are the same, the name still
// leads through the same folders, without a link, to the same unchanged
// file: the one opened below html when the entry was made, and the answer
// the dispatcher gives for it.
struct StaticFiles::Known {
  std::vector<std::string> betweenNames;  // "a", "a/b" of "a/b/c/x.css"
  std::vector<paths::FileStamp> between;
  paths::FileStamp file;
  // The whole answer, the file's bytes with the static-file headers.
  std::shared_ptr<const http::PreparedAnswer> answer;
};

namespace {

// The ends of the folder names of a relative path ("a/b/x.css": 1, 3);
// false for an empty name, ".", "..", or a trailing "/".
bool FolderEnds(const std::string& relative, std::vector<std::size_t>& ends) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = relative.find('/', from);
    const std::string_view name =
        std::string_view(relative).substr(from, slash == std::string::npos ? slash : slash - from);
    if (name.empty() || name == "." || name == "..") return false;
    if (slash == std::string::npos) return true;
    ends.push_back(slash);
    from = slash + 1;
  }
}

// The stamp of the name itself below dir (a link is not followed).
std::optional<paths::FileStamp> OwnStamp(int dir, const std::string& relative) {
  struct stat st {};
  if (fstatat(dir, relative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return paths::StampFromStat(st);
}

}  // namespace

std::shared_ptr<const http::PreparedAnswer> StaticFiles::KnownAnswer(
    const Folder& folder, const paths::FileStamp& folderStamp, const std::string& relative) {
  const auto known = known_.Find(relative, folderStamp);
  if (!known) return nullptr;
  for (std::size_t i = 0; i < known->between.size(); ++i) {
    const auto stamp = OwnStamp(folder.fd, known->betweenNames[i]);
    if (!stamp || !stamp->SameAs(known->between[i])) return nullptr;
  }
  const auto stamp = OwnStamp(folder.fd, relative);
  if (!stamp || !stamp->SameAs(known->file)) return nullptr;
  return known->answer;
}

void StaticFiles::Remember(const Folder& folder, const paths::FileStamp& folderStamp,
                           const std::string& relative, const struct stat& st,
                           std::shared_ptr<const std::string> bytes,
                           std::string_view contentType) {
  const paths::FileStamp file = paths::StampFromStat(st);
  if (!folderStamp.settled || !file.settled) return;
  std::vector<std::size_t> ends;
  if (!FolderEnds(relative, ends)) return;
  auto known = std::make_shared<Known>();
  // Parents before children, the file last: a change after a look shows in
  // a stamp looked at before it.
  for (std::size_t i = 0; i < ends.size(); ++i) {
    std::string name = relative.substr(0, ends[i]);
    const auto stamp = OwnStamp(folder.fd, name);
    if (!stamp || !stamp->directory) return;  // a link, or gone
    if (i + 1 == ends.size()) break;  // its entries play no part: the file is looked at itself
    if (!stamp->settled) return;
    known->betweenNames.push_back(std::move(name));
    known->between.push_back(*stamp);
  }
  const auto own = OwnStamp(folder.fd, relative);
  if (!own || !own->SameAs(file)) return;
  known->file = file;
  std::size_t size = bytes->size() + relative.size();
  http::HttpResponse answer;
  answer.SetSharedBytes(std::move(bytes));
  answer.SetContentType(contentType);
  dispatch::SetAnswerHeaders(answer, dispatch::AnswerKind::kStaticFile);
  known->answer = std::make_shared<const http::PreparedAnswer>(std::move(answer));
  if (known->answer->bodyFile() >= 0) size += known->answer->body().size();  // its memory file
  known_.Store(relative, folderStamp, std::move(known), size);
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
  if (dispatch::InterfaceRoadOf(wp).road != dispatch::Road::kNone) return false;

  paths::FileStamp folderStamp;
  const auto folder = CurrentFolder((paths::ProgramFolder() / "html").string(), folderStamp);
  if (!folder) return false;
  const std::size_t from = wp.find_first_not_of('/');
  if (from == std::string::npos) return false;
  const std::string relative = wp.substr(from);
  if (auto answer = KnownAnswer(*folder, folderStamp, relative)) {
    // The same answer as below, made once.
    http::UsePrepared(response, std::move(answer));
    return true;
  } else {
    // A name of another case, a way out of html (403) and the rest: the full way.
    Descriptor file(OpenBeneath(folder->fd, relative));
    if (file.fd < 0) return false;
    struct stat st {};
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (auto bytes = cache_.Contents(file.fd, st)) {
      Remember(*folder, folderStamp, relative, st, bytes, *type);
      response.SetSharedBytes(std::move(bytes));
    } else {
      // Too large for the cache (or changing while read): the file itself is
      // the body, as the dispatcher gives it. Opened again through the
      // descriptor's own link, so it is the very file found below html.
      if (!response.SetFile("/proc/self/fd/" + std::to_string(file.fd))) return false;
    }
  }
  response.SetContentType(*type);
  dispatch::SetAnswerHeaders(response, dispatch::AnswerKind::kStaticFile);
  return true;
}

}  // namespace vek
