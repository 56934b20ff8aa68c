#include "operations/dateshortcut.h"

#include <chrono>
#include <ctime>
#include <optional>

#include "core/wholenumber.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

sys_days Today() {
  const std::tm now = clock::LocalTime(clock::Now());
  return sys_days{std::chrono::year{now.tm_year + 1900} / (now.tm_mon + 1) / now.tm_mday};
}

std::string Dotted(sys_days day) {
  const std::chrono::year_month_day ymd{day};
  std::tm t{};
  t.tm_year = static_cast<int>(ymd.year()) - 1900;
  t.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  t.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  return german::FormatDate(t);
}

// Days from today of the exact shortcuts "h", "+" … "+++", "-" … "---".
std::optional<int> DayOffset(std::string_view text) {
  if (text == "h") return 0;
  if (text.empty() || text.size() > 3) return std::nullopt;
  const char sign = text[0];
  if (sign != '+' && sign != '-') return std::nullopt;
  for (char c : text)
    if (c != sign) return std::nullopt;
  const int n = static_cast<int>(text.size());
  return sign == '+' ? n : -n;
}

// The weekday of "mo" … "so" (any letter case), 0 for Sunday.
std::optional<unsigned> Weekday(std::string_view text) {
  static constexpr std::string_view kNames[] = {"so", "mo", "di", "mi", "do", "fr", "sa"};
  const std::string lower = text::AsciiLower(text);
  for (unsigned i = 0; i < 7; ++i)
    if (lower == kNames[i]) return i;
  return std::nullopt;
}

// Byte offset of the character after the first n characters; the end when
// the text is shorter.
std::size_t AfterChars(const std::string& s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (chars == n) return i;
    ++chars;
  }
  return s.size();
}

// Six characters ddmmyy get their century: 19 when yy lies after the
// current year's last two digits, else 20. Then dots after the fourth and
// the second character (appended when the text is shorter).
std::string Complete(std::string s, sys_days today) {
  if (text::Utf8Length(s) == 6) {
    const int year = static_cast<int>(std::chrono::year_month_day{today}.year());
    const std::string current = std::to_string(year % 100 + 100).substr(1);
    const std::size_t at = AfterChars(s, 4);
    const std::string yy = s.substr(at);
    s.insert(at, yy > current ? "19" : "20");
  }
  s.insert(AfterChars(s, 4), ".");
  s.insert(AfterChars(s, 2), ".");
  return s;
}

}  // namespace

std::string ParseDateShortcut(std::string_view input) {
  const std::string text(input);
  if (text.empty()) return text;
  const sys_days today = Today();
  if (auto offset = DayOffset(text)) return Dotted(today + days{*offset});
  if (auto weekday = Weekday(text)) {
    const unsigned current = std::chrono::weekday{today}.c_encoding();
    const unsigned ahead = (*weekday + 7 - current) % 7;
    return Dotted(today + days{ahead == 0 ? 7 : static_cast<int>(ahead)});
  }
  const bool comma = text.find(',') != std::string::npos;
  if (!comma && !ParseWholeNumber(text)) return text;
  const std::string dotted = text.find('.') == std::string::npos ? Complete(text, today) : text;
  // Only a date: a time after it is not part of a birth date.
  if (dotted.find(' ') == std::string::npos) {
    if (auto t = german::ParseDateTime(dotted)) return german::FormatDate(*t);
  }
  return dotted;
}

std::optional<std::string> StoredBirthDate(std::string_view typed) {
  std::string date = ParseDateShortcut(typed);
  if (date.empty()) return date;
  if (date.find_first_not_of("0123456789.") != std::string::npos || !german::ParseDateTime(date)) return std::nullopt;
  return date;
}

}  // namespace vek
