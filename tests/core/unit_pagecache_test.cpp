// Templates are edited live: a render must show the file as it is on disk
// now, also when it was kept in memory and changes without changing size.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "core/pageproducer.h"
#include "core/pageservices.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

void Overwrite(const fs::path& file, const std::string& bytes) {
  FILE* f = std::fopen(file.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Renders of templates in a folder of their own.
class PageCache : public ::testing::Test {
 protected:
  void SetUp() override {
    vek::SetPageServices(std::make_shared<vek::PageServices>());
    request.programFolder = dir.path();
  }
  void TearDown() override { vek::SetPageServices(nullptr); }
  vektest::LogCapture log;
  vektest::TempDir dir;
  vek::PageRequest request;
};

TEST_F(PageCache, RendersSeeEveryChangeOfTheirFiles) {
  const auto page = dir.Write("html/seite.htm", "[{inc}teil.htm{/inc}]");
  const auto part = dir.Write("html/teil.htm", "alt");
  auto render = [&] { return vek::BuildPage("html\\seite.htm", "", nullptr, request); };

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "fresh files" : "settled files");
    if (pass == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    EXPECT_EQ(render(), "[alt\r\n]\r\n");
    EXPECT_EQ(render(), "[alt\r\n]\r\n");
    Overwrite(part, "neu");  // same size, same inode
    EXPECT_EQ(render(), "[neu\r\n]\r\n");
    Overwrite(page, "<{inc}teil.htm{/inc}>");
    EXPECT_EQ(render(), "<neu\r\n>\r\n");
    // replaced by another file, then one whose name differs in case only
    const auto tmp = dir.Write("html/teil.tmp", "ALT");
    fs::rename(tmp, part);
    EXPECT_EQ(render(), "<ALT\r\n>\r\n");
    fs::remove(part);
    dir.Write("html/TEIL.htm", "gross");
    EXPECT_EQ(render(), "<gross\r\n>\r\n");
    fs::remove(dir.path() / "html/TEIL.htm");
    fs::remove(page);
    EXPECT_EQ(render(), "Seite html\\seite.htm nicht vorhanden.");
    // back to the start for the second pass
    dir.Write("html/seite.htm", "[{inc}teil.htm{/inc}]");
    dir.Write("html/teil.htm", "alt");
  }
}

TEST_F(PageCache, FilesAddedToASettledFolderActOnTheNextRender) {
  // A folder whose listing is kept answers "not there" for the replacement
  // list of every render; a list or include put there later must count at once.
  dir.Write("html/teile/seite.htm", "[WORT {inc}teile\\Teil.htm{/inc}]");
  dir.Write("html/teile/TEIL.htm", "gross");
  auto render = [&] { return vek::BuildPage("html\\teile\\seite.htm", "", nullptr, request); };
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(render(), "[WORT gross\r\n]\r\n");
  EXPECT_EQ(render(), "[WORT gross\r\n]\r\n");
  const auto list = dir.Write("html/teile/seite.htm.rep", "WORT:=Wort\r\n");
  EXPECT_EQ(render(), "[Wort gross\r\n]\r\n");
  fs::remove(list);
  EXPECT_EQ(render(), "[WORT gross\r\n]\r\n");
  // the exact name now stands beside the one found without case
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  EXPECT_EQ(render(), "[WORT gross\r\n]\r\n");
  dir.Write("html/teile/Teil.htm", "genau");
  EXPECT_EQ(render(), "[WORT genau\r\n]\r\n");
}

TEST_F(PageCache, KeptMasterAndIncludeTargetsFollowTheirFolders) {
  // The targets of includes and master pages, the templates and the lists
  // are kept while the folders report no change: a settled tree, rendered
  // again and again, then changed in each way that alters a target.
  dir.Write("html/seite.htm", "{master}teile\\..\\rahmen.htm{/master}[{inc}teil.htm{/inc}]");
  dir.Write("html/rahmen.htm", "<{content}>");
  dir.Write("html/teil.htm", "innen");
  dir.Write("draussen.htm", "GEHEIM");
  std::this_thread::sleep_for(std::chrono::milliseconds(2300));
  auto render = [&] { return vek::BuildPage("html\\seite.htm", "", nullptr, request); };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(render(), "<[innen\r\n]\r\n>\r\n");
  // the master page becomes a link out of the html folder: refused
  fs::remove(dir.path() / "html/rahmen.htm");
  fs::create_symlink(dir.path() / "draussen.htm", dir.path() / "html/rahmen.htm");
  const std::string linked = render();
  EXPECT_EQ(linked.find("GEHEIM"), std::string::npos) << linked;
  EXPECT_NE(linked.find("{master}"), std::string::npos) << linked;
  // the include too
  fs::remove(dir.path() / "html/rahmen.htm");
  dir.Write("html/rahmen.htm", "({content})");
  fs::remove(dir.path() / "html/teil.htm");
  fs::create_symlink(dir.path() / "draussen.htm", dir.path() / "html/teil.htm");
  const std::string included = render();
  EXPECT_EQ(included.find("GEHEIM"), std::string::npos) << included;
  EXPECT_EQ(included.substr(0, 1), "(") << included;
  // the include's folder moved under a new name and back in another case
  fs::remove(dir.path() / "html/teil.htm");
  dir.Write("html/teile/teil.htm", "tief");
  dir.Write("html/seite.htm", "{master}rahmen.htm{/master}[{inc}Teile\\teil.htm{/inc}]");
  EXPECT_EQ(render(), "([tief\r\n]\r\n)\r\n");
  fs::rename(dir.path() / "html/teile", dir.path() / "html/TEILE");
  EXPECT_EQ(render(), "([tief\r\n]\r\n)\r\n");
  fs::rename(dir.path() / "html/TEILE", dir.path() / "html/andere");
  EXPECT_EQ(render().find("tief"), std::string::npos);
}

}  // namespace
