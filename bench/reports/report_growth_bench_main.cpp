// Report PDF growth without the service: the HTML that the operation report
// (install/reports/einsatz.txt) makes of an operation with n journal rows,
// striped like the page engine's rows, drawn to a portrait PDF by htmltopdf.
//
//   report_growth_bench [--whole | --one] [--collapsed] [--alone] [--segment-rows S] [--runs R] [--pdf FILE] [n ...]
//     (default 1000 2000 5000 10000, R 3, S the service's)
//
// --whole lays the journal out as one table (the road before tables were
// cut into chunks), --one in chunks but in one document (the road before
// long reports were laid out in segments), --collapsed with Qt's own
// collapsed table borders (the road before plain tables were drawn with
// separate borders), --alone with every segment read on the document
// thread (the road before they were read on a second thread beside it), to
// compare. Prints per n the best
// of R runs in ms, the PDF's size and pages, the rows of the longest table
// laid out, the documents laid out, the tables drawn with separate
// borders, and the growth of the time per row
// against the first n. --segment-rows lays segments of S table rows out
// (a multiple of 100), to choose the size by measurement. --pdf writes the
// last report to FILE, to look at.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "documents/html2pdf.h"

namespace {

std::string JournalRow(int i) {
  const std::string style = i % 2 == 1 ? " background: #E9E9E9;" : "";
  return "<tr style=\"" + style + "\"><td>17.12.2026 " + std::to_string(10 + i % 12) + ":" +
         std::to_string(10 + i % 50) + ":00</td><td>Lagemeldung</td><td>ELW 1</td><td>Leitstelle</td><td>Meldung " +
         std::to_string(i) + ": Lage unver\xC3\xA4ndert, Kr\xC3\xA4" "fte im Einsatz." +
         (i % 7 == 0 ? " Nachforderung: zwei weitere L\xC3\xB6schz\xC3\xBCge zur Einsatzstelle, Bereitstellungsraum Nord." : "") +
         "</td></tr>\n";
}

std::string ReportHtml(int rows) {
  std::string html =
      "<html><body style=\"font-family: Arial; font-size: 10pt;\">"
      "<h2 style=\"font-size: 13pt; color: #8b0000; border-bottom: 1px solid #8b0000;\">Einsatz 2: B3 \xE2\x80\x93 Brand</h2>"
      "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse;\">"
      "<tr><td width=\"22%\"><b>Status</b></td><td width=\"28%\">offen</td><td width=\"22%\"><b>Priorit\xC3\xA4t</b></td>"
      "<td>1 (Sondersignal: ja)</td></tr></table>"
      "<h3 style=\"font-size: 12pt; color: #8b0000;\">Einsatztagebuch</h3>"
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" style=\"border-collapse: collapse; "
      "border-color: #999999; font-size: 9pt;\">"
      "<tr style=\"background-color: #8b0000; color: #ffffff;\"><th align=\"left\" width=\"20%\">Zeit</th>"
      "<th align=\"left\" width=\"15%\">Art</th><th align=\"left\" width=\"11%\">Von</th>"
      "<th align=\"left\" width=\"14%\">An</th><th align=\"left\">Eintrag</th></tr>\n";
  for (int i = 1; i <= rows; ++i) html += JournalRow(i);
  html += "</table></body></html>";
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("FONTCONFIG_FILE", VEK_SOURCE_DIR "/install/fonts/fonts.conf", 0);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<int> sizes;
  vek::ReportLayout layout;
  vek::ReportRoad road;
  road.layout = &layout;
  int runs = 3;
  std::string pdfFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--whole") {
      road.cutLongTables = false;
    } else if (arg == "--one") {
      road.segments = false;
    } else if (arg == "--alone") {
      road.readBeside = false;
    } else if (arg == "--collapsed") {
      road.separateGrids = false;
    } else if (arg == "--segment-rows" && i + 1 < argc) {
      road.segmentRows = static_cast<std::size_t>(std::max(100, std::atoi(argv[++i])));
    } else if (arg == "--pdf" && i + 1 < argc) {
      pdfFile = argv[++i];
    } else if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {1000, 2000, 5000, 10000};
  double firstPerRow = 0;
  for (int n : sizes) {
    const std::string html = ReportHtml(n);
    double best = 1e300;
    std::string pdf;
    for (int run = 0; run < runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      pdf = vek::htmltopdf(html, false, {}, road);
      best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double perRow = best / n;
    if (firstPerRow == 0) firstPerRow = perRow;
    std::printf("rows %6d  ms %9.1f  bytes %9zu  pages %4zu  longest table %5zu rows  documents %3zu  separated %3zu  "
                "ms/row %.4f  growth/row %.2f\n",
                n, best, pdf.size(), layout.pages, layout.longestTable, layout.segments, layout.separatedGrids, perRow,
                perRow / firstPerRow);
    std::fflush(stdout);
    if (!pdfFile.empty()) {
      if (FILE* out = std::fopen(pdfFile.c_str(), "wb")) {
        std::fwrite(pdf.data(), 1, pdf.size(), out);
        std::fclose(out);
      }
    }
  }
  return 0;
}
