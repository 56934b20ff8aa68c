// The entries of one role in showsite.dat, taken from one reading of the
// file: the role's section and keys without case, the first of a repeated
// section or key, quotes and blanks of values, "leer.htm" for a missing key,
// an empty section apart from a missing one, and the file name of any case.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/sitedispatch.h"
#include "support/tempdir.h"

namespace {

using vek::sitedispatch::RoleSites;
using vek::sitedispatch::TemplateFor;

constexpr const char* kShowsite =
    "\xEF\xBB\xBF; Seiten je Rolle\r\n"
    "[default]\r\n"
    "start=start.htm\r\n"
    "[ELW]\r\n"
    "Start = elw\\start.htm \r\n"
    "einsatzliste=elw\\liste.htm\r\n"
    "EINSATZLISTE=elw\\zweite.htm\r\n"
    "zitat=\"  mit blanks.htm \"\r\n"
    "=ohne-name.htm\r\n"
    "[leer]\r\n"
    "; nur ein Kommentar\r\n"
    "[elw]\r\n"
    "start=spaeter.htm\r\n"
    "neu=spaeter.htm\r\n";

TEST(RoleSites, EntriesOfTheRoleAsTheFileGivesThem) {
  vektest::TempDir dir;
  dir.Write("showsite.dat", kShowsite);
  const auto elw = RoleSites::Read(dir.path(), "elw");
  ASSERT_TRUE(elw);
  const std::pair<const char*, const char*> cases[] = {
      {"start", "elw\\start.htm"},          // key and role without case, blanks trimmed
      {"START", "elw\\start.htm"},
      {"einsatzliste", "elw\\liste.htm"},   // the first of a repeated key
      {"zitat", "  mit blanks.htm "},       // quotes keep the blanks
      {"neu", "leer.htm"},                  // only in the later section of the same name
      {"gibtsnicht", "leer.htm"},
      {"", "ohne-name.htm"},                // a key without a name, as the file reads it
  };
  for (const auto& [site, entry] : cases) {
    SCOPED_TRACE(site);
    EXPECT_EQ(elw->TemplateFor(site), entry);
    EXPECT_EQ(TemplateFor(dir.path(), "Elw", site), entry);
  }
}

TEST(RoleSites, AnEmptySectionIsARoleAMissingOneIsNot) {
  vektest::TempDir dir;
  EXPECT_FALSE(RoleSites::Read(dir.path(), "default")) << "no file";
  dir.Write("ShowSite.DAT", kShowsite);  // copied from Windows
  const auto empty = RoleSites::Read(dir.path(), "LEER");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->TemplateFor("start"), "leer.htm");
  EXPECT_FALSE(RoleSites::Read(dir.path(), "abschnitt"));
  EXPECT_FALSE(TemplateFor(dir.path(), "abschnitt", "start"));
  ASSERT_TRUE(RoleSites::Read(dir.path(), "default"));
  EXPECT_EQ(RoleSites::Read(dir.path(), "default")->TemplateFor("start"), "start.htm");
}

TEST(RoleSites, OneReadingServesTheWholeRequestTheNextSeesTheChange) {
  vektest::TempDir dir;
  dir.Write("showsite.dat", "[default]\r\nstart=alt.htm\r\n");
  const auto before = RoleSites::Read(dir.path(), "default");
  ASSERT_TRUE(before);
  dir.Write("showsite.dat", "[default]\r\nstart=neu-und-laenger.htm\r\nliste=liste.htm\r\n");
  EXPECT_EQ(before->TemplateFor("start"), "alt.htm");
  EXPECT_EQ(before->TemplateFor("liste"), "leer.htm");
  const auto after = RoleSites::Read(dir.path(), "default");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->TemplateFor("start"), "neu-und-laenger.htm");
  EXPECT_EQ(after->TemplateFor("liste"), "liste.htm");
}

// A file that has stood unchanged for a while is kept in memory between
// requests; a change of the same length and a removed section still show on
// the next reading.
TEST(RoleSites, AKeptReadingGivesWayToTheChangedFile) {
  vektest::TempDir dir;
  dir.Write("showsite.dat", "[default]\r\nstart=alt1.htm\r\n[elw]\r\nstart=e.htm\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));  // the stamp has settled
  for (int i = 0; i < 2; ++i) {
    const auto kept = RoleSites::Read(dir.path(), "default");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->TemplateFor("start"), "alt1.htm");
  }
  ASSERT_TRUE(RoleSites::Read(dir.path(), "elw"));
  dir.Write("showsite.dat", "[default]\r\nstart=alt2.htm\r\n[wle]\r\nstart=e.htm\r\n");
  const auto changed = RoleSites::Read(dir.path(), "default");
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->TemplateFor("start"), "alt2.htm");
  EXPECT_FALSE(RoleSites::Read(dir.path(), "elw"));
}

}  // namespace
