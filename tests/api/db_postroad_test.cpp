// The road of one posted operation on a real database through the
// endpoint's own handler, as the service wires it: the statements the
// server counts for one record on the pooled connection, and a table that
// changes its columns while the process keeps its field list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/apiendpoints.h"
#include "api/postendpoints.h"
#include "api/posthandler.h"
#include "api/wssenders.h"
#include "core/db_helpers.h"
#include "support/testdatabase.h"

namespace {

class PostRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.RegisterVek();
    vek::RegisterPostEndpoints();
    vek::APIEventSenders senders;
    senders.recordToOperation = [](vek::Connection& con, const std::string& event, const std::string& operation) {
      return vek::RecordWSToOperation(con, event, operation);
    };
    senders.deliverToOperation = [](const std::string& event, const std::vector<std::string>& roles) {
      vek::DeliverWSToOperation(event, roles);
    };
    vek::SetAPIEventSenders(std::move(senders));
  }
  void TearDown() override { vek::SetAPIEventSenders({}); }

  // POST /api/posteinsaetze of the body as the role Nordheim's interface
  // user; the answer's status.
  int Post(const std::string& body) {
    vek::http::HttpRequest request("POST", "/api/posteinsaetze", {}, body, "127.0.0.1", 1, false);
    vek::http::HttpResponse response;
    vek::FindEndpointHandler("/api/posteinsaetze")(request, response, vek::APICaller{"api_nordheim", "Nordheim"});
    return response.status();
  }

  std::map<std::string, long long> Cost(const std::string& body);

  static std::string Record(const std::string& uniqueId, const std::string& more = "") {
    return R"([{"UNIQUE_ID":")" + uniqueId +
           R"(","EROEFF":1717236000,"EINSATZART":"B","STICHWORT":"B 1","MELDUNG":"Brand","ORT":"Testdorf",)"
           R"("STRASSE":"Marktplatz","HAUSNUMMER":"1","KOORDX":8.25,"KOORDY":50.5,"STATUS":"Erfasst")" +
           more + "}]";
  }

  vektest::TestDatabase db_{{.schema = true, .demo = true}};
};

// Counters of the session of the pool's next connection (the one the
// handler takes), with its server thread to tell that it was the same.
struct Session {
  unsigned long thread = 0;
  bool marked = false;  // the connection's transactions carry the savepoint mark
  std::map<std::string, long long> counters;
};

Session ReadSession() {
  Session s;
  auto con = vek::NewConnection();
  s.thread = con->ServerThreadId();
  s.marked = con->NeedsTransactionMark();
  auto q = vek::OpenQuery(*con,
                          "SHOW SESSION STATUS WHERE Variable_name IN ('Questions', 'Com_stmt_prepare', "
                          "'Com_savepoint', 'Com_release_savepoint', 'Com_select', 'Com_insert', 'Com_update', "
                          "'Com_insert_select', 'Com_set_option')");
  for (; !q->Eof(); q->Next()) s.counters[q->Field(0).AsString()] = q->Field(1).AsInteger();
  return s;
}

std::map<std::string, long long> Delta(const Session& a, const Session& b) {
  std::map<std::string, long long> d;
  for (const auto& [name, value] : b.counters) d[name] = value - a.counters.at(name);
  return d;
}

// The counters' deltas of the post of the body (answered 200) on the pool's
// connection, Questions less what reading the counters counts itself.
std::map<std::string, long long> PostRoad::Cost(const std::string& body) {
  const Session idle0 = ReadSession();
  const Session idle1 = ReadSession();
  const Session before = ReadSession();
  EXPECT_EQ(Post(body), 200);
  const Session after = ReadSession();
  EXPECT_TRUE(idle0.thread == idle1.thread && idle1.thread == before.thread && before.thread == after.thread)
      << "the pool gave another connection";
  std::map<std::string, long long> d = Delta(before, after);
  d["Questions"] -= Delta(idle0, idle1).at("Questions");
  d["marked"] = after.marked ? 1 : 0;
  return d;
}

// A new operation, once the connection knows the table and its statements,
// costs these statements and no more (Questions: every text statement and
// every execution of a prepared one; each is one round trip):
//   SET autocommit=0                   the body's transaction
//   SELECT ... FOR UPDATE              the operation of the UNIQUE_ID
//   INSERT INBOUND_UNIQUE_IDS          the key's claim (first: no look-up again)
//   INSERT einsaetze                   the operation (kept, executed only), its status
//                                      by the storm mode read on the way
//   INSERT einsatz_freigabe            the caller's release
//   UPDATE einsatz_freigabe            the push stamp
//   INSERT api_telegramm_logger SELECT the log rows, giving the roles back
//   SET autocommit=1                   the commit
// On a Galera node the transaction's mark adds SAVEPOINT (sent together
// with the first switch) and RELEASE SAVEPOINT before the commit.
// The field list of the table is not read again, and only the log rows'
// statement (its roles come back with RETURNING) is prepared anew.
TEST_F(PostRoad, ANewOperationCostsEightStatements) {
  ASSERT_EQ(Post(Record("road-warm")), 200);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::map<std::string, long long> d = Cost(Record("road-" + std::to_string(i)));
    const long long mark = d.at("marked");
    EXPECT_EQ(d.at("Questions"), 8 + 2 * mark);
    EXPECT_EQ(d.at("Com_set_option"), 2);
    EXPECT_EQ(d.at("Com_stmt_prepare"), 1);
    EXPECT_EQ(d.at("Com_savepoint"), mark);
    EXPECT_EQ(d.at("Com_release_savepoint"), mark);
    EXPECT_EQ(d.at("Com_select"), 1);  // the look-up: the field list is kept
    EXPECT_EQ(d.at("Com_update"), 1);
    EXPECT_EQ(d.at("Com_insert_select"), 1);
  }
  // Each written once, with its release stamped and its log row.
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM einsaetze WHERE UNIQUE_ID LIKE 'road-%'"), "4");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM einsaetze e JOIN einsatz_freigabe f ON f.EINSATZNUMMER = "
                       "e.EINSATZNUMMER WHERE e.UNIQUE_ID LIKE 'road-%' AND f.BENUTZERROLLE = 'Nordheim' AND "
                       "f.push_timestamp IS NOT NULL"),
            "4");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM api_telegramm_logger WHERE Benutzerrolle = 'Nordheim' AND Art = 'NEW'"),
            "4");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM INBOUND_UNIQUE_IDS WHERE SCHLUESSEL LIKE 'road-%'"), "4");
}

// The same record sent again updates its operation with these statements:
//   SET autocommit=0                   (with SAVEPOINT on a Galera node)
//   SELECT ... FOR UPDATE              the operation of the UNIQUE_ID (no claim: it is held)
//   SELECT einsatz_freigabe            the role's release of the operation
//   UPDATE einsaetze                   the operation (its first holder of the key: no other
//                                      holder looked for)
//   UPDATE einsatz_freigabe            the push stamp (none pending: no row changed)
//   INSERT api_telegramm_logger SELECT the log rows, giving the roles back
//   SET autocommit=1                   (after RELEASE SAVEPOINT on a Galera node)
TEST_F(PostRoad, AnUpdateOfAnOperationCostsSevenStatements) {
  ASSERT_EQ(Post(Record("upd")), 200);
  ASSERT_EQ(Post(R"([{"UNIQUE_ID":"upd","MELDUNG":"warm"}])"), 200);  // the update's statements kept
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::map<std::string, long long> d =
        Cost(R"([{"UNIQUE_ID":"upd","MELDUNG":"Meldung )" + std::to_string(i) + R"("}])");
    EXPECT_EQ(d.at("Questions"), 7 + 2 * d.at("marked"));
    EXPECT_EQ(d.at("Com_select"), 2);
    EXPECT_EQ(d.at("Com_update"), 2);
    EXPECT_EQ(d.at("Com_insert"), 0);  // no claim, no operation
    EXPECT_EQ(db_.Scalar("SELECT MELDUNG FROM einsaetze WHERE UNIQUE_ID = 'upd'"), "Meldung " + std::to_string(i));
  }
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM einsaetze WHERE UNIQUE_ID = 'upd'"), "1");
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM api_telegramm_logger WHERE Benutzerrolle = 'Nordheim' AND Art = "
                       "'UPDATE'"),
            "4");
}

// In storm mode a new operation that carries keyword and kind becomes
// "Unwetter" unless its keyword is exempt, whatever status it brings; the
// insert reads the mode and the keyword itself (no statement of their own),
// and an option other than exactly "1" is no storm mode.
TEST_F(PostRoad, StormModeIsDecidedByTheOperationsInsert) {
  db_.Exec("INSERT INTO STICHWORTE (einsatzart, stichwort, nounwetter) VALUES ('T', 'T frei', 1), "
           "('T', 'T sturm', 0)");
  const std::string body = R"([{"UNIQUE_ID":"storm-1","EINSATZART":"T","STICHWORT":"T frei"},)"
                           R"({"UNIQUE_ID":"storm-2","EINSATZART":"T","STICHWORT":"T sturm"},)"
                           R"({"UNIQUE_ID":"storm-3","EINSATZART":"T","STICHWORT":"T unbekannt"},)"
                           R"({"UNIQUE_ID":"storm-4","MELDUNG":"ohne Stichwort"},)"
                           R"({"UNIQUE_ID":"storm-5","EINSATZART":"T","STICHWORT":"T frei","STATUS":"Termin"},)"
                           R"({"UNIQUE_ID":"storm-6","EINSATZART":"T","STICHWORT":"T sturm","STATUS":"Termin"},)"
                           R"({"UNIQUE_ID":"storm-7","EINSATZART":"T","STICHWORT":null}])";
  const struct {
    const char* value;  // of UNWETTERMODUS; nullptr: no row
    const char* statuses;
  } cases[] = {
      {"1", "1:Erfasst,2:Unwetter,3:Unwetter,4:Erfasst,5:Termin,6:Unwetter,7:Unwetter"},
      {"0", "1:Erfasst,2:Erfasst,3:Erfasst,4:Erfasst,5:Termin,6:Termin,7:Erfasst"},
      {"", "1:Erfasst,2:Erfasst,3:Erfasst,4:Erfasst,5:Termin,6:Termin,7:Erfasst"},
      {"1 ", "1:Erfasst,2:Erfasst,3:Erfasst,4:Erfasst,5:Termin,6:Termin,7:Erfasst"},
      {nullptr, "1:Erfasst,2:Erfasst,3:Erfasst,4:Erfasst,5:Termin,6:Termin,7:Erfasst"},
  };
  ASSERT_EQ(Post(Record("storm-warm")), 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? std::string("'") + c.value + "'" : std::string("no option"));
    db_.Exec("DELETE FROM OPTIONEN WHERE NAME = 'UNWETTERMODUS'");
    if (c.value) db_.Exec(std::string("INSERT INTO OPTIONEN (NAME, WERT) VALUES ('UNWETTERMODUS', '") + c.value + "')");
    db_.Exec("DELETE FROM einsaetze WHERE UNIQUE_ID LIKE 'storm-_'");
    db_.Exec("DELETE FROM INBOUND_UNIQUE_IDS WHERE SCHLUESSEL LIKE 'storm-_'");
    const std::map<std::string, long long> d = Cost(body);
    EXPECT_EQ(d.at("Com_select"), 7);  // per record its look-up, nothing else
    EXPECT_EQ(db_.Scalar("SELECT GROUP_CONCAT(SUBSTRING(UNIQUE_ID, 7), ':', STATUS ORDER BY UNIQUE_ID) FROM "
                         "einsaetze WHERE UNIQUE_ID LIKE 'storm-_'"),
              c.statuses);
  }
}

// A column added while the process keeps the table's field list is written
// from the first body that carries it; one dropped again no longer fails a
// body that still carries it (its member is left out as any other of no
// column).
TEST_F(PostRoad, AColumnAddedOrDroppedWhileRunningIsWrittenRight) {
  ASSERT_EQ(Post(Record("col-before")), 200);  // the list is kept now
  db_.Exec("ALTER TABLE einsaetze ADD COLUMN NEUE_SPALTE VARCHAR(40) NULL");
  ASSERT_EQ(Post(Record("col-added", R"(,"NEUE_SPALTE":"neu")")), 200);
  EXPECT_EQ(db_.Scalar("SELECT NEUE_SPALTE FROM einsaetze WHERE UNIQUE_ID = 'col-added'"), "neu");
  // A member of no column does not read the list each time: still written.
  ASSERT_EQ(Post(Record("col-other", R"(,"KEINE_SPALTE":"x","NEUE_SPALTE":"auch")")), 200);
  EXPECT_EQ(db_.Scalar("SELECT NEUE_SPALTE FROM einsaetze WHERE UNIQUE_ID = 'col-other'"), "auch");
  db_.Exec("ALTER TABLE einsaetze DROP COLUMN NEUE_SPALTE");
  ASSERT_EQ(Post(Record("col-dropped", R"(,"NEUE_SPALTE":"weg")")), 200);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM einsaetze WHERE UNIQUE_ID = 'col-dropped' AND MELDUNG = 'Brand'"),
            "1");
  ASSERT_EQ(Post(Record("col-after")), 200);
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM einsaetze WHERE UNIQUE_ID LIKE 'col-%'"), "5");
  // each once, with its one claim
  EXPECT_EQ(db_.Scalar("SELECT COUNT(*) FROM INBOUND_UNIQUE_IDS WHERE SCHLUESSEL LIKE 'col-%' AND ANZAHL = 1"), "5");
}

}  // namespace
