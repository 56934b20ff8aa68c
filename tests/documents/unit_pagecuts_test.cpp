// Cutting a laid-out report into pages: the cut of each page looks only at
// the spans that begin on it, and must land where the rule applied to every
// span lands. Random layouts (lines, rows taller than a page, overlapping
// and unordered spans, forced breaks, ties at the tolerances) against the
// rule written out plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "documents/html_pages.h"

namespace {

using Spans = std::vector<std::pair<double, double>>;

// The rule itself: each cut moves up to the top of any span it goes
// through, looking at all spans again until none moves it.
std::vector<double> ByTheRule(const Spans& spans, std::vector<double> forced, double height,
                              double pageHeight, std::size_t maxPages) {
  constexpr double kEps = 0.5;
  constexpr double kOverlap = 2.5;
  std::sort(forced.begin(), forced.end());
  std::vector<double> starts{0.0};
  double top = 0;
  while (top + pageHeight < height - kEps && starts.size() <= maxPages) {
    double cut = top + pageHeight;
    for (double f : forced) {
      if (f > top + kEps && f < cut) {
        cut = f;
        break;
      }
    }
    for (bool moved = true; moved;) {
      moved = false;
      for (const auto& [from, to] : spans) {
        if (from < cut - kEps && to > cut + kOverlap && from > top + kEps) {
          cut = from;
          moved = true;
        }
      }
    }
    starts.push_back(cut);
    top = cut;
  }
  for (double f : forced) {
    if (f > top + kEps && f < height - kEps && starts.size() <= maxPages) {
      starts.push_back(f);
      top = f;
    }
  }
  return starts;
}

TEST(PageCuts, EveryPageAsTheRuleHasIt) {
  std::mt19937 random(1312);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int pagesSeen = 0;
  for (int n = 0; n < 400; ++n) {
    const double pageHeight = 100 + 50 * unit(random);
    Spans spans;
    double y = 0;
    // lines with the small overlaps of rounded line heights
    for (int i = 0, lines = 20 + static_cast<int>(300 * unit(random)); i < lines; ++i) {
      const double h = 8 + 10 * unit(random);
      spans.emplace_back(y, y + h + (unit(random) < 0.3 ? 2.0 : 0.0));
      y += h;
    }
    const double height = y + 20 * unit(random);
    // table rows on top of the lines, some taller than a page, collected after them
    for (int i = 0, rows = static_cast<int>(60 * unit(random)); i < rows; ++i) {
      const double from = height * unit(random);
      spans.emplace_back(from, from + (unit(random) < 0.1 ? 1.5 : 0.6) * pageHeight * unit(random));
    }
    // tops exactly at the tolerances of a page's top and end
    for (int i = 0; i < 10; ++i) {
      const double base = static_cast<int>(height / pageHeight * unit(random)) * pageHeight;
      spans.emplace_back(base + 0.5, base + pageHeight + 3);
      spans.emplace_back(base + pageHeight - 0.5, base + pageHeight + 10);
    }
    std::vector<double> forced;
    for (int i = 0, k = static_cast<int>(6 * unit(random)); i < k; ++i) forced.push_back(height * unit(random));
    const std::size_t maxPages = unit(random) < 0.2 ? 3 : 1000;
    const auto expected = ByTheRule(spans, forced, height, pageHeight, maxPages);
    if (expected.size() > maxPages) {
      // more pages than allowed: the cutting refuses the report at once
      ASSERT_THROW(vek::CutPages(spans, forced, height, pageHeight, maxPages), vek::ReportTooLarge) << "layout " << n;
    } else {
      ASSERT_EQ(vek::CutPages(spans, forced, height, pageHeight, maxPages), expected) << "layout " << n;
    }
    pagesSeen += static_cast<int>(expected.size());
  }
  EXPECT_GT(pagesSeen, 2000);  // the layouts are long enough to have many cuts
}

}  // namespace
