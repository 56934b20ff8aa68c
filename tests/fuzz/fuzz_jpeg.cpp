// Fuzz entry of the photo path (libFuzzer): the EXIF position, the picture's
// size, decoding at a DCT scale and scaling with a new encoding. Any bytes
// are read or refused with JpegError; nothing else may escape, crash, hang,
// leak or free a buffer twice. Built and run by scripts/fuzz jpeg (a few seconds in CI).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "operations/einsatzfoto.h"
#include "platform/exifgps.h"
#include "platform/jpegimage.h"

namespace {

// Larger pictures are left out so the fuzzer keeps its pace; their roads
// are the same.
constexpr std::uint64_t kFuzzPixels = 4'000'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vek::exif::GpsResult gps = vek::exif::ReadGpsPosition(bytes);
  if (gps.position && gps.position->latitude != gps.position->latitude) __builtin_trap();  // NaN
  try {
    const vek::jpeg::JpegSize header = vek::jpeg::ReadSize(bytes);
    if (header.width <= 0 || header.height <= 0) __builtin_trap();
    if (std::uint64_t(header.width) * std::uint64_t(header.height) > kFuzzPixels) return 0;
    const vek::jpeg::RgbImage image = vek::jpeg::DecodeScaled(bytes, 16, 16);
    if (image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * 3) __builtin_trap();
    // Both roads of the scaling: lines copied at the DCT scale's size, and
    // resampled to a smaller one.
    const std::string same = vek::jpeg::Scale(bytes, image.width, image.height, 85);
    const std::string smaller = vek::ScaleJPEG(bytes, 40);
    if (same.size() < 4 || smaller.size() < 4) __builtin_trap();
  } catch (const vek::jpeg::JpegError&) {
  }
  return 0;
}
