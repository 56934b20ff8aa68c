// Prepared statements kept on a pooled connection, against the real server:
// a statement run again is only executed, it follows changes of its tables,
// a failed one is not used again, the number kept is bounded, and a dead
// connection takes its statements with it.
#include <gtest/gtest.h>

#include <malloc.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/db.h"
#include "core/db_stmtcache.h"
#include "support/logcapture.h"
#include "support/skip.h"
#include "support/suitedatabase.h"

namespace {

using namespace std::chrono_literals;
using vek::DbValue;

class KeptStatements : public vektest::SuiteDatabaseTest<KeptStatements, false> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec("CREATE TABLE kept (ID INT PRIMARY KEY, A INT)");
    db_->Exec("INSERT INTO kept VALUES (1, 10), (2, 20)");
  }
  // A pool of each test's own: its connections begin with no statement kept.
  vek::DbPool own_{db_->settings()};
  vektest::LogCapture log_;
};

// A session counter of the server for this connection (SHOW SESSION STATUS).
long long SessionCounter(vek::Connection& con, const std::string& name) {
  auto q = vek::OpenQuery(con, "SHOW SESSION STATUS LIKE '" + name + "'");
  return q->Field(1).AsInteger();
}

std::string RunA(vek::Connection& con, long long id) {
  return vek::OpenQuery(con, "SELECT A FROM kept WHERE ID = :param1", {DbValue(id)})->Field(0).AsString();
}

TEST_F(KeptStatements, AStatementRunAgainIsOnlyExecuted) {
  auto con = own_.Acquire();
  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  const long long closes = SessionCounter(*con, "Com_stmt_close");
  // First run: prepared and executed in one round trip and put on trial;
  // from then on kept and executed only. Every run reads its own value.
  EXPECT_EQ(RunA(*con, 1), "10");
  EXPECT_EQ(con->Statements().size(), 0u);
  EXPECT_EQ(con->Statements().onTrial(), 1u);
  for (int run = 1; run < 6; ++run) EXPECT_EQ(RunA(*con, 1 + run % 2), run % 2 ? "20" : "10") << run;
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_close") - closes, 0);
  EXPECT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(con->Statements().onTrial(), 0u);
  // A text without parameters runs as text and is not kept.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(vek::OpenQuery(*con, "SELECT A FROM kept WHERE ID = 2")->Field(0).AsString(), "20");
  EXPECT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(KeptStatements, AKeptStatementFollowsChangesOfItsTable) {
  db_->Exec("CREATE TABLE wandel (ID INT PRIMARY KEY, A INT)");
  db_->Exec("INSERT INTO wandel VALUES (1, 5)");
  auto con = own_.Acquire();
  const std::string sql = "SELECT * FROM wandel WHERE ID = :param1";
  for (int run = 0; run < 3; ++run) {
    auto q = vek::OpenQuery(*con, sql, {DbValue(1)});
    ASSERT_EQ(q->FieldCount(), 2);
    EXPECT_EQ(q->Field("A").AsString(), "5");
  }
  ASSERT_EQ(con->Statements().size(), 1u);
  // Another column and another type: the kept statement reads the new shape.
  db_->Exec("ALTER TABLE wandel ADD COLUMN B VARCHAR(10) DEFAULT 'neu', MODIFY A DECIMAL(5,2)");
  db_->Exec("UPDATE wandel SET A = 1.25");
  auto q = vek::OpenQuery(*con, sql, {DbValue(1)});
  ASSERT_EQ(q->FieldCount(), 3);
  EXPECT_EQ(q->Field("A").type(), vek::FieldType::Decimal);
  EXPECT_EQ(q->Field("A").AsString(), "1,25");
  EXPECT_EQ(q->Field("B").AsString(), "neu");

  // The table gone: the statement fails and is not kept; the table back
  // (with another shape): it runs again.
  db_->Exec("DROP TABLE wandel");
  EXPECT_THROW(vek::OpenQuery(*con, sql, {DbValue(1)}), vek::DbError);
  EXPECT_EQ(con->Statements().size(), 0u);
  EXPECT_FALSE(con->IsBroken());
  db_->Exec("CREATE TABLE wandel (ID INT PRIMARY KEY, C VARCHAR(10))");
  db_->Exec("INSERT INTO wandel VALUES (1, 'wieder')");
  for (int run = 0; run < 3; ++run) {
    auto again = vek::OpenQuery(*con, sql, {DbValue(1)});
    ASSERT_EQ(again->FieldCount(), 2);
    EXPECT_EQ(again->Field("C").AsString(), "wieder");
  }
  ASSERT_EQ(con->Statements().size(), 1u);
  // As many columns as before, in another order and with other names: each
  // value under its own name.
  db_->Exec("DROP TABLE wandel");
  db_->Exec("CREATE TABLE wandel (D VARCHAR(10), ID INT PRIMARY KEY)");
  db_->Exec("INSERT INTO wandel VALUES ('gedreht', 1)");
  auto turned = vek::OpenQuery(*con, sql, {DbValue(1)});
  ASSERT_EQ(turned->FieldCount(), 2);
  EXPECT_EQ(turned->Field(0).name(), "D");
  EXPECT_EQ(turned->Field("D").AsString(), "gedreht");
  EXPECT_EQ(turned->Field("ID").AsString(), "1");
  EXPECT_EQ(turned->FieldIndex("C"), -1);
  EXPECT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(KeptStatements, StatementsThatGiveBackWhatTheyWroteAreNotKept) {
  db_->Exec("CREATE TABLE zaehler (ID INT AUTO_INCREMENT PRIMARY KEY, N INT)");
  auto con = own_.Acquire();
  for (int run = 1; run <= 3; ++run) {
    auto q = vek::OpenQuery(*con, "INSERT INTO zaehler (N) VALUES (:param1) RETURNING ID", {DbValue(run)});
    EXPECT_EQ(q->Field(0).AsString(), std::to_string(run));
  }
  EXPECT_EQ(con->Statements().size(), 0u);
  for (int run = 1; run <= 3; ++run) {
    auto q = vek::NewQuery(*con);
    q->SetSQL("UPDATE zaehler SET N = N + 10 WHERE ID = :param1");
    q->SetParam("param1", run);
    q->ExecSQL();
    EXPECT_EQ(q->RowsAffected(), 1u);
  }
  EXPECT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(db_->Scalar("SELECT GROUP_CONCAT(CONCAT(ID, '=', N) ORDER BY ID) FROM zaehler"), "1=11,2=12,3=13");
}

TEST_F(KeptStatements, AtMostTheCapacityIsKeptAndTheOldestIsClosed) {
  auto con = own_.Acquire();
  constexpr std::size_t kFull = vek::detail::StatementCache::kCapacity;
  auto text = [](std::size_t i) { return "SELECT A + " + std::to_string(i) + " FROM kept WHERE ID = :param1"; };
  for (std::size_t i = 0; i < kFull; ++i)
    for (int run = 0; run < 2; ++run)
      EXPECT_EQ(vek::OpenQuery(*con, text(i), {DbValue(1)})->Field(0).AsString(), std::to_string(10 + i));
  EXPECT_EQ(con->Statements().size(), kFull);
  // One more: its first run puts it on trial, its second keeps it in place
  // of the one unused longest, which the server is told to close.
  const long long closes = SessionCounter(*con, "Com_stmt_close");
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(vek::OpenQuery(*con, text(kFull), {DbValue(2)})->Field(0).AsString(), std::to_string(20 + kFull));
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_close") - closes, 1);
  EXPECT_EQ(con->Statements().size(), kFull);
  EXPECT_EQ(con->Statements().onTrial(), 0u);
  // The closed one is prepared anew; the others are still kept.
  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  EXPECT_EQ(vek::OpenQuery(*con, text(kFull - 1), {DbValue(1)})->Field(0).AsString(), std::to_string(9 + kFull));
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 0);
  EXPECT_EQ(vek::OpenQuery(*con, text(0), {DbValue(1)})->Field(0).AsString(), "10");
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
}

TEST_F(KeptStatements, AConnectionKilledWithKeptStatementsIsReplaced) {
  vek::DbPool& own = own_;
  unsigned long killed = 0;
  {
    auto con = own.Acquire();
    killed = con->ServerThreadId();
    for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 2), "20");
    ASSERT_EQ(con->Statements().size(), 1u);
    // Killed while in use: the kept statement fails on the wire and the
    // connection is closed when it is given back.
    db_->Exec("KILL " + std::to_string(killed));
    std::this_thread::sleep_for(200ms);
    EXPECT_THROW(RunA(*con, 2), vek::DbError);
    EXPECT_TRUE(con->IsBroken());
  }
  EXPECT_EQ(own.Open(), 0);
  {
    auto con = own.Acquire();
    EXPECT_NE(con->ServerThreadId(), killed);
    EXPECT_EQ(con->Statements().size(), 0u);
    for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 1), "10");
    killed = con->ServerThreadId();
  }
  // Killed while idle in the pool: replaced at the next check-out.
  db_->Exec("KILL " + std::to_string(killed));
  std::this_thread::sleep_for(vek::DbPoolOptions{}.checkAfter + 200ms);
  {
    auto con = own.Acquire();
    EXPECT_NE(con->ServerThreadId(), killed);
    for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 2), "20");
  }
  EXPECT_EQ(own.Open(), 1);
}

// Closes the server's side of a kept statement behind the cache's back, as
// a node that took the connection over knows none of its statements: a
// statement object of the client that names the same handle is closed.
void ForgetOnServer(vek::Connection& con, MYSQL_STMT* kept) {
  MYSQL_STMT* alias = mysql_stmt_init(con.handle());
  ASSERT_NE(alias, nullptr);
  alias->stmt_id = kept->stmt_id;
  alias->state = MYSQL_STMT_PREPARED;
  mysql_stmt_close(alias);
}

// A kept statement the server no longer knows ("Unknown prepared statement
// handler"): prepared anew and run once more, inside a transaction as well;
// the connection stays in use.
TEST_F(KeptStatements, AStatementTheServerForgotIsPreparedAgain) {
  auto con = own_.Acquire();
  const std::string sql = "SELECT A FROM kept WHERE ID = ?";  // RunA's text as the server has it
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 1), "10");
  MYSQL_STMT* kept = con->Statements().Find(sql);
  ASSERT_NE(kept, nullptr);
  // The server answers 1243 for that handle now (shown on the handle
  // itself, without the cache).
  ForgetOnServer(*con, kept);
  ASSERT_EQ(mysql_stmt_execute(kept), 1);
  ASSERT_EQ(mysql_stmt_errno(kept), static_cast<unsigned>(ER_UNKNOWN_STMT_HANDLER)) << mysql_stmt_error(kept);

  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  EXPECT_EQ(RunA(*con, 2), "20");
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
  EXPECT_FALSE(con->IsBroken());
  EXPECT_EQ(con->Statements().Find(sql), nullptr);
  // Kept again from its next runs; forgotten once more inside a
  // transaction, it runs there and the transaction commits.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 1), "10");
  kept = con->Statements().Find(sql);
  ASSERT_NE(kept, nullptr);
  con->StartTransaction();
  vek::ExecuteSQL(*con, "UPDATE kept SET A = 11 WHERE ID = 1");
  ForgetOnServer(*con, kept);
  EXPECT_EQ(RunA(*con, 1), "11");
  con->Commit();
  EXPECT_EQ(db_->Scalar("SELECT A FROM kept WHERE ID = 1"), "11");
  vek::ExecuteSQL(*con, "UPDATE kept SET A = 10 WHERE ID = 1");
  EXPECT_EQ(log_.Text(), "");
}

// Texts built anew for every run (values written into them) stay among the
// few on trial: the kept statements are not pushed out, and the statements
// open on the server stay bounded.
TEST_F(KeptStatements, TextsRunOnceDoNotPushOutTheKeptOnes) {
  auto con = own_.Acquire();
  for (int run = 0; run < 3; ++run) EXPECT_EQ(RunA(*con, 1), "10");
  ASSERT_EQ(con->Statements().size(), 1u);
  constexpr std::size_t kMany = 3 * vek::detail::StatementCache::kCapacity;
  for (std::size_t i = 0; i < kMany; ++i) {
    const std::string once = "SELECT A + " + std::to_string(i) + " FROM kept WHERE ID = :param1";
    EXPECT_EQ(vek::OpenQuery(*con, once, {DbValue(2)})->Field(0).AsString(), std::to_string(20 + i));
  }
  EXPECT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(con->Statements().onTrial(), vek::detail::StatementCache::kTrial);
  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  EXPECT_EQ(RunA(*con, 2), "20");
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 0);
  const long long onServer = std::stoll(db_->Scalar(
      "SELECT COUNT(*) FROM performance_schema.prepared_statements_instances WHERE OWNER_THREAD_ID = "
      "(SELECT THREAD_ID FROM performance_schema.threads WHERE PROCESSLIST_ID = " +
      std::to_string(con->ServerThreadId()) + ")"));
  // none when performance_schema is off; never more than the cache holds
  EXPECT_LE(onServer, static_cast<long long>(1 + vek::detail::StatementCache::kTrial));
}

// Rows read one at a time (a streamed result) come from a kept statement
// as well: a hundred reads of the next rows after a key prepare once, each
// reads its own rows, and one broken off after its first row leaves the
// connection and the statement ready for the next run.
TEST_F(KeptStatements, AStreamedStatementIsKeptToo) {
  db_->Exec("CREATE TABLE strom (ID INT PRIMARY KEY, T VARCHAR(20))");
  db_->Exec("INSERT INTO strom SELECT seq, CONCAT('zeile ', seq) FROM seq_1_to_120");
  auto con = own_.Acquire();
  const std::string sql = "SELECT ID, T FROM strom WHERE ID > :lastID ORDER BY ID";
  auto read = [&](long long after, std::size_t most) {
    auto q = vek::NewQuery(*con);
    q->SetSQL(sql);
    q->SetParam("lastID", DbValue(after));
    q->SetStreaming(true);
    q->Open();
    std::string got;
    std::size_t n = 0;
    for (; !q->Eof() && n < most; q->Next(), ++n) got += q->Field("T").AsString() + ";";
    return got;
  };
  auto expected = [](long long after, std::size_t most) {
    std::string want;
    for (long long id = after + 1; id <= 120 && most-- > 0; ++id)
      want += "zeile " + std::to_string(id) + ";";
    return want;
  };
  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  const long long executes = SessionCounter(*con, "Com_stmt_execute");
  for (long long run = 0; run < 100; ++run) ASSERT_EQ(read(run, 1000), expected(run, 1000)) << run;
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_execute") - executes, 100);
  EXPECT_EQ(con->Statements().size(), 1u);
  // Broken off after one row: the rest is read off the connection; the
  // statement runs again, and so do others.
  EXPECT_EQ(read(0, 1), "zeile 1;");
  EXPECT_EQ(read(117, 1000), expected(117, 1000));
  EXPECT_EQ(RunA(*con, 2), "20");
  EXPECT_EQ(read(5, 2), "zeile 6;zeile 7;");
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 2);  // RunA's own
  EXPECT_FALSE(con->IsBroken());
  // Forgotten by the server: prepared anew, it streams its rows.
  MYSQL_STMT* kept = con->Statements().Find("SELECT ID, T FROM strom WHERE ID > ? ORDER BY ID");
  ASSERT_NE(kept, nullptr);
  ForgetOnServer(*con, kept);
  EXPECT_EQ(read(110, 1000), expected(110, 1000));
  EXPECT_FALSE(con->IsBroken());
  EXPECT_EQ(log_.Text(), "");
}

// The bytes the C library's allocator has handed out now, in every arena.
std::size_t AllocatedBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A kept statement whose result was large holds none of its rows once they
// are read: neither while the connection is idle nor until the statement
// runs again, which it may never do. It stays kept and is only executed.
TEST_F(KeptStatements, AStatementKeepsNoRowsOfALargeResult) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  VEK_SKIP("the sanitizer's allocator does not count as the C library's");
#endif
  auto con = own_.Acquire();
  // some 5 MB of rows from 0; ten from 19990, none from 100000
  const std::string sql = "SELECT seq, REPEAT('x', 250) AS T FROM seq_1_to_20000 WHERE seq > :param1";
  auto run = [&](long long from) { return vek::OpenQuery(*con, sql, {DbValue(from)})->RecordCount(); };
  EXPECT_EQ(run(19990), 10u);
  EXPECT_EQ(run(19990), 10u);
  ASSERT_EQ(con->Statements().size(), 1u);
  EXPECT_EQ(run(100000), 0u);
  const long long prepares = SessionCounter(*con, "Com_stmt_prepare");
  const std::size_t withoutRows = AllocatedBytes();
  EXPECT_EQ(run(0), 20000u);
  const std::size_t afterRows = AllocatedBytes();
  EXPECT_LT(afterRows, withoutRows + (1u << 20)) << (afterRows - withoutRows) / 1024 << " KiB kept";
  EXPECT_EQ(con->Statements().size(), 1u);
  // and runs on as before
  for (long long from : {19990, 19990, 0, 19990}) EXPECT_EQ(run(from), from ? 10u : 20000u);
  EXPECT_EQ(SessionCounter(*con, "Com_stmt_prepare") - prepares, 0);
  EXPECT_EQ(log_.Text(), "");
}

}  // namespace
