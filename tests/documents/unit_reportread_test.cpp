// A long report's segments read on the helper thread beside the document
// thread: the pages, rasterised by poppler, must be the very pixels of the
// segments all read on the document thread, on either road of the table
// borders, and the pictures must still be asked for one at a time.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "documents/html2pdf.h"
#include "support/tempdir.h"
#include "tz_test_support.h"

namespace {

const bool kEnvironment = tztest::PrepareEnvironment();

// Journal rows with a picture in every 150th row, so that every segment
// asks for pictures.
std::string Journal(int rows) {
  std::string html =
      "<html><body style=\"font-family: Arial; font-size: 10pt;\"><h2>Einsatz 2</h2>"
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: collapse; "
      "border-color: #999999; font-size: 9pt;\"><tr><th align=\"left\" width=\"20%\">Zeit</th><th align=\"left\">Eintrag</th></tr>";
  for (int i = 1; i <= rows; ++i)
    html += "<tr style=\"" + std::string(i % 2 ? " background: #E9E9E9;" : "") + "\"><td>10:" + std::to_string(10 + i % 50) +
            "</td><td>Meldung " + std::to_string(i) +
            (i % 150 == 0 ? " <img src=\"bild" + std::to_string(i % 4) + ".png\" width=\"30\" height=\"12\">" : "") +
            (i % 7 == 0 ? " Nachforderung zweier L\xC3\xB6schz\xC3\xBCge zur Einsatzstelle." : "") + "</td></tr>";
  return html + "</table><p>Ende des Berichts</p></body></html>";
}

std::string Png(QColor colour) {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(ReportRead, SegmentsReadBesideGiveThePagesReadAlone) {
  std::atomic<int> inside{0}, most{0}, asked{0};
  vek::SetHtmlImageSource([&](std::string_view src) -> std::optional<std::string> {
    const int now = ++inside;
    most = std::max(most.load(), now);
    ++asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // long enough for another caller to meet it
    --inside;
    return Png(src.find('1') != std::string_view::npos ? QColor(200, 30, 30) : QColor(30, 30, 200));
  });
  struct Case {
    const char* name;
    int rows;
    bool landscape;
    bool separateGrids;
  };
  const std::vector<Case> cases = {
      {"four segments", 700, false, true},
      {"three segments in landscape", 500, true, true},
      {"Qt's collapsed borders", 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = Journal(c.rows);
    vek::ReportLayout aloneLayout, besideLayout;
    vek::ReportRoad alone, beside;
    alone.readBeside = false;
    alone.layout = &aloneLayout;
    beside.layout = &besideLayout;
    alone.separateGrids = beside.separateGrids = c.separateGrids;
    alone.segmentRows = beside.segmentRows = 200;
    asked = 0;
    const std::string pdfAlone = vek::htmltopdf(html, c.landscape, {}, alone);
    const int askedAlone = asked.exchange(0);
    most = 0;
    const std::string pdfBeside = vek::htmltopdf(html, c.landscape, {}, beside);
    EXPECT_EQ(most.load(), 1) << "pictures asked for at the same time";
    EXPECT_EQ(asked.load(), askedAlone);
    EXPECT_GT(askedAlone, 0);
    EXPECT_GE(besideLayout.segments, 2u);
    EXPECT_EQ(besideLayout.segments, aloneLayout.segments);
    EXPECT_EQ(besideLayout.separatedGrids, aloneLayout.separatedGrids);
    EXPECT_EQ(besideLayout.separatedGrids > 0, c.separateGrids);
    EXPECT_EQ(besideLayout.pages, aloneLayout.pages);
    const std::vector<QImage> before = tztest::PdfPages(pdfAlone), after = tztest::PdfPages(pdfBeside);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_FALSE(before.empty());
    // above the footer, whose time may tick between the two
    const int footerTop = vek::ReportPageGeometry(c.landscape).H - 50;
    for (std::size_t p = 0; p < before.size(); ++p)
      EXPECT_TRUE(after[p].copy(0, 0, after[p].width(), footerTop) == before[p].copy(0, 0, before[p].width(), footerTop))
          << "page " << p + 1;
  }
  vek::SetHtmlImageSource({});
}

}  // namespace
