/*
 * Collects an export's bytes in a buffer, spills them to a private file and hands that file to the
 * answer. Two fields carry the state: fd_ is not negative while the file can be written, and path_
 * is not empty while this object still has to remove it.
 */
#include "operations/exportfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "operations/processtemp.h"

namespace fs = std::filesystem;

namespace vek {

namespace {

[[noreturn]] void Raise(int error) {
  throw ExportWriteError("Exportdatei kann nicht geschrieben werden (" + std::string(std::strerror(error)) + ")");
}

}  // namespace

const fs::path& ExportTempFolder() {
  static const ProcessTempFolder folder("vekweb-export-", "Export");
  return folder.path();
}

ExportFile::ExportFile() {
  try {
    fd_ = CreatePrivateFile(ExportTempFolder(), "export", "Export", path_);
  } catch (const std::runtime_error& e) {
    throw ExportWriteError(e.what());
  }
  buffer_.reserve(kBuffer);
}

ExportFile::~ExportFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

// write may take fewer bytes than offered, so the loop goes on with the rest and repeats a call
// interrupted by a signal. A result of 0 counts as a full disk, as the loop might otherwise never
// end.
void ExportFile::WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Raise(errno);
    if (n == 0) Raise(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
}

void ExportFile::Flush() {
  if (buffer_.empty()) return;
  WriteOut(buffer_);
  buffer_.clear();
}

// With 60000 bytes held, a piece of 6000 would exceed 65536: the held bytes go out first, which
// keeps the order, and the 6000 are held.
void ExportFile::Write(std::string_view bytes) {
  if (fd_ < 0) throw ExportWriteError("Exportdatei ist schon geschlossen");
  if (buffer_.size() + bytes.size() <= kBuffer) {
    buffer_.append(bytes);
    return;
  }
  Flush();
  // A piece larger than the buffer goes out as it stands.
  if (bytes.size() >= kBuffer)
    WriteOut(bytes);
  else
    buffer_.append(bytes);
}

void ExportFile::SendAs(http::HttpResponse& response, std::string_view contentType) {
  if (fd_ < 0) throw ExportWriteError("Exportdatei ist schon geschlossen");
  Flush();
  const int fd = fd_;
  // Cleared before the close, so the destructor does not close the descriptor a second time if
  // this raises.
  fd_ = -1;
  if (::close(fd) != 0) Raise(errno);
  if (!response.SetFile(path_, contentType, true))
    throw ExportWriteError("Exportdatei kann nicht gesendet werden: " + path_.string());
  // The answer removes it once it has gone out.
  path_.clear();
}

}  // namespace vek
