// The session timer against the database: the activity columns of the
// sessions' command functions, with time moved through the clock seam.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/db.h"
#include "core/sessionadmin.h"
#include "core/sessionlist.h"
#include "platform/clock.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

using namespace std::chrono_literals;

struct SessionTimer : ::testing::Test {
  vektest::TestDatabase db;
  vek::clock::FakeClock fake{std::chrono::system_clock::now()};
  vek::SessionList list{true};

  void SetUp() override {
    vek::clock::SetNowForTests(fake.fn());
    db.Exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERACTIVE, LAST_USER) VALUES "
            "('ELW 1', 0, NULL), ('ELW 2', 0, 'alt'), ('Stab', 0, NULL)");
  }
  void TearDown() override { vek::clock::SetNowForTests({}); }

  std::shared_ptr<vek::WebSession> Login(const char* user, const char* funktion) {
    auto s = list.Create("127.0.0.1");
    s->SetValue("benutzer", user);
    s->SetValue("funktion", funktion);
    return s;
  }
  std::string Row(const char* funktion) {
    return db.Scalar(std::string("SELECT CONCAT(USERACTIVE, '|', IFNULL(LAST_USER, 'NULL'), '|', "
                                 "IFNULL(LAST_ACTIVE > NOW() - INTERVAL 1 MINUTE, 'NULL')) "
                                 "FROM LF_FUNKTIONEN WHERE FUNKTION = '") + funktion + "'");
  }
};

TEST_F(SessionTimer, MarksEveryLiveSessionsFunctionLaterSessionGivesTheUser) {
  Login("erster", "ELW 1");
  Login("zweiter", "ELW 1");
  Login("o'brien", "Stab");
  vek::sessiontimerTimer(list, &db.pool());
  EXPECT_EQ(Row("ELW 1"), "1|zweiter|1");
  EXPECT_EQ(Row("Stab"), "1|o'brien|1");
  EXPECT_EQ(Row("ELW 2"), "0|alt|NULL");
}

TEST_F(SessionTimer, ExpiredSessionsAndNoSessionsChangeNothing) {
  vek::sessiontimerTimer(list, &db.pool());
  EXPECT_EQ(Row("ELW 1"), "0|NULL|NULL");

  Login("weg", "ELW 2");
  fake.Advance(11min);  // past the 10 minutes without a request
  auto fresh = Login("da", "Stab");
  vek::sessiontimerTimer(list, &db.pool());
  EXPECT_EQ(Row("ELW 2"), "0|alt|NULL");
  EXPECT_EQ(Row("Stab"), "1|da|1");
}

TEST_F(SessionTimer, ListIsNotLockedWhileTheDatabaseIsWritten) {
  // Another connection holds the row lock, so the timer's update waits;
  // meanwhile a request thread must still find its session.
  auto s = Login("u", "ELW 1");
  auto holder = db.pool().Acquire();
  vek::ExecuteSQL(*holder, "START TRANSACTION");
  vek::ExecuteSQL(*holder, "SELECT * FROM LF_FUNKTIONEN WHERE FUNKTION = 'ELW 1' FOR UPDATE");
  std::thread timer([&] { vek::sessiontimerTimer(list, &db.pool()); });
  std::this_thread::sleep_for(500ms);
  auto lookup = std::async(std::launch::async, [&] { return list.Find(s->id(), "127.0.0.1"); });
  const bool found = lookup.wait_for(3s) == std::future_status::ready;
  vek::ExecuteSQL(*holder, "COMMIT");
  timer.join();
  EXPECT_TRUE(found);
  EXPECT_NE(lookup.get(), nullptr);
  EXPECT_EQ(Row("ELW 1"), "1|u|1");
}

TEST_F(SessionTimer, LaterSessionGivesTheUserAcrossLetterCaseAndStatements) {
  // More functions than one statement takes: "f0" stands in the first
  // statement, "F0" of a later session in the last; the database takes both
  // for the same row.
  const std::size_t n = vek::kFunctionsPerStatement + 100;
  std::string rows;
  for (std::size_t i = 0; i < n; ++i)
    rows += (i ? ",('F" : "('F") + std::to_string(i) + "', 0)";
  db.Exec("INSERT INTO LF_FUNKTIONEN (FUNKTION, USERACTIVE) VALUES " + rows);
  Login("frueh", "f0");
  for (std::size_t i = 1; i < n; ++i) Login(("u" + std::to_string(i)).c_str(), ("F" + std::to_string(i)).c_str());
  Login("spaet", "F0");
  Login("zweiter", "elw 1");  // the same row as "ELW 1" below, but later
  Login("erster", "ELW 1");
  Login("dritter", "Stab");
  Login("vierter", "stab");
  vek::sessiontimerTimer(list, &db.pool());
  EXPECT_EQ(Row("F0"), "1|spaet|1");
  EXPECT_EQ(Row("F1"), "1|u1|1");
  EXPECT_EQ(Row(("F" + std::to_string(n - 1)).c_str()), "1|u" + std::to_string(n - 1) + "|1");
  EXPECT_EQ(Row("ELW 1"), "1|erster|1");
  EXPECT_EQ(Row("Stab"), "1|vierter|1");
  EXPECT_EQ(Row("ELW 2"), "0|alt|NULL");
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM LF_FUNKTIONEN WHERE USERACTIVE = 1"), std::to_string(n + 2));
}

TEST(SessionTimerThread, RoundRunsAsideOneAtATimeAndNoneAfterStop) {
  vek::SessionTimerThread rounds;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  auto blocked = [&] {
    released.wait();
    ++ran;
  };
  ASSERT_TRUE(rounds.Start(blocked));   // returns while the round waits
  EXPECT_FALSE(rounds.Start(blocked));  // the round before still runs
  release.set_value();
  rounds.Wait();
  EXPECT_EQ(ran.load(), 1);
  ASSERT_TRUE(rounds.Start([&] { ++ran; }));
  rounds.Stop();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(rounds.Start([&] { ++ran; }));
  EXPECT_EQ(ran.load(), 2);
}

}  // namespace
