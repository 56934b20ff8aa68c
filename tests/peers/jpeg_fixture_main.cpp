// Writes a test JPEG made with libjpeg-turbo (GPS data with libexif) for the
// HTTP tests and the upload benchmark:
//   jpeg_fixture OUT WIDTH HEIGHT [rgb|grey|cmyk] [texture] [progressive] [gps=LAT,N|S,LON,E|W] [forge=WxH]
// forge= writes the picture with the size in its frame header replaced.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "support/jpegfixture.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "jpeg_fixture OUT WIDTH HEIGHT [rgb|grey|cmyk] [texture] [progressive] [gps=LAT,N,LON,E] [forge=WxH]\n";
    return 2;
  }
  vektest::JpegFixture f;
  f.width = std::atoi(argv[2]);
  f.height = std::atoi(argv[3]);
  int forgeW = 0, forgeH = 0;
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "grey") {
      f.color = vektest::JpegColor::Grey;
    } else if (a == "cmyk") {
      f.color = vektest::JpegColor::Cmyk;
    } else if (a == "rgb") {
      f.color = vektest::JpegColor::Rgb;
    } else if (a == "texture") {
      f.texture = true;
    } else if (a == "progressive") {
      f.progressive = true;
    } else if (a.rfind("gps=", 0) == 0) {
      vektest::GpsFixture g;
      char ns = 0, ew = 0;
      if (std::sscanf(a.c_str() + 4, "%lf,%c,%lf,%c", &g.latitude, &ns, &g.longitude, &ew) != 4) {
        std::cerr << "gps=LAT,N,LON,E\n";
        return 2;
      }
      g.latitudeRef = ns;
      g.longitudeRef = ew;
      f.gps = g;
    } else if (a.rfind("forge=", 0) == 0) {
      if (std::sscanf(a.c_str() + 6, "%dx%d", &forgeW, &forgeH) != 2) return 2;
    } else {
      std::cerr << "unknown argument " << a << "\n";
      return 2;
    }
  }
  std::string jpg = vektest::MakeJpeg(f);
  if (forgeW > 0) jpg = vektest::ForgeJpegSize(jpg, static_cast<std::uint16_t>(forgeW), static_cast<std::uint16_t>(forgeH));
  std::ofstream(argv[1], std::ios::binary) << jpg;
  return 0;
}
