/*
 * Checks the path helpers on real files: the program folder and its override, backslashes turned
 * to slashes, the containment test and the look-up that ignores case. The last two share a tree
 * which the fixture builds anew for each test in a temporary folder. It holds a base folder, a
 * sibling beside it and links leading to both.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/paths.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace vek::paths;
using vektest::TempDir;

TEST(Paths, ProgramFolderIsTheFolderOfTheExecutableUnlessSet) {
  const fs::path own = ProgramFolder();
  // Ties the test to its binary's name: an executable not called platform_unit fails here.
  EXPECT_TRUE(fs::exists(own / "platform_unit")) << own;
  TempDir dir;
  SetProgramFolder(dir.path());
  EXPECT_EQ(ProgramFolder(), dir.path());
  // The override outlives this test, so the first folder is put back for later ones.
  SetProgramFolder(own);
  EXPECT_EQ(ProgramFolder(), own);
}

TEST(Paths, WindowsPathsGetSlashes) {
  EXPECT_EQ(ToLinux("html\\lage\\X.htm"), "html/lage/X.htm");
  EXPECT_EQ(ToLinux("uploads/nachrichten\\1"), "uploads/nachrichten/1");
}

class PathsTree : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = dir_.path() / "a" / "html";
    dir_.Write("a/html/Lage/Karte.HTM", "k");
    dir_.Write("a/html/style.css", "s");
    // "html2" begins with "html", so comparing paths as plain strings would wrongly put this file
    // inside the base.
    dir_.Write("a/html2/secret.txt", "x");
    fs::create_symlink(dir_.path() / "a" / "html2", base_ / "outlink");
    fs::create_symlink(base_ / "Lage", base_ / "inlink");
  }
  TempDir dir_;
  fs::path base_;
};

TEST_F(PathsTree, IsInsideComparesWholeComponentsAfterResolving) {
  EXPECT_TRUE(IsInside(base_, base_));
  EXPECT_TRUE(IsInside(base_ / "style.css", base_));
  EXPECT_TRUE(IsInside(base_ / "missing" / "deeper.htm", base_));
  EXPECT_TRUE(IsInside(base_ / "Lage" / ".." / "style.css", base_));
  EXPECT_TRUE(IsInside(base_ / "inlink" / "Karte.HTM", base_));
  // Joining "" leaves a trailing slash on the base, which must not count as a further component.
  EXPECT_TRUE(IsInside(base_ / "x", dir_.path() / "a" / "html" / ""));
  EXPECT_FALSE(IsInside(dir_.path() / "a" / "html2" / "secret.txt", base_));
  EXPECT_FALSE(IsInside(base_ / ".." / "html2" / "secret.txt", base_));
  EXPECT_FALSE(IsInside(base_ / "outlink" / "secret.txt", base_));
  EXPECT_FALSE(IsInside(dir_.path() / "a", base_));
}

TEST_F(PathsTree, ResolveNoCaseFindsFilesWhateverTheirCase) {
  EXPECT_EQ(ResolveNoCase(base_, "Lage/Karte.HTM"), base_ / "Lage" / "Karte.HTM");
  EXPECT_EQ(ResolveNoCase(base_, "lage\\karte.htm"), base_ / "Lage" / "Karte.HTM");
  EXPECT_EQ(ResolveNoCase(base_, "/LAGE/./KARTE.htm"), base_ / "Lage" / "Karte.HTM");
  // A ".." is followed as long as the path stays within the base.
  EXPECT_EQ(ResolveNoCase(base_, "lage/../STYLE.CSS"), base_ / "style.css");
  EXPECT_EQ(ResolveNoCase(base_, ""), base_);
  EXPECT_FALSE(ResolveNoCase(base_, "lage/fehlt.htm"));
  EXPECT_FALSE(ResolveNoCase(base_, "style.css/x"));
  EXPECT_FALSE(ResolveNoCase(base_, "../html2/secret.txt"));
  EXPECT_FALSE(ResolveNoCase(base_, "..\\HTML2\\secret.txt"));
  EXPECT_FALSE(ResolveNoCase(base_, "outlink/secret.txt"));
  EXPECT_FALSE(ResolveNoCase(base_, "OUTLINK/SECRET.TXT"));
}

TEST_F(PathsTree, ResolveNoCasePrefersTheExactNameThenTheFirstInNameOrder) {
  dir_.Write("a/html/Bild.png", "1");
  dir_.Write("a/html/bild.png", "2");
  dir_.Write("a/html/BILD.PNG", "3");
  EXPECT_EQ(ResolveNoCase(base_, "bild.png"), base_ / "bild.png");
  // No name matches exactly, so byte order decides: "BILD.PNG" < "Bild.png" < "bild.png", as
  // capitals sort first.
  EXPECT_EQ(ResolveNoCase(base_, "bilD.png"), base_ / "BILD.PNG");
}

}  // namespace
