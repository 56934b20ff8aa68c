/*
 * Turns report HTML into a PDF. htmltopdf refuses oversized input on the caller's thread and
 * passes the rest to DrawReport on the document thread; html2pdffile writes the result to a file
 * and turns exceptions into texts. DrawReport lays the report out as one document or several
 * segments, finds the page starts across them and then draws page by page. Page starts are in
 * report coordinates, which a part's offset converts to its own. The image source is shared
 * between threads behind a mutex.
 */
#include "documents/html2pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QTextDocument>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/logfile.h"
#include "documents/document_thread.h"
#include "documents/html_chunks.h"
#include "documents/html_images.h"
#include "documents/html_pages.h"
#include "documents/html_segments.h"
#include "documents/html_tables.h"
#include "documents/report_document.h"
#include "platform/clock.h"
#include "platform/germanformat.h"

namespace vek {

namespace {

std::mutex& SourceMutex() {
  static std::mutex m;
  return m;
}

HtmlImageSource& ImageSourceSlot() {
  static HtmlImageSource source;
  return source;
}

// Returns a copy, so the lock is not held while images are loaded, and a later SetHtmlImageSource
// does not change a copy already taken.
HtmlImageSource CurrentImageSource() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return ImageSourceSlot();
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A paragraph outside tables that runs over the page edge at y: the layout
// draws a block it touches whole, so its lines would stand on both pages.
std::optional<QTextBlock> BlockOverEdge(QTextDocument& document, double y) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  // A fuzzy hit gives the nearest text position even where y falls between lines, so a hit alone
  // proves nothing; the box test below decides whether the block really crosses y.
  const int at = layout->hitTest(QPointF(document.documentMargin() + 1, y), Qt::FuzzyHit);
  if (at < 0) return std::nullopt;
  const QTextBlock block = document.findBlock(at);
  if (!block.isValid() || !block.layout() || QTextCursor(block).currentTable()) return std::nullopt;
  const QRectF box = layout->blockBoundingRect(block);
  // The half unit on each side leaves out blocks that merely touch the edge: with y = 1000, a
  // block ending at 1000.3 stays with the layout's drawing.
  if (box.top() < y - 0.5 && box.bottom() > y + 0.5) return block;
  return std::nullopt;
}

// Page i of the pages beginning at starts, with the painter set to the
// page: every line of text on the page it begins on only (a line cut off
// by the page's clip would still be text of the page, found by search and
// copied where nothing shows). Paragraphs over the page's edges are left
// out of the layout's drawing and drawn here line by line. The document's
// top lies at offset in the report (the painter is moved by as much).
void DrawPageText(ReportDocument& document, double offset, QPainter& p, const std::vector<double>& starts,
                  std::size_t i) {
  LineRange lines = PageLines(starts, i);
  lines.top -= offset;
  lines.bottom -= offset;
  const QRectF range(-50, lines.top, 2000, lines.bottom - lines.top);
  std::vector<QTextBlock> split;
  // The page's upper edge is starts[i], its lower one starts[i + 1]. The top of the report and the
  // end of the last page have no neighbouring page, so no paragraph can be split there.
  for (std::size_t edge : {i, i + 1}) {
    if (edge == 0 || edge >= starts.size()) continue;
    if (auto block = BlockOverEdge(document, starts[edge] - offset)) {
      // A paragraph longer than the page crosses both edges and is found twice; without this test
      // its lines would be drawn twice.
      if (split.empty() || split.back() != *block) split.push_back(*block);
    }
  }
  for (QTextBlock& block : split) block.setVisible(false);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = range;
  document.documentLayout()->draw(&p, context);
  DrawGridEdges(document, document.grids, p, range);
  // The same document is drawn again for the next page, where these blocks may lie wholly inside,
  // so they must not stay hidden.
  for (QTextBlock& block : split) block.setVisible(true);
  p.save();
  p.setPen(Qt::black);
  for (const QTextBlock& block : split) {
    const QTextLayout* layout = block.layout();
    const QPointF at = layout->position();
    for (int l = 0; l < layout->lineCount(); ++l) {
      const QTextLine line = layout->lineAt(l);
      // Line positions are relative to the block's layout. Adding the layout's position gives
      // document coordinates, the ones the line range was moved to at the start.
      const double lineTop = at.y() + line.y();
      if (lineTop <= lines.bottom && lineTop + line.height() >= lines.top) line.draw(&p, at);
    }
  }
  p.restore();
}

}  // namespace

namespace {
std::string DrawReport(std::string_view html, bool landscape, const PdfInfo& info, const ReportRoad& road);
}  // namespace

void SetHtmlImageSource(HtmlImageSource source) {
  std::lock_guard<std::mutex> lock(SourceMutex());
  ImageSourceSlot() = std::move(source);
}

ReportGeometry ReportPageGeometry(bool landscape) {
  if (landscape) return ReportGeometry{985, 640, 1160, 800};
  return ReportGeometry{695, 1000, 842, 1120};
}

// Blocks until the drawing is done, which is why the job may hold references to the arguments. An
// exception thrown while drawing reaches the caller here.
std::string htmltopdf(std::string_view html, bool landscape, const PdfInfo& info, const ReportRoad& road) {
  // Refused before the layout, which would hold everyone's documents up.
  if (html.size() > kMaxReportHtmlBytes)
    throw ReportTooLarge("Der Bericht ist zu umfangreich (" + std::to_string(html.size() >> 20) +
                             " MB HTML, h\xC3\xB6" "chstens " + std::to_string(kMaxReportHtmlBytes >> 20) + " MB)");
  // Short HTML can still hold very many cells, so the blocks are limited as well as the bytes.
  const std::size_t blocks = CountBlockTags(html);
  if (blocks > kMaxReportBlocks)
    throw ReportTooLarge("Der Bericht ist zu umfangreich (" + std::to_string(blocks) +
                         " Abs\xC3\xA4tze und Tabellenzellen, h\xC3\xB6" "chstens " +
                         std::to_string(kMaxReportBlocks) + ")");
  return RunOnDocumentThread([&] { return DrawReport(html, landscape, info, road); });
}

// A plain scan for opening tags, without parsing. A closing tag has no letter right after "<" and
// is passed over, and case does not matter: "<TR><td>x</td>" counts 2.
std::size_t CountBlockTags(std::string_view html) {
  static constexpr std::string_view kBlocks[] = {"p",  "div", "li", "dt", "dd", "h1", "h2", "h3", "h4", "h5",
                                                 "h6", "td",  "th", "tr", "pre", "blockquote", "table", "hr",
                                                 "ul", "ol",  "dl", "center"};
  std::size_t count = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    // Reads at most ten letters or digits, just enough for blockquote, the longest name in the
    // list.
    std::size_t end = at + 1;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) && end - at <= 10) ++end;
    if (end == at + 1 || end - at > 11) continue;
    std::string name(html.substr(at + 1, end - at - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view block : kBlocks) {
      if (name == block) {
        ++count;
        break;
      }
    }
  }
  return count;
}

namespace {

// The report in one document: its long tables in chunks when they lay out
// as the whole tables, else as written.
LaidOutPart OneDocument(TokenizedHtml tokens, const ChunkedHtml& chunked, QPaintDevice* device,
                        const ReportGeometry& g) {
  LaidOutPart part;
  if (!chunked.tables.empty())
    part.document = ChunkedDocument(chunked, tokens.sources, CurrentImageSource(), device, g.layoutWidth,
                                    g.layoutHeight * static_cast<double>(kMaxReportPages), part.skipped);
  if (!part.document) {
    // The chunked attempt may have filled this before it gave up; the entries would not fit the
    // document built from the whole HTML.
    part.skipped.clear();
    // The sources are moved only here, since the chunked attempt above still had to read them.
    part.document = NewDocument(std::move(tokens.sources), CurrentImageSource(), device);
    // The width first: the text is laid out once, at the width it is drawn at.
    part.document->setTextWidth(g.layoutWidth);
    SetHtml(*part.document, tokens.html);
  }
  return part;
}

std::string DrawReport(std::string_view html, bool landscape, const PdfInfo& info, const ReportRoad& road) {
  const GridRoadScope gridRoad(road.separateGrids);
  const ReportGeometry g = ReportPageGeometry(landscape);
  PdfCanvas canvas(PdfPageSetup::A4(landscape), info);
  QPaintDevice* device = canvas.Painter().device();
  const double limit = g.layoutHeight * static_cast<double>(kMaxReportPages);

  TokenizedHtml tokens = TokenizeImageSources(html);
  const ChunkedHtml chunked = CutLongTables(tokens.html, road.cutLongTables ? kTableChunkRows : 0);
  std::vector<LaidOutPart> parts;
  if (road.cutLongTables && road.segments) {
    // The row setting is converted to whole chunks, rounded down but at least one: with 50 rows to
    // a chunk, 120 rows would give 2 chunks and 30 rows would give 1.
    const HtmlSegments segments = CutIntoSegments(chunked, std::max<std::size_t>(1, road.segmentRows / kTableChunkRows));
    if (!segments.html.empty())
      parts = SegmentedDocuments(chunked, segments, tokens.sources, CurrentImageSource(), device, g.layoutWidth, limit,
                                 road.readBeside);
  }
  // Reached when segments are switched off, when none were cut or when building them gave no
  // parts. Afterwards parts holds at least one entry, on which ends.back() relies. The tokens are
  // not used after this move.
  if (parts.empty()) parts.push_back(OneDocument(std::move(tokens), chunked, device, g));
  // Statistics for a caller that asked for them. They are reset first and then gathered over all
  // parts: grids are added up, the longest table is a maximum, and one part with skipped entries
  // is enough to set chunked.
  if (road.layout) {
    road.layout->segments = parts.size();
    road.layout->chunked = false;
    road.layout->longestTable = 0;
    road.layout->separatedGrids = 0;
    for (const LaidOutPart& part : parts) {
      road.layout->separatedGrids += part.document->grids.size();
      road.layout->chunked = road.layout->chunked || !part.skipped.empty();
      std::vector<QTextTable*> tables;
      CollectTables(part.document->rootFrame(), tables);
      for (const QTextTable* table : tables)
        road.layout->longestTable = std::max(road.layout->longestTable, static_cast<std::size_t>(table->rows()));
    }
  }

  std::vector<PagePart> pageParts;
  // These entries point into parts, so parts must not be changed while pageParts is in use.
  for (const LaidOutPart& part : parts) pageParts.push_back({part.document.get(), part.offset, &part.skipped});
  const std::vector<double> starts = PageStarts(pageParts, g.layoutHeight, kMaxReportPages);
  // the documents' ends in the report's coordinates
  std::vector<double> ends;
  for (const LaidOutPart& part : parts)
    ends.push_back(part.offset + part.document->documentLayout()->documentSize().height());
  const double end = ends.back();
  const int n = static_cast<int>(starts.size());
  if (road.layout) road.layout->pages = starts.size();
  const QFont footer = DocumentFont("Liberation Sans", 9);
  QPainter& p = canvas.Painter();
  for (int i = 0; i < n; ++i) {
    if (i > 0) canvas.NewPage();
    const double top = starts[static_cast<std::size_t>(i)];
    // The last page has no following start and ends with the report; the maximum prevents a
    // negative height. With starts 0 and 980, an end of 1500 and a layoutHeight of 1000, the pages
    // are 980 and 520 high.
    const double bottom = i + 1 < n ? starts[static_cast<std::size_t>(i) + 1] : std::max(end, top);
    const double height = std::min(bottom - top, g.layoutHeight);
    const LineRange lines = PageLines(starts, static_cast<std::size_t>(i));
    p.save();
    // Brings the page's first report line to 50 below the paper's edge: for top = 980 the shift is
    // -930, and 980 lands at 50.
    p.translate(50, 50 - top);
    p.setClipRect(QRectF(-50, top, 2000, height));
    // each document that reaches into the page or its lines
    for (std::size_t d = 0; d < parts.size(); ++d) {
      // The clipped area and the line range need not agree, so a document is passed over only when
      // it lies outside both.
      if (ends[d] < std::min(top, lines.top) || parts[d].offset > std::max(top + height, lines.bottom)) continue;
      p.save();
      p.translate(0, parts[d].offset);
      DrawPageText(*parts[d].document, parts[d].offset, p, starts, static_cast<std::size_t>(i));
      p.restore();
    }
    p.restore();
    // The white bars cover whatever was drawn into the upper and lower margins. The footer stands
    // inside the lower bar and therefore has to be written after it.
    canvas.Fill(QRectF(0, 0, 2000, 50), Qt::white);
    canvas.Fill(QRectF(0, g.H - 50, 2000, 2000), Qt::white);
    // The time of each page as it is drawn.
    const std::tm now = clock::LocalTime(clock::Now());
    canvas.TextAt(55, g.H - 45, "Seite " + std::to_string(i + 1) + " / " + std::to_string(n), footer);
    canvas.TextAt(g.W - 230, g.H - 45,
                  "Erstellt: " + german::FormatDate(now) + " " + TwoDigits(now.tm_hour) + ":" + TwoDigits(now.tm_min),
                  footer);
  }
  return canvas.Finish();
}

}  // namespace

// Lets no exception from drawing or writing out; each is logged. Both text pointers may be null,
// and on success neither text is touched, so a caller should pass in empty strings.
void html2pdffile(const std::filesystem::path& file, std::string_view html, bool landscape,
                  const PdfInfo& info, std::string* refusal, std::string* failure) {
  try {
    const std::string pdf = htmltopdf(html, landscape, info);
    WritePdfFile(file, pdf);
  } catch (const ReportTooLarge& e) {
    // Caught ahead of the general handler, so that a report over the limits is told apart from a
    // real failure.
    addlogsync(std::string("Fehler HTML2PDF: ") + e.what());
    if (refusal) *refusal = e.what();
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler HTML2PDF: ") + e.what());
    if (failure) *failure = e.what();
  } catch (...) {
    addlogsync("Fehler HTML2PDF: Unbekannter Fehler");
    if (failure) *failure = "Unbekannter Fehler";
  }
}

}  // namespace vek
