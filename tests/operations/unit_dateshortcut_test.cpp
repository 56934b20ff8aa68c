// Birth-date shortcuts of the patient forms against a fixed today.
#include <gtest/gtest.h>

#include <string>

#include "operations/dateshortcut.h"
#include "platform/clock.h"
#include "support/calendar.h"

namespace vek {
namespace {

class DateShortcut : public ::testing::Test {
 protected:
  void SetToday(int year, int month, int day) {
    std::tm t = vektest::Tm(year, month, day, 10, 30);
    t.tm_isdst = -1;
    clock_.Set(clock::FromLocalTime(t));
  }
  void SetUp() override { clock::SetNowForTests(clock_.fn()); }
  void TearDown() override { clock::SetNowForTests({}); }

  clock::FakeClock clock_{clock::Now()};
};

TEST_F(DateShortcut, OnAFridayIn2026) {
  SetToday(2026, 2, 27);  // a Friday; 2026 is no leap year
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {
      {"", ""},
      {"h", "27.02.2026"},
      {"+", "28.02.2026"},
      {"++", "01.03.2026"},
      {"+++", "02.03.2026"},
      {"-", "26.02.2026"},
      {"---", "24.02.2026"},
      // compared exactly
      {"H", "H"},
      {"++++", "++++"},
      {"+-", "+-"},
      {"h ", "h "},
      // the next such weekday, one to seven days ahead, any letter case
      {"sa", "28.02.2026"},
      {"so", "01.03.2026"},
      {"Mo", "02.03.2026"},
      {"di", "03.03.2026"},
      {"MI", "04.03.2026"},
      {"do", "05.03.2026"},
      {"fr", "06.03.2026"},
      {"Fr", "06.03.2026"},
      // six digits get the century: the current year and before are 20yy
      {"010190", "01.01.1990"},
      {"010126", "01.01.2026"},
      {"010127", "01.01.1927"},
      {"311299", "31.12.1999"},
      {"01011990", "01.01.1990"},
      // no valid date: returned dotted
      {"320190", "32.01.1990"},
      {"123", "12.3."},
      {"1,2,34", "1,.2,.1934"},
      // typed with dots, or words: as typed
      {"1.1.1990", "1.1.1990"},
      {"01.01.90", "01.01.90"},
      {"Müller", "Müller"},
      {"12a190", "12a190"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDateShortcut(c.typed), c.expected) << "\"" << c.typed << "\"";
}

TEST_F(DateShortcut, CenturyAndWeekdayAtTheTurnOfTheYear) {
  SetToday(2000, 12, 31);  // a Sunday
  EXPECT_EQ(ParseDateShortcut("010100"), "01.01.2000");
  EXPECT_EQ(ParseDateShortcut("010101"), "01.01.1901");
  EXPECT_EQ(ParseDateShortcut("so"), "07.01.2001");
  EXPECT_EQ(ParseDateShortcut("mo"), "01.01.2001");
  EXPECT_EQ(ParseDateShortcut("+"), "01.01.2001");
  SetToday(2024, 3, 1);
  EXPECT_EQ(ParseDateShortcut("-"), "29.02.2024");
  EXPECT_EQ(ParseDateShortcut("290224"), "29.02.2024");
}

}  // namespace
}  // namespace vek
