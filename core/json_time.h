// Date-times in JSON: Unix seconds, the date-time (a wall-clock value)
// taken as UTC without any time-zone conversion.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace vek {

// Whole seconds between 1970-01-01 00:00:00 and the date-time, negative
// before 1970. Fields outside their usual ranges carry over (a 32nd of
// January is the 1st of February).
std::int64_t DateTimeToUnix(const std::tm& t);
// The same as decimal text.
std::string DateTimeToUnixText(const std::tm& t);
// The date-time of Unix seconds; nothing outside the years 1 to 9999.
std::optional<std::tm> UnixToDateTime(std::int64_t seconds);

}  // namespace vek
