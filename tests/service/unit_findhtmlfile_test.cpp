// The file a working path names below the folder html: the exact name, then
// the name without case; links followed and reported even when they lead
// out of the folder (the dispatcher refuses those with 403); folders,
// missing names and dangling links name no file. Names straight in the
// folder and names with more components alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "service/dispatcher.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using vek::dispatch::FindHtmlFile;

class HtmlFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.Write("html/a.css", "a");
    root_.Write("html/Gemischt.JS", "g");
    root_.Write("html/DANGLING.CSS", "d");
    root_.Write("html/sub/x.css", "x");
    root_.Write("html/ordner/.keep", "");
    root_.Write("draussen.txt", "secret");
    fs::create_symlink("a.css", html() / "link.css");
    fs::create_symlink(root_.path() / "draussen.txt", html() / "raus.txt");
    fs::create_symlink("gibtsnicht.css", html() / "dangling.css");
    fs::create_symlink("gibtsnicht.css", html() / "nurlink.css");
  }
  fs::path html() const { return root_.path() / "html"; }
  // The answer as a path relative to the temporary folder, "-" for none.
  std::string Find(const std::string& workingPath) const {
    const auto found = FindHtmlFile(html(), workingPath);
    if (!found) return "-";
    return found->lexically_relative(fs::canonical(root_.path())).generic_string();
  }
  vektest::TempDir root_;
};

TEST_F(HtmlFiles, NamesStraightInTheFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a.css", "html/a.css"},
      {"/A.CSS", "html/a.css"},                // without case
      {"/gemischt.js", "html/Gemischt.JS"},
      {"/link.css", "html/a.css"},             // a link inside: its target
      {"/raus.txt", "draussen.txt"},           // a link out of the folder: reported, refused later
      {"/dangling.css", "html/DANGLING.CSS"},  // a dangling link: the name without case decides
      {"/nurlink.css", "-"},
      {"/ordner", "-"},                        // a folder is no file
      {"/SUB", "-"},
      {"/service.html", "-"},
      {"/", "-"},
      {"", "-"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Find(path), expected);
  }
}

TEST_F(HtmlFiles, NamesWithSeveralComponents) {
  const std::pair<const char*, const char*> cases[] = {
      {"/sub/x.css", "html/sub/x.css"},
      {"/SUB/X.css", "html/sub/x.css"},
      {"/sub\\x.css", "html/sub/x.css"},       // a Windows separator: found without case rules
      {"/sub/../a.css", "html/a.css"},
      {"/../draussen.txt", "draussen.txt"},    // out of the folder: reported, refused later
      {"/sub/gibtsnicht.css", "-"},
      {"/ordner/", "-"},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Find(path), expected);
  }
}

}  // namespace
