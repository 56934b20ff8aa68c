// Number and date patterns of the protocol templates and the field-format
// helpers, in the German format: "0,0" (digits with thousands separators),
// "#.##0,00", "DD.MM.YYYY HH:NN:SS".
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace vek {

// A number written with a pattern: "0" a digit place filled with 0, "#" a
// digit place left out when empty, the first "." the decimal point (written
// ","), a "," anywhere asks for thousands separators (written "."), text in
// '...' or "..." as it stands, other characters as they stand; up to three
// sections "positive;negative;zero". An empty pattern gives the general
// form (german::FormatFloat).
std::string FormatNumberPattern(double value, std::string_view pattern);

// A date and time written with a pattern, letters in any case: d dd ddd dddd
// (day, two digits, short and long name), m mm mmm mmmm (month; minutes right
// after an hour), yy yyyy, h hh, n nn, s ss, z zzz, am/pm and a/p (12-hour
// clock), c (date and time); "/" is the date separator ".", ":" the time
// separator; text in '...' or "..." as it stands.
std::string FormatDateTimePattern(const std::tm& t, std::string_view pattern);

}  // namespace vek
