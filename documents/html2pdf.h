// Report HTML to PDF: the HTML that the page engine made of a report
// template is laid out with Qt's rich-text layout (QTextDocument) at the
// report width and cut into pages (documents/html_pages.h); each page is
// drawn as vectors onto an A4 page of the page canvas at (50, 50), then the
// white bands over the top and bottom margins and the footer
// ("Seite i / n" and "Erstellt: " + date and time) are drawn over it.
// The HTML and CSS a template may use: docs/reports.md.
//
// Runs only while the service's report mutex is held.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "documents/html_pages.h"
#include "documents/html_tables.h"
#include "documents/pdf_canvas.h"

namespace vek {

// The pictures of <img src> by the source's original text: the bytes, or
// nothing (the image is then left out). The service binds its
// htmlvImageRequest; without one no picture is drawn.
using HtmlImageSource = std::function<std::optional<std::string>(std::string_view src)>;
void SetHtmlImageSource(HtmlImageSource source);

// The page geometry, in canvas units (96 per inch).
struct ReportGeometry {
  double layoutWidth;   // the HTML is laid out this wide
  double layoutHeight;  // and cut into pages this high
  double W;             // the footer's reference width
  double H;             // the footer's and the bands' reference height
};
ReportGeometry ReportPageGeometry(bool landscape);

// A report of more pages is refused (a runaway template or query).
inline constexpr std::size_t kMaxReportPages = 1000;
// The HTML of one report is refused above this size before it is laid out
// (the layout of a text holds many times its size), so the memory and the
// time of one report stay bounded.
inline constexpr std::size_t kMaxReportHtmlBytes = 12u << 20;
// Nor may it hold more paragraphs, table cells and other blocks than this:
// each costs about a kilobyte in the layout, however short its text, so one
// report stays well below 256 MiB.
inline constexpr std::size_t kMaxReportBlocks = 150000;
// The start tags of the HTML that make a block of the layout.
std::size_t CountBlockTags(std::string_view html);

// How a report was laid out (for tests and benchmarks).
struct ReportLayout {
  bool chunked = false;          // its long tables were laid out in chunks
  std::size_t longestTable = 0;  // rows of the longest table laid out
  std::size_t pages = 0;
  std::size_t segments = 0;      // documents it was laid out in
  std::size_t separatedGrids = 0;  // collapsed tables drawn with separate borders
};
// How the HTML is laid out: cutLongTables false lays every table out
// whole (the slow road, kept to compare the pages with); segments false
// lays a long report out in one document (documents/html_segments.h);
// separateGrids false draws collapsed table borders by Qt's own road
// (documents/html_grids.h); readBeside false reads every segment on the
// document thread alone (documents/html_segments.h).
struct ReportRoad {
  bool cutLongTables = true;
  ReportLayout* layout = nullptr;  // filled in when given
  bool segments = true;
  std::size_t segmentRows = kSegmentRows;  // table rows per segment (a multiple of kTableChunkRows)
  bool separateGrids = true;
  bool readBeside = true;
};

// The PDF file's bytes; raises on failure.
std::string htmltopdf(std::string_view html, bool landscape, const PdfInfo& info = {}, const ReportRoad& road = {});

// Writes the PDF file (an existing one is replaced). Never raises: a
// failure is logged as "Fehler HTML2PDF: " + the message, and leaves no
// file of this call; a report refused for its size (ReportTooLarge) also
// gives its text to refusal, when asked for, so the user can be told; any
// other failure (a file that cannot be written whole) gives its message to
// failure, when asked for.
void html2pdffile(const std::filesystem::path& file, std::string_view html, bool landscape,
                  const PdfInfo& info = {}, std::string* refusal = nullptr, std::string* failure = nullptr);

}  // namespace vek
