// Row plans against the column-after-column replacement they stand for:
// wherever a plan is made and takes a row, the row is the same text, for
// many random templates of tags, name characters, "%" and braces, with
// values that look like names, tags or nothing.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/htmlescape.h"
#include "core/pagetext.h"
#include "core/sqlcontext.h"
#include "core/sqlrows.h"

namespace {

// The long way of a row, as the SQL blocks make it without a plan.
std::string ColumnAfterColumn(std::string row, const std::vector<std::string>& tags,
                              const std::vector<std::string>& values) {
  for (std::size_t c = 0; c < tags.size(); ++c)
    row = vek::sqlctx::ReplaceInContext(row, tags[c], vek::HtmlEscape(values[c], true), values[c]);
  return row;
}

TEST(RowPlans, RowsAsColumnAfterColumn) {
  const std::vector<std::string> tags = {"%ID%", "%NA%", "%NAME%", "%ME%"};
  const std::vector<bool> status(tags.size(), false);
  const char* const pieces[] = {"%ID%", "%NA%", "%NAME%", "%ME%", "%", "N", "A", "ME", "I", "D", "<td>",
                                "-", "{", "}", "{then}", " ", "x"};
  const char* const values[] = {"", "N", "A", "ME", "NA", "ID", "7", "x y", "<b>", "{", "NAME"};
  std::mt19937 random(49);
  int planned = 0, taken = 0;
  for (int n = 0; n < 40000; ++n) {
    std::string row;
    const int length = 1 + static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) row += pieces[random() % std::size(pieces)];
    const auto plan = vek::sqlrows::RowPlan::Make(row, tags, status);
    if (!plan) continue;
    ++planned;
    for (int v = 0; v < 4; ++v) {
      std::vector<std::string> vals;
      for (std::size_t c = 0; c < tags.size(); ++c) vals.push_back(values[random() % std::size(values)]);
      std::string out;
      if (!plan->Append(out, vals, {})) continue;
      ++taken;
      ASSERT_EQ(out, ColumnAfterColumn(row, tags, vals)) << row;
    }
  }
  // the comparison ran on most texts
  EXPECT_GT(planned, 10000);
  EXPECT_GT(taken, 40000);
}

TEST(RowPlans, ValuesBetweenTagsOfALongRow) {
  // a value with tags on both sides but no name joining it to a "%": the
  // plan holds (a collection point's list of thousands of rows)
  const std::vector<std::string> tags = {"%PATID%", "%NAME%", "%OFFEN%"};
  const std::string row = "<tr><td>%NAME%</td><td>{if}\"%OFFEN%\"==\"1\"{then}<a id=\"t-%PATID%\">%NAME%</a>{endif}</td></tr>";
  const auto plan = vek::sqlrows::RowPlan::Make(row, tags, std::vector<bool>(3, false));
  ASSERT_TRUE(plan);
  const std::vector<std::string> vals = {"12", "Muster", "1"};
  std::string out;
  ASSERT_TRUE(plan->Append(out, vals, {}));
  EXPECT_EQ(out, ColumnAfterColumn(row, tags, vals));
  // a value that names a tag with the text around it takes the long way
  EXPECT_FALSE(vek::sqlrows::RowPlan::Make("%NA%ID%%", {"%ID%", "%NAME%"}, {false, false}));
}

TEST(RowPlans, ARefusedRowLeavesTheTextAsItWas) {
  // the row is written while its values are looked at: a value that needs
  // the long way, in any column and of any length, takes the row back out
  const std::vector<std::string> tags = {"%ID%", "%NAME%", "%STATUS%"};
  const std::string row = "<tr><td>%ID%</td><td>%NAME%</td><td style=\"color:%STATUSFARBE%\">%STATUS%</td></tr>";
  const auto plan = vek::sqlrows::RowPlan::Make(row, tags, {false, false, true});
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->needsColors());
  const std::string longName = "Florian Nordheim 1/42-1 Rettungswagen";
  struct Case {
    std::vector<std::string> values;
    std::string color;
    bool taken;
  };
  const Case cases[] = {
      {{"7", longName, "2"}, "#00FF00", true},
      {{"7", "<b>" + longName + "</b>\n", "2"}, "#00FF00", true},
      {{"7", longName + " 100 %", "2"}, "#00FF00", false},
      {{"7", longName, "2"}, "#00FF00{", false},
      {{"7", longName, "%ID%"}, "#00FF00", false},
      {{"%", longName, "2"}, "#00FF00", false},
      {{"7", std::string(40, 'x') + "%" + std::string(20, 'y'), "2"}, "#00FF00", false},
  };
  for (const Case& c : cases) {
    std::string out = "<tr>vorher</tr>\r\n";
    const std::vector<std::string> colors = {"", "", c.color};
    EXPECT_EQ(plan->Append(out, c.values, colors), c.taken) << c.values[1] << c.color;
    std::string expected = "<tr>vorher</tr>\r\n";
    if (c.taken) {
      std::string whole = ColumnAfterColumn(row, tags, c.values);
      whole = vek::ReplaceAllText("%STATUSFARBE%", c.color, whole);
      expected += whole;
    }
    EXPECT_EQ(out, expected) << c.values[1] << c.color;
  }
}

TEST(RowPlans, ValueClassesOfEveryByteAtEveryPlace) {
  // in texts long and short (sixteen bytes are looked at together), one
  // byte at each place: its classes and nothing else
  for (const std::size_t length : {1u, 3u, 4u, 15u, 16u, 17u, 19u, 20u, 40u}) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      unsigned expected = 0;
      if (std::string_view("&<>\"'{}").find(c) != std::string_view::npos) expected |= vek::kHtmlEscapes;
      if (c == '\n') expected |= vek::kHtmlLineFeed;
      if (c == '%') expected |= vek::kHtmlPercent;
      if (c == '{') expected |= vek::kHtmlOpenBrace;
      for (std::size_t at = 0; at < length; ++at) {
        std::string text(length, 'a');
        text[at] = c;
        ASSERT_EQ(vek::HtmlValueClasses(text), expected) << b << " at " << at << " of " << length;
      }
    }
  }
  EXPECT_EQ(vek::HtmlValueClasses(std::string(33, 'x') + "%\n" + std::string(20, 'y') + "<"),
            vek::kHtmlPercent | vek::kHtmlLineFeed | vek::kHtmlEscapes);
}

}  // namespace
