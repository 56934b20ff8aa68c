// JPEG pictures on libjpeg-turbo: decoding with DCT scaling, resampling to an
// exact size and encoding. Every failure of the library (a file that is no
// JPEG, a broken stream, an unsupported kind) raises JpegError with the
// library's message; the library never ends the process. Grey and CMYK
// pictures are decoded to RGB; markers (EXIF and others) are never copied
// into a new picture.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vek::jpeg {

class JpegError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pictures above this many pixels are refused from their header, before a
// single line is decoded, so a forged header cannot exhaust memory.
inline constexpr std::uint64_t kMaxPixels = 100'000'000;

// An RGB picture, three bytes per pixel, rows top to bottom without padding.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

struct JpegSize {
  int width = 0;
  int height = 0;
};

// The picture's size from its header (raises JpegError, also above kMaxPixels).
JpegSize ReadSize(std::string_view jpeg);

// Decodes the picture at the smallest DCT scale (n/8, n = 1..8) whose
// result is at least minWidth x minHeight (the full size when none is
// smaller). Raises JpegError; refuses pictures above kMaxPixels.
RgbImage DecodeScaled(std::string_view jpeg, int minWidth, int minHeight);

// The picture resampled to width x height by area averaging (every source
// pixel weighted by the part of it an output pixel covers); for shrinking.
// The same size gives a copy.
RgbImage Resample(const RgbImage& image, int width, int height);

// The picture as a new baseline JPEG of width x height (4:2:0 chroma
// subsampling, the given quality 1..100, RGB, no markers copied): decoded
// at the smallest DCT scale that covers the size, then resampled as
// Resample does. Works line by line: neither the decoded nor the new
// picture is held whole in memory. Raises JpegError as DecodeScaled does.
std::string Scale(std::string_view jpeg, int width, int height, int quality);

}  // namespace vek::jpeg
