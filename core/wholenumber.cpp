/*
 * Splits off the sign, reads the digits as an unsigned magnitude and checks the range before
 * converting; the raising variant builds on the optional one.
 */
#include "core/wholenumber.h"

#include <charconv>
#include <limits>
#include <stdexcept>
#include <string>

namespace vek {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  // The unsigned overload takes no minus sign, so "+-5" fails here; the end check refuses "5|X".
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!negative && magnitude > kMax) return std::nullopt;
  if (negative && magnitude > kMax + 1) return std::nullopt;
  // Subtracting unsigned avoids signed overflow for -9223372036854775808, whose magnitude is kMax
  // + 1; for 5 it wraps to 2^64 - 5, which converts to -5.
  return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int64_t WholeNumberOrRaise(std::string_view text) {
  const auto n = ParseWholeNumber(text);
  if (!n) throw std::invalid_argument("'" + std::string(text) + "' ist kein gültiger Integerwert");
  return *n;
}

}  // namespace vek
