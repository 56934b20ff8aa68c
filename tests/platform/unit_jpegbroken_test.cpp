// Broken pictures through the JPEG layer: every road out of decoding and
// scaling (finished, stopped by the library, refused by us) leaves each
// buffer freed exactly once. These tests are built a second time with
// AddressSanitizer (tests/CMakeLists.txt, platform_asan), where a buffer
// freed twice or lost fails them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/jpegimage.h"
#include "support/jpegfixture.h"

namespace {

using vek::jpeg::JpegError;
using vektest::JpegFixture;
using vektest::MakeJpeg;

// The bytes with "FF D8" (a second start of image, which the library stops
// at) written over the two at offset at.
std::string BreakAt(std::string jpeg, std::size_t at) {
  jpeg[at] = '\xFF';
  jpeg[at + 1] = '\xD8';
  return jpeg;
}

std::size_t Percent(const std::string& jpeg, int percent) { return jpeg.size() * std::size_t(percent) / 100; }

// A point halfway into the entropy-coded data of scan n (0-based).
std::size_t IntoScan(const std::string& jpeg, std::size_t n) {
  const std::vector<std::size_t> scans = vektest::ScanOffsets(jpeg);
  const std::size_t end = n + 1 < scans.size() ? scans[n + 1] : jpeg.size() - 2;
  return scans.at(n) + (end - scans.at(n)) / 2;
}

// The last scan (its header to the end of image) repeated until the picture
// has more scans than the decoder takes.
std::string EndlessScans(const std::string& jpeg) {
  const std::size_t last = vektest::ScanOffsets(jpeg).back();
  const std::string scan = jpeg.substr(last, jpeg.size() - 2 - last);
  std::string out = jpeg.substr(0, jpeg.size() - 2);
  for (int i = 0; i < 1001; ++i) out += scan;
  return out + "\xFF\xD9";
}

const std::string& Baseline() {
  static const std::string jpg = MakeJpeg({.width = 2400, .height = 1600, .texture = true});
  return jpg;
}

const std::string& Progressive() {
  static const std::string jpg = MakeJpeg({.width = 1200, .height = 800, .texture = true, .progressive = true});
  return jpg;
}

TEST(JpegBroken, TheIntactPicturesScaleAndOutgrowTheFirstOutputBlock) {
  // The output of the broken baseline picture below has grown several
  // times (from 64 KiB) when the break is reached.
  const std::string out = vek::jpeg::Scale(Baseline(), 2000, 1333, 85);
  EXPECT_GT(out.size(), 512u * 1024);
  EXPECT_EQ(vektest::ReadJpegHeader(out).width, 2000);
  EXPECT_GE(vektest::ScanOffsets(Progressive()).size(), 6u);
  EXPECT_EQ(vektest::ReadJpegHeader(vek::jpeg::Scale(Progressive(), 600, 400, 85)).height, 400);
}

TEST(JpegBroken, StopsWithTheReasonAndFreesEverything) {
  struct Case {
    std::string name, bytes, message;
    int width = 2400, height = 1600;  // of the picture broken
  };
  const std::string& base = Baseline();
  const std::string& prog = Progressive();
  const std::vector<Case> cases = {
      {"breaks after the output has grown", BreakAt(base, Percent(base, 75)), "two SOI markers"},
      {"breaks early in the data", BreakAt(base, Percent(base, 5)), "two SOI markers"},
      {"breaks in the header", BreakAt(base, 20), "two SOI markers"},
      {"cut in the header", base.substr(0, 100), ""},
      {"breaks in a progressive scan", BreakAt(prog, IntoScan(prog, 4)), "two SOI markers", 1200, 800},
      {"breaks in the last progressive scan", BreakAt(prog, IntoScan(prog, vektest::ScanOffsets(prog).size() - 1)),
       "two SOI markers", 1200, 800},
      // Each scan is a pass over the picture: a small one keeps this quick.
      {"too many progressive scans", EndlessScans(MakeJpeg({.width = 24, .height = 16, .progressive = true})),
       "Mehr als 1000 Scans", 24, 16},
      {"pixel bomb", vektest::ForgeJpegSize(base, 30000, 30000), "30000 x 30000"},
  };
  for (const Case& c : cases) {
    // The same size as decoded (lines copied) and a smaller one (resampled).
    for (int divisor : {1, 3}) {
      SCOPED_TRACE(c.name + ", size / " + std::to_string(divisor));
      const int width = c.width / divisor, height = c.height / divisor;
      try {
        vek::jpeg::Scale(c.bytes, width, height, 85);
        ADD_FAILURE() << "no error";
      } catch (const JpegError& e) {
        EXPECT_NE(std::string(e.what()), "");
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
      EXPECT_THROW(vek::jpeg::DecodeScaled(c.bytes, width, height), JpegError);
    }
  }
}

TEST(JpegBroken, TruncatedPicturesComeOutWholeWithTheMissingPartFilled) {
  // The library reads a picture that ends early as far as it goes and fills
  // the rest (a warning, not an error): the new picture has the full size.
  struct Case {
    std::string name;
    const std::string* picture;
    int width, height;
  };
  const std::vector<Case> pictures = {{"baseline", &Baseline(), 2000, 1333}, {"progressive", &Progressive(), 600, 400}};
  for (const Case& c : pictures) {
    for (int percent : {10, 50, 90}) {
      SCOPED_TRACE(c.name + " cut at " + std::to_string(percent) + " %");
      const std::string cut = c.picture->substr(0, Percent(*c.picture, percent));
      const std::string out = vek::jpeg::Scale(cut, c.width, c.height, 85);
      const auto header = vektest::ReadJpegHeader(out);
      EXPECT_EQ(header.width, c.width);
      EXPECT_EQ(header.height, c.height);
      const auto decoded = vek::jpeg::DecodeScaled(out, c.width, c.height);
      EXPECT_EQ(decoded.pixels.size(), std::size_t(c.width) * c.height * 3);
    }
  }
}

}  // namespace
