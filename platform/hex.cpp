/*
 * Takes the high half of each byte before the low one, so 0x0A gives "0a"; count 0 gives an empty
 * string.
 */
#include "platform/hex.h"

namespace vek::hex {

std::string Lower(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace vek::hex
