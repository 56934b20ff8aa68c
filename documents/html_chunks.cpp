/*
 * Lays out cut tables so that they match the uncut ones, by measuring first and checking
 * afterwards. ChunkedDocument gets one offset per start tag from small trial documents, loads the
 * cut HTML with layout held off, lets JoinChunks rewrite the table formats, and then sets the
 * width and compares each later chunk's columns with its first chunk's. Tables are addressed by
 * their index in the list that CollectTables fills, so that order must match the one the chunk
 * indices were made for. A failed measurement or mismatch gives up the whole attempt with an empty
 * result.
 */
#include "documents/html_chunks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

namespace vek {

namespace {

void MoveUp(QTextTable* table, double by) {
  QTextTableFormat format = table->format();
  format.setTopMargin(format.topMargin() - by);
  table->setFormat(format);
}

// Reads row 0 alone, so both tables need a row and b at least as many columns as a; CompareColumns
// checks this first. Differences up to 0.001 units count as equal.
bool SameColumns(QTextDocument& documentA, QTextTable* a, QTextDocument& documentB, QTextTable* b) {
  QAbstractTextDocumentLayout* layoutA = documentA.documentLayout();
  QAbstractTextDocumentLayout* layoutB = documentB.documentLayout();
  if (std::abs(layoutA->frameBoundingRect(a).width() - layoutB->frameBoundingRect(b).width()) > 1e-3) return false;
  for (int c = 0; c < a->columns(); ++c) {
    const QRectF x = layoutA->blockBoundingRect(FirstBlock(a, a->cellAt(0, c)));
    const QRectF y = layoutB->blockBoundingRect(FirstBlock(b, b->cellAt(0, c)));
    if (std::abs(x.left() - y.left()) > 1e-3 || std::abs(x.width() - y.width()) > 1e-3) return false;
  }
  return true;
}

}  // namespace

// Lays out a two-row table uncut, cut in two, and cut with the second part moved. If "b" lies at
// 40 uncut and at 43 cut, the offset is 3, the second table's top margin drops by 3, and "b" must
// then be back at 40.
std::optional<double> JoinOffset(const std::string& startTag, QPaintDevice* device, double width) {
  const std::string rowA = "<tr><td>a</td></tr>", rowB = "<tr><td>b</td></tr>", after = "</table><p>c</p>";
  const std::string whole = startTag + rowA + rowB + after;
  const std::string cut = startTag + rowA + "</table>" + startTag + rowB + after;
  auto uncut = NewDocument({}, {}, device);
  uncut->setTextWidth(width);
  SetHtml(*uncut, whole);
  auto chunked = NewDocument({}, {}, device);
  chunked->setTextWidth(width);
  SetHtml(*chunked, cut);
  const double offset = BlockTop(*chunked, "b") - BlockTop(*uncut, "b");
  auto moved = NewDocument({}, {}, device);
  moved->setPageSize(QSizeF(0, 0));
  SetHtml(*moved, cut);
  std::vector<QTextTable*> tables;
  CollectTables(moved->rootFrame(), tables);
  if (tables.size() != 2) return std::nullopt;
  MoveUp(tables[1], offset);
  moved->setTextWidth(width);
  // The paragraph "c" is checked too, since moving the chunk must also bring the text below the
  // table to its uncut place.
  for (const char* text : {"b", "c"}) {
    const double at = BlockTop(*uncut, text);
    if (at < 0 || std::abs(BlockTop(*moved, text) - at) > 1e-3) return std::nullopt;
  }
  return offset;
}

std::optional<std::map<std::string, double>> JoinOffsets(const ChunkedHtml& chunked, QPaintDevice* device,
                                                          double width) {
  std::map<std::string, double> offsets;
  for (const CutTable& table : chunked.tables) {
    // The result depends on the tag, device and width alone, so tables with an equal tag share one
    // measurement.
    if (offsets.count(table.startTag)) continue;
    const std::optional<double> offset = JoinOffset(table.startTag, device, width);
    if (!offset) return std::nullopt;
    offsets[table.startTag] = *offset;
  }
  return offsets;
}

// Merges the widths first and writes formats only after all chunks agree, so false leaves every
// table unchanged. Chunks asking (20%, none) and (none, 100) both get (20%, 100); a third asking
// 30% for the first column makes it fail. The list of chunks must not be empty.
bool JoinChunks(const std::vector<QTextTable*>& tables, const std::vector<std::size_t>& chunks, double offset,
                const std::set<std::size_t>& unmoved) {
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
    // A format may hold fewer widths than the table has columns; the missing ones become variable,
    // so the comparison with the merged list is like for like.
    own.resize(columns);
    const bool move = k > 0 && !unmoved.count(chunks[k]);
    if (!move && own == widths) continue;
    format.setColumnWidthConstraints(widths);
    if (move) format.setTopMargin(format.topMargin() - offset);
    tables[chunks[k]]->setFormat(format);
  }
  return true;
}

Columns CompareColumns(QTextDocument& documentA, QTextTable* a, QTextDocument& documentB, QTextTable* b,
                       double limit) {
  QAbstractTextDocumentLayout* layout = documentB.documentLayout();
  if (a->columns() != b->columns() || a->rows() == 0 || b->rows() == 0) return Columns::kOther;
  // Tested before the columns, so a chunk beyond the limit does not force the fallback even if its
  // columns differ.
  if (layout->blockBoundingRect(FirstBlock(b, b->cellAt(0, 0))).top() > limit)
    return Columns::kBelowLimit;
  return SameColumns(documentA, a, documentB, b) ? Columns::kSame : Columns::kOther;
}

// Walks only the direct children of the root frame, so a chunk nested deeper is not found.
std::vector<int> BlocksBefore(QTextDocument& document, const std::set<QTextFrame*>& later) {
  std::vector<int> blocks;
  QTextBlock previous;
  for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
    if (QTextFrame* frame = it.currentFrame()) {
      if (later.count(frame) && previous.isValid()) blocks.push_back(previous.blockNumber());
      // Forgotten after each frame, so a chunk directly following another frame records no block.
      previous = QTextBlock();
    } else {
      previous = it.currentBlock();
    }
  }
  return blocks;
}

// On a null result skipped is left as it was.
std::unique_ptr<ReportDocument> ChunkedDocument(const ChunkedHtml& chunked, const std::vector<std::string>& sources,
                                                const ReportImageSource& imageSource, QPaintDevice* device,
                                                double width, double limit, std::vector<int>& skipped) {
  const std::optional<std::map<std::string, double>> offsets = JoinOffsets(chunked, device, width);
  if (!offsets) return nullptr;
  auto document = NewDocument(sources, imageSource, device);
  // No layout until the chunks are joined: a document without a page size
  // is not laid out (without a width it would be, unwrapped, at each change).
  document->setPageSize(QSizeF(0, 0));
  SetHtml(*document, chunked.html);
  std::vector<QTextTable*> tables;
  CollectTables(document->rootFrame(), tables);
  // With another number of tables the chunk indices could point at the wrong ones.
  if (tables.size() != chunked.tableCount) return nullptr;
  std::set<QTextFrame*> later;
  for (const CutTable& table : chunked.tables) {
    for (std::size_t index : table.chunks)
      if (index >= tables.size()) return nullptr;
    if (!JoinChunks(tables, table.chunks, offsets->at(table.startTag))) return nullptr;
    for (std::size_t k = 1; k < table.chunks.size(); ++k) later.insert(tables[table.chunks[k]]);
  }
  // Starts the layout, so all margins and column widths must be set by now.
  document->setTextWidth(width);
  bool below = false;
  for (std::size_t t = 0; t < chunked.tables.size() && !below; ++t) {
    const std::vector<std::size_t>& chunks = chunked.tables[t].chunks;
    for (std::size_t k = 1; k < chunks.size() && !below; ++k) {
      const Columns columns = CompareColumns(*document, tables[chunks[0]], *document, tables[chunks[k]], limit);
      if (columns == Columns::kOther) return nullptr;
      // Ends both loops, later tables included, yet the document is still returned.
      below = columns == Columns::kBelowLimit;
    }
  }
  skipped = BlocksBefore(*document, later);
  return document;
}

}  // namespace vek
