// Look-ups kept across pieces of work while the folders they passed report
// no change: every change that touches a kept look-up is seen by the very
// next look-up, on this thread or another, and a change that touches none
// (the service's log beside its lists) keeps them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/paths_watch.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::paths;

struct LookUp {
  std::optional<fs::path> path;
  std::optional<FileStamp> stamp;
};

LookUp Resolve(const fs::path& base, std::string_view relative) {
  LookUp r;
  bool link = false;
  r.path = ResolveNoCase(base, relative, link, r.stamp);
  if (r.path && !r.stamp) r.stamp = StampOf(*r.path);
  return r;
}

// What the disk says now, with nothing kept.
LookUp Truth(const fs::path& base, std::string_view relative) {
  watch::SetEnabled(false);
  LookUp r = Resolve(base, relative);
  watch::SetEnabled(true);
  return r;
}

void Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// The stamp of a file written within the last two seconds is not trusted,
// and a look-up with such a stamp is not kept: the tree is written, then
// left to settle once for all cases.
class PathsWatch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new vektest::TempDir;
    base_ = dir_->path() / "prog";
    for (const char* f : {"html/seite.htm", "html/kopf.htm", "html/fuss.htm", "html/Karte.HTM", "html/alt/a.htm",
                          "html/rechte.htm", "html/weg.htm", "html/ersetzt.htm", "html/echt/e.htm", "showsite.dat",
                          "vekweb.log"})
      dir_->Write(std::string("prog/") + f, std::string("alt:") + f);
    fs::create_directories(base_ / "html" / "ziel");
    Write(base_ / "html" / "ziel" / "z.htm", "ziel");
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // The look-up answered from what was kept: the second of two in a row.
  static bool Kept(std::string_view relative) {
    Resolve(base_, relative);
    const std::uint64_t before = KeptLookUpHits();
    Resolve(base_, relative);
    return KeptLookUpHits() > before;
  }
  static vektest::TempDir* dir_;
  static fs::path base_;
};
vektest::TempDir* PathsWatch::dir_ = nullptr;
fs::path PathsWatch::base_;

TEST_F(PathsWatch, EveryChangeIsSeenByTheNextLookUp) {
  const fs::path html = base_ / "html";
  struct Case {
    const char* name;
    const char* relative;
    std::function<void()> change;
    bool found;
    const char* file;  // the name found, below base
    bool fileChanged = false;  // the same path names a changed file
  };
  const std::vector<Case> cases = {
      {"content rewritten in place", "html/seite.htm", [&] { Write(html / "seite.htm", "neu:seite.htm"); }, true,
       "html/seite.htm", true},
      {"replaced by a rename (the atomic replace)", "html/ersetzt.htm",
       [&] {
         Write(html / "ersetzt.tmp", "neu");
         fs::rename(html / "ersetzt.tmp", html / "ersetzt.htm");
       },
       true, "html/ersetzt.htm", true},
      {"removed", "html/weg.htm", [&] { fs::remove(html / "weg.htm"); }, false, ""},
      {"missing, then written", "html/neu.htm", [&] { Write(html / "neu.htm", "neu"); }, true, "html/neu.htm"},
      {"found without case, then the exact name written", "html/karte.htm",
       [&] { Write(html / "karte.htm", "exakt"); }, true, "html/karte.htm"},
      {"rights changed", "html/rechte.htm", [&] { fs::permissions(html / "rechte.htm", fs::perms::owner_read); },
       true, "html/rechte.htm", true},
      {"its folder renamed, another one put in its place", "html/alt/a.htm",
       [&] {
         fs::rename(html / "alt", html / "alt.vorher");
         fs::create_directory(html / "alt");
         Write(html / "alt" / "A.htm", "anderer Ordner");
       },
       true, "html/alt/A.htm"},
      {"its folder replaced by a link inside the base", "html/ziel/z.htm",
       [&] {
         fs::rename(html / "ziel", html / "ziel.echt");
         fs::create_directory_symlink(html / "ziel.echt", html / "ziel");
       },
       true, "html/ziel/z.htm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Kept(c.relative));
    const LookUp before = Resolve(base_, c.relative);
    c.change();
    const LookUp after = Resolve(base_, c.relative);
    const LookUp truth = Truth(base_, c.relative);
    ASSERT_EQ(after.path.has_value(), c.found);
    EXPECT_EQ(after.path, truth.path);
    if (!c.found) continue;
    EXPECT_EQ(*after.path, base_ / c.file);
    ASSERT_TRUE(after.stamp && truth.stamp);
    EXPECT_TRUE(after.stamp->SameAs(*truth.stamp));
    if (c.fileChanged) EXPECT_FALSE(after.stamp->SameAs(*before.stamp)) << "the old stamp was kept";
  }
}

TEST_F(PathsWatch, ChangesBesideTheKeptNamesKeepThem) {
  ASSERT_TRUE(Kept("showsite.dat"));
  ASSERT_TRUE(Kept("html/kopf.htm"));
  // the service's log in the program folder, written all the time
  { std::ofstream(base_ / "vekweb.log", std::ios::app) << "Zeile\n"; }
  std::uint64_t before = KeptLookUpHits();
  Resolve(base_, "showsite.dat");
  Resolve(base_, "html/kopf.htm");
  EXPECT_EQ(KeptLookUpHits(), before + 2);
  // a new file beside them: a name not there may be there now
  Write(base_ / "html" / "anders.htm", "x");
  before = KeptLookUpHits();
  Resolve(base_, "html/kopf.htm");
  EXPECT_EQ(KeptLookUpHits(), before);
}

TEST_F(PathsWatch, ALookUpThroughALinkOrInAMemoIsAnsweredAsBefore) {
  const fs::path link = base_ / "html" / "verweis";
  fs::create_directory_symlink(base_ / "html" / "echt", link);
  const std::uint64_t before = KeptLookUpHits();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Resolve(base_, "html/verweis/e.htm").path, link / "e.htm");
  EXPECT_EQ(KeptLookUpHits(), before) << "a look-up through a link was kept";
  {
    // one piece of work sees the files once, as it always did
    const ResolveMemo memo;
    const LookUp first = Resolve(base_, "html/fuss.htm");
    Write(base_ / "html" / "fuss.htm", "neu");
    const LookUp again = Resolve(base_, "html/fuss.htm");
    ASSERT_TRUE(first.stamp && again.stamp);
    EXPECT_TRUE(again.stamp->SameAs(*first.stamp));
  }
  const ResolveMemo memo;
  const LookUp fresh = Resolve(base_, "html/fuss.htm");
  ASSERT_TRUE(fresh.stamp);
  EXPECT_TRUE(fresh.stamp->SameAs(*Truth(base_, "html/fuss.htm").stamp));
}

// Readers on other threads keep looking up the newest of a row of files
// and the next one, not yet there (a miss, which is kept), while the files
// are written one after the other: after each is written, the writer's own
// next look-up and every look-up begun after it on any thread find it.
TEST_F(PathsWatch, NewFilesAreSeenAtOnceWhileOthersLookUp) {
  const fs::path folder = base_ / "html" / "reihe";
  fs::create_directory(folder);
  Write(folder / "n0.htm", "0");
  const auto name = [](long long i) { return "html/reihe/n" + std::to_string(i) + ".htm"; };
  std::atomic<long long> published{0};
  std::atomic<bool> stop{false};
  std::atomic<int> missed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const long long newest = published.load();
        if (!Resolve(base_, name(newest)).path) ++missed;
        Resolve(base_, name(newest + 1));
      }
    });
  }
  for (long long i = 1; i <= 300; ++i) {
    Write(folder / ("n" + std::to_string(i) + ".htm"), std::to_string(i));
    published.store(i);
    EXPECT_TRUE(Resolve(base_, name(i)).path) << "file " << i;
  }
  stop.store(true);
  for (auto& r : readers) r.join();
  EXPECT_EQ(missed.load(), 0);
}

// Whether an answer holds for its generation, as told beside it: what is made
// of such answers alone is kept as long by the callers.
TEST_F(PathsWatch, AnAnswerTellsWhetherItHoldsForItsGeneration) {
  const fs::path html = base_ / "html";
  // (files of their own: the other cases change the shared ones)
  dir_->Write("prog/html/art/ruhig.htm", "alt");
  dir_->Write("prog/html/art/Gross.htm", "alt");
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  dir_->Write("prog/html/art/eben.htm", "frisch");
  fs::create_directory_symlink(html / "alt", html / "art" / "link");
  struct Case {
    const char* name;
    const char* relative;
    bool found;
    bool kept;
  };
  const Case cases[] = {
      {"a settled file", "html/art/ruhig.htm", true, true},
      {"a settled file without case", "HTML/art/gross.htm", true, true},
      {"a name not there", "html/art/fehlt.htm", false, true},
      {"a file written just now", "html/art/eben.htm", true, false},
      {"through a link", "html/art/link/a.htm", true, false},
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pass ? " (again)" : ""));
      std::string result;
      bool link = false, kept = !c.kept;
      std::optional<FileStamp> stamp;
      EXPECT_EQ(ResolveNoCaseText(base_, c.relative, result, link, stamp, kept), c.found);
      EXPECT_EQ(kept, c.kept);
      EXPECT_NE(LookUpGeneration(), 0u);
    }
  }
  // a change those answers passed ends their generation
  const std::uint64_t before = LookUpGeneration();
  Write(html / "art" / "dazu.htm", "x");
  EXPECT_NE(LookUpGeneration(), before);
  // nothing holds while nothing is watched
  watch::SetEnabled(false);
  std::string result;
  bool link = false, kept = true;
  std::optional<FileStamp> stamp;
  EXPECT_TRUE(ResolveNoCaseText(base_, "html/art/ruhig.htm", result, link, stamp, kept));
  EXPECT_FALSE(kept);
  EXPECT_EQ(LookUpGeneration(), 0u);
  watch::SetEnabled(true);
  fs::remove(html / "art" / "link");
  fs::remove_all(html / "art");
}

}  // namespace
