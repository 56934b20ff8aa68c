// The regional-format check with the real database and the real link: the
// SYSTEMMELDUNGEN row and its telegram at the stand-in central server.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "core/db.h"
#include "core/logfile.h"
#include "core/telegramkey.h"
#include "service/telegramlink.h"
#include "service/timeformatcheck.h"
#include "support/logcapture.h"
#include "support/peerprocess.h"
#include "support/scopedenv.h"
#include "support/testdatabase.h"

namespace {

using namespace std::chrono_literals;
using vektest::ScopedEnv;

// Runs the check against a per-test database and a separate server process, so both of its effects
// can be read from outside: the row by SQL, the telegram from the lines the server prints. SetUp
// builds the chain in order: database, server, client, and last the global client pointer. Each
// test then picks the locale through LC_ALL, which decides whether the check passes.
class TimeFormatCheckDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vek::DbLibraryInit();
    db_ = std::make_unique<vektest::TestDatabase>();
    db_->RegisterVek();
    server_ = std::make_unique<vektest::PeerProcess>(
        std::string(VEK_BINARY_DIR) + "/tests/vekserver_standin",
        std::vector<std::string>{"--port", "0", "--max-seconds", "120"});
    // Port 0 lets the system choose, so the real port is known only from this line:
    // "LISTEN\t40123" gives 40123 after the 7 characters of the prefix.
    auto l = server_->WaitForLine([](const std::string& s) { return s.rfind("LISTEN\t", 0) == 0; },
                                  10s);
    ASSERT_TRUE(l.has_value());
    client_.SetHost("127.0.0.1");
    client_.SetPort(static_cast<std::uint16_t>(std::stoi(l->substr(7))));
    client_.SetKey(std::string(vek::kDefaultTelegramKey));
    client_.Activate();
    // The link must be up before a test runs the check; otherwise a missing telegram could just
    // mean a connection still being made.
    ASSERT_TRUE(server_->WaitForLine(
        [](const std::string& s) { return s.find("\tKONFIG|USER|VEKWEB") != std::string::npos; },
        10s));
    vek::SetTelegramClient(&client_);
  }
  void TearDown() override {
    // The global pointer goes first, as client_ dies with the fixture. This also runs when an
    // ASSERT in SetUp fails.
    vek::SetTelegramClient(nullptr);
    client_.Deactivate();
    server_.reset();
    db_.reset();
  }

  std::optional<std::string> WaitForSysMessage() {
    return server_->WaitForLine(
        [](const std::string& s) { return s.find("\tUPDATE|SYSMESSAGE|") != std::string::npos; },
        5s);
  }

  vektest::LogCapture log_{7};
  std::unique_ptr<vektest::TestDatabase> db_;
  std::unique_ptr<vektest::PeerProcess> server_;
  vek::TTelegramClient client_;
};

TEST_F(TimeFormatCheckDbTest, FailedCheckWritesTheRowAndAnnouncesItsId) {
  // Takes the first ID, so announcing a constant 1 or the oldest row would fail the test.
  db_->Exec("INSERT INTO SYSTEMMELDUNGEN (LEVEL, TYP, SUBID, MELDUNG, ADD_USER) "
            "VALUES (2, 5, 5, 'alt', 'x')");
  ScopedEnv env("LC_ALL", "C");
  EXPECT_FALSE(vek::checkTimeFormat());
  auto rows = db_->Rows("SELECT ID, LEVEL, TYP, SUBID, MELDUNG, ADD_USER FROM SYSTEMMELDUNGEN "
                        "WHERE ADD_USER = 'VEKweb'");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "1");
  EXPECT_EQ(rows[0][2], "0");
  EXPECT_EQ(rows[0][3], "0");
  EXPECT_EQ(rows[0][4], vek::RegionalFormatWarning());
  EXPECT_NE(rows[0][0], "1");  // the earlier row has ID 1
  auto line = WaitForSysMessage();
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->substr(line->rfind('\t') + 1), "UPDATE|SYSMESSAGE|" + rows[0][0]);
}

TEST_F(TimeFormatCheckDbTest, GermanFormatWritesNothing) {
  ScopedEnv env("LC_ALL", "de_DE.UTF-8");
  EXPECT_TRUE(vek::checkTimeFormat());
  EXPECT_EQ(db_->Scalar("SELECT COUNT(*) FROM SYSTEMMELDUNGEN"), "0");
  // Absence can only be shown for a while: a stray telegram gets 300 ms to arrive.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(server_->WaitForLine(
      [](const std::string& s) { return s.find("SYSMESSAGE") != std::string::npos; }, 10ms));
}

TEST_F(TimeFormatCheckDbTest, UnreachableDatabaseRaisesAndSendsNothing) {
  ScopedEnv env("LC_ALL", "C");
  vek::DbSettings dead = db_->settings();
  dead.socket.clear();
  dead.host = "127.0.0.1";
  dead.port = 1;  // nothing listens there
  dead.connectTimeoutSeconds = 2;
  // Built outside EXPECT_THROW, so the exception must come from the check itself.
  vek::DbPool pool(dead);
  EXPECT_THROW(vek::checkTimeFormat(&pool), std::exception);
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(server_->WaitForLine(
      [](const std::string& s) { return s.find("SYSMESSAGE") != std::string::npos; }, 10ms));
}

}  // namespace
