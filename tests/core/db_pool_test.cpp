// The connection pool against the real server: the limit of 115, the live
// counter, dead connections, transactions left open, an unreachable server.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "core/db.h"
#include "platform/ini.h"
#include "support/freeport.h"
#include "support/logcapture.h"
#include "support/peerprocess.h"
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

TEST(DbPool, UnreachableServerOrWrongPasswordIsLoggedWithoutThePassword) {
  vektest::LogCapture log;
  vek::DbSettings s = vektest::TestDbServer();
  s.port = vektest::UnusedLoopbackPort();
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

// The pool's latest word on its database in the log: after a failure (a
// connection lost on the wire, a server not reached) the first connection
// handed out after it and given back sound writes "Datenbank wieder
// erreichbar." once; a connection taken before the failure proves nothing.
TEST(DbPool, TheDatabaseMetAgainAfterAFailureIsLoggedOnce) {
  const std::string back(vek::kDatabaseBackLine);
  {
    SCOPED_TRACE("a connection lost while in use");
    vektest::TestDatabase db({.schema = false});
    vektest::LogCapture log;
    vek::DbPool pool(db.settings());
    auto before = pool.Acquire();
    auto lost = pool.Acquire();
    KillAndWait(db, lost->ServerThreadId());
    EXPECT_THROW(vek::ExecuteSQL(*lost, "SELECT 1"), vek::DbError);
    lost.reset();
    vek::ExecuteSQL(*before, "SELECT 1");
    before.reset();  // taken before the failure
    EXPECT_EQ(CountOccurrences(log.Text(), back), 0) << log.Text();
    EXPECT_EQ(vek::GetSQLField("SELECT 7", &pool), "7");
    EXPECT_EQ(vek::GetSQLField("SELECT 8", &pool), "8");
    EXPECT_EQ(CountOccurrences(log.Text(), back), 1) << log.Text();
    // A statement the server refuses is a use of the database all the same.
    auto again = pool.Acquire();
    KillAndWait(db, again->ServerThreadId());
    EXPECT_THROW(vek::ExecuteSQL(*again, "SELECT 1"), vek::DbError);
    again.reset();
    EXPECT_THROW(vek::ExecuteSQL(*pool.Acquire(), "SELECT * FROM fehlt"), vek::DbError);
    EXPECT_EQ(CountOccurrences(log.Text(), back), 2) << log.Text();
  }
  {
    SCOPED_TRACE("a server not reached, then reached");
    vektest::TestDatabase db({.schema = false});
    vektest::LogCapture log;
    vek::DbSettings s = db.settings();
    const unsigned short port = vektest::UnusedLoopbackPort();
    s.host = "127.0.0.1";
    s.port = port;
    s.socket.clear();
    vek::DbPool pool(s);
    EXPECT_THROW(pool.Acquire(), vek::DbError);
    EXPECT_EQ(vek::GetSQLField("SELECT 1", &pool), "");
    EXPECT_EQ(CountOccurrences(log.Text(), back), 0) << log.Text();
    // The server now answers on that port.
    const vek::DbSettings server = db.settings();
    vektest::PeerProcess relay("/usr/bin/python3",
                               {std::string(VEK_SOURCE_DIR) + "/tests/support/tcprelay.py", server.host,
                                std::to_string(server.port), std::to_string(port)});
    ASSERT_TRUE(relay.WaitForLine([](const std::string& l) { return l.rfind("PORT ", 0) == 0; }, 30s));
    EXPECT_EQ(vek::GetSQLField("SELECT 9", &pool), "9");
    EXPECT_EQ(vek::GetSQLField("SELECT 9", &pool), "9");
    const std::string text = log.Text();
    EXPECT_EQ(CountOccurrences(text, back), 1) << text;
    EXPECT_GT(text.find(back), text.find("Can't connect")) << text;
    relay.CloseStdin();
  }
}

// A server that stops answering while a connection is idle: the check of
// that connection (its ping, after pingAfter) waits out the read time-out
// and the pool gives up there, without opening another connection to the
// hung server and waiting the connect time-out once more. (The desktop
// tools' 5 s are 5 s, not twice that.)
TEST(DbPool, AnIdleConnectionToAHungServerIsGivenUpAtItsCheck) {
  vektest::TestDatabase db({.schema = false});
  const vek::DbSettings server = db.settings();
  vektest::PeerProcess relay("/usr/bin/python3", {std::string(VEK_SOURCE_DIR) + "/tests/support/tcprelay.py",
                                                  "--connections", server.host, std::to_string(server.port)});
  const auto listening = relay.WaitForLine([](const std::string& l) { return l.rfind("PORT ", 0) == 0; }, 30s);
  ASSERT_TRUE(listening);
  const auto connections = [&] {
    int n = 0;
    for (const auto& l : relay.Lines()) n += l == "CONNECTION";
    return n;
  };
  vek::DbSettings s = vek::WithInteractiveTimeouts(server);
  s.host = "127.0.0.1";
  s.port = static_cast<unsigned>(std::stoi(listening->substr(5)));
  s.socket.clear();
  vek::DbPoolOptions options;
  options.maxConnections = 1;
  options.pingAfter = 1000ms;
  vek::DbPool pool(s, options);
  vektest::LogCapture log;
  EXPECT_EQ(vek::GetSQLField("SELECT 1", &pool), "1");
  std::this_thread::sleep_for(options.pingAfter + 300ms);
  kill(relay.pid(), SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(pool.Acquire(), vek::DbError);
  const auto waited = std::chrono::steady_clock::now() - start;
  kill(relay.pid(), SIGCONT);
  std::cout << "given up after " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
            << " ms\n";
  EXPECT_LT(waited, 25s);  // a hang guard only
  EXPECT_EQ(pool.Open(), 0);
  // The server answers again: the next use opens a connection. The relay
  // takes its clients in order, so one opened while it was stopped would
  // show before this one.
  EXPECT_EQ(vek::GetSQLField("SELECT 2", &pool), "2");
  EXPECT_EQ(connections(), 2);
  EXPECT_EQ(CountOccurrences(log.Text(), std::string(vek::kDatabaseBackLine)), 1) << log.Text();
  relay.CloseStdin();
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
