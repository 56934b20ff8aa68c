// Pruning of the central server's log archive and the listing of its log
// folder, on real files with set modification times and a fixed "now".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "konfig/logfiles.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using vek::clock::TimePoint;

namespace {

const TimePoint kNow = TimePoint(seconds(1765000000));  // whole seconds
constexpr auto kDay = hours(24);

fs::path Aged(const vektest::TempDir& dir, const std::string& relative, TimePoint mtime) {
  const fs::path p = dir.Write(relative, "log\n");
  const auto s = duration_cast<seconds>(mtime.time_since_epoch());
  const timespec times[2] = {{s.count(), 0}, {s.count(), 0}};
  EXPECT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  return p;
}

TEST(LogArchive, PrunesOnlyOldFilesOfTheFirstLevelFoldersWithoutFollowingLinks) {
  vektest::TempDir dir;
  vektest::TempDir outside;
  const fs::path archive = dir.path() / "Log_Archiv";
  struct File {
    const char* path;
    TimePoint mtime;
    bool stays;
  };
  const File files[] = {
      {"Log_Archiv/2026-10/VEKServer_01.log", kNow - 31 * kDay, false},
      {"Log_Archiv/2026-10/ohne_punkt", kNow - 30 * kDay - seconds(1), false},
      {"Log_Archiv/2026-10/genau.log", kNow - 30 * kDay, true},  // exactly the limit's age
      {"Log_Archiv/2026-10/jung.log", kNow - 30 * kDay + seconds(1), true},
      {"Log_Archiv/2026-11/alt.txt", kNow - 40 * kDay, false},  // the folder is emptied, not removed
      {"Log_Archiv/wurzel.log", kNow - 100 * kDay, true},       // files of the archive itself
      {"Log_Archiv/2026-10/tiefer/alt.log", kNow - 100 * kDay, true},  // second level
  };
  for (const File& f : files) Aged(dir, f.path, f.mtime);
  // Links: a linked folder and a linked file with old files behind them.
  const fs::path outFile = Aged(outside, "fremd/alt.log", kNow - 100 * kDay);
  fs::create_directory_symlink(outside.path() / "fremd", archive / "verlinkt");
  fs::create_symlink(outFile, archive / "2026-10" / "link.log");

  EXPECT_EQ(vek::konfig::PruneLogArchive(archive, 30, kNow), 3);
  for (const File& f : files) EXPECT_EQ(fs::exists(dir.path() / f.path), f.stays) << f.path;
  EXPECT_TRUE(fs::is_directory(archive / "2026-11"));
  EXPECT_TRUE(fs::exists(outFile)) << "nothing behind a link is deleted";
  EXPECT_TRUE(fs::is_symlink(archive / "2026-10" / "link.log"));
}

TEST(LogArchive, DaysMaskAndFailures) {
  vektest::TempDir dir;
  Aged(dir, "a/x.log", kNow - 2 * kDay);
  Aged(dir, "a/x.txt", kNow - 2 * kDay);
  Aged(dir, "a/.versteckt.log", kNow - 2 * kDay);
  EXPECT_EQ(vek::konfig::DeleteFilesOlderThan(0, dir.path() / "a", "*.log", kNow), 1);
  EXPECT_FALSE(fs::exists(dir.path() / "a/x.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "a/x.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "a/.versteckt.log"));
  EXPECT_EQ(vek::konfig::DeleteFilesOlderThan(3, dir.path() / "a", "*.*", kNow), 0);
  EXPECT_THROW(vek::konfig::DeleteFilesOlderThan(-1, dir.path() / "a", "*.*", kNow), std::invalid_argument);
  try {
    vek::konfig::PruneLogArchive(dir.path() / "fehlt", 30, kNow);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("fehlt"), std::string::npos) << e.what();
  }
}

TEST(LogFolder, ListsPlainFilesOnly) {
  vektest::TempDir dir;
  dir.Write("Logfiles/VEKServer.log", "");
  dir.Write("Logfiles/ALARM.log", "");
  dir.Write("Logfiles/unter/tief.log", "");
  fs::create_symlink(dir.path() / "Logfiles/ALARM.log", dir.path() / "Logfiles/verweis.log");
  fs::create_directory_symlink(dir.path() / "Logfiles/unter", dir.path() / "Logfiles/ordnerlink");
  auto names = vek::konfig::ListLogFiles(dir.path() / "Logfiles");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ALARM.log", "VEKServer.log", "verweis.log"}));
  EXPECT_THROW(vek::konfig::ListLogFiles(dir.path() / "fehlt"), std::runtime_error);
}

}  // namespace
