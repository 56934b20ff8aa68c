/*
 * Converts between calendar fields and Unix seconds by integer arithmetic alone, so the process's
 * time zone plays no part. Both directions count days in 400-year eras whose years begin on 1
 * March, which puts the leap day at a year's end. No state is kept between calls.
 */
#include "core/json_time.h"

namespace vek {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days before the month, March being month 0: April gives (153 * 1 + 2) / 5 = 31.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Rounds down where / truncates toward zero: -1 by 86400 gives -1, so a time before 1970 keeps a
// time of day from 0 to 86399.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int64_t DateTimeToUnix(const std::tm& t) {
  // Month outside 0..11 carries into the year.
  std::int64_t month0 = t.tm_mon;
  // A tm_mon of -1 becomes December of the year before.
  std::int64_t year = 1900LL + t.tm_year + FloorDiv(month0, 12);
  month0 -= FloorDiv(month0, 12) * 12;
  const std::int64_t days = DaysFromCivil(year, month0 + 1, 1) + (t.tm_mday - 1);
  return days * 86400 + std::int64_t{t.tm_hour} * 3600 + std::int64_t{t.tm_min} * 60 + t.tm_sec;
}

std::string DateTimeToUnixText(const std::tm& t) { return std::to_string(DateTimeToUnix(t)); }

std::optional<std::tm> UnixToDateTime(std::int64_t seconds) {
  // 0001-01-01 00:00:00 and 9999-12-31 23:59:59.
  constexpr std::int64_t kFirst = -62135596800LL;
  constexpr std::int64_t kLast = 253402300799LL;
  if (seconds < kFirst || seconds > kLast) return std::nullopt;
  const std::int64_t days = FloorDiv(seconds, 86400);
  const std::int64_t rest = seconds - days * 86400;

  // Civil date from days since 1970-01-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365; the last term keeps an era's final day,
  // 146096, in year 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);

  std::tm t{};
  t.tm_year = static_cast<int>(y - 1900);
  t.tm_mon = static_cast<int>(m - 1);
  t.tm_mday = static_cast<int>(d);
  t.tm_hour = static_cast<int>(rest / 3600);
  t.tm_min = static_cast<int>(rest % 3600 / 60);
  t.tm_sec = static_cast<int>(rest % 60);
  t.tm_wday = static_cast<int>(FloorDiv(days + 4, 7) * -7 + days + 4);  // 1970-01-01 was a Thursday
  t.tm_yday = static_cast<int>(days - DaysFromCivil(y, 1, 1));
  t.tm_isdst = 0;
  return t;
}

}  // namespace vek
