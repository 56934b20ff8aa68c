#include <atomic>
#include <cmath>
#include <semaphore>

#include "operations/einsatzfoto.h"
#include "platform/jpegimage.h"

namespace vek {

std::optional<FotoSize> ScaledFotoSize(int width, int height, int limit) {
  const int longer = height > width ? height : width;
  if (longer < limit) return std::nullopt;
  // The factor in single precision, the products in double: with the
  // rounded factor the longer side can come out one pixel short.
  const float factor = static_cast<float>(limit) / static_cast<float>(longer);
  return FotoSize{static_cast<int>(std::trunc(double(width) * double(factor))),
                  static_cast<int>(std::trunc(double(height) * double(factor)))};
}

namespace {

// A decode of a large picture holds its pixels (up to 100 megapixels, some
// hundred megabytes for a progressive one): at most kFotoDecodes run at
// once, the others wait their turn.
std::counting_semaphore<kFotoDecodes>& DecodeSlots() {
  static std::counting_semaphore<kFotoDecodes> slots(kFotoDecodes);
  return slots;
}
std::atomic<int> running{0};
std::atomic<int> peak{0};
std::atomic<long long> made{0};

class DecodeSlot {
 public:
  DecodeSlot() {
    DecodeSlots().acquire();
    ++made;
    const int now = ++running;
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
  }
  ~DecodeSlot() {
    --running;
    DecodeSlots().release();
  }
  DecodeSlot(const DecodeSlot&) = delete;
  DecodeSlot& operator=(const DecodeSlot&) = delete;
};

}  // namespace

int PeakFotoDecodes(bool reset) { return reset ? peak.exchange(running.load()) : peak.load(); }

long long FotoDecodesMade() { return made.load(); }

void CheckFotoJPEG(std::string_view picture) {
  jpeg::ReadSize(picture);
  DecodeSlot slot;
  jpeg::DecodeScaled(picture, 1, 1);
}

std::string ScaleJPEG(std::string_view picture, int limit) {
  const jpeg::JpegSize size = jpeg::ReadSize(picture);
  const std::optional<FotoSize> target = ScaledFotoSize(size.width, size.height, limit);
  if (!target) return std::string(picture);
  const int width = target->width > 0 ? target->width : 1;
  const int height = target->height > 0 ? target->height : 1;
  DecodeSlot slot;
  return jpeg::Scale(picture, width, height, kFotoQuality);
}

}  // namespace vek
