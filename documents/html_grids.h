// Tables with collapsed borders ("border-collapse: collapse") laid out and
// drawn without Qt's collapsed-border road. That road looks up the row and
// the column of a cell by a search over the whole document for every edge it
// weighs against its neighbours, hundreds of times per cell, in the layout
// and again in the drawing: a report's journal spent most of its time there.
//
// A plain table of the report (a 1-unit grid or none, no spans, no header
// rows, no borders of its own cells) is turned into a table with separate
// borders that lays out exactly as the collapsed one: every cell draws its
// own bottom and right line as a cell border of the same colour and width,
// its paddings make room for them as the collapsed grid's half lines did,
// and the table's padding and bottom margin stand for the grid's outer
// borders. The table's top and left outer lines, which no cell draws, are
// drawn by DrawGridEdges after the document. The colours are those the
// collapsed road leaves: it draws every edge of every cell in the table's
// border style, the top and left ones lighter in HTML's default outset, and
// the later cell's edge over the earlier one's.
//
// A probe (GridsDrawAsCollapsed) lays out and paints a few such tables both
// ways once per process; only when the positions of every block and every
// pixel agree are tables turned, so another Qt that lays out otherwise
// keeps its own road.
#pragma once

#include <QColor>
#include <QRectF>

#include <vector>

class QPainter;
class QPaintDevice;
class QTextDocument;
class QTextTable;
class QTextTableFormat;

namespace vek {

// A table turned from collapsed to separate borders, with what its outer
// lines need.
struct SeparatedGrid {
  QTextTable* table = nullptr;
  bool lines = false;  // it had a grid (a table without border has none)
  QColor colour;       // the grid's
  QColor inner;        // of the lines inside and the outer top and left ones (lighter in
                       // the table's outset style: each cell's top and left edge)
  double leftPadding = 0, topPadding = 0;  // of its first cell, as the layout holds them
  // per row a cell aligned to the top and its top padding: its text gives
  // the row's top; per column the left padding of the first row's cell
  std::vector<int> rowCell;
  std::vector<double> rowPadding, columnPadding;
  // measured at the first drawing: the rows' tops and the table's bottom,
  // the columns' left ends and the table's right end
  std::vector<double> rowTops, columnLefts;
};

// Turns the plain collapsed tables of a freshly parsed document that is not
// laid out (its page size empty) and returns them.
std::vector<SeparatedGrid> SeparateGrids(QTextDocument& document);

// Draws the top and left outer lines of the turned tables of the laid-out
// document, for the rows the collapsed road draws when the layout draws
// the lines in this range (invalid: all): where a table runs on over the
// range's top, the top line stands above its first row there; where it runs
// on below, the last row's bottom line is drawn in the grid's own colour and
// the lines across it end above it. The painter's clip cuts them to the page.
void DrawGridEdges(QTextDocument& document, std::vector<SeparatedGrid>& grids, QPainter& p, const QRectF& range);

// The border a table was written with: a turned table keeps its grid's
// width in a property of its own (its format's border is then 0).
double WrittenBorder(const QTextTableFormat& format);
// and the cell padding (a turned table's format holds its cells' top and
// left padding instead)
double WrittenCellPadding(const QTextTableFormat& format);

// Whether turned tables lay out and paint as the collapsed ones with this
// device's metrics; measured once.
bool GridsDrawAsCollapsed(QPaintDevice* device);

// The road of the documents that SetHtml makes on this thread while the
// scope lasts: false keeps Qt's collapsed borders (to compare with).
class GridRoadScope {
 public:
  explicit GridRoadScope(bool separate);
  ~GridRoadScope();
  GridRoadScope(const GridRoadScope&) = delete;
  GridRoadScope& operator=(const GridRoadScope&) = delete;

 private:
  bool before_;
};
bool SeparateGridsOnThisThread();

}  // namespace vek
