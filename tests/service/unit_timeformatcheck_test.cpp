// The regional-format check: which formats pass, and what a failed check
// logs, records and sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/logfile.h"
#include "platform/clock.h"
#include "service/timeformatcheck.h"
#include "support/calendar.h"
#include "support/logcapture.h"
#include "support/scopedenv.h"

namespace {

// Tests the German regional-format check in three layers: fixed time and date texts, samples
// rendered from a named locale, and the complete check run against a sink. The fixture fills the
// sink with two lambdas, one keeping each message and answering an ID, the other keeping each
// telegram. A failed check has to record the warning first, because its telegram carries the ID
// that comes back.
TEST(RegionalFormat, TextsThatPassAndFail) {
  struct Case {
    const char* time;
    const char* date;
    bool german;
  };
  // An AM/PM mark in either letter case fails even beside a German date. Dots in the time and a
  // month name pass, so the check is looser than one fixed pattern.
  const Case cases[] = {
      {"14:03:22", "14.12.2025", true},  {"14:03:22", "14.12.25", true},
      {"02:03:22 PM", "14.12.2025", false}, {"2:03:22 am", "14.12.2025", false},
      {"14:03:22", "2025-12-14", false},  {"14:03:22", "12/14/2025", false},
      {"14.03.22", "14 Dez 2025", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vek::IsRegionalFormatGerman({c.time, c.date}), c.german) << c.time << " " << c.date;
  }
}

TEST(RegionalFormat, SampleFollowsTheLocale) {
  std::tm tm = vektest::Tm(2025, 12, 14, 15, 4, 5);
  // A negative tm_isdst means that it is unknown whether daylight saving applies, so no fixed
  // offset is claimed for the date.
  tm.tm_isdst = -1;
  auto t = vek::clock::FromLocalTime(tm);
  auto de = vek::FormatRegionalSample(t, "de_DE.UTF-8");
  EXPECT_EQ(de.time, "15:04:05");
  EXPECT_EQ(de.date, "14.12.2025");
  EXPECT_TRUE(vek::IsRegionalFormatGerman(de));
  auto c = vek::FormatRegionalSample(t, "C");
  // The "C" locale puts the month first and shortens the year, so 14 December 2025 becomes
  // 12/14/25.
  EXPECT_EQ(c.date, "12/14/25");
  EXPECT_FALSE(vek::IsRegionalFormatGerman(c));
  // A locale that is not installed counts as "C".
  auto none = vek::FormatRegionalSample(t, "xx_YY.UTF-8");
  EXPECT_EQ(none.date, "12/14/25");
}

class TimeFormatCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // id_ is read when the lambda runs, not when SetUp installs it.
    sink_.insert = [this](const std::string& m) {
      rows_.push_back(m);
      return id_;
    };
    sink_.send = [this](std::string_view t) { sent_.emplace_back(t); };
  }
  std::string Log() const { return log_.Bytes(); }

  vektest::LogCapture log_{7};
  vek::SystemMessageSink sink_;
  std::vector<std::string> rows_;
  std::vector<std::string> sent_;
  std::string id_ = "42";
};

TEST_F(TimeFormatCheckTest, FailedCheckLogsRecordsAndAnnounces) {
  EXPECT_FALSE(vek::checkTimeFormat(sink_, "C"));
  const std::string warning =
      "ACHTUNG: Das Regionsformat Ihres Windowssystems steht für den Systembenutzer noch nicht "
      "auf dem deutschen Länderschema. Bitte stellen Sie dies entsprechend um. Siehe dazu: " +
      std::string(vek::kRegionalFormatHelpUrl);
  EXPECT_EQ(vek::RegionalFormatWarning(), warning);
  // ASSERT ends the test here, as rows_[0] on an empty vector would be undefined behaviour.
  ASSERT_EQ(rows_.size(), 1u);
  EXPECT_EQ(rows_[0], warning);
  EXPECT_EQ(sent_, (std::vector<std::string>{"UPDATE|SYSMESSAGE|42"}));
  // The log is written in Windows-1252; compare the ASCII head of the line.
  EXPECT_NE(Log().find("| FEHLER    | ACHTUNG: Das Regionsformat Ihres Windowssystems steht f"),
            std::string::npos)
      << Log();
}

TEST_F(TimeFormatCheckTest, GermanFormatGivesNothing) {
  EXPECT_TRUE(vek::checkTimeFormat(sink_, "de_DE.UTF-8"));
  EXPECT_TRUE(rows_.empty());
  EXPECT_TRUE(sent_.empty());
  EXPECT_EQ(Log().find("ACHTUNG"), std::string::npos);
}

TEST_F(TimeFormatCheckTest, EnvironmentDecidesByDefault) {
  vektest::ScopedEnv lcAll("LC_ALL", "de_DE.UTF-8");
  EXPECT_TRUE(vek::checkTimeFormat(sink_));
  {
    // LC_ALL outranks LANG and the single LC_ variables, so this inner value alone turns the
    // result.
    vektest::ScopedEnv c("LC_ALL", "C");
    EXPECT_FALSE(vek::checkTimeFormat(sink_));
  }
  // The one row comes from the check under "C"; the German one before it added none.
  EXPECT_EQ(rows_.size(), 1u);
}

TEST_F(TimeFormatCheckTest, RowThatCannotBeWrittenEndsTheCheckWithAnError) {
  sink_.insert = [](const std::string&) -> std::string {
    throw std::runtime_error("Datenbank nicht erreichbar");
  };
  EXPECT_THROW(vek::checkTimeFormat(sink_, "C"), std::runtime_error);
  EXPECT_TRUE(sent_.empty());
  // No ID: no telegram either.
  sink_.insert = [](const std::string&) { return std::string(); };
  EXPECT_THROW(vek::checkTimeFormat(sink_, "C"), std::runtime_error);
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
