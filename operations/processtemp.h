// Private temporary folders of this process: "<prefix><pid>-XXXXXX" below
// the system's temporary folder (TMPDIR, else /tmp), mode 0700, made with
// mkdtemp and removed with what they hold when the program ends. A process
// that ended without removing its folder (killed, crashed) leaves it
// behind: making a folder of a prefix first removes the folders of that
// prefix whose process no longer runs. The upload folder
// (operations/uploadtemp.h) and the export folder (operations/exportfile.h)
// are two of them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vek {

class ProcessTempFolder {
 public:
  // Raises std::runtime_error (with what, the folder's kind in words)
  // when the folder cannot be made.
  ProcessTempFolder(std::string_view prefix, std::string_view what);
  ~ProcessTempFolder();
  ProcessTempFolder(const ProcessTempFolder&) = delete;
  ProcessTempFolder& operator=(const ProcessTempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Removes the folders "<prefix><pid>-XXXXXX" in base that belong to this
// user and name a process that no longer runs (never followed through a
// link); those of running processes, this one's and everything else stay.
// Returns how many were removed.
int RemoveEndedProcessFolders(const std::filesystem::path& base, std::string_view prefix);

// A new empty file in the folder, "<stem>-XXXXXX", created exclusively
// (O_EXCL, mode 0600, close-on-exec): its descriptor, and its path in path.
// Raises std::runtime_error (with what) when it cannot be created.
int CreatePrivateFile(const std::filesystem::path& folder, std::string_view stem, std::string_view what,
                      std::filesystem::path& path);

}  // namespace vek
