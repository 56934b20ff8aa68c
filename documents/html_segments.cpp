#include "documents/html_segments.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "documents/document_thread.h"
#include "documents/html_chunks.h"

namespace vek {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

double LastBlockTop(QTextDocument& document) {
  return document.documentLayout()->blockBoundingRect(document.lastBlock()).top();
}

// Moves a table not yet laid out, and what follows it, down by this much.
void MoveDown(QTextTable* table, double by) {
  QTextTableFormat format = table->format();
  format.setTopMargin(format.topMargin() + by);
  table->setFormat(format);
}

// Moves everything of a document not yet laid out down by a fraction of a
// unit, by the top margin of its first block (empty before a segment's first
// table). The margins of frames would not do: the layout rounds them to whole
// units.
void ShiftDown(QTextDocument& document, double shift) {
  QTextCursor cursor(document.begin());
  QTextBlockFormat format = cursor.blockFormat();
  format.setTopMargin(format.topMargin() + shift);
  cursor.setBlockFormat(format);
}

void ReadSegment(LaidOutPart& part, const std::string& html, const std::vector<std::string>& sources,
                 const ReportImageSource& imageSource, QPaintDevice* device) {
  part.document = NewDocument(sources, imageSource, device);
  part.document->setPageSize(QSizeF(0, 0));
  SetHtml(*part.document, html);
}

// The segments' documents read, not laid out; with beside every other one
// on the helper thread at the same time, and handed to this thread when
// read. Each document is read alone, so it comes out the same on either
// thread; the pictures are asked for one at a time.
void ReadSegments(std::vector<LaidOutPart>& parts, const std::vector<std::string>& html,
                  const std::vector<std::string>& sources, const ReportImageSource& imageSource,
                  QPaintDevice* device, bool beside) {
  if (!beside || parts.size() < 2) {
    for (std::size_t s = 0; s < parts.size(); ++s) ReadSegment(parts[s], html[s], sources, imageSource, device);
    return;
  }
  ReportImageSource oneAtATime;
  if (imageSource) {
    auto mutex = std::make_shared<std::mutex>();
    oneAtATime = [mutex, imageSource](std::string_view src) {
      std::lock_guard<std::mutex> lock(*mutex);
      return imageSource(src);
    };
  }
  QThread* here = QThread::currentThread();
  const bool separate = SeparateGridsOnThisThread();
  std::future<void> helper = RunBesideDocumentThread([&] {
    const GridRoadScope road(separate);
    for (std::size_t s = 1; s < parts.size(); s += 2) {
      ReadSegment(parts[s], html[s], sources, oneAtATime, device);
      parts[s].document->moveToThread(here);
    }
  });
  try {
    for (std::size_t s = 0; s < parts.size(); s += 2) ReadSegment(parts[s], html[s], sources, oneAtATime, device);
  } catch (...) {
    helper.wait();
    throw;
  }
  helper.get();
}

}  // namespace

std::optional<double> SegmentGap(const std::string& head, const std::string& startTag, double joinOffset,
                                 QPaintDevice* device, double width) {
  // Lines a fraction of a unit high put the rows below them between whole
  // units, as they may be in a report.
  const std::string lines = "<p style=\"line-height: 133%\">x<br>y<br>z</p>";
  const std::string rowZ = "<tr><td>z</td></tr>", rowA = "<tr><td>a</td></tr>", rowB = "<tr><td>b</td></tr>";
  const std::string after = "</table><p>c</p>";
  // The second table moved up as a chunk is; the first moved down by shift.
  const auto laidOut = [&](const std::string& body, bool chunked, double shift) {
    auto document = NewDocument({}, {}, device);
    document->setPageSize(QSizeF(0, 0));
    SetHtml(*document, head + body);
    std::vector<QTextTable*> tables;
    CollectTables(document->rootFrame(), tables);
    if (chunked && tables.size() == 2) MoveDown(tables[1], -joinOffset);
    if (shift != 0) ShiftDown(*document, shift);
    document->setTextWidth(width);
    return document;
  };
  auto whole = laidOut(lines + startTag + rowZ + rowA + rowB + after, false, 0);
  // a segment that ends with a chunk, and the next one
  auto first = laidOut(lines + startTag + rowZ + "</table>" + startTag + rowA + "</table>", true, 0);
  auto second = laidOut(startTag + rowB + after, false, 0);
  const double a = BlockTop(*whole, "a"), b = BlockTop(*whole, "b"), c = BlockTop(*whole, "c");
  if (a < 0 || b < 0 || c < 0 || BlockTop(*second, "b") < 0) return std::nullopt;
  if (std::abs(BlockTop(*first, "a") - a) > 1e-3) return std::nullopt;
  const double top = b - BlockTop(*second, "b");  // where the second segment's top lies
  const double gap = LastBlockTop(*first) - top;
  // The second segment placed as SegmentedDocuments places it.
  const double offset = std::floor(top);
  auto placed = laidOut(startTag + rowB + after, false, top - offset);
  for (const auto& [text, at] : {std::pair{"b", b}, std::pair{"c", c}}) {
    const double y = BlockTop(*placed, text);
    if (y < 0 || std::abs(offset + y - at) > 1e-3) return std::nullopt;
  }
  return gap;
}

std::vector<LaidOutPart> SegmentedDocuments(const ChunkedHtml& chunked, const HtmlSegments& segments,
                                            const std::vector<std::string>& sources,
                                            const ReportImageSource& imageSource, QPaintDevice* device,
                                            double width, double limit, bool readBeside) {
  const std::size_t n = segments.html.size();
  if (n < 2 || segments.firstTable.size() != n) return {};
  const std::optional<std::map<std::string, double>> offsets = JoinOffsets(chunked, device, width);
  if (!offsets) return {};

  // The cut table and the chunk of every table that is a chunk.
  std::vector<std::pair<std::size_t, std::size_t>> chunkOf(chunked.tableCount, {kNone, kNone});
  for (std::size_t t = 0; t < chunked.tables.size(); ++t) {
    const std::vector<std::size_t>& chunks = chunked.tables[t].chunks;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
      if (chunks[k] >= chunkOf.size()) return {};
      chunkOf[chunks[k]] = {t, k};
    }
  }
  const std::string head = chunked.html.substr(0, chunked.bodyStart);
  std::vector<double> gaps(n, 0);
  std::map<std::string, std::optional<double>> gapOf;
  for (std::size_t s = 1; s < n; ++s) {
    const std::size_t first = segments.firstTable[s];
    if (first >= chunkOf.size() || chunkOf[first].first == kNone || chunkOf[first].second == 0) return {};
    const std::string& startTag = chunked.tables[chunkOf[first].first].startTag;
    if (!gapOf.count(startTag)) gapOf[startTag] = SegmentGap(head, startTag, offsets->at(startTag), device, width);
    if (!gapOf[startTag]) return {};
    gaps[s] = *gapOf[startTag];
  }

  // All segments read before any is laid out: the widths of a table's
  // chunks come from all of them.
  std::vector<LaidOutPart> parts(n);
  ReadSegments(parts, segments.html, sources, imageSource, device, readBeside);
  std::vector<QTextTable*> tables;
  std::vector<std::size_t> owner;  // the segment of each table
  for (std::size_t s = 0; s < n; ++s) {
    ReportDocument& document = *parts[s].document;
    // A background of the body would be drawn for each segment apart.
    if (document.rootFrame()->frameFormat().background().style() != Qt::NoBrush) return {};
    if (tables.size() != segments.firstTable[s]) return {};
    CollectTables(document.rootFrame(), tables);
    owner.resize(tables.size(), s);
    const std::size_t end = s + 1 < n ? segments.firstTable[s + 1] : chunked.tableCount;
    if (tables.size() != end || tables.size() == segments.firstTable[s]) return {};
    const QList<QTextFrame*> top = document.rootFrame()->childFrames();
    if (s > 0 && (top.isEmpty() || top.front() != tables[segments.firstTable[s]])) return {};
  }
  const std::set<std::size_t> unmoved(segments.firstTable.begin() + 1, segments.firstTable.end());
  std::set<QTextFrame*> later;
  for (const CutTable& table : chunked.tables) {
    if (!JoinChunks(tables, table.chunks, offsets->at(table.startTag), unmoved)) return {};
    for (std::size_t k = 1; k < table.chunks.size(); ++k)
      if (!unmoved.count(table.chunks[k])) later.insert(tables[table.chunks[k]]);
  }

  bool below = false;
  for (std::size_t s = 0; s < n; ++s) {
    LaidOutPart& part = parts[s];
    ReportDocument& document = *part.document;
    if (below) {
      // not laid out: the page breaks stop before it
      part.offset = std::max(limit, parts[s - 1].offset) + 1;
      continue;
    }
    if (s > 0) {
      const double top = parts[s - 1].offset + LastBlockTop(*parts[s - 1].document) - gaps[s];
      part.offset = std::floor(top);
      if (top != part.offset) ShiftDown(document, top - part.offset);
    }
    if (part.offset > limit) {
      below = true;
      continue;
    }
    document.setTextWidth(width);
    const std::size_t end = s + 1 < n ? segments.firstTable[s + 1] : chunked.tableCount;
    for (std::size_t i = segments.firstTable[s]; i < end && !below; ++i) {
      if (chunkOf[i].first == kNone || chunkOf[i].second == 0) continue;
      const std::size_t reference = chunked.tables[chunkOf[i].first].chunks[0];
      const Columns columns = CompareColumns(*parts[owner[reference]].document, tables[reference], document,
                                             tables[i], limit - part.offset);
      if (columns == Columns::kOther) return {};
      below = columns == Columns::kBelowLimit;
    }
    part.skipped = BlocksBefore(document, later);
    // the empty blocks where a segment ends and where the next one begins
    if (s > 0) part.skipped.push_back(document.begin().blockNumber());
    if (s + 1 < n) part.skipped.push_back(document.lastBlock().blockNumber());
    std::sort(part.skipped.begin(), part.skipped.end());
    part.skipped.erase(std::unique(part.skipped.begin(), part.skipped.end()), part.skipped.end());
  }
  return parts;
}

}  // namespace vek
