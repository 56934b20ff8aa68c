#include "operations/uploadtemp.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;

namespace vek {

namespace {

constexpr std::string_view kPrefix = "vekweb-upload-";

// The process number in a folder name "vekweb-upload-<pid>-XXXXXX"; 0 when
// the name is another.
pid_t FolderProcess(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return 0;
  name.remove_prefix(kPrefix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool ProcessEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    RemoveEndedUploadFolders(base);
    std::string pattern = (base / (std::string(kPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 under a name no one else holds.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("Upload-Ordner kann nicht angelegt werden: " + pattern + " (" +
                               std::strerror(errno) + ")");
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int RemoveEndedUploadFolders(const fs::path& base) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = FolderProcess(it->path().filename().string());
    if (pid <= 0 || pid == ::getpid()) continue;
    // Our own folder, not a link to one: lstat, the owner, the kind.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!ProcessEnded(pid)) continue;
    std::error_code gone;
    fs::remove_all(it->path(), gone);
    if (!gone) ++removed;
  }
  return removed;
}

const fs::path& UploadTempFolder() {
  static const PrivateFolder folder;
  return folder.path();
}

TempUpload::TempUpload(std::string_view bytes) {
  std::string name = (UploadTempFolder() / "upload-XXXXXX").string();
  // mkostemp creates the file exclusively (O_EXCL), mode 0600.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("Upload-Datei kann nicht angelegt werden (" +
                             std::string(std::strerror(errno)) + ")");
  path_ = name;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(path_.c_str());
      throw std::runtime_error("Upload-Datei kann nicht geschrieben werden (" +
                               std::string(std::strerror(error)) + ")");
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

TempUpload::~TempUpload() { ::unlink(path_.c_str()); }

}  // namespace vek
