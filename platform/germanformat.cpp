/*
 * Writes times and numbers as German text and reads such text back. The writers take the std::tm
 * fields as they come and check no ranges. ParseDateTime moves one position through the text,
 * collects the fields, and checks their ranges together before it derives weekday and day of the
 * year. ParseFloat instead rebuilds its input with a point as separator and leaves the conversion
 * to from_chars. Both parsers return nothing unless the whole trimmed text was used up.
 */
#include "platform/germanformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/text.h"

namespace vek::german {

namespace {

// v as printf's "%0<width>d" writes it: at least width characters, the
// sign counted, zeros after the sign.
void AppendPadded(std::string& out, int v, int width) {
  char digits[12];
  int n = 0;
  // Widened first: the smallest int has no positive counterpart in int, so negating it there would
  // overflow.
  const long long wide = v;
  auto magnitude = static_cast<unsigned long long>(wide < 0 ? -wide : wide);
  // Digits come out lowest first and are appended backwards below; the loop runs once even for 0,
  // which thus gets its digit.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) {
    out += '-';
    --width;
  }
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += digits[--n];
}

void AppendDate(std::string& out, const std::tm& t) {
  AppendPadded(out, t.tm_mday, 2);
  out += '.';
  AppendPadded(out, t.tm_mon + 1, 2);
  out += '.';
  AppendPadded(out, t.tm_year + 1900, 4);
}

void AppendTime(std::string& out, const std::tm& t) {
  AppendPadded(out, t.tm_hour, 2);
  out += ':';
  AppendPadded(out, t.tm_min, 2);
  out += ':';
  AppendPadded(out, t.tm_sec, 2);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long long DaysFromCivil(int y, int m, int d) {
  // January and February count to the year before, so a leap day is the last day of its year and
  // shifts no other month. An era is 400 years or 146097 days. For 1970-01-01: y 1969, era 4, yoe
  // 369, doy 306, doe 135080, and 584388 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to maxDigits digits at pos.
bool ReadNumber(std::string_view s, std::size_t& pos, int minDigits, int maxDigits, int& out) {
  int n = 0, v = 0;
  while (pos < s.size() && IsDigit(s[pos]) && n < maxDigits) {
    v = v * 10 + (s[pos] - '0');
    ++pos;
    ++n;
  }
  // A further digit is a failure, not a rest for the caller: with maxDigits 2, "123" is refused
  // instead of read as 12. out is then left untouched.
  if (n < minDigits || (pos < s.size() && IsDigit(s[pos]))) return false;
  out = v;
  return true;
}

}  // namespace

std::string FormatDate(const std::tm& t) {
  std::string out;
  out.reserve(15);
  AppendDate(out, t);
  return out;
}

std::string FormatTime(const std::tm& t) {
  std::string out;
  out.reserve(15);
  AppendTime(out, t);
  return out;
}

std::string FormatDateTime(const std::tm& t) {
  std::string out;
  out.reserve(31);
  AppendDate(out, t);
  if (t.tm_hour == 0 && t.tm_min == 0 && t.tm_sec == 0) return out;
  out += ' ';
  AppendTime(out, t);
  return out;
}

std::string FormatFloat(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // Takes in negative zero too, which loses its sign here.
  if (v == 0) return "0";
  // 15 significant digits, rounded as printf's "%.14e" rounds the binary
  // value (to_chars gives the same digits and exponent, without the locale
  // and the format string).
  char buf[64];
  std::string_view s(buf, static_cast<std::size_t>(
                              std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14).ptr - buf));
  std::string out;
  if (s[0] == '-') {
    out = "-";
    s.remove_prefix(1);
  }
  std::string digits;
  digits += s[0];
  std::size_t e = s.find('e');
  digits += s.substr(2, e - 2);
  const int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Delphi's decision: its exponent counts the digits before the point.
  const int delphiExp = exp10 + 1;
  // 123456789012345 has exp10 14 and is written out, 1e15 becomes "1E15"; 0.0001 has exp10 -4 and
  // stays "0,0001", 0.00001 becomes "1E-5".
  if (delphiExp > 15 || delphiExp < -3) {
    out += digits[0];
    if (digits.size() > 1) out += "," + digits.substr(1);
    out += "E" + std::to_string(exp10);
    return out;
  }
  if (exp10 >= 0) {
    const std::size_t intLen = static_cast<std::size_t>(exp10) + 1;
    // The stripped zeros before the comma come back: 1200 has digits "12" and intLen 4, so two are
    // added.
    if (digits.size() <= intLen) {
      out += digits + std::string(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen) + "," + digits.substr(intLen);
    }
  } else {
    // For 0.00123 exp10 is -3, so two zeros go before "123", giving "0,00123".
    out += "0," + std::string(static_cast<std::size_t>(-exp10 - 1), '0') + digits;
  }
  return out;
}

std::optional<double> ParseFloat(std::string_view input) {
  const std::string trimmed = text::Trim(input);
  std::string s;
  std::size_t i = 0;
  // A leading plus is dropped because from_chars does not accept one; in the exponent it does, so
  // there the sign is copied.
  if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) {
    if (trimmed[i] == '-') s += '-';
    ++i;
  }
  int mantissaDigits = 0;
  bool separator = false;
  for (; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (IsDigit(c)) {
      ++mantissaDigits;
      s += c;
    } else if ((c == ',' || c == '.') && !separator) {
      // Only one separator is taken. "1.234,5" stops at the comma and fails at the check for
      // leftover text.
      separator = true;
      s += '.';
    } else {
      break;
    }
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < trimmed.size() && (trimmed[i] == 'e' || trimmed[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < trimmed.size() && (trimmed[i] == '+' || trimmed[i] == '-')) s += trimmed[i++];
    int expDigits = 0;
    for (; i < trimmed.size() && IsDigit(trimmed[i]); ++i, ++expDigits) s += trimmed[i];
    if (expDigits == 0) return std::nullopt;
  }
  if (i != trimmed.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Also refuses numbers outside the range of double, such as "1e999".
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

std::optional<std::tm> ParseDateTime(std::string_view input) {
  const std::string s = text::Trim(input);
  std::size_t pos = 0;
  int day, month, year, hour = 0, minute = 0, second = 0;
  if (!ReadNumber(s, pos, 1, 2, day) || pos >= s.size() || s[pos++] != '.') return std::nullopt;
  if (!ReadNumber(s, pos, 1, 2, month) || pos >= s.size() || s[pos++] != '.') return std::nullopt;
  const std::size_t yearStart = pos;
  // ReadNumber allows two to four digits, so three are excluded here by the distance moved.
  if (!ReadNumber(s, pos, 2, 4, year) || pos - yearStart == 3) return std::nullopt;
  if (pos - yearStart == 2) {
    // Two-digit years as Delphi reads them: within 50 years of this year.
    const int base = clock::LocalTime(clock::Now()).tm_year + 1900 - 50;
    // Puts the year into base's century, then one later if it falls before base. In 2024 base is
    // 1974: "80" gives 1980, while "30" gives 1930 and then 2030.
    year += base / 100 * 100;
    if (year < base) year += 100;
  }
  if (pos < s.size()) {
    if (s[pos] != ' ') return std::nullopt;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    if (!ReadNumber(s, pos, 1, 2, hour) || pos >= s.size() || s[pos++] != ':') return std::nullopt;
    if (!ReadNumber(s, pos, 1, 2, minute)) return std::nullopt;
    if (pos < s.size()) {
      if (s[pos++] != ':' || !ReadNumber(s, pos, 1, 2, second) || pos != s.size())
        return std::nullopt;
    }
  }
  // The month is checked before DaysInMonth, which uses it as an array index.
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  const long long days = DaysFromCivil(year, month, day);
  // days % 7 is negative before 1970, at least -6; adding 11 keeps the sum positive and maps day 0
  // to 4, Thursday.
  t.tm_wday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
  return t;
}

}  // namespace vek::german
