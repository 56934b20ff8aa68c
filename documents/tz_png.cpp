/*
 * Writes a picture as PNG bytes in memory. Each row is first filtered into one buffer, which is
 * then deflated in a single call and wrapped, after the signature, in the IHDR, IDAT and IEND
 * chunks. Bad dimensions and zlib errors end in a TzError.
 */
#include "documents/tz_png.h"

#include <zlib.h>

#include <vector>

#include "documents/tz_numbers.h"

namespace vek::tz {
namespace {

// PNG stores integers with the highest byte first, whatever the machine's own order.
void PutU32(std::string& out, std::uint32_t v) {
  out += static_cast<char>((v >> 24) & 0xFF);
  out += static_cast<char>((v >> 16) & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

// The length counts the data alone, while the CRC covers type and data, hence start is taken after
// the length is written.
void Chunk(std::string& out, const char type[4], const unsigned char* data, std::size_t size) {
  PutU32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(size + 4));
  PutU32(out, static_cast<std::uint32_t>(crc));
}

// Paeth predictor of the PNG filters.
std::uint8_t Paeth(int a, int b, int c) {
  // With a = 10, b = 20, c = 12, p is 18 and the distances are 8, 2 and 6, so b is chosen. Ties
  // must go to a, then b, then c, because a decoder repeats the same choice.
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p;
  const int pb = p > b ? p - b : b - p;
  const int pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

std::string EncodePngRgba(int width, int height, const std::uint8_t* rgba, std::size_t stride) {
  if (width <= 0 || height <= 0) throw TzError("Ungültige Bildgröße");
  // Bytes between rowBytes and stride are never read, so rows may be padded.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Every row with the Paeth filter: the drawings are flat areas and lines.
  std::vector<std::uint8_t> filtered((rowBytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* above = y > 0 ? rgba + static_cast<std::size_t>(y - 1) * stride : nullptr;
    std::uint8_t* out = filtered.data() + static_cast<std::size_t>(y) * (rowBytes + 1);
    // Each filtered row starts with its filter type; 4 is Paeth.
    out[0] = 4;
    for (std::size_t k = 0; k < rowBytes; ++k) {
      // Four bytes back is the same channel of the pixel to the left. Neighbours outside the
      // picture count as 0.
      const int a = k >= 4 ? row[k - 4] : 0;
      const int b = above ? above[k] : 0;
      const int c = (above && k >= 4) ? above[k - 4] : 0;
      // The difference wraps modulo 256: 3 with a prediction of 250 is stored as 9, and 250 + 9
      // wraps back to 3. Predictions use the unfiltered bytes.
      out[k + 1] = static_cast<std::uint8_t>(row[k] - Paeth(a, b, c));
    }
  }

  // A small window and hash keep deflate's working memory (and its set-up
  // time, which dominates for pictures of this size) low.
  int windowBits = 9;
  while (windowBits < 13 && (static_cast<std::size_t>(1) << windowBits) < filtered.size()) ++windowBits;
  // A 10 by 10 picture has 410 filtered bytes and keeps windowBits at 9; 5000 bytes raise it to
  // 13, the upper limit.
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, windowBits, 5, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw TzError("PNG konnte nicht geschrieben werden");
  }
  // deflateBound depends on the settings of the initialised stream, and a buffer of this size lets
  // one Z_FINISH call complete.
  std::vector<unsigned char> compressed(deflateBound(&z, static_cast<uLong>(filtered.size())));
  z.next_in = filtered.data();
  z.avail_in = static_cast<uInt>(filtered.size());
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  const int rc = deflate(&z, Z_FINISH);
  const std::size_t compressedSize = compressed.size() - z.avail_out;
  deflateEnd(&z);
  // Tested only after deflateEnd, so that the throw does not leak zlib's state.
  if (rc != Z_STREAM_END) throw TzError("PNG konnte nicht geschrieben werden");

  std::string png("\x89PNG\r\n\x1A\n", 8);
  unsigned char ihdr[13];
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  ihdr[0] = static_cast<unsigned char>(w >> 24);
  ihdr[1] = static_cast<unsigned char>(w >> 16);
  ihdr[2] = static_cast<unsigned char>(w >> 8);
  ihdr[3] = static_cast<unsigned char>(w);
  ihdr[4] = static_cast<unsigned char>(h >> 24);
  ihdr[5] = static_cast<unsigned char>(h >> 16);
  ihdr[6] = static_cast<unsigned char>(h >> 8);
  ihdr[7] = static_cast<unsigned char>(h);
  ihdr[8] = 8;   // bits per channel
  ihdr[9] = 6;   // RGB with alpha
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering
  ihdr[12] = 0;  // no interlace
  Chunk(png, "IHDR", ihdr, sizeof ihdr);
  Chunk(png, "IDAT", compressed.data(), compressedSize);
  Chunk(png, "IEND", nullptr, 0);
  return png;
}

}  // namespace vek::tz
