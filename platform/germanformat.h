// The German text forms of values, in one place: dd.mm.yyyy, hh:nn:ss and
// the decimal comma. Database values read as text and texts shown to users
// use these forms.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vek::german {

std::string FormatDate(const std::tm& t);          // dd.mm.yyyy
std::string FormatTime(const std::tm& t);          // hh:nn:ss
// Delphi DateTimeToStr in the German format: "dd.mm.yyyy hh:nn:ss", and only
// "dd.mm.yyyy" when the time is exactly midnight.
std::string FormatDateTime(const std::tm& t);
// Delphi FloatToStr: up to 15 significant digits, decimal comma, no
// thousands separator, no trailing zeros; the exponent form ("1E20",
// "1,5E-7") when more than 15 digits stand before the point or the value is
// below 0,0001. "NAN", "INF" and "-INF" for the special values.
std::string FormatFloat(double v);
// "8,6" or "8.6" -> 8.6 (optional sign and exponent, blanks around ignored,
// no thousands separators); nothing for text that is not a number.
std::optional<double> ParseFloat(std::string_view s);
// "dd.mm.yyyy[ hh:nn[:ss]]" -> broken-down time; nothing when not valid.
// Day, month, hour, minute and second may have one digit; a two-digit year
// lies within 50 years of the current one. tm_isdst is -1.
std::optional<std::tm> ParseDateTime(std::string_view s);

}  // namespace vek::german
