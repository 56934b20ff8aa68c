// A small PNG writer for the symbol pictures: colour type 6 (RGBA), 8 bits
// per channel, no interlace, one IDAT chunk. Deterministic for equal pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vek::tz {

// rgba: height rows of width pixels, 4 bytes each (R, G, B, A, not
// premultiplied), rows stride bytes apart. Returns the PNG file's bytes.
std::string EncodePngRgba(int width, int height, const std::uint8_t* rgba, std::size_t stride);

}  // namespace vek::tz
