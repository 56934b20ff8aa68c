// Broken-down times for tests: Tm(2024, 12, 14, 11, 22, 33) is 14.12.2024
// 11:22:33 (month 1-12, year in full, no daylight-saving flag; set tm_isdst
// to -1 before a conversion that should find it out itself).
#pragma once

#include <ctime>

namespace vektest {

inline std::tm Tm(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

}  // namespace vektest
