// The server's session list: ids, IP binding, idle expiry on the program's
// clock, removal while a request still holds the session, walking under lock.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "core/sessionlist.h"
#include "platform/clock.h"
#include "platform/text.h"

namespace {

using namespace std::chrono_literals;
using vek::SessionList;
using vek::clock::FakeClock;

// Tests SessionList on a clock that is moved by hand, so ten minutes of idling pass without
// waiting. The fixture installs clock_ as the program's time before a test and takes it out
// afterwards; the test of the ids needs no clock and does without the fixture. Sessions are handed
// out as shared pointers, so the tests compare what Create and Find return by identity and go on
// using a session that has left the list. The last test works on one list from nine threads and
// checks the sums.
class SessionListTest : public ::testing::Test {
 protected:
  void SetUp() override { vek::clock::SetNowForTests(clock_.fn()); }
  // The clock is a member and goes with the fixture; left installed, it would be asked by later
  // tests of the same process.
  void TearDown() override { vek::clock::SetNowForTests({}); }
  FakeClock clock_{std::chrono::system_clock::from_time_t(1700000000)};
};

TEST(SessionListIds, AreFreshLowerCaseHexOf128Digits) {
  // A set drops repeats, so 200 entries at the end mean 200 different ids.
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    const std::string id = SessionList::NewId();
    ASSERT_EQ(id.size(), 128u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
}

TEST_F(SessionListTest, FindMatchesIdIgnoringCaseAndTheBoundAddress) {
  SessionList list(true);
  auto s = list.Create("192.168.1.20");
  EXPECT_EQ(s->ip(), "192.168.1.20");
  EXPECT_EQ(list.Find(s->id(), "192.168.1.20"), s);
  EXPECT_EQ(list.Find(vek::text::AsciiUpper(s->id()), "192.168.1.20"), s);
  EXPECT_EQ(list.Find(s->id(), "192.168.1.21"), nullptr);
  // One digit short: a part of an id must not match.
  EXPECT_EQ(list.Find(s->id().substr(1), "192.168.1.20"), nullptr);
  EXPECT_EQ(list.Find("", "192.168.1.20"), nullptr);
  // A lookup from another address leaves the session as it is.
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.FindById(s->id()), s);
}

TEST_F(SessionListTest, WithoutIpCheckEverySessionIsBoundToZeroAddress) {
  SessionList list(false);
  auto s = list.Create("192.168.1.20");
  EXPECT_EQ(s->ip(), "0.0.0.0");
  EXPECT_EQ(list.BindAddress("10.0.0.1"), "0.0.0.0");
  EXPECT_EQ(list.Find(s->id(), "10.9.9.9"), s);
}

TEST_F(SessionListTest, SessionExpiresAfterTenMinutesWithoutLookup) {
  SessionList list(true);
  auto kept = list.Create("1.1.1.1");
  auto idle = list.Create("1.1.1.1");
  clock_.Advance(599s);
  ASSERT_EQ(list.Find(kept->id(), "1.1.1.1"), kept);  // refreshes
  clock_.Advance(1s);
  // idle: 600 s since creation, gone; kept: 1 s since its lookup.
  EXPECT_EQ(list.Find(idle->id(), "1.1.1.1"), nullptr);
  EXPECT_EQ(list.Find(kept->id(), "1.1.1.1"), kept);
  EXPECT_EQ(list.size(), 1u);
  // A lookup from a wrong address does not keep it alive.
  clock_.Advance(599s);
  EXPECT_EQ(list.Find(kept->id(), "2.2.2.2"), nullptr);
  clock_.Advance(1s);
  EXPECT_EQ(list.Purge(), 1u);
  EXPECT_EQ(list.Find(kept->id(), "1.1.1.1"), nullptr);
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(SessionListTest, RemovedSessionStaysValidForItsHolder) {
  SessionList list(true);
  // The pointer from Create lives to the end of this statement; after that the list and held own
  // the session, and after Remove held keeps it alive.
  auto held = list.Find(list.Create("1.1.1.1")->id(), "1.1.1.1");
  ASSERT_NE(held, nullptr);
  held->SetValue("benutzer", "mueller");
  EXPECT_TRUE(list.Remove(vek::text::AsciiUpper(held->id())));
  EXPECT_FALSE(list.Remove(held->id()));
  EXPECT_EQ(list.Find(held->id(), "1.1.1.1"), nullptr);
  EXPECT_EQ(list.FindById(held->id()), nullptr);
  // The request that holds it goes on working with it.
  held->SetValue("lageID", "7");
  EXPECT_EQ(held->Value("benutzer"), "mueller");
  // Written as "lageID" and read as "lageid": names of values are found without case.
  EXPECT_EQ(held->Value("lageid"), "7");
}

TEST_F(SessionListTest, ForEachWalksLiveSessionsInCreationOrderAndMayRemove) {
  SessionList list(true);
  std::vector<std::string> created;
  for (int i = 0; i < 5; ++i) created.push_back(list.Create("1.1.1." + std::to_string(i))->id());
  clock_.Advance(300s);
  // These lookups at 300 s start the idle time of 1 and 3 again: at 600 s they are 300 s old, the
  // others 600 s and over the limit.
  list.Find(created[1], "1.1.1.1");
  list.Find(created[3], "1.1.1.3");
  clock_.Advance(300s);  // 0, 2, 4 have expired
  std::vector<std::string> walked;
  list.ForEach([&](const std::shared_ptr<vek::WebSession>& s) {
    walked.push_back(s->id());
    // ForEach must neither block on a lock this thread already holds nor lose its place when the
    // entry it stands on goes away.
    list.Remove(s->id());  // the walker may use the list
  });
  EXPECT_EQ(walked, (std::vector<std::string>{created[1], created[3]}));
  EXPECT_EQ(list.size(), 0u);
}

TEST_F(SessionListTest, ConcurrentCreateFindRemoveKeepTheListConsistent) {
  SessionList list(true);
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const std::string ip = "10.0.0." + std::to_string(t);
      for (int i = 0; i < 200; ++i) {
        auto s = list.Create(ip);
        // Whatever the other threads do, a thread must find the session it has just made: 8
        // threads times 200 rounds give 1600.
        if (list.Find(s->id(), ip) == s) ++found;
        // Odd rounds remove their session, so 100 of 200 stay per thread, 800 in all. The clock
        // stands still, so none of them expires meanwhile.
        if (i % 2) list.Remove(s->id());
      }
    });
  std::thread walker([&] {
    // The values read do not matter; the walk is there to overlap with the creating and removing.
    for (int i = 0; i < 50; ++i) list.ForEach([](const auto& s) { (void)s->Value("benutzer"); });
  });
  for (auto& t : threads) t.join();
  walker.join();
  EXPECT_EQ(found, 1600);
  EXPECT_EQ(list.size(), 800u);
}

}  // namespace
