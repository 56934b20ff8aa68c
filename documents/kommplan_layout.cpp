/*
 * Spreads top-level sections over pages from their subsection counts alone, and shortens the texts
 * of the boxes. PlaceSections takes pages from one Placement until its index has passed the last
 * section; only drawabschnitt moves that index. SubsectionCentres turns the x and slot of a placed
 * section into the centres below it.
 */
#include "documents/kommplan_layout.h"

#include "platform/text.h"

namespace vek::kommplan {

namespace {

constexpr int kSlots = 5;

class Placement {
 public:
  explicit Placement(const std::vector<int>& counts) : c_(counts) {}

  bool Remaining() const { return i_ < c_.size(); }

  // The current section fits at slot s.
  bool abschnittpasst(int s) const { return s <= kSlots - 1 && s + c_[i_] <= kSlots; }

  // The section after the current one would fit at slot s.
  bool naechsterpasst(int s) const {
    if (i_ + 1 >= c_.size() || s > kSlots - 1) return false;
    const int next = c_[i_ + 1];
    if (s + next > kSlots) return false;
    // A next section of two or more must leave slot 4 free, while a single one may take it: at
    // slot 2 a count of 3 is refused, at slot 4 a count of 1 passes.
    return next <= 1 || s + next <= kSlots - 1;
  }

  // Places the current section at slot s; returns the slots it takes.
  int drawabschnitt(int s, std::vector<Placed>& page) {
    const int count = c_[i_];
    int x;
    if (naechsterpasst(s)) {
      x = 200 * (s + 1) - 40;
      // Three subsections from slot 1 give 360 + 200 = 560, the middle of slots 1 to 3.
      if (count >= 2) x += 100 * (count - 1);
    } else {
      x = s > 0 ? 960 : 560;
    }
    page.push_back({i_, s, x});
    ++i_;
    return SlotsOf(count);
  }

  // Needs Remaining(). The first section is placed without asking abschnittpasst, so each call
  // uses up at least one and PlaceSections ends even with a count above five.
  std::vector<Placed> Page() {
    std::vector<Placed> page;
    if (!naechsterpasst(0)) {
      drawabschnitt(0, page);
      return page;
    }
    int s = drawabschnitt(0, page);
    for (int more = 0; more < 4 && Remaining() && abschnittpasst(s); ++more) s += drawabschnitt(s, page);
    return page;
  }

 private:
  const std::vector<int>& c_;
  std::size_t i_ = 0;
};

}  // namespace

int SlotsOf(int countId) { return countId < 2 ? 1 : countId; }

std::vector<std::vector<Placed>> PlaceSections(const std::vector<int>& countIds) {
  std::vector<std::vector<Placed>> pages;
  Placement placement(countIds);
  while (placement.Remaining()) pages.push_back(placement.Page());
  return pages;
}

std::vector<int> SubsectionCentres(int x, int slot, std::size_t count) {
  int d = 0;
  // Slot 2 with two subsections gives d = 1, so the centres are 760 and 960.
  if (x == 960) d = kSlots - slot - static_cast<int>(count);
  std::vector<int> out;
  for (std::size_t k = 0; k < count; ++k, ++d) out.push_back(200 * (slot + d) + 160);
  return out;
}

std::string PlaceLine(std::string_view stichwort, std::string_view ort, std::string_view ortsteil) {
  return text::Utf8Left(text::Utf8Left(stichwort, 25) + " - " + std::string(ort) + " " + std::string(ortsteil), 75);
}

std::string ChannelText(std::string_view kanal) {
  return kanal.empty() ? std::string() : "<" + std::string(kanal) + ">";
}

double ChannelFontSize(std::string_view channelText) {
  const std::size_t n = text::Utf8Length(channelText);
  return n > 32 ? 7 : n > 20 ? 8 : 10;
}

std::string SectionName(std::string_view bezeichnung) {
  static constexpr std::string_view kLong = "Bereitstellungsraum";
  std::string name(bezeichnung);
  const std::size_t at = text::FindNoCase(name, kLong);
  // Shortened before the length is measured, so a long name may then need no cut.
  if (at != std::string::npos) name.replace(at, kLong.size(), "BSR");
  if (text::Utf8Length(name) > 22) name = text::Utf8Left(name, 22) + ".";
  return name;
}

}  // namespace vek::kommplan
