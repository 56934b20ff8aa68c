/*
 * Keeps each upload in a file of its own inside one folder per process, which is created on first
 * use and shared by later uploads.
 */
#include "operations/uploadtemp.h"

#include "operations/processtemp.h"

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

}  // namespace

int RemoveEndedUploadFolders(const fs::path& base) { return RemoveEndedProcessFolders(base, kPrefix); }

const fs::path& UploadTempFolder() {
  static const ProcessTempFolder folder(kPrefix, "Upload");
  return folder.path();
}

TempUpload::TempUpload(std::string_view bytes) {
  const int fd = CreatePrivateFile(UploadTempFolder(), "upload", "Upload", path_);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
  // repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close and unlink may change errno. The file is removed here since the
      // destructor does not run after a throwing constructor.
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
