// The layout rules of the communication plan: pages, slots and centres of
// the top-level sections, the subsection row, and the texts of the boxes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "documents/kommplan_layout.h"

namespace {

using vek::kommplan::PlaceSections;

// The centres of each page.
std::vector<std::vector<int>> Centres(const std::vector<int>& counts) {
  std::vector<std::vector<int>> pages;
  // The counter runs on across the pages, so a section that is skipped, repeated or out of order
  // fails at its place. The check after the loops catches sections missing at the end.
  std::size_t next = 0;
  for (const auto& page : PlaceSections(counts)) {
    pages.emplace_back();
    for (const auto& placed : page) {
      EXPECT_EQ(placed.section, next++);  // every section once, in order
      pages.back().push_back(placed.x);
    }
  }
  EXPECT_EQ(next, counts.size());
  return pages;
}

TEST(KommplanLayout, SectionPagesAndCentres) {
  // counts holds the number of subsections of each section in turn; centres holds the expected x
  // values, one inner list a page.
  struct Case {
    const char* what;
    std::vector<int> counts;
    std::vector<std::vector<int>> centres;
  };
  // Slots lie 200 apart from 160, and a section takes one slot for each subsection, at least one:
  // in {4, 0} the first spans 160 to 760 and is centred at 460. The last of several boxes on a
  // page goes to 960. In {0, 0, 0, 0, 2} one slot is left for two subsections, so the fifth
  // section opens a page, and the fourth, now last, sits at 960 instead of 760. In {6, 0} the
  // first is centred at (160 + 1160) / 2 = 660, but the plan's last section, alone on its page,
  // gets 560.
  const std::vector<Case> cases = {
      {"one", {0}, {{560}}},
      {"five fill a page", {0, 0, 0, 0, 0}, {{160, 360, 560, 760, 960}}},
      {"a sixth stands alone", {0, 0, 0, 0, 0, 0}, {{160, 360, 560, 760, 960}, {560}}},
      {"eleven", std::vector<int>(11, 0),
       {{160, 360, 560, 760, 960}, {160, 360, 560, 760, 960}, {560}}},
      {"one subsection takes one slot", {1, 1, 0}, {{160, 360, 960}}},
      {"three subsections at slot 0", {3, 0}, {{360, 960}}},
      {"three subsections, then two that fit", {3, 0, 0}, {{360, 760, 960}}},
      {"last box with two subsections", {0, 2}, {{160, 960}}},
      {"two subsections behind three slots", {0, 0, 0, 2}, {{160, 360, 560, 960}}},
      {"two subsections do not fit behind four slots", {0, 0, 0, 0, 2}, {{160, 360, 560, 960}, {560}}},
      {"six subsections", {6}, {{560}}},
      {"six subsections, then one", {6, 0}, {{660}, {560}}},
      {"five subsections fill a page", {5, 0}, {{560}, {560}}},
      {"four subsections and one", {4, 0}, {{460, 960}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Centres(c.counts), c.centres) << c.what;
}

TEST(KommplanLayout, SubsectionRows) {
  struct Case {
    int x, slot;
    std::size_t count;
    std::vector<int> centres;
  };
  // A section at 960 has its row counted back from there: slot 1 with two subsections gives 760
  // and 960, not 360 and 560.
  const std::vector<Case> cases = {
      {360, 0, 3, {160, 360, 560}},   // centred over its row from slot 0
      {960, 1, 2, {760, 960}},        // the row ends under 960
      {960, 4, 1, {960}},
      {960, 2, 3, {560, 760, 960}},
      {560, 0, 2, {160, 360}},        // alone at 560: the row starts at slot 0
      {560, 0, 6, {160, 360, 560, 760, 960, 1160}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::kommplan::SubsectionCentres(c.x, c.slot, c.count), c.centres) << c.x << " " << c.slot;
}

TEST(KommplanLayout, Texts) {
  using namespace vek::kommplan;
  // Only the first long word becomes BSR, whatever its case. A result over 22 characters is cut to
  // 22 and then gets a dot; one of exactly 22 stays whole.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Bereitstellungsraum Nord", "BSR Nord"},
      {"BEREITSTELLUNGSRAUM Süd", "BSR Süd"},
      {"Bereitstellungsraum 1 Bereitstellungsraum 2", "BSR 1 Bereitstellungsr."},
      {"Brandbekämpfung Abschnitt", "Brandbekämpfung Abschn."},  // 22 characters, umlaut counted once
      {"Abschnitt mit 22 Zchn.", "Abschnitt mit 22 Zchn."},
      {"", ""},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(SectionName(in), out) << in;

  EXPECT_EQ(ChannelText("12"), "<12>");
  EXPECT_EQ(ChannelText(""), "");
  // The steps lie between 20 and 21 and between 32 and 33 characters, angle brackets included.
  const std::vector<std::pair<std::string, double>> sizes = {
      {"<TMO 311>", 10}, {std::string(20, 'k'), 10}, {std::string(21, 'k'), 8},
      {"<" + std::string(23, 'k') + ">", 8}, {std::string(32, 'k'), 8}, {std::string(33, 'k'), 7},
      {"<Überörtliche Führung ää>", 8},  // 25 characters, more bytes
  };
  for (const auto& [text, size] : sizes) EXPECT_EQ(ChannelFontSize(text), size) << text;

  EXPECT_EQ(PlaceLine("Brand Wohngebäude", "Nordheim", "Altstadt"), "Brand Wohngebäude - Nordheim Altstadt");
  EXPECT_EQ(PlaceLine("Technische Hilfeleistung Straße", "Nordheim", ""),
            "Technische Hilfeleistung  - Nordheim ");  // 25 characters of the keyword
  // The full line would have 4 + 80 + 2 = 86 characters; it is cut to 75, which leaves 71 of the
  // place.
  const std::string longPlace(80, 'o');
  EXPECT_EQ(PlaceLine("B", longPlace, "x"), "B - " + std::string(71, 'o'));
}

}  // namespace
