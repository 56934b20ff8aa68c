// The date and time texts written digit by digit: every field as printf's
// "%02d" / "%04d" would write it, also outside the usual ranges (a value
// that comes from arithmetic on a broken-down time is not always one).
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "platform/germanformat.h"
#include "support/calendar.h"

namespace {

using namespace vek::german;
using vektest::Tm;

std::string Printf(const char* format, int a, int b, int c) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

TEST(GermanDigits, FieldsOutsideTheirRangesAsPrintfWritesThem) {
  struct Case {
    std::tm t;
    const char* dateTime;
  };
  const Case cases[] = {
      {Tm(1, 1, 1, 0, 0, 1), "01.01.0001 00:00:01"},
      {Tm(999, 2, 3), "03.02.0999"},
      {Tm(10000, 12, 31, 23, 59, 59), "31.12.10000 23:59:59"},
      {Tm(0, 1, 1, 1, 0, 0), "01.01.0000 01:00:00"},
      {Tm(-5, 1, 1, 1, 0, 0), "01.01.-005 01:00:00"},
      {Tm(-12345, 1, 1), "01.01.-12345"},
      {Tm(2025, 0, 0, 100, 7, 60), "00.00.2025 100:07:60"},
      {Tm(2025, -1, -3, -1, -10, -100), "-3.-1.2025 -1:-10:-100"},
      {Tm(2025, 13, 123, 9, 0, 0), "123.13.2025 09:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateTime);
    EXPECT_EQ(FormatDateTime(c.t), c.dateTime);
  }
  std::tm extreme = Tm(2025, 1, 1, 1, 0, 0);
  extreme.tm_mday = INT_MIN;
  extreme.tm_sec = INT_MAX;
  EXPECT_EQ(FormatDate(extreme), "-2147483648.01.2025");
  EXPECT_EQ(FormatTime(extreme), "01:00:2147483647");
}

TEST(GermanDigits, EveryValueAroundTheRangesMatchesPrintf) {
  for (int v = -1200; v <= 12000; ++v) {
    const std::tm date = Tm(v, 1 + v % 12, v % 40);  // day and month run past their ends too
    ASSERT_EQ(FormatDate(date), Printf("%02d.%02d.%04d", date.tm_mday, date.tm_mon + 1, date.tm_year + 1900))
        << v;
    const std::tm time = Tm(2025, 6, 1, v % 130, v % 61, v);
    ASSERT_EQ(FormatTime(time), Printf("%02d:%02d:%02d", time.tm_hour, time.tm_min, time.tm_sec)) << v;
    const bool midnight = time.tm_hour == 0 && time.tm_min == 0 && time.tm_sec == 0;
    ASSERT_EQ(FormatDateTime(time), midnight ? FormatDate(time) : FormatDate(time) + " " + FormatTime(time))
        << v;
  }
}

}  // namespace
