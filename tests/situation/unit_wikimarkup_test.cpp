// The wiki passes that need no database: the regex tags' common rule and
// limits, tables, file links and images, the dialog's file rows, the escape
// of request values and the change file's name.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>
#include <string>

#include "platform/paths.h"
#include "situation/wikidialog.h"
#include "situation/wikimarkup.h"
#include "situation/wikipages.h"
#include "support/tempdir.h"

namespace {

// The search moves on by one character after a hit, not by the length of the part, so overlapping
// occurrences count separately: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// In the second case "b c b" has two matches. The first replacement gives "aba c b". The second
// then goes over the b inside that result and gives "aabaa c b", so the last b stays bare although
// it was one of the matches.
TEST(WikiTags, ReplacementsFollowTheCommonRuleLiterally) {
  // Group texts are taken as they stand: no "$1" or "\1" references.
  EXPECT_EQ(vek::Converttag("**a$1\\1$&**", R"(\*\*(.+?)\*\*)", "<b>", "</b>"),
            "<b>a$1\\1$&</b>");
  // Each replacement goes in place of the first match of the current text:
  // the second "b" lands inside the first replacement.
  EXPECT_EQ(vek::Converttag("b c b", "(b)", "a", "a"), "aabaa c b");
  // "." stops before the CR of a CR LF line; the pattern ignores case.
  EXPECT_EQ(vek::Converttag("  * Punkt\r\nweiter", R"(  \* (.*))", "<li>", "</li>"),
            "<li>Punkt</li>\r\nweiter");
  // The lower-case pattern finds the capital, and the letter put between the brackets is the one
  // from the text, not the one from the pattern.
  EXPECT_EQ(vek::Converttag("xAy", "(a)", "[", "]"), "x[A]y");
}

// Of 2005 marked words 2001 are converted. The other four must still stand there as raw markup,
// which shows that the rest is kept and not cut off.
TEST(WikiTags, AtMost2001MatchesOfOneTag) {
  std::string text;
  for (int i = 0; i < 2005; ++i) text += "**x** ";
  const std::string out = vek::Converttag(text, R"(\*\*(.+?)\*\*)", "<b>", "</b>");
  EXPECT_EQ(Count(out, "<b>x</b>"), 2001);
  EXPECT_EQ(Count(out, "**x**"), 4);
}

TEST(WikiTags, PatternErrorsAndLimitsGiveTheConvertersText) {
  // An opening parenthesis alone does not compile as a pattern. The error text comes back in place
  // of the converted text, with the pattern itself in parentheses.
  const std::string bad = vek::Converttag("text", "(", "", "");
  // Searching backwards from position 0 can only hit at the very start, so this is a "starts with"
  // test. The wording after the prefix is left open.
  EXPECT_EQ(bad.rfind("Fehler bei Converttag ((): ", 0), 0u) << bad;
  // Exponential backtracking runs into the match limit instead of holding
  // the worker.
  const std::string limited =
      vek::Converttag(std::string(40, 'a') + "cb", "(a+)+b", "<", ">");
  EXPECT_EQ(limited.rfind("Fehler bei Converttag ((a+)+b): ", 0), 0u) << limited;
  // The prefix is the same for a pattern that does not compile, so the message must also name the
  // limit to show which of the two errors occurred.
  EXPECT_NE(limited.find("limit"), std::string::npos) << limited;
}

TEST(WikiTables, RowsAreGreyedOneAtATime) {
  // A line of three dashes opens the table and another closes it. The CR LF after the opening
  // marker and the one before the closing marker vanish with them, while the breaks between the
  // rows stay.
  std::string text =
      "vor\r\n---\r\n^|A^^B|^\r\n-|1||2|-\r\n-|3||4|-\r\n-|5||6|-\r\n---\r\nnach";
  EXPECT_TRUE(vek::ConvertTables(text));
  // The grey starts with the first data row and alternates from there: rows 1 and 3 carry the
  // style, row 2 does not, and the header row is not counted.
  EXPECT_EQ(text,
            "vor\r\n<table class=\"table table-border row-border cell-border striped\" "
            "style=\"width: 100%\"><thead><tr><th>A</th><th>B</th></tr></thead>\r\n"
            "<tr style=\"background: #eaeaea;\"><td>1</td><td>2</td></tr>\r\n"
            "<tr><td>3</td><td>4</td></tr>\r\n"
            "<tr style=\"background: #eaeaea;\"><td>5</td><td>6</td></tr></table>\r\nnach");

  // Four markers make two pairs, with the x between them outside both tables. A match reaching
  // from the first marker to the last would give a single table.
  std::string two = "---a---x---b---";
  EXPECT_TRUE(vek::ConvertTables(two));
  EXPECT_EQ(Count(two, "<table"), 2) << two;

  // A marker without a partner is no table: the result is false and the text, which is edited in
  // place, must be left exactly as it was.
  std::string open = "nur --- ein Marker";
  EXPECT_FALSE(vek::ConvertTables(open));
  EXPECT_EQ(open, "nur --- ein Marker");
}

// Gives each test its own program folder with an ini file that names "wiki" as the wiki folder.
// Files written under wiki/ therefore lie inside it, and files written next to it lie outside.
class WikiFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder is shared by the whole process. It must be read before it is set, or
    // TearDown would put the temporary folder back.
    saved_ = vek::paths::ProgramFolder();
    vek::paths::SetProgramFolder(dir_.path());
    dir_.Write("vekweb.ini", "[Wiki]\r\ndir=wiki\r\n");
  }
  // Runs after a failed test too, and before dir_ is destroyed, so later tests do not inherit this
  // folder.
  void TearDown() override { vek::paths::SetProgramFolder(saved_); }
  // A file with the modification time 5 March 2024, 12:00 local time.
  void WriteDated(const std::string& relative) {
    const auto file = dir_.Write(relative, "x");
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 12;
    // With -1 mktime finds out itself whether daylight saving applies, so the hour set above is
    // noon in local time and the date cannot slip to a neighbouring day.
    t.tm_isdst = -1;
    // The first value is the access time and the second the modification time; both get the same
    // moment.
    const utimbuf times{std::mktime(&t), std::mktime(&t)};
    // ASSERT_EQ needs a function that returns void. On failure it leaves only this helper, and the
    // calling test goes on.
    ASSERT_EQ(utime(file.c_str(), &times), 0);
  }
  vektest::TempDir dir_;
  std::filesystem::path saved_;
};

TEST_F(WikiFolderTest, FileLinksShowTheDateOnlyForFilesOfTheFolder) {
  WriteDated("wiki/Kat/Plan.pdf");
  WriteDated("wiki/Oben.txt");
  // This file exists and has a real date, so the 01.01.1900 expected for it comes from its place
  // outside the folder and not from a missing file.
  WriteDated("geheim.txt");
  // The whole reference, category included, appears twice in the address, while the visible text
  // is only the name after the colon.
  auto link = [](const std::string& ref, const std::string& shown, const std::string& date) {
    return "<a href=\"/wikifile/" + ref + "?wikifile=" + ref +
           "\" target=\"_blank\"  class=\"fg-darkRed\"><i class=\"mif-file\"></i> " + shown +
           "</a> - <i><small>" + date + "</small></i><br>";
  };
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"{{Kat:Plan.pdf}}", link("Kat:Plan.pdf", "Plan.pdf", "05.03.2024")},
      {"{{Kat:Fehlt.pdf}}", link("Kat:Fehlt.pdf", "Fehlt.pdf", "01.01.1900")},
      {"{{Oben.txt}}", link("Oben.txt", "Oben.txt", "05.03.2024")},
      // outside the wiki folder no date is read
      {"{{..:geheim.txt}}", link("..:geheim.txt", "geheim.txt", "01.01.1900")},
      {"a {{Kat:Plan.pdf}} b {{Oben.txt}}",
       "a " + link("Kat:Plan.pdf", "Plan.pdf", "05.03.2024") + " b " +
           link("Oben.txt", "Oben.txt", "05.03.2024")},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::ConvertFiles(c.in), c.out) << c.in;
}

// None of these images is written to disk, so the reference alone must select the image form,
// whatever the case of its extension. A small r floats the image right and the digits behind it
// become the width; a capital R is not that option and lands in the width as it stands.
TEST_F(WikiFolderTest, ImagesTakeTheirOptions) {
  auto image = [](const std::string& ref, const std::string& attributes) {
    const std::string url = "/wikifile/" + ref + "?wikifile=" + ref;
    return "<a href=\"" + url + "\" class=\"fg-darkRed\"><img src=\"" + url + "\" " + attributes +
           "></a>";
  };
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"{{Kat:Bild.PNG}}", image("Kat:Bild.PNG", "")},
      {"{{Kat:b.jpg|r}}", image("Kat:b.jpg", " style=\"float: right;\" ")},
      {"{{Kat:b.gif|r300}}", image("Kat:b.gif", " style=\"float: right;\"  width=\"300\" ")},
      {"{{Kat:b.png|R}}", image("Kat:b.png", " width=\"R\" ")},
      {"{{Kat:b.png|250}}", image("Kat:b.png", " width=\"250\" ")},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::ConvertFiles(c.in), c.out) << c.in;
}

// A set makes the comparison independent of the order in which the folder is listed, but a row
// that appears twice would count once. Carriage returns and empty lines are dropped; leading tabs
// are kept and must match.
std::set<std::string> Lines(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Both the cell text and the reference are inserted as given, so callers pass them already escaped
// for their place.
std::string Row(const std::string& icon, const std::string& cell, const std::string& reference) {
  return "\t\t\t<tr><td><i class=\"mif-" + icon + "\"></i> - " + cell +
         "<button class=\"button place-right\" "
         "onclick=\"insertTextAtCursor(opener.document.getElementById('content'),'" +
         reference + "')\">Einfügen</button></td></tr>";
}

TEST_F(WikiFolderTest, DialogListsThePlainFilesOfTheCategory) {
  dir_.Write("wiki/Kat/Plan.PDF", "p");
  dir_.Write("wiki/Kat/Foto.jpeg", "j");
  dir_.Write("wiki/Kat/Liste.xlsx", "x");
  dir_.Write("wiki/Kat/notiz", "n");
  dir_.Write("wiki/Kat/O'Neil & <x>.doc", "d");
  // The dot file, the subfolder and the file inside it have no row in the expected set, so listing
  // one of them makes the comparison fail.
  dir_.Write("wiki/Kat/.versteckt.pdf", "h");
  dir_.Write("wiki/Kat/Unterordner/innen.pdf", "u");
  dir_.Write("wiki/K&T/a.zip", "z");
  // The categories ".." and "Kat/../.." lead to the folder that holds this file, so following them
  // would produce a row instead of "[]".
  dir_.Write("geheim.pdf", "g");
  // The braces of a reference are written as entities. The browser turns them back into braces
  // before the button's script runs, so the inserted text is a normal file reference.
  const std::set<std::string> expected = {
      "<table>",
      Row("file-pdf", "Plan.PDF", "&#123;&#123;Kat:Plan.PDF&#125;&#125;"),
      Row("image", "Foto.jpeg", "&#123;&#123;Kat:Foto.jpeg&#125;&#125;"),
      Row("file-excel", "Liste.xlsx", "&#123;&#123;Kat:Liste.xlsx&#125;&#125;"),
      Row("file-empty", "notiz", "&#123;&#123;Kat:notiz&#125;&#125;"),
      // the name is a JavaScript string in the button and text in its cell
      Row("file-word", "O&apos;Neil &amp; &lt;x&gt;.doc",
          "&#123;&#123;Kat:O\\x27Neil \\x26 \\x3cx\\x3e.doc&#125;&#125;"),
      "</table>",
  };
  EXPECT_EQ(Lines(vek::makewikifiles("<table>\r\n{wikidir}Kat{/wikidir}</table>")), expected);
  // The category arrives HTML-escaped from the template.
  EXPECT_EQ(Lines(vek::makewikifiles("{wikidir}K&amp;T{/wikidir}")),
            std::set<std::string>{Row("file-zip", "a.zip", "&#123;&#123;K\\x26T:a.zip&#125;&#125;")});
  // Outside the wiki folder or without a folder: no rows.
  for (const char* category : {"..", "../..", "Kat/../..", "Fehlt"})
    EXPECT_EQ(vek::makewikifiles(std::string("[{wikidir}") + category + "{/wikidir}]"), "[]")
        << category;
}

// The colon stays, so a plain page name passes unchanged. The entities themselves contain & and #,
// which are escaped characters too, so each input character must be replaced once only; escaping
// the result again would spoil it.
TEST(WikiEscape, RequestValuesCannotBecomeMarkup) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"start:index", "start:index"},
      {"a:[[x|y\" onclick=\"z]]", "a:&#91;&#91;x&#124;y&quot; onclick&#61;&quot;z&#93;&#93;"},
      {"a:**b**//c//", "a:&#42;&#42;b&#42;&#42;&#47;&#47;c&#47;&#47;"},
      {"{sql}x{/sql}<b>&", "&#123;sql&#125;x&#123;&#47;sql&#125;&lt;b&gt;&amp;"},
      {"---==__##", "&#45;&#45;&#45;&#61;&#61;&#95;&#95;&#35;&#35;"},
  };
  for (const Case& c : cases) EXPECT_EQ(vek::WikiValueEscape(c.in), c.out) << c.in;
}

TEST(WikiChangeFile, NameAndForbiddenCharacters) {
  std::tm t{};
  // Years count from 1900 and months from 0, so 126 and 2 stand for March 2026. Month, day, hour
  // and minute are padded to two digits in the name.
  t.tm_year = 126;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 9;
  EXPECT_EQ(vek::ChangeFilePath("/w", "Technik", "Pumpen", "admin", t).string(),
            "/w/Technik/changes/Pumpen2026_03_05_07_09_admin.txt");
  for (const char* name : {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\tb"})
    EXPECT_TRUE(vek::HasForbiddenFileNameChars(name)) << name;
  // An empty name contains no forbidden character and passes, so this check does not tell whether
  // a name was given at all.
  for (const char* name : {"Pumpen", "Über uns", "a.b-c_d (1)", ""})
    EXPECT_FALSE(vek::HasForbiddenFileNameChars(name)) << name;
}

}  // namespace
