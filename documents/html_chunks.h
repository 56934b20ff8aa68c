// The chunks of the long tables of a report (documents/html_tables.h)
// joined so that they lay out as the whole tables do: each chunk after the
// first is moved up by what the join adds over a row boundary, every chunk
// is given the widths that the cells of all chunks ask for, and the chunks
// must come out with the same column geometry.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "documents/html_tables.h"
#include "documents/report_document.h"

class QPaintDevice;
class QTextDocument;
class QTextFrame;
class QTextTable;

namespace vek {

// How far the second chunk of a table of this start tag lies below where
// its row lies in the uncut table (a border and margins more); none when
// moving it up by that much does not bring it and what follows to their
// places in the uncut table.
std::optional<double> JoinOffset(const std::string& startTag, QPaintDevice* device, double width);

// The join offsets of the start tags of all cut tables; none when one of
// them cannot be joined.
std::optional<std::map<std::string, double>> JoinOffsets(const ChunkedHtml& chunked, QPaintDevice* device,
                                                          double width);

// Gives each chunk of a table (indices into tables) the widths that the
// cells of all chunks ask for, and moves each chunk after the first up by
// offset, except the chunks named in unmoved (a chunk that begins a
// document of its own). False when two chunks ask different widths of a
// column. A table's format is set once: each change of it costs a pass over
// the table.
bool JoinChunks(const std::vector<QTextTable*>& tables, const std::vector<std::size_t>& chunks, double offset,
                const std::set<std::size_t>& unmoved = {});

// Whether chunk b lays its columns out as chunk a does (they may stand in
// different documents): the same cells' places and widths in their first
// rows, and the same width of the table. A chunk that begins below limit
// (in its document's coordinates) ends the asking, and what follows it is
// not laid out: the report is refused for its pages before it is drawn.
enum class Columns { kSame, kOther, kBelowLimit };
Columns CompareColumns(QTextDocument& documentA, QTextTable* a, QTextDocument& documentB, QTextTable* b,
                       double limit);

// The empty blocks that the layout puts before the chunks in later (block
// numbers, ascending): they take no part in the page breaks.
std::vector<int> BlocksBefore(QTextDocument& document, const std::set<QTextFrame*>& later);

// The report's HTML laid out in one document with its long tables cut into
// chunks that lay out as the whole tables do; the empty blocks between the
// chunks go to skipped. Null when the chunks would not lay out alike: the
// caller then lays the uncut HTML out.
std::unique_ptr<ReportDocument> ChunkedDocument(const ChunkedHtml& chunked, const std::vector<std::string>& sources,
                                                const ReportImageSource& imageSource, QPaintDevice* device,
                                                double width, double limit, std::vector<int>& skipped);

}  // namespace vek
