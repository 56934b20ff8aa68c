// The text routines of the database layer: parameter lexer, value lines,
// SplitText, DateTimeToSQL, number and date patterns, colours.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db_format.h"
#include "core/db_helpers.h"
#include "core/db_params.h"
#include "core/serveroptions.h"
#include "core/syscolors.h"
#include "support/calendar.h"

namespace {

using Strings = std::vector<std::string>;

// Each marker is replaced by "?" in text and its name is appended to markers in order of
// appearance. A repeated name is listed again, so ":a, :b_1, :a" needs three values although it
// has two names.
TEST(DbParams, LexerFindsMarkersOutsideLiterals) {
  struct Case {
    const char* sql;
    const char* text;
    Strings markers;
  };
  // Quotes, backticks and comments hide a marker. A doubled or backslashed quote keeps the literal
  // open, a comment ends at its line break, and an unclosed literal runs to the end of the text.
  // ":=", "::" and a colon before a blank are no markers. "--" opens a comment only with a blank
  // after it, so in "5--:a" the marker counts.
  const std::vector<Case> cases = {
      {"SELECT :a, :b_1, :a", "SELECT ?, ?, ?", {"a", "b_1", "a"}},
      {"WHERE T = '24:00:00' AND X=:x", "WHERE T = '24:00:00' AND X=?", {"x"}},
      {"SELECT ':a', \":b\", `:c`", "SELECT ':a', \":b\", `:c`", {}},
      {"SELECT 'it\\':a', :b", "SELECT 'it\\':a', ?", {"b"}},
      {"SELECT 'x'':a', :b", "SELECT 'x'':a', ?", {"b"}},
      {"SELECT `a``:b`, :c", "SELECT `a``:b`, ?", {"c"}},
      {"SELECT :a -- :b\n, :c", "SELECT ? -- :b\n, ?", {"a", "c"}},
      {"SELECT :a # :b\r\n, :c", "SELECT ? # :b\r\n, ?", {"a", "c"}},
      {"SELECT /* :b */ :a", "SELECT /* :b */ ?", {"a"}},
      {"SET @v := :a, @w:=1", "SET @v := ?, @w:=1", {"a"}},
      {"SELECT a::b, 1 : 2", "SELECT a::b, 1 : 2", {}},
      {"SELECT 5--:a", "SELECT 5--?", {"a"}},
      {"SELECT 'offen :a", "SELECT 'offen :a", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto p = vek::ParseNamedParams(c.sql);
    EXPECT_EQ(p.text, c.text);
    EXPECT_EQ(p.markers, c.markers);
  }
  // Names are merged without regard to case and keep their first spelling, so :A and :a become the
  // one name "A".
  auto p = vek::ParseNamedParams("SELECT :A, :a, :b");
  EXPECT_EQ(p.names, (Strings{"A", "b"}));
  // A "?" already in the statement is no named marker; it is counted apart in bareMarkers.
  EXPECT_EQ(vek::ParseNamedParams("SELECT ?").bareMarkers, 1u);
  // Without backslash escapes the backslash ends nothing.
  EXPECT_EQ(vek::ParseNamedParams("SELECT 'C:\\', :a", false).markers, (Strings{"a"}));
}

TEST(DbParams, PositionalLexerNumbersBareMarkersOutsideLiterals) {
  struct Case {
    const char* sql;
    Strings markers;
  };
  // Numbers start at 1 and count just the "?" outside literals and comments: the second row has
  // three quoted ones and a bare one, which becomes "1", not "4".
  const std::vector<Case> cases = {
      {"SELECT ?, ?, ?", {"1", "2", "3"}},
      {"SELECT '?', \"?\", `?`, ?", {"1"}},
      {"SELECT 'it\\'?', ?", {"1"}},
      {"SELECT ? -- ?\n, ?", {"1", "2"}},
      {"SELECT /* ? */ ? # ?", {"1"}},
      {"SET `a`=?, `b`=:b, @v:=?", {"1", "2"}},  // ":b" is text here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto p = vek::ParsePositionalParams(c.sql);
    EXPECT_EQ(p.text, c.sql);  // the statement goes to the server as it is
    EXPECT_EQ(p.markers, c.markers);
    // Numbers never repeat, so nothing is merged and names equals markers.
    EXPECT_EQ(p.names, c.markers);
    EXPECT_TRUE(p.positional);
    EXPECT_EQ(p.bareMarkers, 0u);
  }
}

// CR LF, a lone LF and a lone CR each end one line. An end closes its line without opening
// another, so "a\r\n" is one value and "\r\n" is one empty value, while "" has none.
TEST(DbParams, ValueLines) {
  EXPECT_EQ(vek::SplitValueLines(""), Strings{});
  EXPECT_EQ(vek::SplitValueLines("a"), (Strings{"a"}));
  EXPECT_EQ(vek::SplitValueLines("a\r\n"), (Strings{"a"}));
  EXPECT_EQ(vek::SplitValueLines("\r\n"), (Strings{""}));
  EXPECT_EQ(vek::SplitValueLines("a\r\n\r\nb"), (Strings{"a", "", "b"}));
  EXPECT_EQ(vek::SplitValueLines("a\nb\rc\r\n\n"), (Strings{"a", "b", "c", ""}));
}

// Unlike value lines, a separator at the end opens one more empty field: "a|b|" has three. Quotes
// protect the separator and a doubled quote inside them stands for one. Text right after a closing
// quote becomes a field of its own, so "ab" in quotes followed by cd gives two fields. Blanks are
// kept.
TEST(DbText, SplitText) {
  EXPECT_EQ(vek::SplitText("a|b|", '|'), (Strings{"a", "b", ""}));
  EXPECT_EQ(vek::SplitText("", '|'), Strings{});
  EXPECT_EQ(vek::SplitText("x|\"y|z\"|w", '|'), (Strings{"x", "y|z", "w"}));
  EXPECT_EQ(vek::SplitText("a||b", '|'), (Strings{"a", "", "b"}));
  EXPECT_EQ(vek::SplitText(" a ; b ", ';'), (Strings{" a ", " b "}));
  EXPECT_EQ(vek::SplitText("\"a\"\"b\"|c", '|'), (Strings{"a\"b", "c"}));
  EXPECT_EQ(vek::SplitText("\"ab\"cd|e", '|'), (Strings{"ab", "cd", "e"}));
  EXPECT_EQ(vek::SplitText("|", '|'), (Strings{"", ""}));
}

TEST(DbText, DateTimeToSQL) {
  const std::tm t = vektest::Tm(2024, 1, 1, 8, 5, 9);
  EXPECT_EQ(vek::DateTimeToSQL(t), "2024-01-01 08:05:09");
}

TEST(DbText, NumberPatterns) {
  struct Case {
    double v;
    const char* pattern;
    const char* expected;
  };
  // In the pattern "," asks for grouping and "." marks the decimals, but the output has them the
  // German way round: 1234.5 becomes "1.234,50". "0" forces a digit, so "0,0" turns 5 into "05";
  // "#" drops it. Sections split by ";" serve positive, negative and zero values, and the negative
  // section replaces the sign: -3 with "0;(0)" gives "(3)".
  const std::vector<Case> cases = {
      {1234567, "0,0", "1.234.567"}, {5, "0,0", "05"},        {0, "0,0", "00"},
      {-1234, "0,0", "-1.234"},      {1234.5, "#,##0.00", "1.234,50"},
      {0.5, "#.##", ",5"},           {3, "0.##", "3"},         {7, "000", "007"},
      {42, "'Nr. '0", "Nr. 42"},     {-3, "0;(0)", "(3)"},     {0, "0;-0;'null'", "null"},
      {123, "#", "123"},             {1.5, "", "1,5"},
      {1234567, "0.00,", "1.234.567,00"},  // a comma after the point groups too
  };
  for (const auto& c : cases) EXPECT_EQ(vek::FormatNumberPattern(c.v, c.pattern), c.expected) << c.pattern;
}

TEST(DbText, DatePatterns) {
  // Day 4 and minute 7 tell padded fields from unpadded ones, and hour 15 tells the 24-hour form
  // from the 12-hour form.
  const std::tm t = vektest::Tm(2024, 12, 4, 15, 7, 3);
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Letters count without case. "mm" means the month unless an hour stands right before it,
  // "am/pm" turns hour 15 into 3, "/" comes out as a dot, and quoted text is copied as it is.
  const std::vector<Case> cases = {
      {"DD.MM.YYYY HH:NN:SS", "04.12.2024 15:07:03"},
      {"dd.mm.yyyy", "04.12.2024"},
      {"d.m.yy", "4.12.24"},
      {"hh:mm", "15:07"},  // minutes right after an hour
      {"dddd, d. mmmm yyyy", "Mittwoch, 4. Dezember 2024"},
      {"ddd mmm", "Mi Dez"},
      {"dd/mm/yyyy", "04.12.2024"},
      {"h:nn am/pm", "3:07 pm"},
      {"'Uhr:' hh", "Uhr: 15"},
  };
  for (const auto& c : cases) EXPECT_EQ(vek::FormatDateTimePattern(t, c.pattern), c.expected) << c.pattern;
}

// Red is in the lowest byte, so the bytes are turned round for HTML: 8388863 is 0x8000FF, which
// gives ff, 00, 80. Negative values are 0xFF000000 plus the index of a system colour.
TEST(DbText, Colours) {
  EXPECT_EQ(vek::ColorToHTML(255), "#ff0000");
  EXPECT_EQ(vek::ColorToHTML(65535), "#ffff00");
  EXPECT_EQ(vek::ColorToHTML(8388863), "#ff0080");
  EXPECT_EQ(vek::ColorToHTML(0x12345678), "#785634");  // only the low three bytes
  EXPECT_EQ(vek::ColorToHTML(-16777216 + 15), "#f0f0f0");  // BtnFace
  EXPECT_EQ(vek::ColorToHTML(-16777216 + 8), "#000000");   // WindowText
  EXPECT_EQ(vek::ColorToHTML(-16777216 + 13), "#0078d7");  // Highlight
  std::int32_t v = 0;
  EXPECT_TRUE(vek::ParseOptionInteger("-16777211", v));
  EXPECT_EQ(v, -16777211);
  EXPECT_TRUE(vek::ParseOptionInteger("$FF", v));
  EXPECT_EQ(v, 255);
  // Hexadecimal input may fill all 32 bits and wraps into the sign: 0xFF000005 is 4278190085, less
  // 4294967296 makes -16777211, the same value as the decimal text above.
  EXPECT_TRUE(vek::ParseOptionInteger("$FF000005", v));
  EXPECT_EQ(v, -16777211);
  EXPECT_TRUE(vek::ParseOptionInteger(" 12", v));
  EXPECT_EQ(v, 12);
  // A blank is accepted in front but not behind, and 2147483648 is one more than a signed 32-bit
  // value holds.
  for (const char* bad : {"", "12 ", "1.5", "abc", "2147483648", "-"}) EXPECT_FALSE(vek::ParseOptionInteger(bad, v)) << bad;
}

}  // namespace
