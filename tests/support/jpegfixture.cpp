/*
 * Makes JPEG images in memory for tests and reads or changes the headers of finished ones.
 * MakeJpeg paints a picture of two coloured halves, has libexif build a GPS block if one is
 * wanted, and hands both to Compress, which runs libjpeg and reports errors by its result so that
 * MakeJpeg can throw. The functions for the size work on the bytes alone: they walk the segments
 * up to the frame header and use fixed offsets from there. Nothing is kept between calls.
 */
#include "support/jpegfixture.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libexif/exif-utils.h>

namespace vektest {

namespace {

// The EXIF block ("Exif\0\0" and the TIFF data) with the GPS entries.
std::string GpsExif(const GpsFixture& g) {
  // Entries, their data and the saved block all come from this one allocator, so the block has to
  // be given back through it as well.
  ExifMem* mem = exif_mem_new_default();
  ExifData* ed = exif_data_new_mem(mem);
  const ExifByteOrder order = g.bigEndian ? EXIF_BYTE_ORDER_MOTOROLA : EXIF_BYTE_ORDER_INTEL;
  // The rationals below are written as raw bytes in this same order, so the data object must be
  // set to it for the saved block to be read correctly.
  exif_data_set_byte_order(ed, order);
  auto add = [&](ExifTag tag, ExifFormat format, unsigned components, unsigned size) {
    ExifEntry* e = exif_entry_new_mem(mem);
    e->tag = tag;
    e->format = format;
    e->components = components;
    e->size = size;
    e->data = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    exif_content_add_entry(ed->ifd[EXIF_IFD_GPS], e);
    // The GPS directory took its own reference when the entry was added. Dropping ours leaves the
    // directory as owner, and the returned pointer stays valid as long as ed lives.
    exif_entry_unref(e);
    return e;
  };
  auto reference = [&](ExifTag tag, char letter) {
    // Two components: the letter and the terminating zero byte.
    ExifEntry* e = add(tag, EXIF_FORMAT_ASCII, 2, 2);
    e->data[0] = static_cast<unsigned char>(letter);
    e->data[1] = 0;
  };
  // Splits decimal degrees into degrees, minutes and seconds. 50.5125 with denominator 100 gives
  // 50/1, 30/1 and 4500/100, that is 45 seconds. The value must not be negative, since the parts
  // are unsigned; the hemisphere is told by the reference letter.
  auto dms = [&](ExifTag tag, double value, std::uint32_t denominator) {
    ExifEntry* e = add(tag, EXIF_FORMAT_RATIONAL, 3, 24);
    const double degrees = std::floor(value);
    const double minutes = std::floor((value - degrees) * 60);
    const double seconds = ((value - degrees) * 60 - minutes) * 60;
    const ExifRational parts[3] = {{static_cast<ExifLong>(degrees), 1}, {static_cast<ExifLong>(minutes), 1},
                                   {static_cast<ExifLong>(std::llround(seconds * denominator)), denominator}};
    // A rational is two 32-bit numbers, 8 bytes, so the three parts fill the 24 bytes of the
    // entry.
    for (int i = 0; i < 3; ++i) exif_set_rational(e->data + 8 * i, order, parts[i]);
  };
  reference(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), g.latitudeRef);
  dms(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), g.latitude, g.secondsDenominator);
  reference(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), g.longitudeRef);
  dms(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), g.longitude, 10000);
  unsigned char* buffer = nullptr;
  unsigned int size = 0;
  exif_data_save_data(ed, &buffer, &size);
  // The block is copied before the buffer and the allocator are released. The check for an empty
  // block comes after the release, so throwing leaks nothing.
  std::string block(reinterpret_cast<const char*>(buffer), size);
  exif_mem_free(mem, buffer);
  exif_data_unref(ed);
  exif_mem_unref(mem);
  if (block.empty()) throw std::runtime_error("EXIF-Daten nicht geschrieben");
  return block;
}

// pub must stay the first member: libjpeg knows only the address of pub, and Fail casts it back to
// the whole struct.
struct Failure {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump makes setjmp in Compress return 1 instead.
[[noreturn]] void Fail(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<Failure*>(cinfo->err)->jump, 1); }

// A fixed hash of the position, not a random number, so the same fixture always gets the same
// pixels. The result is 0 to 47.
std::uint8_t Texture(int x, int y) {
  std::uint32_t v = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<std::uint8_t>((v >> 24) % 48);
}

// The caller owns everything with a destructor, because a longjmp must not skip destructors. It
// also has to pass cinfo zeroed, so that destroying it works even if creating it failed.
bool Compress(jpeg_compress_struct& cinfo, Failure& err, const JpegFixture& f, const std::string& exif,
              const std::vector<std::uint8_t>& pixels, int components, unsigned char** out, unsigned long* size) {
  // The handlers are installed before jpeg_create_compress, which can already report an error.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = Fail;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // With a null pointer and size 0 libjpeg allocates the output itself with malloc and lets it
  // grow; the caller frees it.
  jpeg_mem_dest(&cinfo, out, size);
  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
  // The defaults depend on the input colour space, so that is set first. They also set a quality
  // and a scan layout, so the fixture's own choices must follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  if (f.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // A marker can be written only after the start of compression and before the first line of
  // pixels. APP1 is the segment that holds EXIF data.
  if (!exif.empty())
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                      static_cast<unsigned>(exif.size()));
  const std::size_t stride = std::size_t(f.width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.data() + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

std::string MakeJpeg(const JpegFixture& f) {
  const int components = f.color == JpegColor::Grey ? 1 : f.color == JpegColor::Cmyk ? 4 : 3;
  std::vector<std::uint8_t> pixels(std::size_t(f.width) * f.height * components);
  std::uint8_t* p = pixels.data();
  for (int y = 0; y < f.height; ++y) {
    for (int x = 0; x < f.width; ++x) {
      // An odd middle column goes to the right half: with width 5, columns 0 and 1 are left and 2
      // to 4 are right.
      const std::uint8_t* rgb = x < f.width / 2 ? kLeftRgb : kRightRgb;
      // Moves the range 0 to 47 to -24 to 23, so the texture varies around the base colour. Sums
      // outside a byte are clamped below.
      const int t = f.texture ? Texture(x, y) - 24 : 0;
      std::uint8_t c[3];
      for (int i = 0; i < 3; ++i) c[i] = static_cast<std::uint8_t>(std::clamp(rgb[i] + t, 0, 255));
      // The brightness weights add up to 1000, and the 500 rounds to the nearest value: 200, 100,
      // 50 gives 124700 / 1000 = 124.
      if (components == 1) {
        *p++ = static_cast<std::uint8_t>((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
      } else if (components == 4) {
        // Inverted inks (Adobe): full black ink, the colour in the others.
        *p++ = c[0], *p++ = c[1], *p++ = c[2], *p++ = 255;
      } else {
        *p++ = c[0], *p++ = c[1], *p++ = c[2];
      }
    }
  }
  const std::string exif = f.gps ? GpsExif(*f.gps) : std::string();
  jpeg_compress_struct cinfo{};
  Failure err{};
  unsigned char* out = nullptr;
  unsigned long size = 0;
  const bool ok = Compress(cinfo, err, f, exif, pixels, components, &out, &size);
  std::string bytes;
  if (ok) bytes.assign(reinterpret_cast<const char*>(out), size);
  std::free(out);
  if (!ok) throw std::runtime_error("Testbild nicht geschrieben");
  return bytes;
}

namespace {

// Offset of the first frame header (SOF0..SOF15 without DHT, JPG, DAC) and
// whether an APP1 segment came before it; npos without one.
std::size_t FindFrame(std::string_view j, bool* exif) {
  // Skips the two bytes of the start marker, which has no length field.
  std::size_t i = 2;
  while (i + 4 <= j.size() && std::uint8_t(j[i]) == 0xFF) {
    const std::uint8_t m = std::uint8_t(j[i + 1]);
    // The length is big-endian and counts its own two bytes but not the marker. A segment at 2
    // with length 16 is therefore followed by one at 2 + 2 + 16 = 20.
    const std::size_t len = (std::size_t(std::uint8_t(j[i + 2])) << 8) | std::uint8_t(j[i + 3]);
    if (m == 0xE1 && exif) *exif = true;
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) return i;
    // Compressed data follows the scan header and has no length to step over, so the walk ends
    // here.
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ForgeJpegSize(std::string_view jpeg, std::uint16_t width, std::uint16_t height) {
  std::string out(jpeg);
  const std::size_t at = FindFrame(jpeg, nullptr);
  // The size ends at offset 8 of the frame header. If there is no frame or it is cut off before
  // that, the bytes come back unchanged.
  if (at == std::string_view::npos || at + 9 > out.size()) return out;
  // Height stands before width, each with the high byte first. Only these four bytes change; the
  // compressed data still belongs to the old size.
  out[at + 5] = static_cast<char>(height >> 8);
  out[at + 6] = static_cast<char>(height & 0xFF);
  out[at + 7] = static_cast<char>(width >> 8);
  out[at + 8] = static_cast<char>(width & 0xFF);
  return out;
}

JpegHeader ReadJpegHeader(std::string_view jpeg) {
  JpegHeader h;
  const std::size_t at = FindFrame(jpeg, &h.exif);
  // Needs one byte more than ForgeJpegSize because the component count is at offset 9. Without a
  // complete header the size fields keep their defaults, but exif may already be set.
  if (at == std::string_view::npos || at + 10 > jpeg.size()) return h;
  auto byte = [&](std::size_t k) { return int(std::uint8_t(jpeg[at + k])); };
  h.height = (byte(5) << 8) | byte(6);
  h.width = (byte(7) << 8) | byte(8);
  h.components = byte(9);
  return h;
}

// Each offset is that of the FF byte of a scan header. Progressive images have several scans, so
// cutting the bytes at one of these offsets keeps the scans before it.
std::vector<std::size_t> ScanOffsets(std::string_view jpeg) {
  // Markers never occur in entropy-coded data (a data byte FF is followed
  // by 00), except the restart markers D0..D7.
  std::vector<std::size_t> found;
  // The limit is written as i + 1 so that it cannot wrap around for empty input.
  for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (std::uint8_t(jpeg[i]) == 0xFF && std::uint8_t(jpeg[i + 1]) == 0xDA) found.push_back(i);
  return found;
}

}  // namespace vektest
