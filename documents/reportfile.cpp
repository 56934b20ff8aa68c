// The temporary file of a report answer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "documents/reports.h"
#include "platform/clock.h"

namespace vek::reports {

namespace fs = std::filesystem;

namespace {

// An empty TMPDIR counts as unset. The error_code overload keeps a failed lookup from raising, so
// "/tmp" can take over.
fs::path TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) return fs::path(tmpdir);
  std::error_code ec;
  fs::path system = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : system;
}

}  // namespace

fs::path CreateReportTempFile() {
  // One generator per thread, so concurrent callers need no lock for it.
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> number(0, 9999998);
  const fs::path folder = TemporaryFolder();
  const std::tm now = clock::LocalTime(clock::Now());
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1,
                now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  int lastError = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path file = folder / ("vekreport" + std::string(stamp) + std::to_string(number(random)) + ".pdf");
    // O_EXCL makes the existence test and the creation one step, so two callers can't get the same
    // file. Mode 0600 keeps it to the program's own user.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return file;
    }
    lastError = errno;
    // Only a taken name is worth another number; a missing folder or denied access would fail the
    // same way each time.
    if (lastError != EEXIST) break;
  }
  throw std::runtime_error("Temporäre Datei in \"" + folder.string() +
                           "\" kann nicht angelegt werden: " + std::strerror(lastError));
}

}  // namespace vek::reports
