// The block passes in one pass against the same passes step by step: the
// same text for lists of rows, for texts the one pass must hand back to the
// steps, and for many random texts of tags and letters.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/pageblocks.h"
#include "core/pageproducer.h"
#include "core/tagblocks.h"

namespace {

using vek::BlockPass;

// A stand-in replacement with the traits of the real ones: the inner text,
// upper-cased for "Y" blocks, and the pass ends at an "X" block; "L" blocks
// grow beyond their tags (the new text cannot be made where the old lies).
std::optional<std::string> Inner(const std::string& block) {
  std::string inner = vek::TextBetween(block, "{a}", "{/a}");
  if (inner.find('X') != std::string::npos) return std::nullopt;
  if (inner.find('L') != std::string::npos) return inner + "-longer-than-its-tags-" + inner;
  if (inner.find('Y') != std::string::npos)
    for (char& c : inner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return inner;
}

constexpr BlockPass kPass{"{a}", "{/a}", 5001, true};

TEST(PageBlocks, OnePassAndStepsAgree) {
  struct Case {
    const char* text;
    const char* expected;
    bool onePass;  // the one pass holds for this text
    int limit;
  };
  const Case cases[] = {
      {"x{a}1{/a}y{a}2{/a}z", "x1y2z", true, 5001},
      // the same block again, in another case: the first one's replacement
      {"{a}q{/a}-{A}q{/A}-{a}Q{/a}", "q-q-q", true, 5001},
      {"{a}Y{/a}{a}y{/a}", "YY", true, 5001},
      // the pass ends at X; later blocks stay, unless met before
      {"{a}1{/a}{a}X{/a}{a}2{/a}{a}1{/a}", "1{a}X{/a}{a}2{/a}1", true, 5001},
      // the step limit: later new blocks stay, known ones are replaced
      {"{a}1{/a}{a}2{/a}{a}3{/a}{a}1{/a}", "12{a}3{/a}1", true, 2},
      // loose closing tags stay
      {"{/a}{a}1{/a}{/a}", "{/a}1{/a}", true, 5001},
      // a block in a block, an open block: step by step
      {"{a}1{a}2{/a}3{/a}", "123", false, 5001},
      {"{a}1{/a}{a}2", "1{a}2", false, 5001},
      // a replacement that makes a tag with its neighbours
      {"{{a}{/a}a}r{/a}", "r", false, 5001},
      {"{a}{a{/a}}z{/a}", "z", false, 5001},
      // a replacement holding a tag
      {"{a}{/a}{a}{{/a}a}k{/a}", "k", false, 5001},
      // replacements longer than their blocks, first, last and between
      // shorter ones: made anew
      {"{a}L{/a}{a}1{/a}x", "L-longer-than-its-tags-L1x", true, 5001},
      {"{a}1{/a}{a}Y{/a}{a}L{/a}", "1YL-longer-than-its-tags-L", true, 5001},
      // a long one after enough room made by others: in place
      {"{a}1{/a}{a}2{/a}{a}3{/a}{a}4{/a}{a}5{/a}{a}L{/a}", "12345L-longer-than-its-tags-L", true, 5001},
  };
  for (const auto& c : cases) {
    BlockPass pass = kPass;
    pass.limit = c.limit;
    const std::string steps = vek::ExpandBlocksStepwise(c.text, pass, Inner);
    EXPECT_EQ(steps, c.expected) << c.text;
    std::string once = c.text;
    EXPECT_EQ(vek::ExpandBlocksInOnePass(once, pass, Inner), c.onePass) << c.text;
    EXPECT_EQ(once, c.onePass ? steps : std::string(c.text)) << c.text;  // untouched when it does not hold
    EXPECT_EQ(vek::ExpandBlocks(c.text, pass, Inner), steps) << c.text;
  }
}

TEST(PageBlocks, RandomTextsGiveTheStepsText) {
  const char* const pieces[] = {"{a}", "{A}", "{/a}", "{/A}", "{", "}", "a", "/", "1", "2", "Y", "X", " ", "L"};
  std::mt19937 random(4711);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 24);
  std::uniform_int_distribution<int> limit(1, 6);
  int onePass = 0;
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    for (int i = length(random); i > 0; --i) text += pieces[piece(random)];
    BlockPass pass = kPass;
    pass.limit = limit(random);
    for (bool needsClose : {true, false}) {
      pass.needsClose = needsClose;
      const std::string steps = vek::ExpandBlocksStepwise(text, pass, Inner);
      std::string once = text;
      if (vek::ExpandBlocksInOnePass(once, pass, Inner)) {
        ++onePass;
        ASSERT_EQ(once, steps) << text << " limit " << pass.limit;
      } else {
        ASSERT_EQ(once, text);
      }
    }
  }
  EXPECT_GT(onePass, 10000);  // the random texts reach the one pass too
}

// The rows of a list with two conditions each, as the collection point's
// patient list has them: one pass, and the text of the steps.
TEST(PageBlocks, ConditionsOfAListInOnePass) {
  std::string page = "<table>";
  for (int i = 0; i < 600; ++i) {
    const std::string open = i % 3 ? "1" : "0";
    page += "<tr><td>" + std::to_string(i) + "</td><td>{if}\"" + open + "\"==\"1\"{then}<a id=\"t-" +
            std::to_string(i) + "\">Transport</a>{endif}{if}\"" + open + "\"==\"0\"{then}Einsatz " +
            std::to_string(i % 7) + "{endif}</td></tr>\r\n";
  }
  page += "</table>{if}\"1\"<\"2\"{then}ende{endif}";
  const BlockPass conditions{"{if}", "{endif}", 5001, false};
  const auto result = [](const std::string& block) -> std::optional<std::string> {
    // the real pass by way of ExpandConditions on the block alone
    return vek::ExpandConditions(block);
  };
  std::string once = page;
  ASSERT_TRUE(vek::ExpandBlocksInOnePass(once, conditions, result));
  EXPECT_EQ(once, vek::ExpandBlocksStepwise(page, conditions, result));
  EXPECT_EQ(vek::ExpandConditions(page), once);
  EXPECT_EQ(once.find("{if}"), std::string::npos);
  EXPECT_NE(once.find("<td>599</td><td><a id=\"t-599\">Transport</a></td>"), std::string::npos);
  EXPECT_NE(once.find("<td>597</td><td>Einsatz 2</td>"), std::string::npos);
}

}  // namespace
