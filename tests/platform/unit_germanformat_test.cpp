/*
 * Checks German date, time and number texts in both directions, mostly through tables of inputs
 * and expected results. The parsers return optionals, so a case first asserts that there is a
 * value and then looks into it. Parsed dates are compared by formatting them again, which makes
 * those cases depend on FormatDateTime as well. The reading of two-digit years depends on the
 * current time, so that case puts a fake clock in place and takes it away again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/clock.h"
#include "platform/germanformat.h"
#include "support/calendar.h"

namespace {

using namespace vek::german;
using vektest::Tm;

TEST(GermanDates, Formats) {
  EXPECT_EQ(FormatDate(Tm(2025, 3, 7)), "07.03.2025");
  EXPECT_EQ(FormatTime(Tm(2025, 3, 7, 9, 5, 4)), "09:05:04");
  // A time of exactly 00:00:00 is left out of the combined text; one second later it is written in
  // full. A midnight therefore looks the same as a date without a time.
  EXPECT_EQ(FormatDateTime(Tm(2025, 12, 14, 11, 22, 33)), "14.12.2025 11:22:33");
  EXPECT_EQ(FormatDateTime(Tm(2025, 12, 14)), "14.12.2025");
  EXPECT_EQ(FormatDateTime(Tm(2025, 12, 14, 0, 0, 1)), "14.12.2025 00:00:01");
}

// At most 15 significant digits are written, which hides binary noise: 0.1 + 0.2 is
// 0.30000000000000004 and becomes "0,3". A value that needs more than 15 digits before the comma
// switches to an exponent, so 999999999999999 stays plain and 1e15 becomes "1E15". On the small
// side 0.0001 is still plain and 0.00001 is not.
TEST(GermanNumbers, FormatFloatAsDelphiFloatToStr) {
  const std::pair<double, const char*> cases[] = {
      {8.6, "8,6"},
      {0, "0"},
      {-1.5, "-1,5"},
      {100, "100"},
      {123456.789, "123456,789"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3, "0,333333333333333"},
      {2.0 / 3, "0,666666666666667"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1.5e20, "1,5E20"},
      {-2.5e300, "-2,5E300"},
      {0.0001, "0,0001"},
      {0.00012, "0,00012"},
      {0.00001, "1E-5"},
      {1.5e-7, "1,5E-7"},
      {50.12345678901234, "50,1234567890123"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::nan(""), "NAN"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatFloat(v), text) << text;
}

TEST(GermanNumbers, ParseFloatTakesCommaOrPoint) {
  const std::pair<const char*, double> good[] = {
      {"8,6", 8.6}, {"8.6", 8.6}, {" -3 ", -3}, {"+2,5", 2.5}, {",5", 0.5},
      {"5,", 5},    {"1E3", 1000}, {"1,5e-2", 0.015}, {"007", 7},
  };
  for (const auto& [text, v] : good) {
    const auto r = ParseFloat(text);
    ASSERT_TRUE(r.has_value()) << text;
    EXPECT_DOUBLE_EQ(*r, v) << text;
  }
  // Comma and point are both decimal marks and just one may occur, so "1.234,5" with a thousands
  // point is refused and not read as 1234.5. Blanks are dropped at the ends but not inside.
  for (const char* bad : {"", " ", "abc", "1.234,5", "1,2,3", "1e", "e5", "1 2", "inf", "nan", "-",
                          "0x10", "12abc"})
    EXPECT_FALSE(ParseFloat(bad).has_value()) << bad;
}

TEST(GermanDates, ParseDateTime) {
  struct Case {
    const char* text;
    int y, mo, d, h, mi, s;
  };
  const Case good[] = {
      {"14.12.2024 11:22", 2024, 12, 14, 11, 22, 0},
      {"14.12.2024 11:22:33", 2024, 12, 14, 11, 22, 33},
      {"14.12.2024", 2024, 12, 14, 0, 0, 0},
      {"1.2.2025 7:05", 2025, 2, 1, 7, 5, 0},
      {"29.02.2024 23:59:59", 2024, 2, 29, 23, 59, 59},
  };
  for (const auto& c : good) {
    const auto t = ParseDateTime(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(FormatDateTime(*t), FormatDateTime(Tm(c.y, c.mo, c.d, c.h, c.mi, c.s))) << c.text;
  }
  const auto t = ParseDateTime("14.12.2025");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->tm_wday, 0);  // a Sunday
  // tm_yday counts from 0: 334 days lie before December 2025, plus 13 before the 14th.
  EXPECT_EQ(t->tm_yday, 347);
  // Turned into a time point it is that local midnight.
  const std::tm back = vek::clock::LocalTime(vek::clock::FromLocalTime(*t));
  EXPECT_EQ(FormatDateTime(back), "14.12.2025");

  // Days are checked against their month and year (2023 has no 29 February), hours end at 23, and
  // an hour without minutes is no time.
  for (const char* bad : {"", "31.04.2025", "29.02.2023", "14.13.2025", "00.01.2025",
                          "14.12.2025 24:00", "14.12.2025 10:60", "14.12.2025 10:00:60",
                          "14.12.2025 10", "14-12-2025", "2025.12.14", "14.12.202", "14.12.2025x",
                          "14.12.2025 10:00:00:00", "140.12.2025"})
    EXPECT_FALSE(ParseDateTime(bad).has_value()) << bad;
}

TEST(GermanDates, TwoDigitYearsLieWithinFiftyYears) {
  vek::clock::FakeClock fake(vek::clock::FromLocalTime(Tm(2025, 6, 1, 12)));
  vek::clock::SetNowForTests(fake.fn());
  const auto a = ParseDateTime("14.12.24");
  const auto b = ParseDateTime("14.12.80");
  // The real clock comes back before the assertions, since a failing ASSERT leaves the test at
  // once and would keep the fake installed. With now in 2025, 24 gives 2024; 80 would be 55 years
  // ahead as 2080, so it becomes 1980, 45 years back.
  vek::clock::SetNowForTests({});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(FormatDate(*a), "14.12.2024");
  EXPECT_EQ(FormatDate(*b), "14.12.1980");
}

}  // namespace
