#include <cmath>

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

std::string ScaleJPEG(std::string_view picture, int limit) {
  const jpeg::JpegSize size = jpeg::ReadSize(picture);
  const std::optional<FotoSize> target = ScaledFotoSize(size.width, size.height, limit);
  if (!target) return std::string(picture);
  const int width = target->width > 0 ? target->width : 1;
  const int height = target->height > 0 ? target->height : 1;
  return jpeg::Scale(picture, width, height, kFotoQuality);
}

}  // namespace vek
