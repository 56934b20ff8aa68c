// Tag blocks, row striping and the escaping of values put into pages.
#include <gtest/gtest.h>

#include <string>

#include "core/htmlescape.h"
#include "core/tagblocks.h"

namespace {

TEST(TagBlocks, ExtractTagBlockAndTextBetween) {
  struct Case {
    const char* text;
    const char* open;
    const char* close;
    const char* block;
    const char* inner;  // TextBetween of the block with the same tags
  };
  const Case cases[] = {
      {"a{inc}x.htm{/inc}b{inc}y{/inc}", "{inc}", "{/inc}", "{inc}x.htm{/inc}", "x.htm"},
      // the first search ignores case, the second does not
      {"a{INC}name{/inc}b", "{inc}", "{/inc}", "{INC}name{/inc}", "}name"},
      {"a{inc}name{/INC}b", "{inc}", "{/inc}", "{inc}name{/INC}", ""},
      // no closing tag after the opening one: closing length - 1 characters
      {"x{/inc}y{inc}abcdefgh", "{inc}", "{/inc}", "{inc}", ""},
      // no opening tag: the search runs from the start
      {"abc{/inc}d", "{inc}", "{/inc}", "abc{/inc}", ""},
      {"{if}\"a\"==\"b\"{then}T{endif}", "{then}", "{endif}", "{then}T{endif}", "T"},
  };
  for (const auto& c : cases) {
    const std::string block = vek::ExtractTagBlock(c.text, c.open, c.close);
    EXPECT_EQ(block, c.block) << c.text;
    EXPECT_EQ(vek::TextBetween(block, c.open, c.close), c.inner) << c.text;
  }
  // TextBetween without its opening tag starts at the tag's length.
  EXPECT_EQ(vek::TextBetween("0123456{x}", "{ab}", "{x}"), "3456");
  EXPECT_EQ(vek::TextBetween("ab", "{abcdef}", "}"), "");
  EXPECT_EQ(vek::TextBetween("{if}\"1\"==\"1\"{then}ja{endif}", "{then}", "{endif}"), "ja");
}

TEST(TagBlocks, StripeRows) {
  EXPECT_EQ(vek::StripeRows("<tr style=\"{STRIPPED}\"><tr style=\"{STRIPPED}\"><tr style=\"{STRIPPED}\">"),
            "<tr style=\"\"><tr style=\" background: #E9E9E9;\"><tr style=\"\">");
  EXPECT_EQ(vek::StripeRows("ohne {stripped}"), "ohne {stripped}");
}

TEST(HtmlEscape, Table) {
  struct Case {
    const char* value;
    bool lineBreaks;
    const char* expected;
  };
  const Case cases[] = {
      {"a&b<c>\"d'", false, "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {"z1\nz2\r\n\nz3", true, "z1<br>z2\r<br>z3"},
      {"z1\n\n\nz2", true, "z1<br><br>z2"},
      {"z1\nz2", false, "z1\nz2"},
      // block words become blanks, braces entities
      {"x{sql}select{/SQL}y", false, "x select y"},
      {"{innersql}q{/innersql}", false, " q "},
      {"{inc}..\\x{/inc}", false, " ..\\x "},
      {"{----HIDE##}", false, "&#123;----HIDE##&#125;"},
      {"{if}\"a\"==\"a\"{then}X{endif}", false,
       "&#123;if&#125;&quot;a&quot;==&quot;a&quot;&#123;then&#125;X&#123;endif&#125;"},
      // the text filters keep working on escaped values
      {"Kurz###Lang", true, "Kurz###Lang"},
      {"", true, ""},
      // values with nothing to escape come back as they are
      {"Florian Nordheim 1/42-1", true, "Florian Nordheim 1/42-1"},
      {"Gr\xC3\xBC\xC3\x9F" "e 3,5 %", true, "Gr\xC3\xBC\xC3\x9F" "e 3,5 %"},
      {"sql} inc}", false, "sql&#125; inc&#125;"},
      {"\n", true, "<br>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vek::HtmlEscape(c.value, c.lineBreaks), c.expected) << c.value;
    EXPECT_EQ(vek::HtmlEscapeChanges(c.value, c.lineBreaks), std::string(c.value) != c.expected) << c.value;
  }
  // every byte on its own: changed exactly when escaping changes it
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    for (const bool lineBreaks : {false, true})
      EXPECT_EQ(vek::HtmlEscapeChanges(one, lineBreaks), vek::HtmlEscape(one, lineBreaks) != one) << b;
  }
}

TEST(HtmlEscape, JavaScriptString) {
  EXPECT_EQ(vek::JsStringEscape("2024-01-05"), "2024-01-05");
  EXPECT_EQ(vek::JsStringEscape("');alert(1);//"), "\\x27);alert(1);//");
  EXPECT_EQ(vek::JsStringEscape("a\\b\"c<\n"), "a\\x5cb\\x22c\\x3c\\x0a");
  EXPECT_EQ(vek::JsStringEscape("Mär\xE2\x80\xA8z"), "Mär\\u2028z");
}

}  // namespace
