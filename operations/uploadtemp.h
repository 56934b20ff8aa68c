// The private folder of uploads that are only read and then dropped
// (photos, operation files): made once at the start below the system's
// temporary folder (TMPDIR, else /tmp) as "vekweb-upload-<pid>-XXXXXX" with
// mode 0700, removed when the program ends. A process that ended without
// removing it (killed, crashed) leaves it behind: the next start removes
// those folders of ended processes. Each upload gets a file of its own
// there, created exclusively under a unique name (never the user's name), and
// removed once its follow-up has run, whatever the follow-up did.
#pragma once

#include <filesystem>
#include <string_view>

namespace vek {

// The folder, made on the first call (the operation module's registration
// makes it at the start). Raises std::runtime_error when it cannot be made.
const std::filesystem::path& UploadTempFolder();

// Removes the upload folders in base that belong to this user and name a
// process that no longer runs ("vekweb-upload-<pid>-XXXXXX" folders, never
// followed through a link); those of running processes and everything else
// stay. Returns how many were removed.
int RemoveEndedUploadFolders(const std::filesystem::path& base);

// One uploaded file in the private folder: written at construction, removed
// by the destructor.
class TempUpload {
 public:
  // Raises std::runtime_error when the file cannot be created or written.
  explicit TempUpload(std::string_view bytes);
  ~TempUpload();
  TempUpload(const TempUpload&) = delete;
  TempUpload& operator=(const TempUpload&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vek
