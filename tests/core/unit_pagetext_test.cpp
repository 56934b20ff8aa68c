// Search and replace of page texts: case rules (A-Z only), non-overlapping
// left-to-right replacement, replacements that are not searched again.
#include <gtest/gtest.h>

#include <string>

#include "core/pagetext.h"

namespace {

struct ReplaceCase {
  const char* text;
  const char* search;
  const char* replacement;
  const char* all;    // ReplaceAllText
  const char* first;  // ReplaceFirstText
};

TEST(PageText, ReplaceTextTable) {
  const ReplaceCase cases[] = {
      {"{DATUM} und {datum} und {Datum}", "{datum}", "1.2.", "1.2. und 1.2. und 1.2.",
       "1.2. und {datum} und {Datum}"},
      // overlapping occurrences: left to right, the rest stays
      {"aaaa", "aa", "X", "XX", "Xaa"},
      {"aaa", "AA", "X", "Xa", "Xa"},
      {"ababa", "aba", "-", "-ba", "-ba"},
      // a replacement holding the search text is not searched again
      {"{a}{A}", "{a}", "{a}{a}", "{a}{a}{a}{a}", "{a}{a}{A}"},
      {"xx", "x", "xx", "xxxx", "xxx"},
      // an empty search text changes nothing
      {"abc", "", "X", "abc", "abc"},
      {"", "a", "X", "", ""},
      {"abc", "abc", "", "", ""},
      // only A-Z fold: umlaut bytes next to letters keep their case
      {"\xC3\x84RGER \xC3\xA4rger", "\xC3\xA4rger", "x", "\xC3\x84RGER x", "\xC3\x84RGER x"},
      {"\xC3\xA4" "A\xC3\xA4" "a", "a\xC3\xA4", "-", "\xC3\xA4-a", "\xC3\xA4-a"},
      {"{SQL}{sql}", "{Sql}", "", "", "{sql}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::ReplaceAllText(c.search, c.replacement, c.text), c.all) << c.text << " / " << c.search;
    EXPECT_EQ(vek::ReplaceFirstText(c.text, c.search, c.replacement), c.first)
        << c.text << " / " << c.search;
    // in place: the same text, true when something was replaced
    std::string in = c.text;
    const bool changed = vek::ReplaceAllTextIn(in, c.search, c.replacement);
    EXPECT_EQ(in, c.all) << c.text << " / " << c.search;
    EXPECT_EQ(changed, vek::ReplaceAllText(c.search, "\x01", c.text) != c.text) << c.text;
  }
}

// A page of megabytes: a replacement longer than its tag makes the new text
// once at its final length (never a buffer that doubled while it grew), or
// where the text's buffer has room, there; a shorter one, and a text
// without the tag, stay in the text's own buffer.
TEST(PageText, ReplaceInPlaceOnALargePage) {
  std::string row = "<tr><td>{SEITENTITEL}</td><td>###</td></tr>\r\n";
  std::string page;
  for (int i = 0; i < 20000; ++i) page += row;
  const std::string longer = vek::ReplaceAllText("{SEITENTITEL}", "Patienten der Unfallhilfsstelle", page);

  std::string text = page;
  EXPECT_TRUE(vek::ReplaceAllTextIn(text, "{seitentitel}", "Patienten der Unfallhilfsstelle"));
  EXPECT_EQ(text, longer);
  EXPECT_EQ(text.capacity(), text.size());
  EXPECT_EQ(vek::ReplaceAllText("{SEITENTITEL}", "Patienten der Unfallhilfsstelle", page).capacity(),
            longer.size());
  // with room to spare in its buffer (as a page of rows has) it stays there
  text = page;
  text.reserve(longer.size());
  const char* roomy = text.data();
  EXPECT_TRUE(vek::ReplaceAllTextIn(text, "{Seitentitel}", "Patienten der Unfallhilfsstelle"));
  EXPECT_EQ(text, longer);
  EXPECT_EQ(text.data(), roomy);

  text = page;
  const char* buffer = text.data();
  EXPECT_TRUE(vek::ReplaceAllExactIn(text, "###", ""));
  EXPECT_EQ(text, vek::ReplaceAllExact(page, "###", ""));
  EXPECT_EQ(text.data(), buffer);
  EXPECT_FALSE(vek::ReplaceAllExactIn(text, "###", "x"));
  EXPECT_FALSE(vek::ReplaceAllTextIn(text, "", "x"));
  EXPECT_EQ(text.data(), buffer);
}

TEST(PageText, ExactReplaceAndContains) {
  EXPECT_EQ(vek::ReplaceAllExact("%A%a%A%", "%A%", "1"), "1a1");
  EXPECT_EQ(vek::ReplaceAllExact("###", "", "x"), "###");
  EXPECT_EQ(vek::ReplaceFirstExact("{START}{start}{START}", "{START}", "S"), "S{start}{START}");
  EXPECT_TRUE(vek::ContainsText("..{CommandList}..", "{commandlist}"));
  EXPECT_FALSE(vek::ContainsText("{commandlis}", "{commandlist}"));
  EXPECT_TRUE(vek::ContainsText("x", ""));
}

}  // namespace

namespace {

// The Unicode form beside ReplaceFirstText: letters of every script fold,
// the match may differ in bytes from the search text, the rest stays.
TEST(PageText, ReplaceFirstTextUnicodeTable) {
  struct Case {
    const char* text;
    const char* search;
    const char* result;
  };
  const Case cases[] = {
      {"x{EINSÄTZE}y{Einsätze}", "{einsätze}", "x-y{Einsätze}"},
      {"Maße MASSE maße", "MASSE", "Maße - maße"},   // no multi-letter folding
      {"STRAẞE", "straße", "-"},                     // capital sharp s (3 bytes) folds to ß (2)
      {"ΣΟΦΊΑ", "σοφία", "-"},
      {"Übung übung", "ÜBUNG", "- übung"},
      {"abc", "", "abc"},
      {"ab\xFF" "c", "B\xFF", "a-c"},                // a stray byte matches only itself
      {"ab\xFE" "c", "B\xFF", "ab\xFE" "c"},
      {"äöü", "ÄÖÜX", "äöü"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::ReplaceFirstTextUnicode(c.text, c.search, "-"), c.result) << c.text << " / " << c.search;
}

}  // namespace
