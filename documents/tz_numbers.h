// Number helpers of the tactical-symbol generator: rounding to the nearest
// integer with an exact half going to the even neighbour, and the integer
// conversion of description values.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vek::tz {

// Every geometry value of a symbol is held in 64 bits, so that sums of the
// 32-bit fields never overflow.
using Coord = long long;

// Errors of reading a description, a reference or a value. The message is
// what the delivery logs.
class TzError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// x rounded to the nearest integer, an exact half to the even neighbour
// (R(42.5) = 42, R(43.5) = 44, R(-0.5) = 0). Raises TzError when x is not a
// finite number or lies outside the 32-bit range.
Coord R(double x);

// A description value as a 32-bit integer: optional blanks, an optional sign
// and decimal digits, nothing else. Raises TzError "'x' ist kein gültiger
// Integerwert" otherwise.
int StrToInt(std::string_view text);

// a + b, raising TzError when the sum leaves the 32-bit range.
int CheckedAdd(int a, long long b);

}  // namespace vek::tz
