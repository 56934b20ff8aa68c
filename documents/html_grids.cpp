#include "documents/html_grids.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "documents/pdf_canvas.h"
#include "documents/report_document.h"

namespace vek {

namespace {

thread_local bool separateGrids = true;

// The border of a turned table's grid.
constexpr int kWrittenBorder = QTextFormat::UserProperty + 0x4752;
// and its cell padding (the format's is then the cells' top and left one)
constexpr int kWrittenPadding = QTextFormat::UserProperty + 0x4753;

// A length as the layout holds it: in 1/64 units, cut toward zero.
double LayoutFixed(double value) { return static_cast<int>(value * 64.0) / 64.0; }

// A frame's margin as the layout rounds it: to the nearest whole unit
// (halves up) of the length it holds.
double LayoutRound(double value) {
  const int fixed = static_cast<int>(value * 64.0);
  return static_cast<double>((fixed + 32) & -64) / 64.0;
}

bool HasOwnBorder(const QTextTableCellFormat& format) {
  static constexpr QTextFormat::Property kBorders[] = {
      QTextFormat::TableCellTopBorder,       QTextFormat::TableCellBottomBorder,
      QTextFormat::TableCellLeftBorder,      QTextFormat::TableCellRightBorder,
      QTextFormat::TableCellTopBorderStyle,  QTextFormat::TableCellBottomBorderStyle,
      QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellRightBorderStyle};
  for (QTextFormat::Property property : kBorders)
    if (format.hasProperty(property)) return true;
  return false;
}

bool Centred(const QTextCharFormat& cell) {
  const QTextCharFormat::VerticalAlignment align = cell.verticalAlignment();
  return align == QTextCharFormat::AlignMiddle || align == QTextCharFormat::AlignBottom;
}

double Padding(const QTextTableCellFormat& cell, QTextFormat::Property property, double table) {
  return cell.hasProperty(property) ? cell.doubleProperty(property) : table;
}

// Whether the table can be turned: collapsed, a grid of one unit or none in
// a solid or outset style, no padding or background of its own (the
// collapsed road draws neither), no header rows, no spans and no borders of
// its cells, its first cell aligned to the top (its place gives the
// table's); with a grid the bottom and right paddings must make room for
// the half line they lose.
bool Plain(QTextTable* table) {
  const QTextTableFormat format = table->format();
  if (!format.borderCollapse() || format.padding() != 0 || format.headerRowCount() > 0) return false;
  if (format.background().style() != Qt::NoBrush) return false;
  const double border = format.border();
  if (border != 0 && border != 1) return false;
  if (border == 1 && format.borderStyle() != QTextFrameFormat::BorderStyle_Solid &&
      format.borderStyle() != QTextFrameFormat::BorderStyle_Outset)
    return false;
  if (border == 1 && format.borderBrush().style() != Qt::NoBrush && format.borderBrush().style() != Qt::SolidPattern)
    return false;
  if (table->rows() == 0 || table->columns() == 0) return false;
  if (Centred(table->cellAt(0, 0).format())) return false;
  for (int r = 0; r < table->rows(); ++r) {
    bool topAligned = false;
    for (int c = 0; c < table->columns(); ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (!cell.isValid() || cell.rowSpan() != 1 || cell.columnSpan() != 1) return false;
      const QTextTableCellFormat own = cell.format().toTableCellFormat();
      topAligned = topAligned || !Centred(own);
      if (HasOwnBorder(own)) return false;
      if (border == 1 && (Padding(own, QTextFormat::TableCellBottomPadding, format.cellPadding()) < 0.5 ||
                          Padding(own, QTextFormat::TableCellRightPadding, format.cellPadding()) < 0.5))
        return false;
    }
    if (!topAligned) return false;
  }
  return true;
}

// A cell's padding on one side: the cell's own, else the table's.
void SetPadding(QTextTableCellFormat& own, QTextFormat::Property property, double value, double table) {
  if (value == table) own.clearProperty(property);
  else own.setProperty(property, value);
}

SeparatedGrid Separate(QTextTable* table) {
  QTextTableFormat format = table->format();
  SeparatedGrid grid;
  grid.table = table;
  grid.lines = format.border() == 1;
  grid.colour = format.borderBrush().style() == Qt::NoBrush ? QColor(Qt::black) : format.borderBrush().color();
  grid.inner = format.borderStyle() == QTextFrameFormat::BorderStyle_Outset ? grid.colour.lighter() : grid.colour;
  const double padding = format.cellPadding();
  const QTextTableCellFormat first = table->cellAt(0, 0).format().toTableCellFormat();
  grid.leftPadding = LayoutFixed(Padding(first, QTextFormat::TableCellLeftPadding, padding) + 0.5);
  grid.topPadding = LayoutFixed(Padding(first, QTextFormat::TableCellTopPadding, padding) + 0.5);
  format.setBorderCollapse(false);
  format.setCellSpacing(0);
  if (grid.lines) {
    // The collapsed grid's outer lines are half inside the table's border
    // and half inside its edge; both stand as padding, and the bottom
    // margin gives back what the padding adds below.
    format.setProperty(kWrittenBorder, format.border());
    format.setProperty(kWrittenPadding, padding);
    format.setBorder(0);
    format.setPadding(2);
    format.setBottomMargin(format.bottomMargin() - 2);
    // The cells' top and left padding stands in the table's format, so
    // that a cell carries only what is its own: the layout copies a cell's
    // whole format each time it asks it for one of its properties.
    format.setCellPadding(padding + 0.5);
  }
  table->setFormat(format);
  if (!grid.lines) return grid;
  grid.rowCell.assign(static_cast<std::size_t>(table->rows()), -1);
  grid.rowPadding.assign(static_cast<std::size_t>(table->rows()), 0);
  grid.columnPadding.assign(static_cast<std::size_t>(table->columns()), 0);
  for (int r = 0; r < table->rows(); ++r) {
    for (int c = 0; c < table->columns(); ++c) {
      QTextTableCell cell = table->cellAt(r, c);
      QTextTableCellFormat own = cell.format().toTableCellFormat();
      const std::size_t row = static_cast<std::size_t>(r);
      if (grid.rowCell[row] < 0 && !Centred(own)) {
        grid.rowCell[row] = c;
        grid.rowPadding[row] = LayoutFixed(Padding(own, QTextFormat::TableCellTopPadding, padding) + 0.5);
      }
      if (r == 0)
        grid.columnPadding[static_cast<std::size_t>(c)] =
            LayoutFixed(Padding(own, QTextFormat::TableCellLeftPadding, padding) + 0.5);
      // Each side had half a line of the grid in its padding; the bottom
      // and the right now hold a whole line drawn by the cell, in the
      // colour the collapsed road leaves there: the top and left edge of
      // the next cell, drawn after it, except at the table's bottom and
      // right.
      SetPadding(own, QTextFormat::TableCellTopPadding,
                 Padding(own, QTextFormat::TableCellTopPadding, padding) + 0.5, padding + 0.5);
      SetPadding(own, QTextFormat::TableCellLeftPadding,
                 Padding(own, QTextFormat::TableCellLeftPadding, padding) + 0.5, padding + 0.5);
      own.setBottomPadding(Padding(own, QTextFormat::TableCellBottomPadding, padding) - 0.5);
      own.setRightPadding(Padding(own, QTextFormat::TableCellRightPadding, padding) - 0.5);
      own.setBottomBorder(1);
      own.setRightBorder(1);
      own.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      own.setBottomBorderBrush(r + 1 == table->rows() ? grid.colour : grid.inner);
      own.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      own.setRightBorderBrush(c + 1 == table->columns() ? grid.colour : grid.inner);
      cell.setFormat(own);
    }
  }
  return grid;
}

// The probe: tables as the report templates write them, with and without
// a grid, widths asked or not, a background per row, cells aligned to the
// middle and the bottom, a cell padding of its own, margins, and one table
// moved up by a fraction as the chunks of a long table are.
const char kProbe[] =
    "<html><body style=\"font-family: Arial; font-size: 10pt;\"><p>Kopf</p>"
    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"3\" style=\"border-collapse: collapse;\">"
    "<tr><td width=\"22%\"><b>Status</b></td><td>offen</td></tr></table>"
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"3\" "
    "style=\"border-collapse: collapse; border-color: #999999;\">"
    "<tr style=\"background-color: #8b0000; color: #ffffff;\"><th align=\"left\" width=\"20%\">Zeit</th>"
    "<th align=\"left\">Eintrag</th><th>x</th></tr>"
    "<tr style=\"background: #E9E9E9;\"><td>1</td><td>zwei<br>Zeilen</td><td valign=\"middle\">m</td></tr>"
    "<tr><td valign=\"bottom\">u</td><td style=\"padding: 6px;\">p</td><td>\xC3\x84</td></tr></table>"
    "<p style=\"line-height: 133%\">Mitte<br>zwei</p>"
    "<table border=\"1\" cellpadding=\"2\" style=\"border-collapse: collapse; font-size: 9pt;\">"
    "<tr><td>ohne Breite</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"
    "<table width=\"60%\" border=\"1\" cellpadding=\"4\" style=\"border-collapse: collapse; margin-top: 5px; "
    "margin-bottom: 7px;\"><tr><td>r</td><td>s</td></tr></table>"
    "<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"2\" "
    "style=\"border-collapse: collapse; border-color: #999999;\"><tr><td>weiter</td><td>t</td></tr></table>"
    "<p>Ende</p></body></html>";

// A report's document of the probe, laid out as reports are; its tables
// turned (separate) or left collapsed. The HTML is read without SetHtml,
// which asks this probe.
std::unique_ptr<ReportDocument> LaidOutProbe(QPaintDevice* device, bool separate) {
  std::unique_ptr<ReportDocument> probe = NewDocument({}, {}, device);
  ReportDocument& document = *probe;
  document.setPageSize(QSizeF(0, 0));
  document.setHtml(QString::fromUtf8(kProbe));
  if (separate) document.grids = SeparateGrids(document);
  const QList<QTextFrame*> frames = document.rootFrame()->childFrames();
  if (auto* last = frames.isEmpty() ? nullptr : qobject_cast<QTextTable*>(frames.back())) {
    QTextTableFormat format = last->format();
    format.setTopMargin(format.topMargin() - 1.3);
    last->setFormat(format);
  }
  document.setTextWidth(695);
  return probe;
}

QImage Painted(ReportDocument& document, double scale) {
  const QSizeF size = document.documentLayout()->documentSize();
  // as wide as the text: a turned table's frame is two units wider than
  // the collapsed one's, which nothing draws
  QImage image(static_cast<int>(std::ceil((document.textWidth() + 40) * scale)),
               static_cast<int>(std::ceil((size.height() + 20) * scale)), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.scale(scale, scale);
  p.translate(10, 10);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(-10, -10, document.textWidth() + 40, size.height() + 20);
  document.documentLayout()->draw(&p, context);
  DrawGridEdges(document, document.grids, p, QRectF());
  p.end();
  return image;
}

bool SameLayout(QTextDocument& a, QTextDocument& b) {
  if (a.blockCount() != b.blockCount()) return false;
  QAbstractTextDocumentLayout* la = a.documentLayout();
  QAbstractTextDocumentLayout* lb = b.documentLayout();
  if (std::abs(la->documentSize().height() - lb->documentSize().height()) > 1e-3) return false;
  for (QTextBlock x = a.begin(), y = b.begin(); x.isValid() && y.isValid(); x = x.next(), y = y.next()) {
    const QRectF rx = la->blockBoundingRect(x), ry = lb->blockBoundingRect(y);
    // An empty block after a table is put at the table frame's right end,
    // where nothing of it shows; the turned frame is two units wider.
    const bool hidden = x.length() == 1;
    if ((!hidden && std::abs(rx.left() - ry.left()) > 1e-3) || std::abs(rx.top() - ry.top()) > 1e-3 ||
        std::abs(rx.width() - ry.width()) > 1e-3 || std::abs(rx.height() - ry.height()) > 1e-3)
      return false;
  }
  return true;
}

bool MeasureProbe(QPaintDevice* device) {
  const std::unique_ptr<ReportDocument> collapsed = LaidOutProbe(device, false);
  const std::unique_ptr<ReportDocument> separated = LaidOutProbe(device, true);
  // every table of the probe but none of the others turned
  std::size_t lines = 0;
  for (const SeparatedGrid& grid : separated->grids) lines += grid.lines ? 1 : 0;
  if (separated->grids.size() != 5 || lines != 4) return false;
  if (!SameLayout(*collapsed, *separated)) return false;
  for (double scale : {1.0, 3.0})
    if (Painted(*collapsed, scale) != Painted(*separated, scale)) return false;
  return true;
}

}  // namespace

std::vector<SeparatedGrid> SeparateGrids(QTextDocument& document) {
  std::vector<SeparatedGrid> grids;
  // Where a row runs on over a page's end the lines across it are drawn
  // over with its cells' background, else the page's white.
  if (document.rootFrame()->frameFormat().background().style() != Qt::NoBrush) return grids;
  for (QTextFrame* frame : document.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (table && Plain(table)) grids.push_back(Separate(table));
  }
  return grids;
}

double WrittenBorder(const QTextTableFormat& format) {
  return format.hasProperty(kWrittenBorder) ? format.doubleProperty(kWrittenBorder) : format.border();
}

double WrittenCellPadding(const QTextTableFormat& format) {
  return format.hasProperty(kWrittenPadding) ? format.doubleProperty(kWrittenPadding) : format.cellPadding();
}

namespace {

// The rows' tops and the columns' left ends of a turned table drawn with
// its top left inner corner at (left, top) and its bottom right at (right,
// bottom), from the places of its cells' text.
void Measure(QAbstractTextDocumentLayout* layout, SeparatedGrid& grid, double left, double top, double right,
             double bottom) {
  QTextTable* table = grid.table;
  grid.rowTops.assign(1, top);
  for (int r = 1; r < table->rows(); ++r) {
    const QTextBlock block =
        FirstBlock(table, table->cellAt(r, grid.rowCell[static_cast<std::size_t>(r)]));
    grid.rowTops.push_back(qRound(layout->blockBoundingRect(block).top() - grid.rowPadding[static_cast<std::size_t>(r)] -
                                  LayoutFixed(block.blockFormat().topMargin())));
  }
  grid.rowTops.push_back(bottom);
  grid.columnLefts.assign(1, left);
  for (int c = 1; c < table->columns(); ++c) {
    const QTextBlock block = FirstBlock(table, table->cellAt(0, c));
    grid.columnLefts.push_back(
        qRound(layout->blockBoundingRect(block).left() - grid.columnPadding[static_cast<std::size_t>(c)]));
  }
  grid.columnLefts.push_back(right);
}

}  // namespace

void DrawGridEdges(QTextDocument& document, std::vector<SeparatedGrid>& grids, QPainter& p, const QRectF& range) {
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF();
  for (SeparatedGrid& grid : grids) {
    if (!grid.lines) continue;
    // The layout gives a table's place as that of its first cell's text.
    const QRectF cell = layout->frameBoundingRect(grid.table);
    const QTextTableFormat format = grid.table->format();
    const double leftMargin = LayoutRound(format.leftMargin()), topMargin = LayoutRound(format.topMargin());
    // where the layout draws the table: its place rounded to whole units
    const double x = qRound(cell.left() - leftMargin - 2 - grid.leftPadding);
    const double y = qRound(cell.top() - topMargin - 2 - grid.topPadding);
    if (clip.isValid() && !QRectF(x, y, cell.width(), cell.height()).intersects(clip)) continue;
    const double left = x + leftMargin + 2, top = y + topMargin + 2;
    const double right = x + cell.width() - LayoutRound(format.rightMargin()) - 4;
    const double bottom = y + cell.height() - LayoutRound(format.bottomMargin()) - 4;
    if (right <= left || bottom <= top) continue;
    if (grid.rowTops.empty() || grid.rowTops.front() != top) Measure(layout, grid, left, top, right, bottom);
    const std::vector<double>& rows = grid.rowTops;
    const std::size_t n = rows.size() - 1;
    // The rows the collapsed road draws: those that, with half a line
    // around them, reach into the range.
    std::size_t first = 0, last = n - 1;
    if (range.isValid()) {
      first = static_cast<std::size_t>(std::upper_bound(rows.begin() + 1, rows.end(), range.top() - 0.5) - rows.begin()) - 1;
      const std::size_t below = static_cast<std::size_t>(std::lower_bound(rows.begin(), rows.end() - 1, range.bottom() + 0.5) - rows.begin());
      if (below == 0 || first >= below) continue;
      last = below - 1;
    }
    const double from = rows[first];
    const double to = last + 1 == n ? bottom : rows[last + 1] - 1;
    p.fillRect(QRectF(left - 1, from - 1, right - left, 1), grid.inner);
    p.fillRect(QRectF(right - 1, from - 1, 1, 1), grid.colour);
    p.fillRect(QRectF(left - 1, from - 1, 1, to - from + 1), grid.inner);
    if (last + 1 == n) continue;
    // The table runs on below: its last row here shows its own bottom line,
    // not the next row's top line, and no line across it.
    const double line = rows[last + 1] - 1;
    p.fillRect(QRectF(left, line, right - 1 - left, 1), grid.colour);
    for (std::size_t c = 1; c < grid.columnLefts.size(); ++c) {
      const QBrush background =
          grid.table->cellAt(static_cast<int>(last), static_cast<int>(c) - 1).format().background();
      p.fillRect(QRectF(grid.columnLefts[c] - 1, line, 1, 1),
                 background.style() == Qt::NoBrush ? QBrush(Qt::white) : background);
    }
  }
}

bool GridsDrawAsCollapsed(QPaintDevice* device) {
  static std::mutex mutex;
  static std::map<std::pair<int, int>, bool> measured;
  const std::pair<int, int> key = device ? std::pair{device->logicalDpiX(), device->logicalDpiY()} : std::pair{0, 0};
  std::lock_guard<std::mutex> lock(mutex);
  auto it = measured.find(key);
  if (it == measured.end()) it = measured.emplace(key, MeasureProbe(device)).first;
  return it->second;
}

GridRoadScope::GridRoadScope(bool separate) : before_(separateGrids) { separateGrids = separate; }
GridRoadScope::~GridRoadScope() { separateGrids = before_; }
bool SeparateGridsOnThisThread() { return separateGrids; }

}  // namespace vek
