// Report tables with collapsed borders drawn with separate borders: the pages
// of each report, rasterised by poppler, must be the very pixels that Qt's
// collapsed-border road gives (footer time aside), and only plain tables may
// be turned.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "documents/html2pdf.h"
#include "support/tempdir.h"
#include "tz_test_support.h"

namespace {

// Initialised at namespace scope, so the variables are set before main runs the tests. Values
// already in the environment win, because setenv is told not to overwrite.
const bool kEnvironment = tztest::PrepareEnvironment();

// Where two pages differ above the footer (its time may tick between
// them); empty when they do not.
std::string PixelsDiffer(const QImage& a, const QImage& b, int footerTop) {
  // Must come first: the loops take their bounds from a alone and read b at the same coordinates.
  if (a.size() != b.size()) return "sizes differ";
  // Stops at the first difference, row by row from the top. The message gives the pixel of a, then
  // that of b as the wanted one, so callers pass the reference page second.
  for (int y = 0; y < std::min(a.height(), footerTop); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + QString::number(a.pixel(x, y), 16).toStdString() +
               " instead of " + QString::number(b.pixel(x, y), 16).toStdString();
  return "";
}

// Only the opening tag: whoever appends it adds the rows and the closing tag. The border, the
// collapsed style and the padding of 2 are what the plain tables below share.
const char kGrid[] =
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: collapse; "
    "border-color: #999999; font-size: 9pt;\">";

// Writes two tables, a borderless one for the status and the grid with its coloured heading row,
// which is an ordinary first row and not a thead.
std::string Journal(int rows) {
  std::string html =
      "<html><body style=\"font-family: Arial; font-size: 10pt;\">"
      "<h2 style=\"color: #8b0000; border-bottom: 1px solid #8b0000;\">Einsatz 2: B3 \xE2\x80\x93 Brand</h2>"
      "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse;\">"
      "<tr><td width=\"22%\"><b>Status</b></td><td>offen</td></tr></table>"
      "<h3>Einsatztagebuch</h3>" +
      std::string(kGrid) +
      "<tr style=\"background-color: #8b0000; color: #ffffff;\"><th align=\"left\" width=\"20%\">Zeit</th>"
      "<th align=\"left\" width=\"15%\">Art</th><th align=\"left\">Eintrag</th></tr>\n";
  // Odd rows are shaded, and each seventh entry is long enough to give rows of uneven height. The
  // minutes stay within 10 and 59: row 49 gives 59, row 50 gives 10 again. The literal is split
  // before "ber" because b and e are hex digits and would be read as part of the escape.
  for (int i = 1; i <= rows; ++i)
    html += "<tr style=\"" + std::string(i % 2 ? " background: #E9E9E9;" : "") + "\"><td>17.12.2026 10:" +
            std::to_string(10 + i % 50) + "</td><td>Lagemeldung</td><td>Meldung " + std::to_string(i) +
            (i % 7 == 0 ? ": Lage unver\xC3\xA4ndert, Nachforderung zweier L\xC3\xB6schz\xC3\xBCge zur Einsatzstelle, "
                          "Bereitstellungsraum Nord, Anfahrt \xC3\xBC" "ber die B 3."
                        : "") +
            "</td></tr>\n";
  return html + "</table><p>Ende des Berichts</p></body></html>";
}

TEST(ReportGrids, PagesPaintAsTheCollapsedBorders) {
  // segmentRows has a default, so just the case that wants shorter segments names it.
  struct Case {
    const char* name;
    std::string html;
    bool landscape;
    std::size_t separated;  // tables drawn with separate borders
    std::size_t segmentRows = vek::kSegmentRows;
  };
  // The middle row holds 90 lines, Zeile 0 to Zeile 89, between two short rows, so that a page
  // break has to fall inside a row and the table still goes on after it.
  std::string tall = "<p>Vor der Tabelle</p>" + std::string(kGrid) + "<tr><td>kurz</td><td>a</td></tr><tr><td>";
  for (int i = 0; i < 90; ++i) tall += "Zeile " + std::to_string(i) + "<br>";
  tall += "</td><td>b</td></tr><tr><td>danach</td><td>c</td></tr></table>";
  const std::string solid =
      "<table width=\"70%\" border=\"1\" cellpadding=\"4\" style=\"border-collapse: collapse; border-style: solid; "
      "border-color: #3366cc; margin-top: 6px; margin-bottom: 9px;\"><tr><td>blau</td><td>x</td></tr>"
      "<tr><td>y</td><td>z</td></tr></table><p>nach dem Rand</p>";
  const std::string nested = std::string(kGrid) + "<tr><td>aussen</td><td><table border=\"1\" style=\"border-collapse: "
                             "collapse;\"><tr><td>innen</td></tr></table></td></tr></table>";
  // each kept as Qt draws it: a span, a border of a cell, a first cell in
  // the middle, no padding for the half lines, a dotted grid, a header row,
  // a background of the table
  const std::string kept =
      std::string(kGrid) + "<tr><td colspan=\"2\">Spanne</td></tr><tr><td>a</td><td>b</td></tr></table>" + kGrid +
      "<tr><td style=\"border: 2px solid red;\">rot</td><td>b</td></tr></table>" + kGrid +
      "<tr><td valign=\"middle\">mitte</td><td>b<br>c</td></tr></table>"
      "<table border=\"1\" cellpadding=\"0\" style=\"border-collapse: collapse;\"><tr><td>eng</td></tr></table>"
      "<table border=\"1\" cellpadding=\"2\" style=\"border-collapse: collapse; border-style: dotted;\">"
      "<tr><td>punkte</td></tr></table>" +
      kGrid + "<thead><tr><th>Kopfzeile</th></tr></thead><tr><td>a</td></tr></table>"
              "<table border=\"1\" cellpadding=\"2\" bgcolor=\"#ffffcc\" style=\"border-collapse: collapse;\">"
              "<tr><td>gelb</td></tr></table>" +
      kGrid + "<tr><td>schlicht</td></tr></table>";
  // The expected count is of tables as laid out, not as written: the journal has two in its HTML
  // but counts 4. The solid grid is passed twice and counts 2. The last report ends with one plain
  // grid after those that must stay, so its 1 shows that the choice is made table by table.
  const std::vector<Case> cases = {
      {"the operation report's journal, in chunks", Journal(250), false, 4},
      {"the journal in landscape, in segments", Journal(250), true, 4, 200},
      {"a row taller than a page", tall, false, 1},
      {"a solid coloured grid with margins", solid + solid, true, 2},
      {"a grid in a grid: the outer one only", nested, false, 1},
      {"tables Qt draws itself", kept, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each road points to its own layout, which the conversion fills in; the layouts must outlive
    // the calls, and sharing one would mix the two results.
    vek::ReportLayout collapsedLayout, separatedLayout;
    vek::ReportRoad collapsedRoad, separatedRoad;
    collapsedRoad.separateGrids = false;
    collapsedRoad.layout = &collapsedLayout;
    separatedRoad.layout = &separatedLayout;
    // Both roads get the same segment length, so that the borders are the only setting in which
    // they differ.
    collapsedRoad.segmentRows = separatedRoad.segmentRows = c.segmentRows;
    const std::string collapsed = vek::htmltopdf(c.html, c.landscape, {}, collapsedRoad);
    const std::string separated = vek::htmltopdf(c.html, c.landscape, {}, separatedRoad);
    // Without this zero the reference could have taken the separate road too, and the pixel
    // comparison would prove nothing.
    EXPECT_EQ(collapsedLayout.separatedGrids, 0u);
    EXPECT_EQ(separatedLayout.separatedGrids, c.separated);
    EXPECT_EQ(separatedLayout.pages, collapsedLayout.pages);
    EXPECT_EQ(separatedLayout.segments, collapsedLayout.segments);
    // A lowered limit must really split the report: 250 rows against 200 need at least two
    // segments. The other cases only have to agree with each other.
    if (c.segmentRows < vek::kSegmentRows) EXPECT_GE(separatedLayout.segments, 2u);
    const std::vector<QImage> before = tztest::PdfPages(collapsed), after = tztest::PdfPages(separated);
    // Fatal, since the loop below indexes both lists by the length of one. The next check keeps an
    // empty rendering from passing with no page compared.
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(before.empty());
    // The page height can serve as a pixel row because the pages are painted at one pixel a unit;
    // the lowest 50 rows are left out for the footer.
    const int footerTop = vek::ReportPageGeometry(c.landscape).H - 50;
    for (std::size_t p = 0; p < before.size(); ++p)
      EXPECT_EQ(PixelsDiffer(after[p], before[p], footerTop), "") << "page " << p + 1;
  }
}

}  // namespace
