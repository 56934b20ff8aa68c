// PNG pictures of signs: the PNG header, the size rule, transparency around
// the shape, opaque frame pixels, the accepted reference forms and rendering
// from several threads.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "documents/tz_numbers.h"
#include "documents/tz_png.h"
#include "documents/tz_reference.h"
#include "documents/tz_render.h"
#include "tz_test_support.h"

namespace {

// Draws signs to PNG through TVEKTZGen and judges the files in two ways: ReadIhdr takes size and
// colour type straight from the bytes, and Qt decodes the picture where single pixels matter. The
// PNG writer is also tested alone with generated pixels, so a fault in writing can be told from
// one in drawing. The remaining tests compare whole files byte for byte, which works only because
// the same description and height give the same bytes on each call. This constant prepares the
// environment in static initialisation, ahead of the first drawing.
const bool kEnvironment = tztest::PrepareEnvironment();

// The depth and colour type start at -1, which no byte of a file can give, so a header that was
// not read is not taken for a real one.
struct Ihdr {
  std::uint32_t width = 0, height = 0;
  int bitDepth = -1, colourType = -1;
};

// The header chunk of a PNG file, read byte by byte.
bool ReadIhdr(const std::string& png, Ihdr& h) {
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 bytes are the signature (8), the chunk's length (4), its name (4), its data (13) and its
  // checksum (4). With that many present the fixed offsets below stay inside the string.
  if (png.size() < 33) return false;
  for (int k = 0; k < 8; ++k) {
    if (static_cast<unsigned char>(png[k]) != signature[k]) return false;
  }
  if (png.compare(12, 4, "IHDR") != 0) return false;
  // PNG numbers have their highest byte first. The step through unsigned char is needed because
  // char may be signed: a width of 171 is the byte AB, which would otherwise be widened to a
  // negative number and set the upper bits as well.
  auto u32 = [&](std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(png[at + 3]));
  };
  // The chunk's data begins at 16, behind signature, length and name: width, height, then one byte
  // each for depth and colour type.
  h.width = u32(16);
  h.height = u32(20);
  h.bitDepth = static_cast<unsigned char>(png[24]);
  h.colourType = static_cast<unsigned char>(png[25]);
  return true;
}

TEST(TzRender, HeaderAndSizeRule) {
  struct Case {
    const char* description;
    int height;
    std::uint32_t w, h;
  } cases[] = {
      {"<einheit/>", 60, 103, 60},                   // r(170 × 0.6) + 1
      {"<fahrzeug fztyp=\"land\"/>", 60, 69, 60},    // r(170 × 60 / 149) + 1
      {"<kreis/>", 60, 61, 60},
      {"<einheit/>", 100, 171, 100},
      {"<gefahr/>", 25, 31, 25},                     // r(30) + 1
      {"<ellipse/>", 45, 91, 45},                    // r(90) + 1
  };
  vek::TVEKTZGen gen;
  // The width is the rounded scaled width plus one, the height exactly the one asked for. For the
  // vehicle with fztyp, 170 × 60 / 149 = 68.46 gives 68 and so 69 columns.
  for (const auto& c : cases) {
    const vek::TzPng png = gen.GetPNGfromString(c.description, c.height);
    Ihdr h;
    ASSERT_TRUE(ReadIhdr(png.data, h)) << c.description;
    EXPECT_EQ(h.width, c.w) << c.description;
    EXPECT_EQ(h.height, c.h) << c.description;
    EXPECT_EQ(h.bitDepth, 8);
    EXPECT_EQ(h.colourType, 6);  // RGB with alpha
    // The size reported beside the data has to agree with the one in the file.
    EXPECT_EQ(png.width, static_cast<int>(c.w));
    EXPECT_EQ(png.height, c.height);
  }
}

TEST(TzRender, PngWriterRoundTrip) {
  // Every byte value in every channel, odd sizes, a stride wider than a row.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{103, 60}, std::pair{300, 200}}) {
    // Eight filler bytes follow each row. A writer that took the rows as adjoining would shift
    // from the second row on; at width 7 a row has 28 bytes but the next starts at 36.
    const std::size_t stride = static_cast<std::size_t>(w) * 4 + 8;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(h));
    // A fixed seed makes the pixels the same on each run. The bytes are taken from bit 16 upwards,
    // because the low bits of such a generator repeat after a short period.
    std::uint32_t seed = 12345;
    for (auto& b : pixels) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::string png = vek::tz::EncodePngRgba(w, h, pixels.data(), stride);
    Ihdr header;
    ASSERT_TRUE(ReadIhdr(png, header));
    EXPECT_EQ(header.colourType, 6);
    const QImage image = tztest::DecodePng(png);
    ASSERT_EQ(image.width(), w);
    ASSERT_EQ(image.height(), h);
    // Wrong pixels are counted and reported once, as a message per pixel could mean 60000 of them
    // for the largest picture.
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = pixels.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
        // The channels lie in memory as red, green, blue, alpha. Alpha takes arbitrary values
        // here, so colours multiplied by alpha on the way would come back changed.
        if (image.pixel(x, y) != qRgba(p[0], p[1], p[2], p[3])) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << w << "x" << h;
  }
}

TEST(TzRender, TransparentAroundOpaqueFrame) {
  vek::TVEKTZGen gen;
  // A place circle 100 high: corners empty, the ring and the filling opaque.
  const QImage circle = tztest::DecodePng(gen.GetPNGfromString("<kreis bgcolor=\"#ffff00\"/>", 100).data);
  ASSERT_EQ(circle.width(), 101);
  // The point (8, 8) lies about 59 from the centre and the ring ends at 49.5, so it is outside the
  // circle although well within the canvas.
  for (QPoint corner : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 99), QPoint(100, 99), QPoint(8, 8)}) {
    EXPECT_EQ(qAlpha(circle.pixel(corner)), 0) << corner.x() << "," << corner.y();
  }
  const QRgb ring = circle.pixel(50, 3);  // on the stroke (radius 47, width 5)
  EXPECT_EQ(qAlpha(ring), 255);
  // The default line colour is #000001 and not pure black, so the sum cannot be expected to be
  // zero.
  EXPECT_LE(qRed(ring) + qGreen(ring) + qBlue(ring), 6);
  const QRgb inside = circle.pixel(50, 50);
  EXPECT_EQ(qAlpha(inside), 255);
  EXPECT_EQ(qRed(inside), 255);
  EXPECT_EQ(qGreen(inside), 255);
  EXPECT_EQ(qBlue(inside), 0);

  // A unit frame: its stroke at x 3 is opaque black, the fill white, and
  // only the half-pixel margin of the canvas stays partly empty.
  const QImage unit = tztest::DecodePng(gen.GetPNGfromString("<einheit/>", 100).data);
  // The column x 3 is the middle of the frame's stroke, and (85, 50) is the middle of the sign,
  // where nothing but the filling is drawn.
  EXPECT_EQ(qAlpha(unit.pixel(3, 50)), 255);
  EXPECT_LE(qRed(unit.pixel(3, 50)), 2);
  EXPECT_EQ(unit.pixel(85, 50), qRgba(255, 255, 255, 255));

  // Edge pixels of a circle are partly covered and keep their colour.
  int partial = 0;
  for (int x = 0; x < circle.width(); ++x) {
    const QRgb p = circle.pixel(x, 50);
    // Only the outer rim of the ring can be partly transparent, since inside it the stroke meets
    // the opaque filling. The colour there is therefore that of the stroke.
    if (qAlpha(p) > 0 && qAlpha(p) < 255) {
      ++partial;
      EXPECT_LE(qRed(p) + qGreen(p) + qBlue(p), 6);  // un-premultiplied black, not grey
    }
  }
  EXPECT_GT(partial, 0);
}

TEST(TzRender, ReferenceFormsGiveTheSamePicture) {
  const std::string d = "<gebäude iconbig=\"rettung\" text_traeger=\"Ü\"/>";
  vek::TVEKTZGen gen;
  const std::string plain = gen.GetPNGfromString(d, 60).data;
  // The Ü and the ä make the trip through the one-byte Base64 form, so a wrong conversion would
  // change the picture or fail.
  for (const std::string& ref : {vek::tz::MakeUrlReference(d), vek::tz::MakeStoredReference(d),
                                 vek::tz::MakeStoredReference(d) + ".svg"}) {
    EXPECT_EQ(gen.GetPNGfromString(ref, 60).data, plain) << ref;
  }
  EXPECT_EQ(gen.GetSVGfromString(vek::tz::MakeStoredReference(d)), gen.GetSVGfromString(d));
  // Without this the comparisons above would also hold if icon and text were ignored.
  EXPECT_NE(gen.GetPNGfromString("<gebäude/>", 60).data, plain);
}

TEST(TzRender, ErrorsReachTheCaller) {
  vek::TVEKTZGen gen;
  // Unlike GetTZ, which logs a failure and returns an empty text, the generator lets the exception
  // through, so its callers have to catch it.
  EXPECT_THROW(gen.GetPNGfromString("kein xml", 60), vek::tz::TzError);
  EXPECT_THROW(gen.GetPNGfromString("VEKTZ_***", 60), vek::tz::TzError);
  EXPECT_THROW(gen.GetPNGfromString("<einheit/>", 0), vek::tz::TzError);
  // A width of 100000000 percent at height 60 would be 60 million columns; this has to end as an
  // error and not as an attempt to allocate the picture.
  EXPECT_THROW(gen.GetPNGfromString("<kreis width=\"100000000\"/>", 60), vek::tz::TzError);
  EXPECT_THROW(gen.GetSVGfromString("<einheit fontsize=\"x\"/>"), vek::tz::TzError);
}

TEST(TzRender, ThreadsGetTheSamePictures) {
  const std::vector<std::string> signs = {"<einheit iconbig=\"th\" text=\"THW\"/>",
                                          "<fahrzeug fztyp=\"land\" iconbig=\"brandbekaempfung\" text_fzg=\"LF\"/>",
                                          "<kreis iconbig=\"verpflegung_stelle\"/>", "<person schaden=\"persontot\"/>"};
  vek::TVEKTZGen gen;
  std::vector<std::string> expected;
  // The expected pictures are drawn one after the other before a thread starts, and are only read
  // from then on.
  for (const auto& s : signs) expected.push_back(gen.GetPNGfromString(s, 60).data);
  // One slot per thread, so the counting needs no lock.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while threads are
    // running. The rest is captured by reference and stays alive until the join below.
    threads.emplace_back([&, t] {
      vek::TVEKTZGen own;
      for (int round = 0; round < 10; ++round) {
        for (std::size_t k = 0; k < signs.size(); ++k) {
          if (own.GetPNGfromString(signs[k], 60).data != expected[k]) ++mismatches[t];
        }
      }
    });
  }
  // The counts may be read only after the join; before it a thread could still be writing its
  // slot.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
