// The layout of the communication plan: which top-level section stands on
// which page at which slot and centre, and the texts of its boxes. Pure
// rules, no drawing (documents/kommplan.h draws them).
//
// A page's section row has five slots 0..4 with the centres 200·s + 160
// (160, 360, 560, 760, 960). A section takes one slot, or as many as it has
// subsections when it has two or more.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vek::kommplan {

// Slots a section takes: 1 below two subsections, else their number.
int SlotsOf(int countId);

struct Placed {
  std::size_t section = 0;  // index into the sections given
  int slot = 0;
  int x = 0;  // centre of the box
};

// The pages of the plan for the top-level sections in their order, given by
// their numbers of subsections (COUNT_ID). Each page starts at slot 0: when
// the next section does not fit behind the first (naechsterpasst), the first
// stands alone under the command box (x = 560); otherwise the first and then
// up to four more sections that fit (abschnittpasst) stand in a row; the
// first that does not fit starts the next page. A box stands over its
// slot, centred over its subsections, except the last box of a page when the
// next section would not fit at its slot: that one goes to the right end
// (x = 960, or 560 at slot 0). The number of pages is the size of the result.
std::vector<std::vector<Placed>> PlaceSections(const std::vector<int>& countIds);

// Centres of the subsection boxes under a section at centre x in slot s:
// from slot s on, or ending at 960 when the section stands at 960.
std::vector<int> SubsectionCentres(int x, int slot, std::size_t count);

// "Einsatz: " line: the first 75 characters of (the first 25 of the keyword
// + " - " + place + " " + district).
std::string PlaceLine(std::string_view stichwort, std::string_view ort, std::string_view ortsteil);

// The channel in angle brackets, empty for an empty channel.
std::string ChannelText(std::string_view kanal);

// Font size of a channel text: 10, 8 above 20 characters, 7 above 32.
double ChannelFontSize(std::string_view channelText);

// The box name: the first "Bereitstellungsraum" (any case) as "BSR"; above
// 22 characters the first 22 and ".".
std::string SectionName(std::string_view bezeichnung);

}  // namespace vek::kommplan
