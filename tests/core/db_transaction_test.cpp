// Short transactions with their retry on the real server: a deadlock forced
// between two writers and a lock wait that runs out are tried again until
// both writers' work is stored once; conflicts that never end and other
// failures leave nothing; a body inside a caller's transaction is part of it.
// Both roads: the single server's (no savepoint mark) and a Galera node's
// (the mark, here on a pool that marks every transaction).
#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "support/logcapture.h"
#include "support/suitedatabase.h"

namespace {

using namespace std::chrono_literals;

class Transactions : public vektest::SuiteDatabaseTest<Transactions, false> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec("CREATE TABLE KONTEN (ID INT PRIMARY KEY, WERT INT NOT NULL) ENGINE=InnoDB");
    db_->Exec("CREATE TABLE ZEILEN (ID INT AUTO_INCREMENT PRIMARY KEY, TEXT VARCHAR(20)) ENGINE=InnoDB");
    vek::DbPoolOptions options;
    options.markEveryTransaction = true;
    marking_ = new vek::DbPool(db_->settings(), options);
  }
  static void TearDownTestSuite() {
    delete marking_;
    marking_ = nullptr;
    SuiteDatabaseTest::TearDownTestSuite();
  }
  void SetUp() override { Reset(); }
  static void Reset() {
    db_->Exec("DELETE FROM KONTEN");
    db_->Exec("DELETE FROM ZEILEN");
    db_->Exec("INSERT INTO KONTEN VALUES (1, 0), (2, 0)");
  }
  struct Road {
    const char* name;
    vek::DbPool* pool;
  };
  // The pool of this server's own road, and the one with the mark.
  static std::vector<Road> Roads() { return {{"server's own", pool()}, {"marked", marking_}}; }
  static inline vek::DbPool* marking_ = nullptr;
  static void Add(vek::Connection& con, int id) {
    vek::ExecuteSQL(con, "UPDATE KONTEN SET WERT = WERT + 1 WHERE ID = :param1", {vek::DbValue(id)});
  }
  vektest::LogCapture log_;
};

// Each writer takes its first row, waits until the other has taken its
// own, then wants the other's: one of them is chosen as the victim. The
// body either passes the deadlock on or tolerates it and goes on writing a
// line: the server has ended its transaction, so what it writes then must
// not be committed as the run's, and the run is tried again.
TEST_F(Transactions, AForcedDeadlockIsTriedAgainAndBothWritersAreStoredOnce) {
  for (const Road& road : Roads()) {
    for (const bool tolerate : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (tolerate ? ", the body tolerates the error" : ""));
      Reset();
      log_.Mark();
      std::latch firstRowsTaken(2);
      std::atomic<int> runs{0};
      auto writer = [&](int first, int second) {
        auto con = road.pool->Acquire();
        bool waited = false;
        vek::RunTransaction(*con, [&](vek::Connection& c) {
          ++runs;
          Add(c, first);
          if (!waited) {
            waited = true;
            firstRowsTaken.arrive_and_wait();
          }
          try {
            Add(c, second);
          } catch (const vek::DbError&) {
            if (!tolerate) throw;
          }
          if (tolerate) vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('danach')");
        });
      };
      std::exception_ptr failure;
      auto guarded = [&](int a, int b) {
        try {
          writer(a, b);
        } catch (...) {
          failure = std::current_exception();
        }
      };
      std::thread one(guarded, 1, 2), two(guarded, 2, 1);
      one.join();
      two.join();
      ASSERT_FALSE(failure) << log_.SinceMark();
      EXPECT_EQ(runs.load(), 3) << "the victim runs once more";
      EXPECT_EQ(db_->Rows("SELECT ID, WERT FROM KONTEN ORDER BY ID"),
                (std::vector<std::vector<std::string>>{{"1", "2"}, {"2", "2"}}));
      EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM ZEILEN"), tolerate ? "2" : "0");
      EXPECT_NE(log_.SinceMark().find("Transaktion nach Konflikt wiederholt (Versuch 2): "), std::string::npos)
          << log_.SinceMark();
    }
  }
}

TEST_F(Transactions, ALockWaitThatRunsOutIsTriedAgain) {
  auto holder = pool()->Acquire();
  holder->StartTransaction();
  Add(*holder, 1);
  std::atomic<int> runs{0};
  std::exception_ptr failure;
  std::thread waiter([&] {
    try {
      auto con = pool()->Acquire();
      con->Execute("SET SESSION innodb_lock_wait_timeout = 1");
      vek::RunTransaction(*con, [&](vek::Connection& c) {
        ++runs;
        Add(c, 1);
      });
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // The holder lets go only after the waiter's first try has run out.
  const auto guard = std::chrono::steady_clock::now() + 60s;
  while (runs.load() < 2 && std::chrono::steady_clock::now() < guard) std::this_thread::sleep_for(10ms);
  holder->Commit();
  waiter.join();
  ASSERT_FALSE(failure);
  EXPECT_GE(runs.load(), 2);
  EXPECT_EQ(db_->Scalar("SELECT WERT FROM KONTEN WHERE ID = 1"), "2");
}

TEST_F(Transactions, EndlessConflictsAndOtherFailuresLeaveNothing) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    int expectedRuns;
  };
  const vek::RetryPolicy policy{.attempts = 4, .pause = 1ms, .maxPause = 2ms};
  const Case cases[] = {
      {"conflict every time", [] { throw vek::TransactionConflict("Nummer vergeben"); }, 4},
      {"duplicate key of the server", [] { throw vek::DbError("Duplicate entry", 1062); }, 1},
      {"failure outside the database", [] { throw std::runtime_error("kaputt"); }, 1},
  };
  for (const Case& c : cases) {
    auto con = pool()->Acquire();
    int runs = 0;
    EXPECT_ANY_THROW(vek::RunTransaction(
        *con,
        [&](vek::Connection& t) {
          ++runs;
          vek::ExecuteSQL(t, "INSERT INTO ZEILEN (TEXT) VALUES ('halb')");
          c.fail();
        },
        policy))
        << c.name;
    EXPECT_EQ(runs, c.expectedRuns) << c.name;
    EXPECT_FALSE(con->InTransaction()) << c.name;
    EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM ZEILEN"), "0") << c.name;
  }
}

// A cluster node may roll a transaction back under its client and report it
// on none of the statements that follow (a statement prepare swallows it):
// here the body's own ROLLBACK stands in for that. What the body writes
// after it must not be stored on its own, and the body runs again.
TEST_F(Transactions, ATransactionEndedUnderTheBodyIsTriedAgainAndNothingOfItStays) {
  auto con = marking_->Acquire();
  ASSERT_TRUE(con->NeedsTransactionMark());
  int runs = 0;
  vek::RunTransaction(*con, [&](vek::Connection& c) {
    ++runs;
    vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('vorher')");
    if (runs == 1) c.Execute("ROLLBACK");
    vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('nachher')");
    // a nested short transaction joins, also after the end
    vek::RunTransaction(c, [](vek::Connection& n) { Add(n, 1); });
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(db_->Rows("SELECT TEXT FROM ZEILEN ORDER BY ID"),
            (std::vector<std::vector<std::string>>{{"vorher"}, {"nachher"}}));
  EXPECT_EQ(db_->Scalar("SELECT WERT FROM KONTEN WHERE ID = 1"), "1");
  EXPECT_NE(log_.Text().find("(Versuch 2): Die Transaktion wurde vom Datenbankserver"), std::string::npos)
      << log_.Text();
  // The connection is left as it was found: autocommit on, no transaction.
  EXPECT_FALSE(con->InTransaction());
  vek::ExecuteSQL(*con, "INSERT INTO ZEILEN (TEXT) VALUES ('danach')");
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM ZEILEN WHERE TEXT = 'danach'"), "1");
}

// A run around its body: autocommit off and on again (which commits) on
// every road, and the mark set and released on the marked one alone; the
// pool's own road is the one the server's answer asks for.
TEST_F(Transactions, EachRoadCostsItsStatementsAndCommitsOnce) {
  const bool node = db_->Scalar("SELECT @@wsrep_on") != "0";
  for (const Road& road : Roads()) {
    SCOPED_TRACE(road.name);
    Reset();
    auto con = road.pool->Acquire();
    const bool marked = road.pool == marking_ || node;
    EXPECT_EQ(con->NeedsTransactionMark(), marked);
    auto counters = [&] {
      std::vector<long long> out;
      for (const char* name : {"Com_set_option", "Com_savepoint", "Com_release_savepoint", "Com_insert"}) {
        auto q = vek::OpenQuery(*con, std::string("SHOW SESSION STATUS LIKE '") + name + "'");
        out.push_back(q->Field(1).AsInteger());
      }
      return out;
    };
    const std::vector<long long> before = counters();
    vek::RunTransaction(*con, [](vek::Connection& c) {
      vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('eins')");
      vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('zwei')");
      EXPECT_TRUE(c.InTransaction());
    });
    const std::vector<long long> after = counters();
    const long long mark = marked ? 1 : 0;
    const std::vector<long long> want = {2, mark, mark, 2};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(after[i] - before[i], want[i]) << i;
    EXPECT_FALSE(con->InTransaction());
    // committed: another connection sees both rows
    EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(TEXT ORDER BY ID) FROM ZEILEN"), "eins,zwei");
    // and a failing body leaves nothing on this road either
    EXPECT_THROW(vek::RunTransaction(*con,
                                     [](vek::Connection& c) {
                                       vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('drei')");
                                       throw vek::DbError("kaputt", 1062);
                                     }),
                 vek::DbError);
    EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM ZEILEN"), "2");
    EXPECT_FALSE(con->InTransaction());
  }
}

TEST_F(Transactions, InsideACallersTransactionTheBodyIsPartOfIt) {
  auto con = pool()->Acquire();
  con->StartTransaction();
  const int got = vek::RunTransaction(*con, [](vek::Connection& c) {
    vek::ExecuteSQL(c, "INSERT INTO ZEILEN (TEXT) VALUES ('innen')");
    return 7;
  });
  EXPECT_EQ(got, 7);
  ASSERT_TRUE(con->InTransaction()) << "the inner run must not commit";
  con->Rollback();
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM ZEILEN"), "0");
}

}  // namespace
