// The connection pool against the real server: the limit of 115, the live
// counter, dead connections, transactions left open, an unreachable server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db.h"
#include "platform/ini.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "support/testdatabase.h"

namespace {

using namespace std::chrono_literals;

int CountOccurrences(const std::string& hay, const std::string& needle) {
  int n = 0;
  for (auto p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// Server connections whose current database is the test database (the
// fixture's own administrative connection not counted).
int ServerConnections(vektest::TestDatabase& db) {
  return std::stoi(db.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = '" + db.name() +
                             "' AND ID <> CONNECTION_ID()"));
}

// KILL a server connection and wait until the server has closed it.
void KillAndWait(vektest::TestDatabase& db, unsigned long id) {
  db.Exec("KILL " + std::to_string(id));
  for (int i = 0; i < 100; ++i) {
    if (db.Scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id)) == "0")
      return;
    std::this_thread::sleep_for(50ms);
  }
  FAIL() << "connection " << id << " still there";
}

TEST(DbPool, LimitOf115With120Threads) {
  vektest::TestDatabase db({.schema = false});
  vektest::LogCapture log;
  vek::DbPool pool(db.settings(), {.maxConnections = 115, .checkoutWait = 1500ms});
  ASSERT_EQ(vek::DbPool::kMaxConnections, 115);

  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  int ok = 0, failed = 0;
  std::vector<std::chrono::milliseconds> failWaits;
  std::vector<std::thread> threads;
  for (int i = 0; i < 120; ++i) {
    threads.emplace_back([&] {
      const auto start = std::chrono::steady_clock::now();
      try {
        auto con = pool.Acquire();
        auto q = vek::OpenQuery(*con, "SELECT 1");
        std::unique_lock lk(mu);
        ++ok;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
      } catch (const vek::DbError&) {
        std::lock_guard lk(mu);
        ++failed;
        failWaits.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        cv.notify_all();
      }
    });
  }
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, 60s, [&] { return ok + failed == 120; }));
    EXPECT_EQ(ok, 115);
    EXPECT_EQ(failed, 5);
    for (auto w : failWaits) EXPECT_GE(w.count(), 1400);  // they waited before giving up
  }
  EXPECT_EQ(pool.InUse(), 115);
  EXPECT_EQ(pool.Open(), 115);
  EXPECT_EQ(ServerConnections(db), 115);
  {
    std::lock_guard lk(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  EXPECT_LE(pool.PeakOpen(), 115);
  EXPECT_EQ(pool.InUse(), 0);
  EXPECT_EQ(pool.Idle(), 115);  // all given back, none lost
  EXPECT_EQ(CountOccurrences(log.Text(), "Keine freie Datenbankverbindung nach 1500 ms"), 5);
}

TEST(DbPool, WaitingCheckoutGetsAConnectionGivenBack) {
  vektest::TestDatabase db({.schema = false});
  vek::DbPool pool(db.settings(), {.maxConnections = 2, .checkoutWait = 5000ms});
  auto a = pool.Acquire();
  auto b = pool.Acquire();
  const unsigned long idA = a->ServerThreadId();
  std::thread giver([&] {
    std::this_thread::sleep_for(300ms);
    a.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  auto c = pool.Acquire();
  const auto waited = std::chrono::steady_clock::now() - start;
  giver.join();
  EXPECT_GE(waited, 250ms);
  EXPECT_EQ(c->ServerThreadId(), idA);  // the same connection, reused
  EXPECT_EQ(pool.Open(), 2);
}

// A thread goes on with the connection it gave back, even when another
// thread gave one back after it; a thread without one of its own idle gets
// the most recently used.
TEST(DbPool, AThreadGetsBackTheConnectionItGaveBack) {
  vektest::TestDatabase db({.schema = false});
  vek::DbPool pool(db.settings(), {.maxConnections = 4});
  auto a = pool.Acquire();
  const unsigned long x = a->ServerThreadId();
  auto b = pool.Acquire();
  const unsigned long y = b->ServerThreadId();
  a.reset();                               // given back by this thread
  std::thread([&] { b.reset(); }).join();  // then one by another thread
  unsigned long fresh = 0;
  std::thread([&] { fresh = pool.Acquire()->ServerThreadId(); }).join();
  EXPECT_EQ(fresh, y);
  EXPECT_EQ(pool.Acquire()->ServerThreadId(), x);
  EXPECT_EQ(pool.Open(), 2);
}

TEST(DbPool, LiveCounterOfTheVekDefinition) {
  vektest::TestDatabase db({.schema = false});
  EXPECT_EQ(vek::DbConnectionsInUse(), 0);
  db.RegisterVek();
  EXPECT_TRUE(vek::ConnectionManagerActive());
  {
    auto a = vek::NewConnection();
    auto b = vek::NewConnection();
    auto c = vek::NewConnection();
    EXPECT_EQ(vek::DbConnectionsInUse(), 3);
    EXPECT_EQ(vek::GetSQLField("SELECT DATABASE()"), db.name());
    EXPECT_EQ(vek::DbConnectionsInUse(), 3);
  }
  EXPECT_EQ(vek::DbConnectionsInUse(), 0);
  EXPECT_EQ(vek::VekPool()->Idle(), 4);  // GetSQLField needed a fourth
}

TEST(DbPool, WithoutTheDefinitionEveryCallLogsAndFails) {
  vek::UnregisterConnectionDef();
  vektest::LogCapture log;
  EXPECT_FALSE(vek::ConnectionManagerActive());
  EXPECT_THROW(vek::NewConnection(), vek::DbError);
  EXPECT_EQ(vek::GetSQLField("SELECT 1"), "");
  const std::string text = log.Text();
  EXPECT_EQ(CountOccurrences(text, " FDManager nicht aktiv"), 2);
  EXPECT_NE(text.find("Fehler bei Get-SQL Field. \"SELECT 1: "), std::string::npos) << text;
}

TEST(DbPool, IdleConnectionClosedByTheServerIsReplaced) {
  vektest::TestDatabase db({.schema = false});
  vektest::LogCapture log;
  vek::DbPool pool(db.settings());
  unsigned long killed = 0;
  {
    auto con = pool.Acquire();
    killed = con->ServerThreadId();
  }
  KillAndWait(db, killed);
  std::this_thread::sleep_for(vek::DbPoolOptions{}.checkAfter + 100ms);
  const std::string now = vek::GetSQLField("SELECT CONNECTION_ID()", &pool);
  EXPECT_NE(now, "");
  EXPECT_NE(now, std::to_string(killed));
  EXPECT_EQ(pool.Open(), 1);

  // The server's own idle time-out ends a connection the same way.
  unsigned long timedOut = 0;
  {
    auto con = pool.Acquire();
    timedOut = con->ServerThreadId();
    vek::ExecuteSQL(*con, "SET SESSION wait_timeout = 1");
  }
  std::this_thread::sleep_for(2500ms);
  const std::string after = vek::GetSQLField("SELECT CONNECTION_ID()", &pool);
  EXPECT_NE(after, "");
  EXPECT_NE(after, std::to_string(timedOut));
  EXPECT_EQ(log.Text(), "");
}

TEST(DbPool, ConnectionKilledWhileInUseNeverReturns) {
  vektest::TestDatabase db({.schema = false});
  vek::DbPool pool(db.settings());
  auto con = pool.Acquire();
  KillAndWait(db, con->ServerThreadId());
  EXPECT_THROW(vek::ExecuteSQL(*con, "SELECT 1"), vek::DbError);
  EXPECT_TRUE(con->IsBroken());
  con.reset();
  EXPECT_EQ(pool.Open(), 0);
  EXPECT_EQ(pool.InUse(), 0);
  EXPECT_EQ(vek::GetSQLField("SELECT 7", &pool), "7");
}

TEST(DbPool, OpenTransactionIsRolledBackAtCheckIn) {
  vektest::TestDatabase db({.schema = false});
  db.Exec("CREATE TABLE tx (N INT) ENGINE=InnoDB");
  vek::DbPool pool(db.settings());
  unsigned long id = 0;
  {
    auto con = pool.Acquire();
    id = con->ServerThreadId();
    con->StartTransaction();
    vek::ExecuteSQL(*con, "INSERT INTO tx VALUES (1)");
    EXPECT_TRUE(con->InTransaction());
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM tx"), "0");
  {
    auto con = pool.Acquire();
    EXPECT_EQ(con->ServerThreadId(), id);
    EXPECT_FALSE(con->InTransaction());
    vek::ExecuteSQL(*con, "SET autocommit = 0");
    vek::ExecuteSQL(*con, "INSERT INTO tx VALUES (2)");
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM tx"), "0");
  {
    auto con = pool.Acquire();
    EXPECT_EQ(con->ServerThreadId(), id);
    EXPECT_EQ(vek::OpenQuery(*con, "SELECT @@autocommit")->Field(0).AsString(), "1");
    vek::ExecuteSQL(*con, "INSERT INTO tx VALUES (3)");
  }
  EXPECT_EQ(db.Scalar("SELECT GROUP_CONCAT(N) FROM tx"), "3");
  // A committed transaction stays.
  {
    auto con = pool.Acquire();
    con->StartTransaction();
    vek::ExecuteSQL(*con, "INSERT INTO tx VALUES (4)");
    con->Commit();
  }
  EXPECT_EQ(db.Scalar("SELECT COUNT(*) FROM tx"), "2");
}

unsigned short ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST(DbPool, UnreachableServerOrWrongPasswordIsLoggedWithoutThePassword) {
  vektest::LogCapture log;
  vek::DbSettings s = vektest::TestDbServer();
  s.port = ClosedPort();
  s.password = "GeheimesKennwort1";
  vek::DbPool unreachable(s);
  EXPECT_EQ(vek::GetSQLField("SELECT 1", &unreachable), "");
  EXPECT_FALSE(vek::ExecSQLByParams("DO :param1", "x", &unreachable));
  EXPECT_EQ(unreachable.InUse(), 0);
  EXPECT_EQ(unreachable.Open(), 0);

  vek::DbSettings w = vektest::TestDbServer();
  w.password = "GeheimesKennwort2";
  vek::DbPool wrong(w);
  EXPECT_EQ(vek::RunSQL("SELECT 1", &wrong), "");
  EXPECT_THROW(wrong.Acquire(), vek::DbError);

  const std::string text = log.Text();
  EXPECT_NE(text.find("Fehler bei Get-SQL Field. \"SELECT 1: Can't connect"), std::string::npos) << text;
  EXPECT_NE(text.find("Fehler bei Exec-SQL by Params. \"DO :param1: "), std::string::npos) << text;
  EXPECT_NE(text.find("Fehler bei SQL Verarbeitung. \"SELECT 1: Access denied"), std::string::npos) << text;
  EXPECT_EQ(text.find("GeheimesKennwort"), std::string::npos) << text;
  for (const auto& line : vek::DbSettings(w).LogLines()) EXPECT_EQ(line.find("Geheim"), std::string::npos);
}

TEST(DbPool, SettingsFromVekwebIni) {
  vektest::TempDir dir;
  auto file = dir.Write("vekweb.ini", "[Database]\r\nHostname=db.example\r\nUser=vekuser\r\nPasswort=pw\r\n");
  vek::IniFile ini(file);
  vek::DbSettings s = vek::DbSettingsFromIni(ini);
  EXPECT_EQ(s.host, "db.example");
  EXPECT_EQ(s.database, "VEKdb");
  EXPECT_EQ(s.user, "vekuser");
  EXPECT_EQ(s.password, "pw");
  EXPECT_EQ(s.port, 3306u);
  vek::DbSettings d = vek::DbSettingsFromIni(vek::IniFile(dir.path() / "fehlt.ini"));
  EXPECT_EQ(d.host, "127.0.0.1");
  EXPECT_EQ(d.user, "root");
  EXPECT_EQ(d.password, "");

  // The fixture's ini leads to its database.
  vektest::TestDatabase db({.schema = false});
  vek::DbPool pool(vek::DbSettingsFromIni(vek::IniFile(db.WriteIni(dir.path()))));
  EXPECT_EQ(vek::GetSQLField("SELECT DATABASE()", &pool), db.name());
}

}  // namespace
