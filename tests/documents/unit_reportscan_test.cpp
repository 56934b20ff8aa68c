// The tag scan of the protocol template engine: which text is a tag, that
// each tag is looked up once and every later occurrence takes its value,
// that inserted text is never scanned again, the quoted places of
// statements, and that the cost grows with the text, not with the number
// of tags times its length.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "documents/reportengine_scan.h"

namespace {

using vek::protokoll::ScanTags;

TEST(ReportScan, TagsAndTheirValues) {
  struct Case {
    std::string text;
    bool quoted;
    std::string out;
  };
  // The stand-in value: the tag's inner text in brackets; "<%MARK%>" gives
  // a value that looks like a tag itself.
  const Case cases[] = {
      {"a <%X%> b <%Y%> c <%X%>", false, "a [X] b [Y] c [X]"},
      {"<%%>", false, "[]"},
      {"<%>", false, "[>]"},
      {"ohne Ende <%X", false, "ohne Ende <%X"},
      {"a %> b <%X%>", false, "a %> b <%X%>"},  // "%>" first: the scan ends
      {"<%X%> a %> b <%X%> <%Y%>", false, "[X] a %> b [X] <%Y%>"},
      {"<%MARK%> <%X%>", false, "<%X%> [X]"},  // inserted text is not scanned
      {"<%A<%B%> <%B%>", false, "[A<%B] [B]"},
      {"<%B%> <%A<%B%>", false, "[B] <%A[B]"},  // would reach across a value: the scan ends
      {"WHERE A = '<%X%>' AND B = <%X%>", true, "WHERE A = [X] AND B = [X]"},
      {"WHERE A = '<%X%>' AND B = '<%X%>'", false, "WHERE A = '[X]' AND B = '[X]'"},
      {"'<%X%>''<%X%>'", true, "[X][X]"},
      {"'<%X%>'<%X%>'", true, "[X][X]'"},  // a quote belongs to one place only
      {"'<%X%>", true, "'[X]"},
  };
  for (const Case& c : cases) {
    std::map<std::string, int> calls;
    const std::string out = ScanTags(
        c.text,
        [&](const std::string& tag) {
          ++calls[tag];
          return tag == "<%MARK%>" ? std::string("<%X%>") : "[" + tag.substr(2, tag.size() - 4) + "]";
        },
        c.quoted);
    EXPECT_EQ(out, c.out) << c.text;
    for (const auto& [tag, n] : calls) EXPECT_EQ(n, 1) << c.text << " " << tag;
  }
}

TEST(ReportScan, ManyTagsInALongTemplateCostLinearTime) {
  // 6000 different tags in 60 KB took over a minute when every tag searched
  // the rest of the text; the bound is only a hang guard.
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "<%T" + std::to_string(i) + "%> '<%T" + std::to_string(i % 50) + "%>' ";
  const auto start = std::chrono::steady_clock::now();
  int calls = 0;
  const std::string out = ScanTags(
      text, [&](const std::string&) { return std::to_string(++calls); }, true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(calls, 6000);
  EXPECT_EQ(out.find("<%"), std::string::npos);
}

}  // namespace
