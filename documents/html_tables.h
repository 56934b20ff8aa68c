// Long tables of a report cut into consecutive tables of a bounded number
// of rows before the HTML is laid out. The rich-text layout looks a table
// cell up by a search over all cells of its table, for each cell many times
// while it lays out, measures and draws; one table of thousands of rows
// makes every cell dearer the longer the table is. Chunks of at most
// kTableChunkRows rows keep the cost per row the same for any length.
//
// Only plain tables are cut: a table at the top level (not inside another
// table), of rows without row or column spans, without thead, tbody, tfoot,
// caption or col groups. Each chunk opens with the table's own start tag.
// The caller makes the chunks lay out as the whole table does: the join
// between two chunks is moved up by what it adds over a row boundary
// (measured on a small table of the same start tag), and the chunks must
// come out with the same column geometry, or the uncut HTML is laid out.
//
// A long report is also laid out as several documents (segments) of about
// kSegmentRows table rows each: the layout finds a cell's place by a walk
// through the document's whole text, so a long document makes every cell
// dearer, however short its table. A report is cut into segments only
// between the chunks of a cut table that stands directly in the body; each
// segment after the first repeats the report's head (everything up to and
// with the body's start tag), so it is laid out with the same styles.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek {

inline constexpr std::size_t kTableChunkRows = 100;
inline constexpr std::size_t kSegmentRows = 1000;

// One table that was cut: the index of each chunk among all tables of the
// cut HTML in document order (the order of their start tags), and the
// table's start tag as written.
struct CutTable {
  std::vector<std::size_t> chunks;
  std::string startTag;
  std::vector<std::size_t> at;  // offset of each chunk's start tag in the cut HTML
  bool inBody = false;          // stands directly in the body: segments may begin at its chunks
};

struct ChunkedHtml {
  std::string html;             // the HTML with the long tables cut
  std::vector<CutTable> tables; // the tables cut, in document order; empty: html is the input
  std::size_t tableCount = 0;   // start tags of tables in html
  // The head that each segment repeats ends here (after the body's start
  // tag; 0 for HTML without html, head and body tags). npos: the report is
  // not cut into segments (text or a table before the body, a style sheet
  // in the body, a head without a body).
  std::size_t bodyStart = std::string::npos;
};

// Cuts every plain table of more than maxRows rows before each row whose
// number (from 0) is a multiple of maxRows. Linear in the HTML's length.
ChunkedHtml CutLongTables(std::string_view html, std::size_t maxRows = kTableChunkRows);

// The segments of the cut HTML: a new one begins at every
// chunksPerSegment-th chunk of a table that stands directly in the body.
// Empty when the report stays one document.
struct HtmlSegments {
  std::vector<std::string> html;        // each a document of its own
  std::vector<std::size_t> firstTable;  // per segment: the index among all tables of its first one
};
HtmlSegments CutIntoSegments(const ChunkedHtml& chunked, std::size_t chunksPerSegment = kSegmentRows / kTableChunkRows);

}  // namespace vek
