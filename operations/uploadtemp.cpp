#include "operations/uploadtemp.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace vek {

namespace {

class PrivateFolder {
 public:
  PrivateFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "vekweb-upload-XXXXXX").string();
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
