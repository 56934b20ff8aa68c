// The channel's senders on a real database with a sink that records what
// goes to which connection: the push of pending releases by callers
// running at once, and senders whose event log fails.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/posthandler.h"
#include "api/wsregistry.h"
#include "api/wssenders.h"
#include "core/db_helpers.h"
#include "support/logcapture.h"
#include "support/testdatabase.h"

namespace {

struct Recorder {
  std::mutex mutex;
  std::map<std::string, std::vector<std::string>> sent;  // guid -> texts

  void Install() {
    vek::WsSink sink;
    sink.send = [this](const std::string& guid, const std::string& text) {
      std::lock_guard lock(mutex);
      sent[guid].push_back(text);
      return true;
    };
    sink.broadcast = [this](const std::string& text) {
      std::lock_guard lock(mutex);
      sent["*all*"].push_back(text);
    };
    vek::SetWsSink(std::move(sink));
  }
};

class WsSenders : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.RegisterVek();
    recorder_.Install();
    for (const auto& [guid, role] : {std::pair{"g-n", "Nordheim"}, {"g-s", "Südheim"}, {"g-x", "*"}})
      vek::wsRegistry().Add(std::make_unique<vek::TwsConnection>("u", role, guid));
  }
  void TearDown() override {
    for (const char* g : {"g-n", "g-s", "g-x"}) vek::wsRegistry().Remove(g);
    vek::SetWsSink({});
  }

  vektest::TestDatabase db_{{.schema = true, .demo = true}};
  Recorder recorder_;
};

TEST_F(WsSenders, ParallelPushesAnnounceEachReleaseOnce) {
  ASSERT_TRUE(vek::ExecSQL("UPDATE einsatz_freigabe SET push_timestamp = NOW()"));
  std::string values;
  for (int i = 0; i < 40; ++i) {
    if (!values.empty()) values += ",";
    values += "(" + std::to_string(9500 + i) + ", '" + (i % 2 ? "Südheim" : "Nordheim") + "')";
  }
  ASSERT_TRUE(vek::ExecSQL("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES " + values));
  std::vector<std::thread> callers;
  for (int t = 0; t < 6; ++t) callers.emplace_back([] { vek::PushNewOperations(); });
  for (auto& t : callers) t.join();

  for (const auto& [guid, role] : {std::pair{"g-n", 0}, {"g-s", 1}}) {
    std::map<std::string, int> seen;
    for (const auto& text : recorder_.sent[guid]) ++seen[text];
    EXPECT_EQ(seen.size(), 20u) << guid;
    for (int i = role; i < 40; i += 2) {
      const std::string event = vek::BuildWSEvent("EINSATZ", "NEW", std::to_string(9500 + i), "API_Master", "");
      EXPECT_EQ(seen[event], 1) << guid << " " << event;
    }
  }
  EXPECT_TRUE(recorder_.sent["g-x"].empty());  // "*" is no wildcard here
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM einsatz_freigabe WHERE push_timestamp IS NULL"), "0");
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM api_telegramm_logger"), "0");
}

// A session counter of the server (SHOW SESSION STATUS) on the pool's
// connection that the senders use next.
long long SessionCounter(vek::Connection& con, const std::string& name) {
  auto q = vek::OpenQuery(con, "SHOW SESSION STATUS LIKE '" + name + "'");
  return q->Field(1).AsInteger();
}

// The push stamp and the event's log rows (which give the releases' roles)
// of an event to an operation are one short transaction of two statements,
// with the same rows written: its autocommit switched off and on again once
// (the switch on commits, core/db_transaction.h), with the savepoint mark
// set and released once on a Galera node.
TEST_F(WsSenders, AnOperationEventsBookkeepingIsOneTransaction) {
  ASSERT_TRUE(vek::ExecSQL("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES "
                           "(9700, 'Nordheim'), (9700, 'Südheim'), (9700, NULL)"));
  const std::string event = vek::BuildWSEvent("EINSATZ", "UPDATE", "9700", "API_Master", "");
  const std::vector<std::string> counters = {"Com_release_savepoint", "Com_savepoint", "Com_update",
                                             "Com_insert_select", "Com_select", "Com_set_option"};
  long long mark = 0;
  auto read = [&](unsigned long& thread) {
    auto con = vek::NewConnection();
    thread = con->ServerThreadId();
    mark = con->NeedsTransactionMark() ? 1 : 0;
    std::vector<long long> out;
    for (const auto& c : counters) out.push_back(SessionCounter(*con, c));
    return out;
  };
  for (int round = 0; round < 2; ++round) {
    unsigned long before = 0, after = 0;
    const std::vector<long long> start = read(before);
    vek::SendWSToOperation(event, "9700");
    const std::vector<long long> end = read(after);
    ASSERT_EQ(before, after) << "the pool gave another connection";
    // the stamp's statement runs in both rounds and changes rows in the
    // first only (checked below by the stamps); no separate read
    const std::vector<long long> want = {mark, mark, 1, 1, 0, 2};
    for (std::size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(end[i] - start[i], want[i]) << counters[i] << " round " << round;
  }
  EXPECT_EQ(recorder_.sent["g-n"], (std::vector<std::string>{event, event}));
  EXPECT_EQ(recorder_.sent["g-s"], (std::vector<std::string>{event, event}));
  EXPECT_EQ(recorder_.sent["g-x"], (std::vector<std::string>{event, event}));
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM einsatz_freigabe WHERE EINSATZNUMMER = 9700"
                             " AND BENUTZERROLLE IS NOT NULL AND push_timestamp IS NOT NULL"),
            "2");
  EXPECT_EQ(vek::GetSQLField("SELECT GROUP_CONCAT(COALESCE(Benutzerrolle, '-'), ':', Typ, ':', Art ORDER BY "
                             "Benutzerrolle) FROM api_telegramm_logger"),
            "-:EINSATZ:UPDATE,-:EINSATZ:UPDATE,Nordheim:EINSATZ:UPDATE,Nordheim:EINSATZ:UPDATE,"
            "Südheim:EINSATZ:UPDATE,Südheim:EINSATZ:UPDATE");
}

// A POST's events to an operation are booked inside the body's
// transaction: the body's rows, the push stamps and the log rows commit
// together, once, and the event reaches the releases' roles after it.
TEST_F(WsSenders, APostsEventsAreBookedInsideItsTransaction) {
  int viaOwnTransaction = 0;
  vek::APIEventSenders senders;
  senders.toOperation = [&](const std::string&, const std::string&) { ++viaOwnTransaction; };
  senders.recordToOperation = [](vek::Connection& con, const std::string& event, const std::string& operation) {
    return vek::RecordWSToOperation(con, event, operation);
  };
  senders.deliverToOperation = [](const std::string& event, const std::vector<std::string>& roles) {
    vek::DeliverWSToOperation(event, roles);
  };
  vek::SetAPIEventSenders(std::move(senders));
  const std::string event = vek::BuildWSEvent("EINSATZ", "NEW", "9800", "API_Master", "");
  const vek::PostWriter writer = [&](vek::Connection& tx, const std::string&, const vek::APICaller&,
                                     vek::Announcements& out) {
    vek::ExecuteSQL(tx, "INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (9800, 'Nordheim'), "
                        "(9800, 'Südheim')");
    out.push_back({vek::Announcement::Kind::kToOperation, event, "9800"});
  };
  unsigned long before = 0, after = 0;
  long long releases = 0, savepoints = 0, switches = 0, mark = 0;
  {
    auto con = vek::NewConnection();
    before = con->ServerThreadId();
    mark = con->NeedsTransactionMark() ? 1 : 0;
    releases = SessionCounter(*con, "Com_release_savepoint");
    savepoints = SessionCounter(*con, "Com_savepoint");
    switches = SessionCounter(*con, "Com_set_option");
  }
  vek::http::HttpRequest request("POST", "/api/posteinsaetze", {}, "[]", "127.0.0.1", 1, false);
  vek::http::HttpResponse response;
  vek::HandlePost(request, response, vek::APICaller{"api", "Nordheim"}, "Test", writer);
  EXPECT_EQ(response.status(), 200);
  {
    auto con = vek::NewConnection();
    after = con->ServerThreadId();
    ASSERT_EQ(before, after) << "the pool gave another connection";
    // one transaction: autocommit off and on again once
    EXPECT_EQ(SessionCounter(*con, "Com_set_option") - switches, 2);
    EXPECT_EQ(SessionCounter(*con, "Com_release_savepoint") - releases, mark);
    EXPECT_EQ(SessionCounter(*con, "Com_savepoint") - savepoints, mark);
  }
  vek::SetAPIEventSenders({});
  EXPECT_EQ(viaOwnTransaction, 0);
  EXPECT_EQ(recorder_.sent["g-n"], std::vector<std::string>{event});
  EXPECT_EQ(recorder_.sent["g-s"], std::vector<std::string>{event});
  EXPECT_EQ(recorder_.sent["g-x"], std::vector<std::string>{event});
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM einsatz_freigabe WHERE EINSATZNUMMER = 9800"
                             " AND push_timestamp IS NOT NULL"),
            "2");
  EXPECT_EQ(vek::GetSQLField("SELECT GROUP_CONCAT(Benutzerrolle, ':', Art ORDER BY Benutzerrolle) FROM "
                             "api_telegramm_logger"),
            "Nordheim:NEW,Südheim:NEW");
}

// A log row that cannot be written (the table is gone) is logged, and the
// event still reaches its connections; the push stamp is kept apart from it.
TEST_F(WsSenders, FailedLogInsertStillSends) {
  ASSERT_TRUE(vek::ExecSQL("INSERT INTO einsatz_freigabe (EINSATZNUMMER, BENUTZERROLLE) VALUES (9600, 'Nordheim')"));
  ASSERT_TRUE(vek::ExecSQL("DROP TABLE api_telegramm_logger"));
  vektest::LogCapture log;
  const std::string layer = vek::BuildWSEvent("LAGEKARTE", "LAYER", "0", "API_Master", "");
  const std::string toRole = vek::BuildWSEvent("EINSATZ", "NEW", "1", "API_Master", "");
  const std::string toOperation = vek::BuildWSEvent("EINSATZ", "UPDATE", "9600", "API_Master", "");
  vek::BroadcastWS(layer);
  vek::SendWSToRole(toRole, "Nordheim");
  vek::SendWSToOperation(toOperation, "9600");
  vek::BroadcastWS("2");
  EXPECT_EQ(recorder_.sent["*all*"], (std::vector<std::string>{layer, "2"}));
  EXPECT_EQ(recorder_.sent["g-n"], (std::vector<std::string>{toRole, toOperation}));
  EXPECT_EQ(recorder_.sent["g-x"], std::vector<std::string>{toOperation});
  EXPECT_TRUE(recorder_.sent["g-s"].empty());
  EXPECT_EQ(vek::GetSQLField("SELECT COUNT(*) FROM einsatz_freigabe WHERE EINSATZNUMMER = 9600"
                             " AND push_timestamp IS NOT NULL"),
            "1");
  const std::string text = log.Text();
  for (const char* line : {"Fehler bei Broadcast von Daten: ", "Fehler bei Senden eines Einsatzes: ",
                           "Fehler bei Broadcast eines Einsatzes: "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

}  // namespace
