/*
 * Opens a regular file, checks its size against the limit and maps it read-only. The descriptor is
 * closed before the constructor ends, since the mapping does not need it.
 */
#include "platform/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vek {

namespace {

std::runtime_error Failure(const std::filesystem::path& file, const char* what) {
  return std::runtime_error("Datei " + file.string() + " " + what + " (" + std::strerror(errno) + ")");
}

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& file, std::size_t maxBytes) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(file, "kann nicht geöffnet werden");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Built before close, which may overwrite the errno that Failure reads.
    const auto e = Failure(file, "kann nicht gelesen werden");
    ::close(fd);
    throw e;
  }
  if (!S_ISREG(st.st_mode) || std::uintmax_t(st.st_size) > maxBytes) {
    ::close(fd);
    throw std::runtime_error("Datei " + file.string() + " ist zu groß oder keine Datei");
  }
  size_ = static_cast<std::size_t>(st.st_size);
  // mmap refuses a length of zero, so an empty file stays unmapped: bytes() gives an empty view
  // and the destructor has nothing to release.
  if (size_ > 0) {
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data_ == MAP_FAILED) {
      data_ = nullptr;
      const auto e = Failure(file, "kann nicht gelesen werden");
      ::close(fd);
      throw e;
    }
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(data_, size_);
}

}  // namespace vek
