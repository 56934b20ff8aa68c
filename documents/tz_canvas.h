// What the drawing passes of a sign see: the canvas size, the offsets as
// they stand when an element is written, and the three colours.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/tz_numbers.h"
#include "documents/tz_svgwriter.h"

namespace vek::tz {

struct TzCanvas {
  Coord W = 0;  // width
  Coord H = 0;  // height
  Coord T = 0;  // offset top
  Coord B = 0;  // offset bottom
  std::string fg;
  std::string bg;
  std::string tc;
  // Height of the inner area between the bands.
  Coord i() const { return H - T - B; }
};

// The drawing passes. Each appends the elements of its keyword to out;
// a keyword outside its table adds nothing. The return value tells whether
// the keyword is known.
bool DrawBaseShape(const TzCanvas& c, std::string_view typ, bool hasTextHuge, SvgLines& out);
bool DrawFztyp(const TzCanvas& c, std::string_view value, SvgLines& out);
bool DrawEinheitstyp(const TzCanvas& c, std::string_view value, SvgLines& out);
bool DrawSchaden(const TzCanvas& c, std::string_view value, SvgLines& out);
bool DrawIconBig(const TzCanvas& c, std::string_view value, SvgLines& out);

// The vocabularies, in table order (for corpora and the contact sheet).
const std::vector<std::string_view>& BaseShapeTypes();
const std::vector<std::string_view>& TextKinds();
const std::vector<std::string_view>& FztypKeywords();
const std::vector<std::string_view>& EinheitstypKeywords();
const std::vector<std::string_view>& SchadenKeywords();
const std::vector<std::string_view>& IconKeywords();

}  // namespace vek::tz
