/*
 * Turns numbers, dates and times into German-style text by walking a pattern character by
 * character. For a number, FormatNumberPattern picks one of the sections, measures it with
 * Analyse, prints the absolute value with the decimals counted there and spreads the digits over
 * the places in a second walk. Analyse and that second walk have to agree on what counts as a
 * place, or digits are lost or misplaced. For a date, FormatDateTimePattern consumes runs of equal
 * letters and calls itself for the composite forms. The calls share nothing but constant name
 * tables.
 */
#include "core/db_format.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/germanformat.h"

namespace vek {
namespace {

// Sections of a pattern split at ";" outside quotes.
std::vector<std::string_view> Sections(std::string_view p) {
  // The result has at least one element, even for an empty pattern, so index 0 can be read without
  // a check. "0;'a;b'" gives two sections, because the second semicolon is inside quotes.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  char quote = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back(p.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(p.substr(start));
  return out;
}

// What a section asks for: maxDec is the precision the value is rounded to, while minInt and
// minDec are the digits written even when they are zeros. "#,##0.0#" gives intPlaces 4, minInt 1,
// maxDec 2, minDec 1 and grouping.
struct NumberLayout {
  int intPlaces = 0;
  int minInt = 0;
  int maxDec = 0;
  int minDec = 0;
  bool grouping = false;
};

NumberLayout Analyse(std::string_view sec) {
  NumberLayout l;
  bool afterPoint = false;
  int firstZero = -1;
  char quote = 0;
  for (char c : sec) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      l.grouping = true;  // a comma anywhere asks for thousands separators
    } else if (c == '0' || c == '#') {
      if (afterPoint) {
        ++l.maxDec;
        if (c == '0') l.minDec = l.maxDec;
      } else {
        if (c == '0' && firstZero < 0) firstZero = l.intPlaces;
        ++l.intPlaces;
      }
    }
  }
  // Places from the first "0" rightwards are filled, including a later "#": "#0#" has firstZero 1
  // and three places, so minInt is 3 - 1 = 2.
  l.minInt = firstZero < 0 ? 0 : l.intPlaces - firstZero;
  return l;
}

const char* const kDayShort[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const char* const kDayLong[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch",
                                "Donnerstag", "Freitag", "Samstag"};
const char* const kMonthShort[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                   "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kMonthLong[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                  "August", "September", "Oktober", "November", "Dezember"};

// January and February count as months of the previous year, so a leap day falls at the end of the
// counted year. For 1 March 2024 the sum is 2024 + 506 - 20 + 5 + 2 + 1 = 2518, and 2518 % 7 = 5,
// Friday.
int Weekday(int y, int m, int d) {  // 0 = Sunday
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  int w = (y + y / 4 - y / 100 + y / 400 + t[(m - 1) % 12] + d) % 7;
  return w < 0 ? w + 7 : w;
}

std::string Two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only s is lowered, so what must be given in lower case. i must not exceed s.size(), since the
// subtraction is unsigned.
bool StartsNoCase(std::string_view s, std::size_t i, std::string_view what) {
  if (s.size() - i < what.size()) return false;
  for (std::size_t k = 0; k < what.size(); ++k)
    if (Lower(s[i + k]) != what[k]) return false;
  return true;
}

}  // namespace

std::string FormatNumberPattern(double value, std::string_view pattern) {
  if (pattern.empty()) return german::FormatFloat(value);
  auto sections = Sections(pattern);
  std::string_view sec = sections[0];
  bool negativeSection = false;
  {
    NumberLayout l0 = Analyse(sections[0]);
    char probe[400];
    // Zero is judged after rounding to the first section's decimals: -0.004 under
    // "0.00;-0.00;'null'" prints as 0.00 and therefore takes the third section, not the negative
    // one.
    std::snprintf(probe, sizeof probe, "%.*f", l0.maxDec, std::fabs(value));
    bool roundsToZero = true;
    for (const char* p = probe; *p; ++p)
      if (*p >= '1' && *p <= '9') roundsToZero = false;
    if (roundsToZero && sections.size() >= 3 && !sections[2].empty()) {
      sec = sections[2];
    } else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
      sec = sections[1];
      negativeSection = true;
    }
  }
  NumberLayout l = Analyse(sec);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", l.maxDec, std::fabs(value));
  std::string digits(buf);
  std::string intDigits = digits, frac;
  if (auto dot = digits.find('.'); dot != std::string::npos) {
    intDigits = digits.substr(0, dot);
    frac = digits.substr(dot + 1);
  }
  bool zero = true;
  for (char c : digits)
    if (c >= '1' && c <= '9') zero = false;
  // A lone 0 before the point is dropped so that "#" leaves it out; the padding below restores it
  // where the section has a "0". 0.5 gives ",50" with "#.00" and "0,50" with "0.00".
  if (intDigits == "0") intDigits.clear();
  while (static_cast<int>(frac.size()) > l.minDec && !frac.empty() && frac.back() == '0') frac.pop_back();
  while (static_cast<int>(intDigits.size()) < l.minInt) intDigits.insert(intDigits.begin(), '0');

  std::string out;
  // A negative section brings its own sign, and a value whose digits are all zero gets none. The
  // sign goes before any literal text of the section.
  if (value < 0 && !negativeSection && !zero) out.push_back('-');
  const int len = static_cast<int>(intDigits.size());
  // Writes one integer digit and, when a multiple of three digits remains to its right, the
  // separator after it.
  auto emitDigit = [&](int idx) {
    out.push_back(intDigits[static_cast<std::size_t>(idx)]);
    int fromRight = len - 1 - idx;
    if (l.grouping && fromRight > 0 && fromRight % 3 == 0) out.push_back('.');
  };
  int k = 0;        // integer places seen
  int j = 0;        // decimal places seen
  bool afterPoint = false;
  bool intDone = false;
  auto flushInt = [&]() {
    if (!intDone) {
      for (int idx = 0; idx < len; ++idx) emitDigit(idx);
      intDone = true;
    }
  };
  for (std::size_t i = 0; i < sec.size(); ++i) {
    char c = sec[i];
    if (c == '\'' || c == '"') {
      std::size_t e = sec.find(c, i + 1);
      if (e == std::string_view::npos) e = sec.size();
      out.append(sec.substr(i + 1, e - i - 1));
      i = e;
      continue;
    }
    if (!afterPoint && (c == '0' || c == '#')) {
      int p = l.intPlaces - 1 - k;  // place counted from the right
      // The first place also takes the digits the pattern has no room for. 1234567 with "0,0" has
      // len 7 and p = 1, so six digits come out here as "1.234.56" and the second place adds the
      // 7. Later places are skipped while the number is too short to reach them.
      if (k == 0) {
        for (int idx = 0; idx < len - p; ++idx) emitDigit(idx);
      } else if (p < len) {
        emitDigit(len - 1 - p);
      }
      ++k;
      if (k == l.intPlaces) intDone = true;
      continue;
    }
    if (c == ',') continue;
    if (c == '.' && !afterPoint) {
      // Without integer places no digit has been written yet, so the whole integer part goes out
      // before the comma: 12.5 with ".00" gives "12,50".
      if (l.intPlaces == 0) flushInt();
      afterPoint = true;
      if (!frac.empty()) out.push_back(',');
      continue;
    }
    if (afterPoint && (c == '0' || c == '#')) {
      if (j < static_cast<int>(frac.size())) out.push_back(frac[static_cast<std::size_t>(j)]);
      ++j;
      continue;
    }
    out.push_back(c);
  }
  // A section without any integer place or point still shows the number after its literal text.
  // For a value of zero intDigits is empty, so a pure text section prints just its text.
  if (l.intPlaces == 0 && !afterPoint) flushInt();
  return out;
}

std::string FormatDateTimePattern(const std::tm& t, std::string_view p) {
  const int year = t.tm_year + 1900, month = t.tm_mon + 1, day = t.tm_mday;
  bool twelve = false;
  // Needed before the main walk, because the hour usually stands ahead of the am/pm mark that
  // changes how it is written.
  for (std::size_t i = 0; i < p.size(); ++i)
    if (StartsNoCase(p, i, "am/pm") || StartsNoCase(p, i, "a/p")) twelve = true;
  auto hour12 = [&] {
    int h = t.tm_hour % 12;
    return h == 0 ? 12 : h;
  };
  std::string out;
  // Decides whether "m" means minutes. Separators and quoted text leave it set, so "hh:mm" gives
  // minutes; the other letter codes clear it, so the last "mm" in "hh:mm dd.mm" is the month.
  bool lastHour = false;
  for (std::size_t i = 0; i < p.size();) {
    char c = Lower(p[i]);
    std::size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == c) ++run;
    if (c == '\'' || c == '"') {
      std::size_t e = p.find(p[i], i + 1);
      if (e == std::string_view::npos) e = p.size();
      out.append(p.substr(i + 1, e - i - 1));
      i = e + 1;
      continue;
    }
    if (StartsNoCase(p, i, "am/pm")) {
      out += t.tm_hour < 12 ? "am" : "pm";
      i += 5;
      continue;
    }
    if (StartsNoCase(p, i, "a/p")) {
      out += t.tm_hour < 12 ? "a" : "p";
      i += 3;
      continue;
    }
    switch (c) {
      case 'd':
        // run is also the number of characters consumed at the end of the loop, so capping it
        // leaves the surplus letters for the next round.
        if (run > 6) run = 6;
        if (run == 1) out += std::to_string(day);
        else if (run == 2) out += Two(day);
        else if (run == 3) out += kDayShort[Weekday(year, month, day)];
        else if (run == 4) out += kDayLong[Weekday(year, month, day)];
        else if (run == 5) out += FormatDateTimePattern(t, "dd/mm/yyyy");
        else out += FormatDateTimePattern(t, "dddd, d. mmmm yyyy");
        lastHour = false;
        break;
      case 'm':
        if (run > 4) run = 4;
        if (lastHour && run <= 2) {
          // The range check keeps month - 1 inside the name tables.
          out += run == 1 ? std::to_string(t.tm_min) : Two(t.tm_min);
        } else if (month >= 1 && month <= 12) {
          if (run == 1) out += std::to_string(month);
          else if (run == 2) out += Two(month);
          else if (run == 3) out += kMonthShort[month - 1];
          else out += kMonthLong[month - 1];
        }
        lastHour = false;
        break;
      case 'y':
        if (run <= 2) out += Two(((year % 100) + 100) % 100);
        else {
          char b[16];
          std::snprintf(b, sizeof b, "%04d", year);
          out += b;
        }
        lastHour = false;
        break;
      case 'h': {
        if (run > 2) run = 2;
        int h = twelve ? hour12() : t.tm_hour;
        out += run == 1 ? std::to_string(h) : Two(h);
        lastHour = true;
        break;
      }
      case 'n':
        if (run > 2) run = 2;
        out += run == 1 ? std::to_string(t.tm_min) : Two(t.tm_min);
        lastHour = false;
        break;
      case 's':
        if (run > 2) run = 2;
        out += run == 1 ? std::to_string(t.tm_sec) : Two(t.tm_sec);
        lastHour = false;
        break;
      case 'z':
        // std::tm carries no milliseconds, so zeros stand in their place.
        out += run >= 3 ? "000" : "0";
        if (run > 3) run = 3;
        lastHour = false;
        break;
      case 't':
        if (run > 2) run = 2;
        // The inner call looks for am/pm in its own pattern only, so this form is written with 24
        // hours even when the outer pattern has the mark.
        out += FormatDateTimePattern(t, run == 1 ? "hh:nn" : "hh:nn:ss");
        lastHour = false;
        break;
      case 'c':
        run = 1;
        out += german::FormatDateTime(t);
        lastHour = false;
        break;
      case '/':
        run = 1;
        out.push_back('.');
        break;
      default:
        run = 1;
        out.push_back(p[i]);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace vek
