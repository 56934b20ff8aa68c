// An export document on its way to the answer: a private file in the
// service's export folder, written through a small buffer and sent from
// disk, so that an answer of any size costs the service only the buffer.
//
//   ExportFile file;                      // the file, created now
//   IEFExport(*con, number, file);        // raises: the file is removed
//   file.SendAs(response, "text/json");   // the answer sends and removes it
//
// The folder is "vekweb-export-<pid>-XXXXXX" below the system's temporary
// folder (operations/processtemp.h: mode 0700, removed at the end, those
// of ended processes removed at the next start); each file in it is
// created exclusively under a name of its own, mode 0600.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "operations/exportsink.h"
#include "platform/http_response.h"

namespace vek {

// The folder, made on the first call (the operation module's registration
// makes it at the start). Raises std::runtime_error when it cannot be made.
const std::filesystem::path& ExportTempFolder();

class ExportFile final : public ExportSink {
 public:
  // Bytes held before they are written to the file.
  static constexpr std::size_t kBuffer = 64 * 1024;

  // Raises ExportWriteError when the file cannot be created.
  ExportFile();
  // Removes the file unless an answer took it.
  ~ExportFile() override;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Raises ExportWriteError when the file does not take the bytes (disk
  // full, file size limit, an I/O error).
  void Write(std::string_view bytes) override;

  // Writes what is held, closes the file and makes it the answer's body
  // (the content type set, the charset left as it is), removed once the
  // answer has gone out. Raises ExportWriteError when the last bytes or the
  // close fail or the answer cannot open the file; the file is removed then.
  void SendAs(http::HttpResponse& response, std::string_view contentType);

  // Bytes written so far, the held ones included.
  std::uint64_t size() const { return written_ + buffer_.size(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  void WriteOut(std::string_view bytes);
  void Flush();

  int fd_ = -1;
  std::filesystem::path path_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace vek
