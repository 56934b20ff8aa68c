#include "documents/html_pages.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "documents/html_grids.h"
#include "documents/report_document.h"

namespace vek {

namespace {

using Span = std::pair<double, double>;  // a range no page break may cut

constexpr double kEps = 0.5;
constexpr double kOverlap = kLineOverlap;

// The boxes of a document's blocks by block number, as far as they were
// asked for (an invalid box: not yet).
struct BlockBoxes {
  QAbstractTextDocumentLayout* layout;
  std::vector<QRectF> boxes;

  QRectF Of(const QTextBlock& block) {
    const std::size_t number = static_cast<std::size_t>(block.blockNumber());
    if (number < boxes.size() && boxes[number].isValid()) return boxes[number];
    return layout->blockBoundingRect(block);
  }
};

// The rows of the frame's tables: a row's span runs from the top of its
// cells' first blocks to the bottom of their last ones, with the padding
// and the grid around them. The boxes of the blocks come from the lines'
// collection where it measured them: the layout works out a box in a cell
// by looking the cell up anew each time.
void CollectRows(QTextFrame* frame, BlockBoxes& boxes, double pageHeight, double offset, std::vector<Span>& spans) {
  for (QTextFrame* child : frame->childFrames()) {
    if (auto* table = qobject_cast<QTextTable*>(child)) {
      const QTextTableFormat format = table->format();
      const double pad = WrittenCellPadding(format) + WrittenBorder(format);
      for (int r = 0; r < table->rows(); ++r) {
        double top = std::numeric_limits<double>::max();
        double bottom = std::numeric_limits<double>::lowest();
        for (int c = 0; c < table->columns(); ++c) {
          const QTextTableCell cell = table->cellAt(r, c);
          if (!cell.isValid()) continue;
          // a spanned cell once, where it begins: not where it also covers
          // the place above or to the left
          if ((r > 0 && table->cellAt(r - 1, c) == cell) || (c > 0 && table->cellAt(r, c - 1) == cell)) continue;
          const QTextBlock first = FirstBlock(table, cell), last = LastBlock(table, cell);
          const QRectF firstBox = boxes.Of(first);
          top = std::min(top, firstBox.top());
          bottom = std::max(bottom, (first == last ? firstBox : boxes.Of(last)).bottom());
        }
        if (bottom > top && bottom - top + 2 * pad <= pageHeight)
          spans.emplace_back(offset + top - pad, offset + bottom + pad);
      }
    }
    CollectRows(child, boxes, pageHeight, offset, spans);
  }
}

// The lines of the part's blocks and its forced breaks, in the report's
// coordinates; the boxes of the blocks measured on the way, in the
// document's.
void CollectLines(const PagePart& part, double limit, std::size_t maxPages, std::vector<Span>& spans,
                  std::vector<double>& forced, BlockBoxes& boxes) {
  QTextDocument& document = *part.document;
  QAbstractTextDocumentLayout* layout = document.documentLayout();
  boxes.layout = layout;
  boxes.boxes.assign(static_cast<std::size_t>(document.blockCount()), QRectF());
  const std::vector<int> none;
  const std::vector<int>& skipped = part.skipped ? *part.skipped : none;
  auto skip = skipped.begin();
  int number = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number) {
    while (skip != skipped.end() && *skip < number) ++skip;
    if (skip != skipped.end() && *skip == number) continue;
    const QRectF own = layout->blockBoundingRect(block);
    if (static_cast<std::size_t>(number) < boxes.boxes.size()) boxes.boxes[static_cast<std::size_t>(number)] = own;
    const QRectF box = own.translated(0, part.offset);
    if (box.bottom() > limit + kEps) throw ReportTooLarge(TooManyPagesText(maxPages));
    const QTextLayout* lines = block.layout();
    if (lines) {
      const double origin = box.top() - lines->boundingRect().top();
      for (int i = 0; i < lines->lineCount(); ++i) {
        const QTextLine line = lines->lineAt(i);
        spans.emplace_back(origin + line.y(), origin + line.y() + line.height());
      }
    }
    // the block's format first: a cursor works out its place on the line
    const auto policy = block.blockFormat().pageBreakPolicy();
    if (policy != QTextFormat::PageBreak_Auto && QTextCursor(block).currentTable() == nullptr) {
      if (policy & QTextFormat::PageBreak_AlwaysBefore) forced.push_back(box.top());
      if (policy & QTextFormat::PageBreak_AlwaysAfter) forced.push_back(box.bottom());
    }
  }
}

}  // namespace

std::string TooManyPagesText(std::size_t maxPages) {
  return "Der Bericht hat mehr als " + std::to_string(maxPages) + " Seiten";
}

std::vector<double> PageStarts(QTextDocument& document, double pageHeight, std::size_t maxPages,
                               const std::vector<int>& skipped) {
  return PageStarts({PagePart{&document, 0, &skipped}}, pageHeight, maxPages);
}

std::vector<double> PageStarts(const std::vector<PagePart>& parts, double pageHeight, std::size_t maxPages) {
  // The layout is made as far as the blocks asked for: no page is higher
  // than pageHeight, so a block that ends below maxPages pages stops the
  // layout there, before the rest of the document is laid out.
  const double limit = pageHeight * static_cast<double>(maxPages);

  std::vector<Span> spans;
  std::vector<double> forced;
  std::vector<BlockBoxes> boxes(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].offset > limit + kEps) throw ReportTooLarge(TooManyPagesText(maxPages));
    CollectLines(parts[i], limit, maxPages, spans, forced, boxes[i]);
  }
  double height = 0;
  if (!parts.empty())
    height = parts.back().offset + parts.back().document->documentLayout()->documentSize().height();
  for (std::size_t i = 0; i < parts.size(); ++i)
    CollectRows(parts[i].document->rootFrame(), boxes[i], pageHeight, parts[i].offset, spans);

  return CutPages(spans, std::move(forced), height, pageHeight, maxPages);
}

std::vector<double> CutPages(const std::vector<std::pair<double, double>>& spans, std::vector<double> forced,
                             double height, double pageHeight, std::size_t maxPages) {
  std::sort(forced.begin(), forced.end());
  std::vector<double> starts{0.0};
  // The spans by their tops, so that each page looks only at the spans that
  // begin on it: a span moves a cut only when it begins between the page's
  // top and the cut, and no cut lies below the page's end. They are looked
  // at in the order they were collected, as the rule has it.
  std::vector<std::size_t> byTop(spans.size());
  for (std::size_t i = 0; i < byTop.size(); ++i) byTop[i] = i;
  std::stable_sort(byTop.begin(), byTop.end(),
                   [&](std::size_t a, std::size_t b) { return spans[a].first < spans[b].first; });
  std::vector<std::size_t> onPage;
  double top = 0;
  while (top + pageHeight < height - kEps) {
    if (starts.size() >= maxPages) throw ReportTooLarge(TooManyPagesText(maxPages));
    double cut = top + pageHeight;
    // forced is sorted: the first one below the page's top is the only one to ask
    const auto next = std::upper_bound(forced.begin(), forced.end(), top + kEps);
    if (next != forced.end() && *next < cut) cut = *next;
    const auto first = std::lower_bound(byTop.begin(), byTop.end(), top + kEps,
                                        [&](std::size_t i, double v) { return spans[i].first < v; });
    const auto last = std::upper_bound(first, byTop.end(), (top + pageHeight) - kEps,
                                       [&](double v, std::size_t i) { return v < spans[i].first; });
    onPage.assign(first, last);
    std::sort(onPage.begin(), onPage.end());
    // Move the cut up to the start of anything it would cut through,
    // unless that starts at the page's top (taller than the page: cut it).
    for (bool moved = true; moved;) {
      moved = false;
      for (std::size_t i : onPage) {
        const auto& [from, to] = spans[i];
        if (from < cut - kEps && to > cut + kOverlap && from > top + kEps) {
          cut = from;
          moved = true;
        }
      }
    }
    starts.push_back(cut);
    top = cut;
  }
  // A forced break in the last page's part still starts a page.
  for (double f : forced) {
    if (f > top + kEps && f < height - kEps) {
      if (starts.size() >= maxPages) throw ReportTooLarge(TooManyPagesText(maxPages));
      starts.push_back(f);
      top = f;
    }
  }
  return starts;
}

LineRange PageLines(const std::vector<double>& starts, std::size_t i) {
  // Far enough for any page, near enough for the layout's fixed-point numbers.
  constexpr double kFar = 1e6;
  const double top = i == 0 ? -kFar : starts[i] + kLineOverlap + 0.1;
  const double bottom = i + 1 < starts.size() ? starts[i + 1] - kEps : kFar;
  return {top, bottom};
}

}  // namespace vek
