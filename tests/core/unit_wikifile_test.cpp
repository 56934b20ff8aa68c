// Wiki files delivered from a real folder beside the program.
#include <gtest/gtest.h>

#include <string>

#include "core/wikifile.h"
#include "platform/paths.h"
#include "support/tempdir.h"

namespace {

class WikiFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder is shared by the whole process, so TearDown has to put the earlier one
    // back for the tests that follow.
    saved_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    dir_.Write("vekweb.ini", "[Wiki]\r\ndir=wiki\r\n");
    dir_.Write("wiki/Kat/Datei.pdf", "%PDF-1.4 inhalt");
    dir_.Write("wiki/Kat/Notiz.txt", "notiz");
    // "wiki2" begins with the name of the permitted folder, so a plain comparison of path prefixes
    // would wrongly accept this file.
    dir_.Write("wiki2/Kat/Fremd.pdf", "fremd");
  }
  void TearDown() override { vek::paths::SetProgramFolder(saved_); }

  vek::http::HttpResponse Get(const std::string& query) {
    // The handler is called directly with a request built here, so no server has to run. The text
    // after "?" goes in still percent-encoded.
    vek::http::HttpRequest request("GET", "/wikifile?" + query, {}, {}, "127.0.0.1", 4000, false);
    vek::http::HttpResponse response;
    vek::showwikifile(request, response, nullptr);
    return response;
  }

  vektest::TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(WikiFile, FileOfACategoryIsSentWithItsType) {
  const auto r = Get("wikifile=Kat:Datei.pdf");
  EXPECT_EQ(r.status(), 200);
  EXPECT_EQ(r.contentType(), "application/pdf");
  ASSERT_TRUE(r.hasFile());
  EXPECT_EQ(vektest::ReadFile(r.file()), "%PDF-1.4 inhalt");
  EXPECT_EQ(Get("wikifile=Kat:Notiz.txt").contentType(), "text/plain");
}

TEST_F(WikiFile, EverythingOutsideTheFolderOrMissingIs403WithoutBody) {
  // %5C is a backslash and %2F a slash. The cases climb out through the file name, through the
  // category and through an absolute path, and others name a missing file or none at all.
  for (const char* q : {"wikifile=Kat:..%5C..%5Cvekweb.ini", "wikifile=Kat:../../vekweb.ini",
                        "wikifile=..:wiki2/Kat/Fremd.pdf", "wikifile=Kat:Fehlt.pdf",
                        "wikifile=Kat:", "wikifile=", "wikifile=%2Fetc:passwd"}) {
    const auto r = Get(q);
    EXPECT_EQ(r.status(), 403) << q;
    EXPECT_FALSE(r.hasFile()) << q;
    EXPECT_EQ(r.text(), "") << q;
  }
}

TEST_F(WikiFile, OnlyTheFirstColonSeparates) {
  // The category is "A" and the rest, "B:C.txt", is the file name with its own colon.
  dir_.Write("wiki/A/B:C.txt", "bc");
  const auto r = Get("wikifile=A:B:C.txt");
  ASSERT_TRUE(r.hasFile());
  EXPECT_EQ(vektest::ReadFile(r.file()), "bc");
}

}  // namespace

namespace {

// Pages and drawings from the wiki folder run sandboxed; other files carry
// no such header.
TEST_F(WikiFile, BrowserTypesAreSandboxed) {
  dir_.Write("wiki/Kat/Seite.HTML", "<script>alert(1)</script>");
  dir_.Write("wiki/Kat/Plan.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  dir_.Write("wiki/Kat/alt.htm", "<p>alt</p>");
  struct Case {
    const char* query;
    bool sandboxed;
  };
  // "Seite.HTML" shows that the file type is recognised in upper case too.
  for (const Case& c : {Case{"wikifile=Kat:Seite.HTML", true}, Case{"wikifile=Kat:Plan.svg", true},
                        Case{"wikifile=Kat:alt.htm", true}, Case{"wikifile=Kat:Datei.pdf", false},
                        Case{"wikifile=Kat:Notiz.txt", false}}) {
    const auto r = Get(c.query);
    ASSERT_TRUE(r.hasFile()) << c.query;
    EXPECT_EQ(r.header("Content-Security-Policy"), c.sandboxed ? "sandbox" : "") << c.query;
    EXPECT_EQ(r.header("X-Content-Type-Options"), c.sandboxed ? "nosniff" : "") << c.query;
  }
}

}  // namespace

namespace {

// Categories and files copied from Windows are named in any letter case.
TEST_F(WikiFile, NamesAreFoundWithoutLetterCase) {
  const auto r = Get("wikifile=kat:datei.PDF");
  ASSERT_TRUE(r.hasFile());
  EXPECT_EQ(vektest::ReadFile(r.file()), "%PDF-1.4 inhalt");
  // Searching without letter case must not open a way out of the folder.
  EXPECT_EQ(Get("wikifile=KAT:..%2F..%2Fwiki2%2Fkat%2Ffremd.pdf").status(), 403);
  const auto wiki = dir_.path() / "wiki";
  // Backslashes separate folders here, and the result carries the spelling found on disk, "Kat"
  // and "Notiz.txt".
  EXPECT_EQ(vek::WikiPath(wiki, "KAT\\NOTIZ.txt"), wiki / "Kat" / "Notiz.txt");
  // "neu.txt" does not exist, so its name stays as given below the folder that was found.
  EXPECT_EQ(vek::WikiPath(wiki, "Kat\\neu.txt"), std::filesystem::path(wiki.string() + "/Kat/neu.txt"));
  EXPECT_FALSE(vek::WikiPath(wiki, "..\\wiki2\\Kat\\Fremd.pdf"));
}

}  // namespace
