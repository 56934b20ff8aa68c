#include "platform/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/text.h"

namespace vek::textfile {

namespace fs = std::filesystem;

Decoded Decode(std::string_view bytes) {
  Decoded d;
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    d.encoding = Encoding::Utf8Bom;
    d.text = text::DecodeTextFile(bytes);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
    d.encoding = Encoding::Utf16Le;
    d.text = text::Utf16ToUtf8(bytes.substr(2), false);
  } else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") {
    d.encoding = Encoding::Utf16Be;
    d.text = text::Utf16ToUtf8(bytes.substr(2), true);
  } else if (text::IsValidUtf8(bytes)) {
    d.encoding = Encoding::Utf8;
    d.text = std::string(bytes);
  } else {
    d.encoding = Encoding::Cp1252;
    d.text = text::Cp1252ToUtf8(bytes);
  }
  return d;
}

std::string Encode(Encoding encoding, std::string_view utf8) {
  switch (encoding) {
    case Encoding::Utf8Bom: return "\xEF\xBB\xBF" + std::string(utf8);
    case Encoding::Utf16Le: return "\xFF\xFE" + text::Utf8ToUtf16(utf8, false);
    case Encoding::Utf16Be: return "\xFE\xFF" + text::Utf8ToUtf16(utf8, true);
    case Encoding::Cp1252: return text::Utf8ToCp1252(utf8);
    case Encoding::Utf8: break;
  }
  return std::string(utf8);
}

Decoded Read(const fs::path& file) {
  std::error_code ec;
  errno = 0;
  std::ifstream in;
  if (!fs::is_directory(file, ec)) in.open(file, std::ios::binary);
  if (!in.is_open()) {
    const int err = fs::is_directory(file, ec) ? EISDIR : (errno != 0 ? errno : ENOENT);
    throw std::runtime_error("Datei kann nicht gelesen werden: " + file.string() + " (" +
                             std::strerror(err) + ")");
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return Decode(ss.str());
}

void Write(const fs::path& file, const Decoded& content) {
  if (const int err = ReplaceAtomic(file, Encode(content.encoding, content.text)))
    throw std::runtime_error("Datei kann nicht geschrieben werden: " + file.string() + " (" +
                             std::strerror(err) + ")");
}

namespace {

// Writes all bytes; 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The file rewritten where it stands (its inode, so owner, group and mode
// stay): for a folder the writer may not create files in, and for a file
// of an owner or group the writer cannot give a new file.
int WriteInPlace(const fs::path& target, std::string_view bytes) {
  const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  if (!err && ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) err = errno;
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  return err;
}

}  // namespace

int ReplaceAtomic(const fs::path& target, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const fs::path tmp = target.parent_path() /
                       ("." + target.filename().string() + ".tmp" + std::to_string(getpid()) + "_" +
                        std::to_string(counter.fetch_add(1)));
  mode_t mode = 0644;
  struct stat st {};
  // A file replaced keeps its mode, owner and group: a save by an
  // administrator must not take the file away from the service's account.
  const bool existed = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (existed) mode = st.st_mode & 07777;
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int err = errno;
    if (existed && (err == EACCES || err == EPERM || err == EROFS)) return WriteInPlace(target, bytes);
    return err;
  }
  auto fail = [&](int err) {
    unlink(tmp.c_str());
    return err;
  };
  if (const int err = WriteAll(fd, bytes)) {
    close(fd);
    return fail(err);
  }
  if (existed && (st.st_uid != geteuid() || st.st_gid != getegid()) && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // This writer cannot hand the new file to the old owner and group.
    close(fd);
    unlink(tmp.c_str());
    return WriteInPlace(target, bytes);
  }
  fchmod(fd, mode);
  if (fsync(fd) != 0) {
    const int err = errno;
    close(fd);
    return fail(err);
  }
  if (close(fd) != 0) return fail(errno);
  if (rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  return 0;
}

}  // namespace vek::textfile
