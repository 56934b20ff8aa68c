// The GPS position in a picture's EXIF data, read with libexif. The
// rationals are read in the byte order the data declares; the hemisphere
// references count (south and west give negative degrees).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vek::exif {

struct GpsPosition {
  double latitude = 0;   // decimal degrees, south negative
  double longitude = 0;  // decimal degrees, west negative
};

struct GpsResult {
  // Set when the data holds a latitude and a longitude that could be read.
  std::optional<GpsPosition> position;
  // Why the GPS data present could not be read (empty when it could, or
  // when there is none). libexif reports nothing itself: the text is ours.
  std::string error;
};

// Reads the position from the bytes of a JPEG file (or of bare EXIF data
// beginning "Exif"). A picture without EXIF or GPS data gives no position
// and no error. Never raises.
GpsResult ReadGpsPosition(std::string_view picture);

}  // namespace vek::exif
