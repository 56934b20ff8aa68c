// Where a long report's HTML is cut into segments (documents laid out one
// below the other) and where it stays one document: only between the chunks
// of a table that stands directly in the body, each segment after the first
// with the report's head.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/html_tables.h"

namespace {

std::string Numbered(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<tr><td>r" + std::to_string(i) + "</td></tr>";
  return s;
}

TEST(ReportSegmentCuts, OnlyBetweenChunksOfATableDirectlyInTheBody) {
  const std::string open = "<table border=\"1\">";
  const std::string table = open + Numbered(13) + "</table>";  // chunks of 3 rows: segments begin at r6 and r12
  const std::string body = "<html><body style=\"font-size: 9pt\">";
  struct Case {
    const char* name;
    std::string html;
    std::string head;                 // repeated before each segment after the first
    std::vector<std::string> begins;  // the first row of each segment after the first; none: one document
  };
  const std::vector<Case> cases = {
      {"in the body", body + "<h2>T</h2>" + table + "<p>z</p></body></html>", body, {"r6", "r12"}},
      {"without html and body", "<p>a</p>" + table, "", {"r6", "r12"}},
      {"a style sheet in the head", "<html><head><title>t</title><style>td { color: red }</style></head><body>" + table,
       "<html><head><title>t</title><style>td { color: red }</style></head><body>", {"r6", "r12"}},
      {"a byte-order mark and a comment", "\xEF\xBB\xBF<!-- x --><html>\n<body>\n" + table, "\xEF\xBB\xBF<!-- x --><html>\n<body>",
       {"r6", "r12"}},
      {"after closed and void elements", "<body><p>a<br><img src=x></p><hr/><div>d</div>" + table, "<body>", {"r6", "r12"}},
      {"a long table in a div after it", "<body>" + table + "<div>" + table + "</div>", "<body>", {"r6", "r12"}},
      {"two long tables in the body", "<body>" + table + "<p>z</p>" + table, "<body>", {"r6", "r12", "r6", "r12"}},
      {"inside a div", "<body><div>" + table + "</div>", "", {}},
      {"after a paragraph left open", "<body><p>a" + table, "", {}},
      {"a style sheet in the body", "<body><style>p { }</style>" + table, "", {}},
      {"a style sheet after the table", "<body>" + table + "<link rel=stylesheet href=x>", "", {}},
      {"text before the body", "<html>Titel<body>" + table, "", {}},
      {"a head without a body", "<html><head><style>td { }</style></head>" + table, "", {}},
      {"a table before the body", "<table><tr><td>x</td></tr></table><body>" + table, "", {}},
      {"a table of two chunks", "<body>" + open + Numbered(6) + "</table>", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vek::ChunkedHtml chunked = vek::CutLongTables(c.html, 3);
    const vek::HtmlSegments segments = vek::CutIntoSegments(chunked, 2);
    if (c.begins.empty()) {
      EXPECT_TRUE(segments.html.empty());
      continue;
    }
    ASSERT_EQ(segments.html.size(), c.begins.size() + 1);
    ASSERT_EQ(segments.firstTable.size(), segments.html.size());
    EXPECT_EQ(segments.firstTable[0], 0u);
    // without the repeated heads the segments give the cut HTML
    std::string joined = segments.html[0];
    for (std::size_t s = 1; s < segments.html.size(); ++s) {
      const std::string& segment = segments.html[s];
      ASSERT_EQ(segment.substr(0, c.head.size()), c.head);
      const std::string piece = segment.substr(c.head.size());
      EXPECT_EQ(piece.substr(0, open.size() + 8 + c.begins[s - 1].size()), open + "<tr><td>" + c.begins[s - 1]);
      EXPECT_EQ(joined.substr(joined.size() - 8), "</table>");
      // its first table is the one of that index in the whole HTML
      std::size_t tables = 0;
      for (std::size_t at = joined.find("<table"); at != std::string::npos; at = joined.find("<table", at + 1)) ++tables;
      EXPECT_EQ(segments.firstTable[s], tables);
      joined += piece;
    }
    EXPECT_EQ(joined, chunked.html);
  }
}

}  // namespace
