// Values written into the query text of SQL blocks by their SQL context.
#include <gtest/gtest.h>

#include <string>

#include "core/sqlcontext.h"

namespace {

using vek::sqlctx::InsideLiteral;

// Checks how a value is written depending on where it lands: in page text, inside a quoted SQL
// literal or bare in the SQL code. InsideLiteral tells the last two apart for one position,
// LiteralValue and CodeValue write the two forms, and ReplaceInContext is run over whole pages in
// which one placeholder stands in all three places.
TEST(SqlContext, InsideLiteral) {
  struct Case {
    const char* statement;  // the place is marked by "@"
    bool inside;
  };
  // A quote counts where SQL reads it as one. In 'a\'b @' the backslash keeps the literal open, in
  // 'a\\' it is itself escaped and the next quote closes. Quotes in comments and backticks do not
  // count, but "--" without a blank after it is no comment, so the quote after 5--1 opens a
  // literal.
  const Case cases[] = {
      {"select * from t where a = @", false},
      {"select * from t where a = '@'", true},
      {"select * from t where a = \"@\"", true},
      {"select 'it''s' , @", false},
      {"select 'it''s @'", true},
      {"select 'a\\'b @'", true},
      {"select 'a\\\\' , @", false},
      {"select `co'l` , @", false},
      {"select 1 -- it's\n, @", false},
      {"select 1 # it's\n, @", false},
      {"select 1 /* it's */ , @", false},
      {"select 1 /*! , 'x' */ , '@'", true},
      {"select 5--1, '@", true},
      {"select 'a' '@'", true},
  };
  for (const auto& c : cases) {
    const std::string s = c.statement;
    EXPECT_EQ(InsideLiteral(s, s.find('@')), c.inside) << s;
  }
}

TEST(SqlContext, Values) {
  EXPECT_EQ(vek::sqlctx::LiteralValue("O'Brien \"x\" \\"), "O''Brien \"\"x\"\" \\\\");
  // "|" and braces have a meaning in the blocks, so LiteralValue masks them and Unprotect brings
  // them back.
  EXPECT_EQ(vek::sqlctx::Unprotect(vek::sqlctx::LiteralValue("a|{b}<&>")), "a|{b}<&>");
  EXPECT_EQ(vek::sqlctx::LiteralValue("a|{b}").find_first_of("|{}"), std::string::npos);
  // Bare in the code no quotes hold a value, so plain decimal numbers pass and the rest becomes
  // NULL.
  for (const char* number : {"0", "-1", "42", "3.25"}) EXPECT_EQ(vek::sqlctx::CodeValue(number), number);
  for (const char* other : {"", "1 or 1=1", "1,5", "1e3", "-", "1.", "0x10", " 1"})
    EXPECT_EQ(vek::sqlctx::CodeValue(other), "NULL") << other;
}

TEST(SqlContext, RegionsAndReplacement) {
  const std::string page =
      "<p>{BENUTZER}</p>{sql}select x from t where b='{BENUTZER}' and l={BENUTZER}|"
      "<td>{BENUTZER}{innersql}select '{BENUTZER}'|{BENUTZER}{/innersql}</td>{/sql}"
      "{sqlnavigation}select count(*) from t where n={BENUTZER}{/sqlnavigation}";
  // "H" is the form for page text, "7'" the raw value for the query: 7'' in the literal, NULL
  // where it stands bare. After the "|" page text begins again, until {innersql} opens the next
  // query.
  EXPECT_EQ(vek::sqlctx::ReplaceInContext(page, "{benutzer}", "H", "7'"),
            "<p>H</p>{sql}select x from t where b='7''' and l=NULL|"
            "<td>H{innersql}select '7'''|H{/innersql}</td>{/sql}"
            "{sqlnavigation}select count(*) from t where n=NULL{/sqlnavigation}");
  const std::string number = vek::sqlctx::ReplaceInContext(page, "{BENUTZER}", "H", "12");
  EXPECT_NE(number.find("b='12' and l=12|"), std::string::npos) << number;
  EXPECT_NE(number.find("n=12{/sqlnavigation}"), std::string::npos) << number;
  // A block without its end: the query text reaches to the end.
  EXPECT_EQ(vek::sqlctx::ReplaceInContext("{sql}select {X}", "{X}", "H", "a"), "{sql}select NULL");
  EXPECT_EQ(vek::sqlctx::ReplaceInContext("{sqlnavigation}select '{X}'", "{X}", "H", "a"),
            "{sqlnavigation}select 'a'");
}

}  // namespace
