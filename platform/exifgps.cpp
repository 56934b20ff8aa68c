/*
 * Extracts a signed decimal position from EXIF data in memory. The bytes are loaded into a libexif
 * object, latitude and longitude are each turned from three fractions into degrees, checked for
 * range and then signed by their reference letters. Every early return hands back the result
 * without a position; the error text is filled only when GPS data is present but unusable, or when
 * memory runs out.
 */
#include "platform/exifgps.h"

#include <algorithm>
#include <memory>

#include <libexif/exif-data.h>
#include <libexif/exif-tag.h>
#include <libexif/exif-utils.h>

namespace vek::exif {

namespace {

struct DataFree {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};

// Degrees + minutes / 60 + seconds / 3600 of the entry's three rationals;
// an error text when the entry does not hold them.
std::optional<double> Degrees(ExifEntry* e, ExifByteOrder order, const char* what, std::string& error) {
  // Three rationals of 8 bytes each, numerator and denominator; the size is checked as well as the
  // count because the loop reads 24 bytes straight from the entry.
  if (e->format != EXIF_FORMAT_RATIONAL || e->components < 3 || !e->data || e->size < 3 * 8) {
    error = std::string(what) + " ist nicht als drei Brüche gespeichert";
    return std::nullopt;
  }
  double value = 0;
  const double unit[3] = {1.0, 60.0, 3600.0};
  for (int i = 0; i < 3; ++i) {
    const ExifRational r = exif_get_rational(e->data + 8 * i, order);
    if (r.denominator == 0) {
      error = std::string(what) + " enthält einen Bruch mit dem Nenner 0";
      return std::nullopt;
    }
    // 48/1, 30/1, 36/1 gives 48 + 0.5 + 0.01 = 48.51 degrees.
    value += double(r.numerator) / double(r.denominator) / unit[i];
  }
  return value;
}

// The first letter of a reference entry ('\0' without one).
char Reference(ExifContent* gps, ExifTag tag) {
  ExifEntry* e = exif_content_get_entry(gps, tag);
  if (!e || e->format != EXIF_FORMAT_ASCII || !e->data || e->size == 0) return '\0';
  return static_cast<char>(e->data[0]);
}

}  // namespace

GpsResult ReadGpsPosition(std::string_view picture) {
  GpsResult result;
  std::unique_ptr<ExifData, DataFree> data(exif_data_new());
  if (!data) {
    result.error = "kein Speicher für die EXIF-Daten";
    return result;
  }
  // Read what is there: no entries made up for the standard, none dropped.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  // The options must be cleared before this call, as they act during loading. The length parameter
  // is an unsigned int, so a larger size is capped instead of wrapping.
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(picture.data()),
                      static_cast<unsigned int>(std::min<std::size_t>(picture.size(), 0xFFFFFFFFu)));
  // The directory and its entries belong to `data` and are valid only while it lives; the result
  // keeps copies of the numbers.
  ExifContent* gps = data->ifd[EXIF_IFD_GPS];
  if (!gps) return result;
  ExifEntry* lat = exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE));
  ExifEntry* lon = exif_content_get_entry(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE));
  if (!lat && !lon) return result;
  if (!lat || !lon) {
    result.error = lat ? "GPS-Länge fehlt" : "GPS-Breite fehlt";
    return result;
  }
  const ExifByteOrder order = exif_data_get_byte_order(data.get());
  const auto latitude = Degrees(lat, order, "GPS-Breite", result.error);
  if (!latitude) return result;
  const auto longitude = Degrees(lon, order, "GPS-Länge", result.error);
  if (!longitude) return result;
  // Upper bounds suffice: the fractions are unsigned, so neither value can be negative before the
  // hemisphere is applied.
  if (*latitude > 90.0 || *longitude > 180.0) {
    result.error = "GPS-Position außerhalb des gültigen Bereichs";
    return result;
  }
  const char ns = Reference(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF));
  const char ew = Reference(gps, static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF));
  GpsPosition p;
  // A missing or unknown reference letter leaves the value positive, meaning north or east.
  p.latitude = (ns == 'S' || ns == 's') ? -*latitude : *latitude;
  p.longitude = (ew == 'W' || ew == 'w') ? -*longitude : *longitude;
  result.position = p;
  return result;
}

}  // namespace vek::exif
