#include "documents/html2pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QImage>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/logfile.h"
#include "documents/document_thread.h"
#include "documents/html_images.h"
#include "documents/html_pages.h"
#include "documents/html_tables.h"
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

HtmlImageSource CurrentImageSource() {
  std::lock_guard<std::mutex> lock(SourceMutex());
  return ImageSourceSlot();
}

// A report's document: images come from the image source by token, every
// other resource (style sheets, background pictures) is refused, so the
// layout never reads a file by itself.
class ReportDocument : public QTextDocument {
 public:
  ReportDocument(std::vector<std::string> sources, HtmlImageSource imageSource)
      : sources_(std::move(sources)), imageSource_(std::move(imageSource)) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::StyleSheetResource) return QVariant(QString());
    if (type != QTextDocument::ImageResource) return QVariant();
    const long long n = ImageTokenNumber(name.toString().toStdString());
    if (n < 0 || static_cast<std::size_t>(n) >= sources_.size()) return Blank();
    auto cached = images_.find(n);
    if (cached == images_.end()) {
      QImage image;
      if (imageSource_) {
        if (auto bytes = imageSource_(sources_[static_cast<std::size_t>(n)])) {
          image = QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()),
                                   static_cast<int>(bytes->size()));
        }
      }
      cached = images_.emplace(n, image.isNull() ? BlankImage() : image).first;
    }
    return QVariant(cached->second);
  }

 private:
  // A picture that could not be loaded takes no room of its own.
  static QImage BlankImage() {
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    return blank;
  }
  static QVariant Blank() { return QVariant(BlankImage()); }

  std::vector<std::string> sources_;
  HtmlImageSource imageSource_;
  std::map<long long, QImage> images_;
};

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// A paragraph outside tables that runs over the page edge at y: the layout
// draws a block it touches whole, so its lines would stand on both pages.
std::optional<QTextBlock> BlockOverEdge(QTextDocument& document, double y) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const int at = layout->hitTest(QPointF(document.documentMargin() + 1, y), Qt::FuzzyHit);
  if (at < 0) return std::nullopt;
  const QTextBlock block = document.findBlock(at);
  if (!block.isValid() || !block.layout() || QTextCursor(block).currentTable()) return std::nullopt;
  const QRectF box = layout->blockBoundingRect(block);
  if (box.top() < y - 0.5 && box.bottom() > y + 0.5) return block;
  return std::nullopt;
}

// Page i of the pages beginning at starts, with the painter set to the
// page: every line of text on the page it begins on only (a line cut off
// by the page's clip would still be text of the page, found by search and
// copied where nothing shows). Paragraphs over the page's edges are left
// out of the layout's drawing and drawn here line by line.
void DrawPageText(QTextDocument& document, QPainter& p, const std::vector<double>& starts, std::size_t i) {
  const LineRange lines = PageLines(starts, i);
  const QRectF range(-50, lines.top, 2000, lines.bottom - lines.top);
  std::vector<QTextBlock> split;
  for (std::size_t edge : {i, i + 1}) {
    if (edge == 0 || edge >= starts.size()) continue;
    if (auto block = BlockOverEdge(document, starts[edge])) {
      if (split.empty() || split.back() != *block) split.push_back(*block);
    }
  }
  for (QTextBlock& block : split) block.setVisible(false);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = range;
  document.documentLayout()->draw(&p, context);
  for (QTextBlock& block : split) block.setVisible(true);
  p.save();
  p.setPen(Qt::black);
  for (const QTextBlock& block : split) {
    const QTextLayout* layout = block.layout();
    const QPointF at = layout->position();
    for (int l = 0; l < layout->lineCount(); ++l) {
      const QTextLine line = layout->lineAt(l);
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

std::string htmltopdf(std::string_view html, bool landscape, const PdfInfo& info, const ReportRoad& road) {
  // Refused before the layout, which would hold everyone's documents up.
  if (html.size() > kMaxReportHtmlBytes)
    throw ReportTooLarge("Der Bericht ist zu umfangreich (" + std::to_string(html.size() >> 20) +
                             " MB HTML, h\xC3\xB6" "chstens " + std::to_string(kMaxReportHtmlBytes >> 20) + " MB)");
  const std::size_t blocks = CountBlockTags(html);
  if (blocks > kMaxReportBlocks)
    throw ReportTooLarge("Der Bericht ist zu umfangreich (" + std::to_string(blocks) +
                         " Abs\xC3\xA4tze und Tabellenzellen, h\xC3\xB6" "chstens " +
                         std::to_string(kMaxReportBlocks) + ")");
  return RunOnDocumentThread([&] { return DrawReport(html, landscape, info, road); });
}

std::size_t CountBlockTags(std::string_view html) {
  static constexpr std::string_view kBlocks[] = {"p",  "div", "li", "dt", "dd", "h1", "h2", "h3", "h4", "h5",
                                                 "h6", "td",  "th", "tr", "pre", "blockquote", "table", "hr",
                                                 "ul", "ol",  "dl", "center"};
  std::size_t count = 0;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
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

// A report's document as it is drawn: laid out with the PDF's own metrics,
// so what is measured is what is drawn. Without text it is left unlaid.
std::unique_ptr<ReportDocument> NewDocument(std::vector<std::string> sources, QPaintDevice* device) {
  auto document = std::make_unique<ReportDocument>(std::move(sources), CurrentImageSource());
  document->documentLayout()->setPaintDevice(device);
  document->setDefaultFont(DocumentFont("Times New Roman", 12));
  document->setDocumentMargin(8);
  return document;
}

void SetHtml(QTextDocument& document, std::string_view html) {
  document.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
}

// The tables of the document in document order.
void CollectTables(QTextFrame* frame, std::vector<QTextTable*>& tables) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) tables.push_back(table);
    CollectTables(child, tables);
  }
}

double BlockTop(QTextDocument& document, const QString& text) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    if (block.text() == text) return document.documentLayout()->blockBoundingRect(block).top();
  return -1;
}

void MoveUp(QTextTable* table, double by) {
  QTextTableFormat format = table->format();
  format.setTopMargin(format.topMargin() - by);
  table->setFormat(format);
}

// How far the second chunk of a table of this start tag lies below where
// its row lies in the uncut table (a border and margins more); none when
// moving it up by that much does not bring it and what follows to their
// places in the uncut table.
std::optional<double> JoinOffset(const std::string& startTag, QPaintDevice* device, double width) {
  const std::string rowA = "<tr><td>a</td></tr>", rowB = "<tr><td>b</td></tr>", after = "</table><p>c</p>";
  const std::string whole = startTag + rowA + rowB + after;
  const std::string cut = startTag + rowA + "</table>" + startTag + rowB + after;
  auto uncut = NewDocument({}, device);
  uncut->setTextWidth(width);
  SetHtml(*uncut, whole);
  auto chunked = NewDocument({}, device);
  chunked->setTextWidth(width);
  SetHtml(*chunked, cut);
  const double offset = BlockTop(*chunked, "b") - BlockTop(*uncut, "b");
  auto moved = NewDocument({}, device);
  moved->setPageSize(QSizeF(0, 0));
  SetHtml(*moved, cut);
  std::vector<QTextTable*> tables;
  CollectTables(moved->rootFrame(), tables);
  if (tables.size() != 2) return std::nullopt;
  MoveUp(tables[1], offset);
  moved->setTextWidth(width);
  for (const char* text : {"b", "c"}) {
    const double at = BlockTop(*uncut, text);
    if (at < 0 || std::abs(BlockTop(*moved, text) - at) > 1e-3) return std::nullopt;
  }
  return offset;
}

// The widths that cells ask for (width attributes) belong to the whole
// table: each chunk is given those of all chunks, and each chunk after the
// first is moved up by offset. False when two chunks ask different widths
// of a column. A table's format is set once: each change of it costs a
// pass over the table.
bool JoinChunks(const std::vector<QTextTable*>& tables, const std::vector<std::size_t>& chunks, double offset) {
  const int columns = tables[chunks[0]]->columns();
  QList<QTextLength> widths(columns);
  for (std::size_t index : chunks) {
    const QList<QTextLength> asked = tables[index]->format().columnWidthConstraints();
    if (tables[index]->columns() != columns) return false;
    for (int c = 0; c < columns && c < asked.size(); ++c) {
      if (asked[c].type() == QTextLength::VariableLength) continue;
      if (widths[c].type() != QTextLength::VariableLength && widths[c] != asked[c]) return false;
      widths[c] = asked[c];
    }
  }
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    QTextTableFormat format = tables[chunks[k]]->format();
    QList<QTextLength> own = format.columnWidthConstraints();
    own.resize(columns);
    if (k == 0 && own == widths) continue;
    format.setColumnWidthConstraints(widths);
    if (k > 0) format.setTopMargin(format.topMargin() - offset);
    tables[chunks[k]]->setFormat(format);
  }
  return true;
}

// Whether two chunks lay their columns out alike: the same cells' places
// and widths in their first rows, and the same width of the table. A chunk
// that begins below limit ends the asking, and what follows it is not laid
// out: the report is refused for its pages before it is drawn.
bool SameColumns(QTextDocument& document, QTextTable* a, QTextTable* b);
enum class Columns { kSame, kOther, kBelowLimit };
Columns CompareColumns(QTextDocument& document, QTextTable* a, QTextTable* b, double limit) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  if (a->columns() != b->columns() || a->rows() == 0 || b->rows() == 0) return Columns::kOther;
  if (layout->blockBoundingRect(b->cellAt(0, 0).firstCursorPosition().block()).top() > limit)
    return Columns::kBelowLimit;
  return SameColumns(document, a, b) ? Columns::kSame : Columns::kOther;
}

bool SameColumns(QTextDocument& document, QTextTable* a, QTextTable* b) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  if (std::abs(layout->frameBoundingRect(a).width() - layout->frameBoundingRect(b).width()) > 1e-3) return false;
  for (int c = 0; c < a->columns(); ++c) {
    const QRectF x = layout->blockBoundingRect(a->cellAt(0, c).firstCursorPosition().block());
    const QRectF y = layout->blockBoundingRect(b->cellAt(0, c).firstCursorPosition().block());
    if (std::abs(x.left() - y.left()) > 1e-3 || std::abs(x.width() - y.width()) > 1e-3) return false;
  }
  return true;
}

// The report's HTML laid out with its long tables cut into chunks
// (documents/html_tables.h) that lay out as the whole tables do; the
// empty blocks between the chunks go to skipped. Null when the chunks
// would not lay out alike: the caller then lays the uncut HTML out.
std::unique_ptr<ReportDocument> ChunkedDocument(const ChunkedHtml& chunked, const std::vector<std::string>& sources,
                                                QPaintDevice* device, double width, double limit,
                                                std::vector<int>& skipped) {
  std::map<std::string, std::optional<double>> offsets;
  for (const CutTable& table : chunked.tables) {
    if (!offsets.count(table.startTag)) offsets[table.startTag] = JoinOffset(table.startTag, device, width);
    if (!offsets[table.startTag]) return nullptr;
  }
  auto document = NewDocument(sources, device);
  // No layout until the chunks are joined: a document without a page size
  // is not laid out (without a width it would be, unwrapped, at each change).
  document->setPageSize(QSizeF(0, 0));
  SetHtml(*document, chunked.html);
  std::vector<QTextTable*> tables;
  CollectTables(document->rootFrame(), tables);
  if (tables.size() != chunked.tableCount) return nullptr;
  std::set<QTextFrame*> later;
  for (const CutTable& table : chunked.tables) {
    for (std::size_t index : table.chunks)
      if (index >= tables.size()) return nullptr;
    if (!JoinChunks(tables, table.chunks, *offsets[table.startTag])) return nullptr;
    for (std::size_t k = 1; k < table.chunks.size(); ++k) later.insert(tables[table.chunks[k]]);
  }
  document->setTextWidth(width);
  bool below = false;
  for (std::size_t t = 0; t < chunked.tables.size() && !below; ++t) {
    const std::vector<std::size_t>& chunks = chunked.tables[t].chunks;
    for (std::size_t k = 1; k < chunks.size() && !below; ++k) {
      const Columns columns = CompareColumns(*document, tables[chunks[0]], tables[chunks[k]], limit);
      if (columns == Columns::kOther) return nullptr;
      below = columns == Columns::kBelowLimit;
    }
  }
  QTextBlock previous;
  for (auto it = document->rootFrame()->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      if (later.count(frame) && previous.isValid()) skipped.push_back(previous.blockNumber());
      previous = QTextBlock();
    } else {
      previous = it.currentBlock();
    }
  }
  return document;
}

std::string DrawReport(std::string_view html, bool landscape, const PdfInfo& info, const ReportRoad& road) {
  const ReportGeometry g = ReportPageGeometry(landscape);
  PdfCanvas canvas(PdfPageSetup::A4(landscape), info);
  QPaintDevice* device = canvas.Painter().device();

  TokenizedHtml tokens = TokenizeImageSources(html);
  std::vector<int> skipped;
  std::unique_ptr<ReportDocument> laidOut;
  const ChunkedHtml chunked = CutLongTables(tokens.html, road.cutLongTables ? kTableChunkRows : 0);
  if (!chunked.tables.empty()) laidOut = ChunkedDocument(chunked, tokens.sources, device, g.layoutWidth,
                                                         g.layoutHeight * static_cast<double>(kMaxReportPages), skipped);
  if (!laidOut) {
    skipped.clear();
    laidOut = NewDocument(std::move(tokens.sources), device);
    // The width first: the text is laid out once, at the width it is drawn at.
    laidOut->setTextWidth(g.layoutWidth);
    SetHtml(*laidOut, tokens.html);
  }
  ReportDocument& document = *laidOut;
  if (road.layout) {
    road.layout->chunked = !skipped.empty();
    std::vector<QTextTable*> tables;
    CollectTables(document.rootFrame(), tables);
    road.layout->longestTable = 0;
    for (const QTextTable* table : tables)
      road.layout->longestTable = std::max(road.layout->longestTable, static_cast<std::size_t>(table->rows()));
  }

  const std::vector<double> starts = PageStarts(document, g.layoutHeight, kMaxReportPages, skipped);
  const double end = document.documentLayout()->documentSize().height();
  const int n = static_cast<int>(starts.size());
  if (road.layout) road.layout->pages = starts.size();
  const QFont footer = DocumentFont("Liberation Sans", 9);
  QPainter& p = canvas.Painter();
  for (int i = 0; i < n; ++i) {
    if (i > 0) canvas.NewPage();
    const double top = starts[static_cast<std::size_t>(i)];
    const double bottom = i + 1 < n ? starts[static_cast<std::size_t>(i) + 1] : std::max(end, top);
    p.save();
    p.translate(50, 50 - top);
    p.setClipRect(QRectF(-50, top, 2000, std::min(bottom - top, g.layoutHeight)));
    DrawPageText(document, p, starts, static_cast<std::size_t>(i));
    p.restore();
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

void html2pdffile(const std::filesystem::path& file, std::string_view html, bool landscape,
                  const PdfInfo& info, std::string* refusal) {
  try {
    const std::string pdf = htmltopdf(html, landscape, info);
    WritePdfFile(file, pdf);
  } catch (const ReportTooLarge& e) {
    addlogsync(std::string("Fehler HTML2PDF: ") + e.what());
    if (refusal) *refusal = e.what();
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler HTML2PDF: ") + e.what());
  } catch (...) {
    addlogsync("Fehler HTML2PDF: Unbekannter Fehler");
  }
}

}  // namespace vek
