// The JPEG layer on libjpeg-turbo: the DCT scale chosen for a wanted size,
// grey and CMYK pictures decoded to RGB, resampling that keeps the picture,
// and failures that raise instead of ending the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/jpegimage.h"
#include "support/jpegfixture.h"

namespace {

using vek::jpeg::JpegError;
using vektest::JpegColor;
using vektest::MakeJpeg;

// The pixel's colour, each channel within tolerance of the expected one.
void ExpectColor(const vek::jpeg::RgbImage& img, int x, int y, const std::uint8_t (&rgb)[3], int tolerance) {
  // Rows are packed at three bytes a pixel: (8, 16) in a picture 64 wide starts at (16 * 64 + 8) *
  // 3 = 3096. Nothing is bounds-checked here, so x and y must lie inside the picture.
  const std::uint8_t* p = img.pixels.data() + (std::size_t(y) * img.width + x) * 3;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(int(p[i]), int(rgb[i]), tolerance) << "pixel " << x << "," << y << " channel " << i;
}

TEST(JpegImage, SmallestDctScaleThatCoversTheWantedSize) {
  struct Case {
    // The got size may exceed the wanted one, because decoding scales only in eighths of the
    // source.
    int width, height, wantW, wantH, gotW, gotH;
  };
  // The expected scale is the smallest n/8 at which both sides reach the wanted size, with
  // fractions rounded up. For 800 x 600, 1/8 gives 100 x 75, so wanting a width of 101 moves on to
  // 2/8. For 2010 x 1000, 7/8 gives only 1759 x 875, so the full size is decoded.
  const std::vector<Case> cases = {
      {4000, 3000, 2000, 1500, 2000, 1500},  // 4/8
      {1500, 3000, 1000, 2000, 1125, 2250},  // 6/8: 5/8 gives 938 x 1875
      {2010, 1000, 1999, 995, 2010, 1000},   // 8/8
      {800, 600, 100, 75, 100, 75},          // 1/8
      {800, 600, 101, 75, 200, 150},         // 2/8
      {64, 48, 0, 0, 8, 6},                  // nothing wanted: the smallest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " for " + std::to_string(c.wantW) +
                 "x" + std::to_string(c.wantH));
    const std::string jpg = MakeJpeg({.width = c.width, .height = c.height});
    const auto img = vek::jpeg::DecodeScaled(jpg, c.wantW, c.wantH);
    EXPECT_EQ(img.width, c.gotW);
    EXPECT_EQ(img.height, c.gotH);
    // A wrong size has to end the test here, since ExpectColor reads the buffer by computed
    // offset.
    ASSERT_EQ(img.pixels.size(), std::size_t(c.gotW) * c.gotH * 3);
    // The samples sit in the middle of each half, away from the border between the two colours. At
    // 8 x 6 they are columns 2 and 6 of row 3.
    ExpectColor(img, c.gotW / 4, c.gotH / 2, vektest::kLeftRgb, 12);
    ExpectColor(img, c.gotW * 3 / 4, c.gotH / 2, vektest::kRightRgb, 12);
  }
}

TEST(JpegImage, GreyAndCmykDecodeToRgb) {
  const std::string grey = MakeJpeg({.width = 64, .height = 32, .color = JpegColor::Grey});
  const std::string cmyk = MakeJpeg({.width = 64, .height = 32, .color = JpegColor::Cmyk});
  // Proves that the fixtures really are grey and four-component; otherwise the checks below could
  // pass on an ordinary colour picture.
  EXPECT_EQ(vektest::ReadJpegHeader(grey).components, 1);
  EXPECT_EQ(vektest::ReadJpegHeader(cmyk).components, 4);

  const auto g = vek::jpeg::DecodeScaled(grey, 64, 32);
  ASSERT_EQ(g.pixels.size(), 64u * 32 * 3);
  // The left colour's luma in thousandths, with 500 added to round to the nearest: 86700 + 500 =
  // 87200, which gives 87. Grey decoded to RGB must repeat that value in all three channels.
  const std::uint8_t leftGrey = (299 * 200 + 587 * 40 + 114 * 30 + 500) / 1000;
  const std::uint8_t greyLeft[3] = {leftGrey, leftGrey, leftGrey};
  ExpectColor(g, 8, 16, greyLeft, 3);

  const auto c = vek::jpeg::DecodeScaled(cmyk, 64, 32);
  ASSERT_EQ(c.pixels.size(), 64u * 32 * 3);
  ExpectColor(c, 8, 16, vektest::kLeftRgb, 6);
  ExpectColor(c, 56, 16, vektest::kRightRgb, 6);
}

TEST(JpegImage, ResampleAveragesAreasAndKeepsTheHalves) {
  vek::jpeg::RgbImage img{4, 2, {}};
  // Columns 0..3: 0, 100, 200, 40 in every channel; both lines alike.
  for (int y = 0; y < 2; ++y)
    for (std::uint8_t v : {0, 100, 200, 40}) img.pixels.insert(img.pixels.end(), {v, v, v});
  const auto half = vek::jpeg::Resample(img, 2, 1);
  // Each new pixel covers a 2 x 2 area: (0 + 100) / 2 = 50 and (200 + 40) / 2 = 120. Averaging the
  // two equal lines changes nothing.
  EXPECT_EQ(half.pixels, (std::vector<std::uint8_t>{50, 50, 50, 120, 120, 120}));
  // A third of a source pixel shared between neighbours: 3 columns from 4.
  const auto three = vek::jpeg::Resample(img, 3, 2);
  // Each new column spans 4/3 source columns. Offsets 0, 3 and 6 are the first channel of the
  // three columns in the top line, and their averages are whole numbers, so they can be compared
  // exactly.
  ASSERT_EQ(three.pixels.size(), 3u * 2 * 3);
  EXPECT_EQ(three.pixels[0], 25);   // (0 + 1/3 * 100) / (4/3)
  EXPECT_EQ(three.pixels[3], 150);  // (2/3 * 100 + 2/3 * 200) / (4/3)
  EXPECT_EQ(three.pixels[6], 80);   // (1/3 * 200 + 40) / (4/3)
  // At an unchanged size the bytes must come back exactly.
  EXPECT_EQ(vek::jpeg::Resample(img, 4, 2).pixels, img.pixels);

  const std::string jpg = MakeJpeg({.width = 2010, .height = 1000});
  // This size decodes at 2010 x 1000, leaving a ratio close to 1 for the resampling, where new
  // pixels straddle source pixels by small fractions.
  const auto big = vek::jpeg::Resample(vek::jpeg::DecodeScaled(jpg, 1999, 995), 1999, 995);
  EXPECT_EQ(big.width, 1999);
  EXPECT_EQ(big.height, 995);
  ExpectColor(big, 500, 500, vektest::kLeftRgb, 12);
  ExpectColor(big, 1500, 500, vektest::kRightRgb, 12);
}

TEST(JpegImage, ScaledLineByLineAsDecodeAndResampleGive) {
  struct Case {
    vektest::JpegFixture fixture;
    int width, height;
  };
  const vektest::GpsFixture gps{48.1, 'N', 11.5, 'E'};
  const std::vector<Case> cases = {
      {{.width = 320, .height = 200, .gps = gps}, 320, 200},  // no resampling
      {{.width = 640, .height = 400, .texture = true}, 320, 200},  // the DCT scale only
      {{.width = 2010, .height = 1000, .texture = true}, 1999, 995},
      {{.width = 1500, .height = 3000, .color = JpegColor::Cmyk}, 1000, 2000},
      {{.width = 300, .height = 300, .color = JpegColor::Grey}, 7, 299},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fixture.width) + "x" + std::to_string(c.fixture.height) + " to " +
                 std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::string jpg = MakeJpeg(c.fixture);
    const std::string out = vek::jpeg::Scale(jpg, c.width, c.height, 85);
    const auto header = vektest::ReadJpegHeader(out);
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    // Grey and CMYK sources also come out with three components.
    EXPECT_EQ(header.components, 3);
    // The first case puts a GPS position into its source, so this shows that the location does not
    // reach the new picture.
    EXPECT_FALSE(header.exif);
    // The same pixels as the whole picture decoded and resampled, up to the
    // new picture's compression.
    const auto expected = vek::jpeg::Resample(vek::jpeg::DecodeScaled(jpg, c.width, c.height), c.width, c.height);
    const auto got = vek::jpeg::DecodeScaled(out, c.width, c.height);
    // The loop below indexes both buffers with one counter, so unequal sizes must stop the test.
    ASSERT_EQ(got.pixels.size(), expected.pixels.size());
    double diff = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) diff += std::abs(int(got.pixels[i]) - int(expected.pixels[i]));
    // A mean over all channel bytes, on a scale of 0 to 255: compression may move single bytes
    // further than 8, but not the picture as a whole.
    EXPECT_LT(diff / double(got.pixels.size()), 8.0);
  }
}

TEST(JpegImage, FailuresRaiseWithTheLibrarysMessage) {
  const std::string jpg = MakeJpeg({.width = 64, .height = 48});
  struct Case {
    std::string name, bytes, message;
  };
  // The PNG bytes contain zeros, so the length of 16 is given; without it the string would end at
  // the first zero. An empty expected message is found in any text, which leaves only the check
  // that the error says something.
  const std::vector<Case> cases = {
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "Not a JPEG file"},
      {"empty", "", "Empty input file"},
      {"only the start marker", jpg.substr(0, 2), ""},
      {"cut in the header", jpg.substr(0, 40), ""},
      {"pixel bomb", vektest::ForgeJpegSize(jpg, 20000, 20000), "20000 x 20000"},
      {"just above the limit", vektest::ForgeJpegSize(jpg, 10001, 10000), "100 Megapixel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both entry points must refuse the same bytes: reading the size alone, and decoding.
    for (bool header : {true, false}) {
      try {
        if (header)
          vek::jpeg::ReadSize(c.bytes);
        else
          vek::jpeg::DecodeScaled(c.bytes, 10, 10);
        // Reached only if the call returned. An exception of another type passes the catch and
        // fails the test as well.
        ADD_FAILURE() << "no error";
      } catch (const JpegError& e) {
        EXPECT_NE(std::string(e.what()), "");
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      }
    }
  }
  // Exactly 100 megapixels pass the header check.
  EXPECT_EQ(vek::jpeg::ReadSize(vektest::ForgeJpegSize(jpg, 10000, 10000)).width, 10000);
}

}  // namespace
