// The GPS position of a photo's EXIF data through libexif: both byte orders,
// the hemisphere references, and pictures without a position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/exifgps.h"
#include "support/jpegfixture.h"

namespace {

using vektest::GpsFixture;

// The fixture takes unsigned degrees plus a reference letter, as EXIF stores them, and the reader
// must turn S and W into a minus sign: 33.868820 with 'S' comes back as -33.868820. The last row
// has a longitude below one degree, so the sign cannot hang on a whole-degree part that is 0.
TEST(ExifGps, PositionWithReferencesInBothByteOrders) {
  struct Case {
    GpsFixture gps;
    double latitude, longitude;
  };
  const std::vector<Case> cases = {
      {{48.137154, 'N', 11.576124, 'E', true}, 48.137154, 11.576124},
      {{48.137154, 'N', 11.576124, 'E', false}, 48.137154, 11.576124},
      {{33.868820, 'S', 151.209296, 'E', false}, -33.868820, 151.209296},
      {{40.712776, 'N', 74.005974, 'W', true}, 40.712776, -74.005974},
      {{22.906847, 'S', 43.172897, 'W', true}, -22.906847, -43.172897},
      {{51.5, 'N', 0.125, 'W', false}, 51.5, -0.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.gps.latitudeRef) + std::string(1, c.gps.longitudeRef) +
                 (c.gps.bigEndian ? " Motorola" : " Intel"));
    const auto r = vek::exif::ReadGpsPosition(vektest::MakeJpeg({.gps = c.gps}));
    EXPECT_EQ(r.error, "");
    ASSERT_TRUE(r.position);
    // Seconds are written to a ten-thousandth.
    EXPECT_NEAR(r.position->latitude, c.latitude, 1e-7);
    // One ten-thousandth of a second is 0.0001 / 3600, about 2.8e-8 degrees, so the tolerance
    // covers the fixture's rounding and little more.
    EXPECT_NEAR(r.position->longitude, c.longitude, 1e-7);
  }
}

TEST(ExifGps, NoPositionWithoutGpsData) {
  // The last entry has NUL bytes inside, so its length is passed explicitly; without it the string
  // would end after "Exif".
  const std::vector<std::string> pictures = {vektest::MakeJpeg({}), std::string("\x89PNG\r\n\x1a\n", 8), "",
                                             std::string("Exif\0\0MM\0*", 10)};
  for (const std::string& p : pictures) {
    const auto r = vek::exif::ReadGpsPosition(p);
    EXPECT_FALSE(r.position);
    // Having no position is a normal result: the error text stays empty, unlike for a broken
    // entry.
    EXPECT_EQ(r.error, "");
  }
}

TEST(ExifGps, BrokenEntryGivesOurMessageAndNoPosition) {
  GpsFixture gps{48.5, 'N', 11.5, 'E', false};
  // A zero denominator would mean a division by zero when degrees, minutes and seconds are added
  // up.
  gps.secondsDenominator = 0;
  const auto r = vek::exif::ReadGpsPosition(vektest::MakeJpeg({.gps = gps}));
  EXPECT_FALSE(r.position);
  EXPECT_EQ(r.error, "GPS-Breite enthält einen Bruch mit dem Nenner 0");
}

}  // namespace
