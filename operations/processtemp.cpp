/*
 * Ties temporary folders to the life of the process by writing its number into their names. The
 * constructor first sweeps away folders of ended processes with the same prefix, then makes its
 * own; the destructor removes that one. CreatePrivateFile puts single files into such a folder and
 * hands the open descriptor to the caller, who must close it.
 */
#include "operations/processtemp.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace vek {

namespace {

// The process number in a folder name "<prefix><pid>-XXXXXX"; 0 when the
// name is another.
pid_t FolderProcess(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  name.remove_prefix(prefix.size());
  const std::size_t dash = name.find('-');
  // With the prefix "up-", the name "up-4711-Ab12Cd" leaves "4711-Ab12Cd": the dash is at 4 and 11
  // - 4 - 1 = 6 characters follow, so it fits. At most nine digits are taken, which keeps the
  // number below within a 32-bit pid_t.
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (char c : name.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

// Signal 0 delivers nothing and just tests whether the process exists. A process of another user
// fails with EPERM and so still counts as running.
bool ProcessEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

}  // namespace

int RemoveEndedProcessFolders(const fs::path& base, std::string_view prefix) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = FolderProcess(it->path().filename().string(), prefix);
    // Zero must not reach kill, where it would mean the caller's own process group.
    if (pid <= 0 || pid == ::getpid()) continue;
    // Our own folder, not a link to one: lstat, the owner, the kind.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (!ProcessEnded(pid)) continue;
    std::error_code gone;
    // A folder that could be removed in part is not counted, and the sweep goes on with the next
    // one.
    fs::remove_all(it->path(), gone);
    if (!gone) ++removed;
  }
  return removed;
}

ProcessTempFolder::ProcessTempFolder(std::string_view prefix, std::string_view what) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  RemoveEndedProcessFolders(base, prefix);
  // The text must be writable: mkdtemp replaces the six X in place, and path_ then takes the
  // finished name.
  std::string pattern = (base / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  // mkdtemp makes the folder with mode 0700 under a name no one else holds.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error(std::string(what) + "-Ordner kann nicht angelegt werden: " + pattern + " (" +
                             std::strerror(errno) + ")");
  path_ = pattern;
}

ProcessTempFolder::~ProcessTempFolder() {
  std::error_code ec;
  // The error code overload reports a failed removal without raising, as a destructor must not let
  // an exception out.
  fs::remove_all(path_, ec);
}

int CreatePrivateFile(const fs::path& folder, std::string_view stem, std::string_view what, fs::path& path) {
  std::string name = (folder / (std::string(stem) + "-XXXXXX")).string();
  // mkostemp creates the file exclusively (O_EXCL), mode 0600.
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error(std::string(what) + "-Datei kann nicht angelegt werden (" +
                             std::string(std::strerror(errno)) + ")");
  path = name;
  return fd;
}

}  // namespace vek
