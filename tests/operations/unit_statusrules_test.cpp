// The status rules on the order text: the default order, a short order and
// suppressed pairs, one table per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/statuschecksum.h"
#include "operations/statusrules.h"

namespace {

using namespace vek::statusrules;

struct OrderCase {
  std::string order, status;
  int position;
  std::string column;
  bool last, secondToLast, busy, clearsReason;
};

TEST(StatusRules, PlacesColumnsEndReleaseAndBusyOnTheOrder) {
  const std::vector<OrderCase> cases = {
      // default order "347812": 3 4 7 8 1 2 stamp STATUS1..STATUS6
      {"347812", "3", 1, "STATUS1", false, false, false, false},
      {"347812", "4", 2, "STATUS2", false, false, true, false},
      {"347812", "7", 3, "STATUS3", false, false, true, false},
      {"347812", "8", 4, "STATUS4", false, false, true, false},
      {"347812", "1", 5, "STATUS5", false, true, false, true},
      {"347812", "2", 6, "STATUS6", true, false, false, true},
      {"347812", "5", 0, "", false, false, false, false},
      {"347812", "6", 0, "", false, false, false, false},
      {"347812", "", 0, "", false, false, false, false},
      // a short order "3412": 1 releases, 2 ends, only 4 is busy
      {"3412", "3", 1, "STATUS1", false, false, false, false},
      {"3412", "4", 2, "STATUS2", false, false, true, false},
      {"3412", "1", 3, "STATUS3", false, true, false, false},
      {"3412", "2", 4, "STATUS4", true, false, false, false},
      {"3412", "7", 0, "", false, false, false, false},
      // a place beyond the six stamp columns stamps nothing
      {"34781290", "9", 7, "", false, true, false, true},
      {"34781290", "0", 8, "", true, false, false, true},
      // an order of one: its status ends; a status outside neither ends nor releases
      {"2", "2", 1, "STATUS1", true, false, false, false},
      {"2", "3", 0, "", false, false, false, false},
      // an empty order
      {"", "3", 0, "", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order + " / " + c.status);
    EXPECT_EQ(Position(c.order, c.status), c.position);
    EXPECT_EQ(StampColumn(Position(c.order, c.status)), c.column);
    EXPECT_EQ(IsLast(c.order, c.status), c.last);
    EXPECT_EQ(IsSecondToLast(c.order, c.status), c.secondToLast);
    EXPECT_EQ(IsBusy(c.order, c.status), c.busy);
    EXPECT_EQ(ClearsNotReadyReason(c.order, c.status), c.clearsReason);
  }
}

TEST(StatusRules, SuppressedPairsAreSubstringsOfTheOption) {
  struct Case {
    std::string option, from, to;
    bool suppressed;
  };
  const std::vector<Case> cases = {
      {"3-4,8-1", "3", "4", true},   {"3-4,8-1", "4", "3", false}, {"3-4,8-1", "8", "1", true},
      {"3-4,8-1", "3", "7", false},  {"3-44-3", "4", "3", true},   {"3-4 4-3", "4", "3", true},
      {"", "3", "4", false},         {"3-4", "", "4", false},      {"3-4", "3", "", false},
      {"13-4", "3", "4", true},  // any occurrence counts, as written in the option
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSuppressed(c.option, c.from, c.to), c.suppressed) << c.option << " " << c.from << "-" << c.to;
}

TEST(StatusRules, ShownNotReadyAndStatusCharacters) {
  EXPECT_TRUE(IsShown("1234678", "6"));
  EXPECT_FALSE(IsShown("1234678", "5"));
  EXPECT_FALSE(IsShown("1234678", ""));
  EXPECT_TRUE(IsNotReady("6", "6"));
  EXPECT_FALSE(IsNotReady("6", "2"));
  EXPECT_FALSE(IsNotReady("", ""));  // a unit without status is not "not ready"
  for (const char* good : {"0", "3", "9"}) EXPECT_TRUE(IsStatusCharacter(good)) << good;
  for (const char* bad : {"", "34", "a", " ", "3 ", "-", "\xC2\xB3"}) EXPECT_FALSE(IsStatusCharacter(bad)) << bad;
}

TEST(StatusRules, DispatchStampReadsTheFixedOrder) {
  // "3" and "4" of "347812", whatever an installation configured.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3", "STATUS1"}, {"4", "STATUS2"}, {"7", ""}, {"1", ""}, {"2", ""}, {"6", ""}, {"", ""}};
  for (const auto& [status, column] : cases) EXPECT_EQ(DispatchStampColumn(status), column) << status;
}

TEST(StatusChecksum, StampAssignmentsOnlyForTheSixColumns) {
  EXPECT_EQ(vek::StatusStampAssignments("STATUS3"),
            "STATUS3 = NOW(), STATUS3_CHECKSUM = SHA2(CONCAT(NOW(), :status, :suffix), 256)");
  for (const char* bad : {"STATUS0", "STATUS7", "STATUS1; DROP TABLE X", "status1", ""})
    EXPECT_THROW(vek::StatusStampAssignments(bad), std::invalid_argument) << bad;
}

}  // namespace
