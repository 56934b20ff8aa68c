// Colours as the system stores them (TColor): a 32-bit number, red in the
// lowest byte ($00BBGGRR); a number whose highest byte is $FF names a system
// colour by its low byte. Linux has no system colour table, so the defaults
// of the Windows standard scheme stand for them.
#pragma once

#include <cstdint>
#include <string>

namespace vek {

// $00BBGGRR of a system colour index (0..30); black for an unknown index.
std::uint32_t SystemColorRGB(int index);
// A colour resolved to $00BBGGRR (system colours through the table above).
std::uint32_t ColorToRGB(std::int32_t color);

}  // namespace vek
