// Page breaks of a laid-out report: the document is laid out once in one
// long column, then cut into pages so that no line of text and no table row
// is cut (a row taller than a page is cut between its lines instead), and
// CSS page breaks (page-break-before/after: always) on blocks outside
// tables start a new page.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class QTextDocument;

namespace vek {

// The tops of the pages in document coordinates, the first 0; page i runs
// from starts[i] to starts[i + 1] (the last one to the document's end).
// Stops once it has found more than maxPages pages.
std::vector<double> PageStarts(QTextDocument& document, double pageHeight, std::size_t maxPages);

// The cutting itself: spans (top, bottom) no cut may go through, in the
// order they were collected (text lines, then table rows), the forced breaks
// in any order, and the document's height.
std::vector<double> CutPages(const std::vector<std::pair<double, double>>& spans, std::vector<double> forced,
                             double height, double pageHeight, std::size_t maxPages);

}  // namespace vek
