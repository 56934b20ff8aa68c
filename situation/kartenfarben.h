// Colours of the situation map: stored as colour numbers ($00BBGGRR, a
// negative $FF0000nn naming system colour nn) or as names beginning "cl",
// shown to the browser as CSS colours.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// "clRed" -> "Red", "clWindowText" -> "black", "255" -> "#ff0000"; system
// colours through the fixed table of core/syscolors.h. An empty text for a
// value that is neither a name nor a whole 32-bit number.
std::string MapColorToCSS(std::string_view stored);

// "#rrggbb" -> decimal text of $bbggrr, the characters taken by position
// ("#fff" gives 4095); any other value is looked up as "cl" + value in the
// colour-name table ignoring case ("red" gives 255). "0" for anything that
// can't be read.
std::string CSSColorToMapColor(std::string_view css);

}  // namespace vek
