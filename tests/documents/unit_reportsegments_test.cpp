// A long report laid out as several documents: that the segments give the
// pages of one document word for word at the same places, that a report
// whose segments would be drawn otherwise stays one document, and that a
// report of too many pages is still refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "documents/html2pdf.h"
#include "documents/html_pages.h"
#include "documents/html_tables.h"
#include "platform/clock.h"
#include "support/calendar.h"
#include "support/tempdir.h"
#include "tz_test_support.h"

namespace {

const bool kEnvironment = tztest::PrepareEnvironment();

// Journal rows of varying height; tall rows (by default more lines than a
// page holds) where given.
std::string Journal(int rows, const std::vector<int>& tall = {}, int tallLines = 90) {
  std::string html =
      "<h3>Einsatztagebuch</h3><table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
      "style=\"border-collapse: collapse; border-color: #999999; font-size: 9pt;\">"
      "<tr style=\"background-color: #8b0000; color: #ffffff;\"><th align=\"left\" width=\"20%\">Zeit</th>"
      "<th align=\"left\" width=\"15%\">Art</th><th align=\"left\" width=\"14%\">An</th><th align=\"left\">Eintrag</th></tr>";
  for (int i = 1; i <= rows; ++i) {
    std::string lines;
    if (std::find(tall.begin(), tall.end(), i) != tall.end())
      for (int l = 0; l < tallLines; ++l) lines += "<br>Zeile " + std::to_string(l) + " der Meldung " + std::to_string(i);
    html += "<tr style=\"" + std::string(i % 2 ? " background: #E9E9E9;" : "") + "\"><td>17.12.2026 10:" +
            std::to_string(10 + i % 50) + "</td><td>Lagemeldung</td><td>Leitstelle</td><td>Meldung " +
            std::to_string(i) + ": Lage unver\xC3\xA4ndert." +
            (i % 7 == 0 ? " Nachforderung: zwei weitere L\xC3\xB6schz\xC3\xBC" "ge zur Einsatzstelle, Raum Nord." : "") +
            (i % 89 == 0 ? "<br>eine Zeile mehr<br>und noch eine" : "") + lines + "</td></tr>";
  }
  return html + "</table>";
}

// A report around the content; a paragraph of lines a fraction of a unit
// high above it puts the segments' tops between whole units.
std::string Report(const std::string& content, const std::string& body = "style=\"font-family: Arial; font-size: 10pt;\"",
                   const char* lineHeight = "100%") {
  return "<html><body " + body + "><h2>Einsatz 2</h2><p style=\"line-height: " + lineHeight +
         "\">Vorwort<br>in<br>drei Zeilen</p>" + content + "<p>Ende des Berichts</p></body></html>";
}

std::string Pdftotext(const std::string& pdf, const std::string& option) {
  vektest::TempDir dir;
  dir.Write("r.pdf", pdf);
  return tztest::RunChild("pdftotext", {option, (dir.path() / "r.pdf").string(), "-"}).output;
}

// The text of each page as pdftotext lays it out (places kept).
std::vector<std::string> PageTexts(const std::string& pdf) {
  std::vector<std::string> pages(1);
  for (char c : Pdftotext(pdf, "-layout")) {
    if (c == '\f') pages.emplace_back();
    else pages.back() += c;
  }
  while (!pages.empty() && pages.back().find_first_not_of(" \n") == std::string::npos) pages.pop_back();
  return pages;
}

// Each word of each page with its box, as pdftotext finds them.
struct Word {
  std::string text;
  double box[4];
};
std::vector<std::vector<Word>> PageWords(const std::string& pdf) {
  const std::string text = Pdftotext(pdf, "-bbox");
  std::vector<std::vector<Word>> pages;
  for (std::size_t at = 0; (at = text.find('<', at)) != std::string::npos; ++at) {
    if (text.compare(at, 6, "<page ") == 0) pages.emplace_back();
    if (text.compare(at, 6, "<word ") != 0 || pages.empty()) continue;
    Word word{};
    if (std::sscanf(text.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">", &word.box[0],
                    &word.box[1], &word.box[2], &word.box[3]) != 4)
      continue;
    const std::size_t from = text.find('>', at) + 1;
    word.text = text.substr(from, text.find('<', from) - from);
    pages.back().push_back(word);
  }
  return pages;
}

// Where the words of two pages differ: in text, or in place by more than
// the rounding of the PDF's numbers (nine digits) and far less than the
// layout's smallest step (1/64 unit, 0.012 pt). Empty when they do not.
std::string WordsDiffer(const std::vector<Word>& a, const std::vector<Word>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " words instead of " + std::to_string(b.size());
  for (std::size_t w = 0; w < a.size(); ++w) {
    bool near = a[w].text == b[w].text;
    for (int i = 0; i < 4; ++i) near = near && std::abs(a[w].box[i] - b[w].box[i]) < 0.004;
    if (!near)
      return "word " + std::to_string(w) + " '" + a[w].text + "' at " + std::to_string(a[w].box[0]) + ", " +
             std::to_string(a[w].box[1]) + " instead of '" + b[w].text + "' at " + std::to_string(b[w].box[0]) +
             ", " + std::to_string(b[w].box[1]);
  }
  return "";
}

class ReportSegments : public ::testing::Test {
 protected:
  void SetUp() override {
    std::tm tm = vektest::Tm(2026, 12, 17, 9);
    tm.tm_isdst = -1;
    clock_ = std::make_unique<vek::clock::FakeClock>(vek::clock::FromLocalTime(tm));
    vek::clock::SetNowForTests(clock_->fn());
  }
  void TearDown() override { vek::clock::SetNowForTests({}); }
  std::unique_ptr<vek::clock::FakeClock> clock_;
};

TEST_F(ReportSegments, PagesAsOneDocumentGivesThem) {
  const std::string pageBreak = "<p style=\"page-break-before: always\">Teil 2</p>";
  // A journal's table has a head row and its rows 1 to n: a segment begins
  // at every row whose number is a multiple of the segment's rows, after
  // the table's first segment.
  const int rows = static_cast<int>(vek::kSegmentRows);
  const auto later = [rows](int journal) { return static_cast<std::size_t>(journal / rows); };
  struct Case {
    const char* name;
    std::string html;
    bool landscape;
    std::size_t segments;  // documents laid out; 1: one document, as the segments would not lay out alike
  };
  const std::vector<Case> cases = {
      {"a journal of many segments", Report(Journal(2300)), false, 1 + later(2300)},
      {"below lines a fraction of a unit high", Report(Journal(1200), "", "133%"), false, 1 + later(1200)},
      {"in landscape", Report(Journal(1200)), true, 1 + later(1200)},
      {"two journals, a forced break between, rows taller than a page where segments begin",
       Report(Journal(1100, {rows, rows + 1}) + pageBreak + Journal(1300, {rows - 1, rows})), false,
       1 + later(1100) + later(1300)},
      {"a background of the body", Report(Journal(1200), "bgcolor=\"#ffffee\""), false, 1},
  };
  ASSERT_GE(later(1100), 1u) << "every journal reaches into a second segment";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vek::ReportLayout one, parts;
    const std::string whole = vek::htmltopdf(c.html, c.landscape, {}, {true, &one, false});
    const std::string cut = vek::htmltopdf(c.html, c.landscape, {}, {true, &parts, true});
    EXPECT_EQ(one.segments, 1u);
    EXPECT_EQ(parts.segments, c.segments);
    EXPECT_TRUE(parts.chunked);
    EXPECT_LE(parts.longestTable, vek::kTableChunkRows);
    ASSERT_GT(one.pages, 20u);
    EXPECT_EQ(parts.pages, one.pages);
    const std::vector<std::string> before = PageTexts(whole), after = PageTexts(cut);
    ASSERT_EQ(before.size(), one.pages);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t p = 0; p < before.size(); ++p) EXPECT_TRUE(after[p] == before[p]) << "page " << p + 1;
    const std::vector<std::vector<Word>> wordsBefore = PageWords(whole), wordsAfter = PageWords(cut);
    ASSERT_EQ(wordsAfter.size(), wordsBefore.size());
    for (std::size_t p = 0; p < wordsBefore.size(); ++p)
      EXPECT_EQ(WordsDiffer(wordsAfter[p], wordsBefore[p]), "") << "page " << p + 1;
  }
}

TEST_F(ReportSegments, TooManyPagesAreRefused) {
  // rows of half a page each: the second segment passes 1000 pages
  std::vector<int> tall;
  for (int i = 1; i <= 2100; ++i) tall.push_back(i);
  const std::string html = Report(Journal(2100, tall, 40));
  try {
    vek::htmltopdf(html, false);
    ADD_FAILURE() << "not refused";
  } catch (const vek::ReportTooLarge& e) {
    EXPECT_EQ(std::string(e.what()), vek::TooManyPagesText(vek::kMaxReportPages));
  }
}

}  // namespace
