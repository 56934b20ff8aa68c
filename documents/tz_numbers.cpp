/*
 * Turns doubles and text into integers and adds them, with each result checked against the 32-bit
 * range. The functions share no state and report failure in one way, by throwing TzError.
 */
#include "documents/tz_numbers.h"

#include <climits>
#include <cmath>

namespace vek::tz {

Coord R(double x) {
  if (!std::isfinite(x) || x < static_cast<double>(INT_MIN) - 0.5 ||
      x > static_cast<double>(INT_MAX) + 0.5) {
    throw TzError("Wert außerhalb des gültigen Bereichs");
  }
  const double lower = std::floor(x);
  const double diff = x - lower;  // exact for doubles of this size
  double result = lower;
  if (diff > 0.5) {
    result = lower + 1.0;
  } else if (diff == 0.5) {
    // fmod keeps the sign, so an odd negative gives -1 and still counts as odd: -0.5 has lower -1
    // and goes up to 0.
    result = (std::fmod(lower, 2.0) == 0.0) ? lower : lower + 1.0;
  }
  // The first check lets half a unit through at each end; INT_MAX + 0.5 rounds up to the even
  // neighbour and is caught here.
  if (result < static_cast<double>(INT_MIN) || result > static_cast<double>(INT_MAX)) {
    throw TzError("Wert außerhalb des gültigen Bereichs");
  }
  return static_cast<Coord>(result);
}

int StrToInt(std::string_view text) {
  auto fail = [&]() -> int {
    throw TzError("'" + std::string(text) + "' ist kein gültiger Integerwert");
  };
  std::size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos >= text.size()) return fail();
  long long value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c < '0' || c > '9') return fail();
    value = value * 10 + (c - '0');
    // Stopping at INT_MAX + 1 keeps value from overflowing, yet lets "-2147483648" through;
    // without the minus, the last check refuses it.
    if (value > static_cast<long long>(INT_MAX) + 1) return fail();
  }
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return fail();
  return static_cast<int>(value);
}

int CheckedAdd(int a, long long b) {
  const long long sum = static_cast<long long>(a) + b;
  if (sum < INT_MIN || sum > INT_MAX) throw TzError("Integerüberlauf");
  return static_cast<int>(sum);
}

}  // namespace vek::tz
