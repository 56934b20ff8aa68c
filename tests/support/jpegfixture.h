// JPEG pictures made for tests with libjpeg-turbo, with GPS data made with
// libexif: photos of a given size and colour kind, and forged headers.
// Used by the C++ tests and, through tests/peers/jpeg_fixture, by the HTTP
// tests and the upload benchmark.
//
//   std::string jpg = vektest::MakeJpeg({.width = 4000, .height = 3000,
//                                        .gps = vektest::GpsFixture{48.5, 'N', 11.25, 'E'}});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vektest {

struct GpsFixture {
  double latitude = 0;   // degrees without sign; written as degrees, minutes, seconds
  char latitudeRef = 'N';
  double longitude = 0;
  char longitudeRef = 'E';
  bool bigEndian = true;  // EXIF byte order: Motorola, else Intel
  // Denominator of the latitude's seconds (0 makes a broken entry).
  std::uint32_t secondsDenominator = 10000;
};

enum class JpegColor { Rgb, Grey, Cmyk };

struct JpegFixture {
  int width = 64;
  int height = 48;
  JpegColor color = JpegColor::Rgb;
  int quality = 90;
  // Fine pseudo-random texture over the two halves, as a camera photo has
  // (a plain picture compresses far better than a photo).
  bool texture = false;
  // Progressive coding (jpeg_simple_progression: ten scans for colour).
  bool progressive = false;
  std::optional<GpsFixture> gps = std::nullopt;
};

// The picture: its left half red-ish (200, 40, 30), its right half blue-ish
// (30, 40, 200); grey pictures the luminance, CMYK pictures the same
// colours with inverted inks and the Adobe marker.
std::string MakeJpeg(const JpegFixture& fixture);

// The colours of the two halves.
inline constexpr std::uint8_t kLeftRgb[3] = {200, 40, 30};
inline constexpr std::uint8_t kRightRgb[3] = {30, 40, 200};

// The picture with the size in its frame header replaced (a picture that
// claims more pixels than it holds); unchanged when it has no frame header.
std::string ForgeJpegSize(std::string_view jpeg, std::uint16_t width, std::uint16_t height);

// The size in the frame header (0 x 0 without one) and whether the file
// carries an APP1 (EXIF) segment.
struct JpegHeader {
  int width = 0;
  int height = 0;
  int components = 0;
  bool exif = false;
};
JpegHeader ReadJpegHeader(std::string_view jpeg);

// Offsets of the start-of-scan markers (FF DA), in order.
std::vector<std::size_t> ScanOffsets(std::string_view jpeg);

}  // namespace vektest
