// The private upload and export folders that ended processes left behind:
// removed at the next start when they are ours and their process is gone;
// everything else in the temporary folder stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "operations/exportfile.h"
#include "operations/processtemp.h"
#include "operations/uploadtemp.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// A process number that no process holds any more: a child that ended and
// was reaped.
pid_t EndedProcess() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

// A child that runs until it is killed.
struct RunningProcess {
  pid_t pid = fork();
  RunningProcess() {
    if (pid == 0) {
      pause();
      _exit(0);
    }
  }
  ~RunningProcess() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

fs::path Folder(const fs::path& base, const std::string& name, bool withFile = true) {
  fs::create_directory(base / name);
  if (withFile) std::ofstream(base / name / "upload-abc123") << "bytes";
  return base / name;
}

TEST(UploadTemp, FoldersOfEndedProcessesAreRemovedTheRestStays) {
  vektest::TempDir tmp;
  const fs::path base = tmp.path();
  const std::string ended = std::to_string(EndedProcess());
  const RunningProcess running;
  const std::string alive = std::to_string(running.pid);

  const fs::path gone = Folder(base, "vekweb-upload-" + ended + "-a1B2c3");
  const fs::path goneEmpty = Folder(base, "vekweb-upload-" + ended + "-zzzzzz", false);
  struct Kept {
    std::string why;
    fs::path path;
  };
  std::vector<Kept> kept = {
      {"process still running", Folder(base, "vekweb-upload-" + alive + "-a1B2c3")},
      {"this process's own", Folder(base, "vekweb-upload-" + std::to_string(getpid()) + "-a1B2c3")},
      {"no process number", Folder(base, "vekweb-upload-a1B2c3")},
      {"not a number", Folder(base, "vekweb-upload-12x4-a1B2c3")},
      {"suffix not made by mkdtemp", Folder(base, "vekweb-upload-" + ended + "-a1B2c3d")},
      {"another program's", Folder(base, "other-upload-" + ended + "-a1B2c3")},
  };
  // A file and a link under the name of an ended process: neither is a
  // folder of ours (the link's target and its contents stay).
  std::ofstream(base / ("vekweb-upload-" + ended + "-file00")) << "x";
  kept.push_back({"a file", base / ("vekweb-upload-" + ended + "-file00")});
  const fs::path target = Folder(base, "somebodys-folder");
  fs::create_directory_symlink(target, base / ("vekweb-upload-" + ended + "-link00"));
  kept.push_back({"a link", base / ("vekweb-upload-" + ended + "-link00")});
  kept.push_back({"the link's target", target / "upload-abc123"});
  // Another user's folder (only root can make one).
  const fs::path foreign = Folder(base, "vekweb-upload-" + ended + "-other0");
  if (chown(foreign.c_str(), 65534, 65534) == 0)
    kept.push_back({"another user's", foreign});
  else
    fs::remove_all(foreign);

  EXPECT_EQ(vek::RemoveEndedUploadFolders(base), 2);
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_FALSE(fs::exists(goneEmpty));
  for (const Kept& k : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(k.path))) << k.why;
  // Nothing left to do the second time.
  EXPECT_EQ(vek::RemoveEndedUploadFolders(base), 0);
  EXPECT_EQ(vek::RemoveEndedUploadFolders(base / "missing"), 0);
}

TEST(UploadTemp, ExportFoldersTheSameWayEachKindByItsOwnName) {
  vektest::TempDir tmp;
  const fs::path base = tmp.path();
  const std::string ended = std::to_string(EndedProcess());
  const fs::path exportGone = Folder(base, "vekweb-export-" + ended + "-a1B2c3");
  const fs::path uploadGone = Folder(base, "vekweb-upload-" + ended + "-a1B2c3");
  EXPECT_EQ(vek::RemoveEndedProcessFolders(base, "vekweb-export-"), 1);
  EXPECT_FALSE(fs::exists(exportGone));
  EXPECT_TRUE(fs::exists(uploadGone));
  EXPECT_EQ(vek::RemoveEndedUploadFolders(base), 1);
  EXPECT_FALSE(fs::exists(uploadGone));

  // This process's own export folder: its name and mode.
  const fs::path own = vek::ExportTempFolder();
  const std::string name = own.filename().string();
  const std::string start = "vekweb-export-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(name.rfind(start, 0), 0u) << name;
  EXPECT_EQ(name.size(), start.size() + 6) << name;
  struct stat st {};
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
