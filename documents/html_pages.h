// Page breaks of a laid-out report: the document is laid out once in one
// long column, then cut into pages so that no line of text and no table row
// is cut (a row taller than a page is cut between its lines instead), and
// CSS page breaks (page-break-before/after: always) on blocks outside
// tables start a new page.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class QTextDocument;

namespace vek {

// The tops of the pages in document coordinates, the first 0; page i runs
// from starts[i] to starts[i + 1] (the last one to the document's end).
// Raises ReportTooLarge with TooManyPagesText as soon as the document
// needs more than maxPages pages: while it is being laid out (block by
// block, the rest left unlaid), or while it is being cut.
// Blocks named in skipped (block numbers, ascending) take no part: the
// empty blocks that the layout puts between the chunks of a cut table.
std::vector<double> PageStarts(QTextDocument& document, double pageHeight, std::size_t maxPages,
                               const std::vector<int>& skipped = {});

// A report laid out as several documents, one below the other: each with
// its top in the report's coordinates and its blocks that take no part.
// The pages are cut as if they were one document; a document whose top
// lies below maxPages pages is not laid out at all.
struct PagePart {
  QTextDocument* document;
  double offset;
  const std::vector<int>* skipped;
};
std::vector<double> PageStarts(const std::vector<PagePart>& parts, double pageHeight, std::size_t maxPages);

// The refusal of a document of more than maxPages pages.
std::string TooManyPagesText(std::size_t maxPages);

// A report refused for its size (its HTML, its pages or the data it reads):
// the text tells the user why.
struct ReportTooLarge : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Adjacent lines may overlap by a unit or two (rounded line heights): a
// line whose bottom reaches that little beyond a cut is not cut by it.
inline constexpr double kLineOverlap = 2.5;

// The range of text lines drawn on page i of these starts, in document
// coordinates (for the paint context's clip, which draws a line when it
// touches the range): a line belongs to the page on which it begins, so it
// is drawn on that page alone; the lines of the page before, which may
// reach kLineOverlap into it, and the line that begins the next page stay
// off it.
struct LineRange {
  double top, bottom;
};
LineRange PageLines(const std::vector<double>& starts, std::size_t i);

// The cutting itself: spans (top, bottom) no cut may go through, in the
// order they were collected (text lines, then table rows), the forced breaks
// in any order, and the document's height.
std::vector<double> CutPages(const std::vector<std::pair<double, double>>& spans, std::vector<double> forced,
                             double height, double pageHeight, std::size_t maxPages);

}  // namespace vek
