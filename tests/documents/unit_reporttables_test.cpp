// Long report tables laid out in chunks: where the HTML is cut, that the
// chunks give the pages (text per page, breaks, places on the page) that
// the whole table gives, that a table whose chunks would lay out otherwise
// is laid out whole, and that the cost per row does not grow with the
// table's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "documents/html2pdf.h"
#include "documents/html_tables.h"
#include "support/tempdir.h"
#include "tz_test_support.h"

namespace {

const bool kEnvironment = tztest::PrepareEnvironment();

std::string Rows(int n, const std::string& row = "<tr><td>x</td></tr>") {
  std::string s;
  for (int i = 0; i < n; ++i) s += row;
  return s;
}

TEST(ReportTableCuts, PlainLongTablesAreCutBeforeEveryMaxRowsthRow) {
  const std::string open = "<table border=\"1\" title='a>b'>";
  const std::string row = "<tr><td>x</td></tr>";
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::vector<std::size_t>> chunks;  // per table cut: its chunks' indices
    std::size_t tables;                            // tables of the cut HTML
  };
  const std::string nested = "<tr><td><table><tr><td>n</td></tr><tr><td>m</td></tr></table></td></tr>";
  const std::vector<Case> cases = {
      {"seven rows: three chunks", "<p>a</p>" + open + Rows(7) + "</table><p>b</p>", {{0, 1, 2}}, 3},
      {"three rows: whole", open + Rows(3) + "</table>", {}, 1},
      {"six rows: two chunks", open + Rows(6) + "</TABLE>", {{0, 1}}, 2},
      {"a column span", open + Rows(3) + "<tr><td colspan=2>x</td></tr>" + Rows(3) + "</table>", {}, 1},
      {"a row span", open + Rows(3) + "<tr><TD ROWSPAN=\"2\">x</td></tr>" + Rows(3) + "</table>", {}, 1},
      {"tbody", open + "<tbody>" + Rows(7) + "</tbody></table>", {}, 1},
      {"thead", open + "<thead><tr><th>h</th></tr></thead>" + Rows(7) + "</table>", {}, 1},
      {"caption", open + "<caption>c</caption>" + Rows(7) + "</table>", {}, 1},
      {"inside another table", "<table><tr><td>" + open + Rows(7) + "</table></td></tr></table>", {}, 2},
      {"tables in its cells", open + nested + Rows(3) + nested + Rows(2) + "</table>", {{0, 2, 4}}, 5},
      {"two long tables", open + Rows(4) + "</table><p>z</p>" + open + Rows(7) + "</table>", {{0, 1}, {2, 3, 4}}, 5},
      {"comments and unclosed", "<!-- <table> -->" + open + Rows(7), {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vek::ChunkedHtml out = vek::CutLongTables(c.html, 3);
    ASSERT_EQ(out.tables.size(), c.chunks.size());
    EXPECT_EQ(out.tableCount, c.tables);
    std::string joined = out.html;
    for (std::size_t t = 0; t < out.tables.size(); ++t) {
      EXPECT_EQ(out.tables[t].chunks, c.chunks[t]);
      EXPECT_EQ(out.tables[t].startTag, open);
      // taking the cuts out again gives the HTML as it was
      for (std::size_t at; (at = joined.find("</table>" + open)) != std::string::npos;)
        joined.erase(at, 8 + open.size());
    }
    EXPECT_EQ(joined, c.html);
    if (c.chunks.empty()) {
      EXPECT_EQ(out.html, c.html);
    }
  }
  // The cut goes right before the chunk's first row.
  const vek::ChunkedHtml seven = vek::CutLongTables(open + Rows(7, "<tr><td>r</td></tr>\n") + "</table>", 3);
  EXPECT_EQ(seven.html, open + Rows(3, "<tr><td>r</td></tr>\n") + "</table>" + open +
                            Rows(3, "<tr><td>r</td></tr>\n") + "</table>" + open + "<tr><td>r</td></tr>\n</table>");
}

// The text of each page as pdftotext lays it out (places kept), without the
// creation time of the footer.
std::vector<std::string> PageTexts(const std::string& pdf) {
  vektest::TempDir dir;
  dir.Write("r.pdf", pdf);
  const std::string text = tztest::RunChild("pdftotext", {"-layout", (dir.path() / "r.pdf").string(), "-"}).output;
  std::vector<std::string> pages(1);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    for (std::size_t ff; (ff = line.find('\f')) != std::string::npos;) {
      pages.back() += line.substr(0, ff);
      pages.emplace_back();
      line.erase(0, ff + 1);
    }
    if (line.find("Erstellt:") != std::string::npos) line = line.substr(0, line.find("Erstellt:"));
    pages.back() += line + "\n";
  }
  while (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

std::string Journal(int rows, bool header = true) {
  std::string html =
      "<html><body style=\"font-family: Arial; font-size: 10pt;\"><h2>Einsatz 2</h2>"
      "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\"><tr><td width=\"22%\"><b>Status</b></td>"
      "<td>offen</td></tr></table><h3>Einsatztagebuch</h3>"
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: collapse; "
      "border-color: #999999; font-size: 9pt;\">";
  if (header)
    html += "<tr style=\"background-color: #8b0000; color: #ffffff;\"><th align=\"left\" width=\"20%\">Zeit</th>"
            "<th align=\"left\" width=\"15%\">Art</th><th align=\"left\" width=\"11%\">Von</th>"
            "<th align=\"left\" width=\"14%\">An</th><th align=\"left\">Eintrag</th></tr>";
  for (int i = 1; i <= rows; ++i) {
    html += "<tr style=\"" + std::string(i % 2 ? " background: #E9E9E9;" : "") + "\"><td>17.12.2026 10:" +
            std::to_string(10 + i % 50) + "</td><td>Lagemeldung</td><td>ELW 1</td><td>Leitstelle</td><td>Meldung " +
            std::to_string(i) + ": Lage unver\xC3\xA4ndert." +
            (i % 7 == 0 ? " Nachforderung: zwei weitere L\xC3\xB6schz\xC3\xBCge zur Einsatzstelle, Raum Nord." : "") +
            (i == 150 ? Rows(12, "<br>eine Zeile mehr") : "") + "</td></tr>";
  }
  return html + "</table><p>Ende des Berichts</p></body></html>";
}

// Rows whose cells ask no width: every chunk holds the same widest texts.
std::string Unsized(int rows, int tallRow, const std::string& lateWord = "", const char* start = nullptr) {
  std::string html = std::string("<p>Liste</p>") + (start ? start : "<table border=\"0\" cellspacing=\"2\" cellpadding=\"4\">");
  for (int i = 0; i < rows; ++i) {
    std::string tall;
    if (i == tallRow)
      for (int l = 0; l < 40; ++l) tall += "<div>Zeile " + std::to_string(l) + "</div>";
    html += "<tr><td bgcolor=\"#dddddd\">" + std::to_string(i % 10) + "</td><td>" +
            (i % 25 == 0 ? "der l\xC3\xA4ngste Text dieser Spalte" : "kurz") + tall + "</td><td>" +
            (i == 250 ? lateWord : "x") + "</td></tr>";
  }
  return html + "</table><p style=\"page-break-before: always\">danach</p><p>Schluss</p>";
}

TEST(ReportTableChunks, PagesAsTheWholeTableGivesThem) {
  struct Case {
    const char* name;
    std::string html;
    bool landscape;
    bool chunked;  // laid out in chunks; false: whole, since chunks would differ
  };
  const std::string pageBreak = "<p style=\"page-break-before: always\">Teil 2</p>";
  const std::vector<Case> cases = {
      {"journal with header, varying rows and a taller one", Journal(420), false, true},
      {"journal in landscape", Journal(260), true, true},
      {"journal without header", Journal(230, false), false, true},
      {"two journals, a forced break between", Journal(130) + pageBreak + Journal(240), false, true},
      {"no widths asked, a row of 40 lines", Unsized(330, 170), false, true},
      {"no widths asked, borders", Unsized(330, 40, "", "<table border=\"1\" cellpadding=\"1\">"), true, true},
      // a line break makes a cell as wide as its lines together would be
      {"a row of broken lines in one chunk", Unsized(330, 10, "a<br>b<br>c<br>d<br>e<br>f"), false, false},
      {"a long word in the third chunk only", Unsized(330, 20, std::string(60, 'W')), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vek::ReportLayout whole, chunks;
    const std::string old = vek::htmltopdf(c.html, c.landscape, {}, {false, &whole});
    const std::string cut = vek::htmltopdf(c.html, c.landscape, {}, {true, &chunks});
    EXPECT_FALSE(whole.chunked);
    EXPECT_EQ(chunks.chunked, c.chunked);
    if (c.chunked) {
      EXPECT_LE(chunks.longestTable, vek::kTableChunkRows);
    }
    ASSERT_GT(whole.pages, 2u);
    EXPECT_EQ(chunks.pages, whole.pages);
    const std::vector<std::string> before = PageTexts(old), after = PageTexts(cut);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t p = 0; p < before.size(); ++p) EXPECT_EQ(after[p], before[p]) << "page " << p + 1;
  }
}

// A hang guard, not a bound: ten times the rows may take at most forty
// times as long (a layout that grows with the square takes a hundred).
TEST(ReportTableChunks, CostPerRowStaysBounded) {
  const auto seconds = [](const std::string& html, vek::ReportLayout& layout) {
    double best = 1e9;
    for (int run = 0; run < 2; ++run) {
      const auto start = std::chrono::steady_clock::now();
      vek::htmltopdf(html, false, {}, {true, &layout});
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
  };
  vek::ReportLayout small, large;
  const double few = seconds(Journal(300), small);
  const double many = seconds(Journal(3000), large);
  EXPECT_LE(small.longestTable, vek::kTableChunkRows);
  EXPECT_LE(large.longestTable, vek::kTableChunkRows);
  EXPECT_GE(large.pages, 8 * small.pages);
  EXPECT_LT(many, 40 * few) << few << " s for 300 rows, " << many << " s for 3000";
}

}  // namespace
