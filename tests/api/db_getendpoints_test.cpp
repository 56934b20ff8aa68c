// The GET handlers called directly with an empty role (a token can carry
// none only when it is made elsewhere: the login gives an empty role as
// "*"): the record endpoints refuse with their texts, the unit endpoints
// pass the empty role on and find nothing released to it; and the outbound
// queries' own rules that no endpoint reaches.
#include <gtest/gtest.h>

#include <string>

#include "api/getendpoints.h"
#include "api/outboundqueries.h"
#include "core/db.h"
#include "support/suitedatabase.h"

namespace vek {
namespace {

class GetHandlers : public vektest::SuiteDatabaseTest<GetHandlers, true, true> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->RegisterVek();
  }

  // Status, body and content type of the handler's answer for the query.
  static std::tuple<int, std::string, std::string> Call(const std::string& path, const std::string& query,
                                                        const std::string& ort) {
    http::HttpRequest request("GET", path + (query.empty() ? "" : "?" + query), {}, "", "127.0.0.1", 1, false);
    http::HttpResponse response;
    APICaller caller;
    caller.ort = ort;
    GetEndpointHandler(path)(request, response, caller);
    return {response.status(), response.text(), response.ContentTypeHeader()};
  }
};

TEST_F(GetHandlers, AnEmptyRoleIsRefusedByTheRecordEndpointsAndPassedOnByTheUnitEndpoints) {
  const std::string prefix = "Dem Benutzer ist kein Ort zugewiesen, dadurch können keine ";
  struct Case {
    const char* path;
    std::string body;  // 500 when it is a refusal
  };
  const Case cases[] = {
      {"/api/geteinsaetze", prefix + "Einsaetze ausgelesen werden."},
      {"/api/getenrfromuuid", prefix + "Einsatzinfos ausgelesen werden."},
      {"/api/geteinsatzabschluss", prefix + "Einsaetze ausgelesen werden."},
      {"/api/getrueckmeldungen", prefix + "Rückmeldungen ausgelesen werden."},
      {"/api/geteinsatzverlauf",
       "Dem Benutzer ist kein Ort zugewiesen, dadurch kann kein Einsatzverlauf ausgelesen werden."},
      {"/api/geteinsatzabschnitte", prefix + "Einsatzabschnitte ausgelesen werden."},
      {"/api/getmassnahmen", prefix + "Massnahmen ausgelesen werden."},
      {"/api/getressourcen", prefix + "Ressourcen ausgelesen werden."},
      {"/api/getschaeden", prefix + "Schäden ausgelesen werden."},
      {"/api/getpatienten", prefix + "Patienten ausgelesen werden."},
      {"/api/getfotos", prefix + "Fotos ausgelesen werden."},
      {"/api/getemdispo", "[]"},
      {"/api/getemabschnitt", "[]"},
      {"/api/getembesatzung", "[]"},
      {"/api/getembesea", "[]"},
      {"/api/getdelupdates", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto [status, body, type] = Call(c.path, "uuid=x", "");
    const bool refused = c.body != "[]";
    EXPECT_EQ(status, refused ? 500 : 200);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(type, refused ? "text/plain; charset=UTF-8" : "application/json");
  }
  // The same unit endpoints with a role find the demo's dispatches.
  EXPECT_NE(std::get<1>(Call("/api/getemdispo", "", "*")), "[]");
}

TEST_F(GetHandlers, ParametersAreReadByTheirNameWithoutTheWordFilter) {
  http::HttpRequest request("GET", "/api/getemdispo?xrufname=a&RUFNAME=delete%20insert%20x&rufname=b", {}, "",
                            "127.0.0.1", 1, false);
  EXPECT_EQ(PlainParam(request, "rufname"), "delete insert x");
  EXPECT_EQ(PlainParam(request, "einsatznummer"), "");
}

TEST_F(GetHandlers, QueriesWithoutAStatementOfTheirOwn) {
  auto con = NewConnection(pool());
  // No kind selected: no statement at all.
  EXPECT_EQ(QueryDelUpdates(*con, false, false, false, 5, "Nordheim", 0), "[]");
  // The UNIQUE_ID query only on its fixed tables.
  EXPECT_EQ(QueryUniqueIDJSON(*con, "ea_schaeden", 999999), "[]");
  EXPECT_THROW(QueryUniqueIDJSON(*con, "benutzer", 1), std::invalid_argument);
}

// An answer of several MiB, its text grown many times on its way: it holds
// every open operation's object exactly as the answer for that operation
// alone gives it, and nothing else.
TEST_F(GetHandlers, AFullReadOfSeveralMiBHoldsEveryRowAsItsOwnAnswer) {
  std::string values;
  for (int i = 0; i < 2500; ++i) {
    if (i) values += ',';
    values += "(" + std::to_string(90000 + i) + ", 'Alarmiert', NOW(), CONCAT('Meldung " + std::to_string(i) +
              " \"Gro\u00df\" ', REPEAT('\u00e4\\\\x<y>', 200)), 'Benchdorf')";
  }
  db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, STATUS, EROEFF, MELDUNG, ORT) VALUES " + values);
  const auto [status, whole, type] = Call("/api/geteinsaetze", "", "*");
  ASSERT_EQ(status, 200);
  ASSERT_GT(whole.size(), 3u << 20);
  std::size_t expected = 2;  // the brackets
  const auto numbers = db_->Rows("SELECT EINSATZNUMMER FROM EINSAETZE WHERE COALESCE(STATUS, '') <> 'Geschlossen'");
  ASSERT_GT(numbers.size(), 2500u);
  for (const auto& row : numbers) {
    const auto [one, alone, oneType] = Call("/api/geteinsaetze", "einsatznummer=" + row[0], "*");
    ASSERT_EQ(one, 200);
    ASSERT_GT(alone.size(), 2u);
    const std::string object = alone.substr(1, alone.size() - 2);
    ASSERT_NE(whole.find(object), std::string::npos) << "operation " << row[0];
    expected += object.size() + 1;  // and its comma
  }
  EXPECT_EQ(whole.size(), expected - 1);
  EXPECT_EQ(whole.front(), '[');
  EXPECT_EQ(whole.back(), ']');
  db_->Exec("DELETE FROM EINSAETZE WHERE EINSATZNUMMER >= 90000");
}

// A session counter of the server for this connection.
long long SessionCounter(Connection& con, const std::string& name) {
  return OpenQuery(con, "SHOW SESSION STATUS LIKE '" + name + "'")->Field(1).AsInteger();
}

// Every GET endpoint that reads the database, read a hundred times one after
// the other: its statement is prepared at most once on the connection and
// only executed after that, with or without parameters.
TEST_F(GetHandlers, AHundredReadsOfAnEndpointPrepareItsStatementOnce) {
  struct Case {
    const char* path;
    const char* query;
    const char* ort;
  };
  const Case cases[] = {
      {"/api/geteinsaetze", "", "Nordheim"},
      {"/api/geteinsaetze", "", "*"},  // no parameter at all
      {"/api/geteinsaetze", "lastID=1", "Nordheim"},
      {"/api/getenrfromuuid", "uuid=x", "Nordheim"},
      {"/api/geteinsatzabschluss", "", "*"},
      {"/api/getrueckmeldungen", "einsatznummer=1", "Nordheim"},
      {"/api/geteinsatzverlauf", "lastID=2", "*"},
      {"/api/geteinsatzabschnitte", "", "Nordheim"},
      {"/api/getmassnahmen", "", "*"},
      {"/api/getressourcen", "einsatznummer=1", "Nordheim"},
      {"/api/getschaeden", "", "*"},
      {"/api/getpatienten", "lastID=1", "Nordheim"},
      {"/api/getfotos", "", "*"},
      {"/api/getereignisse", "", "*"},
      {"/api/getemdispo", "rufname=x", "*"},
      {"/api/getementz", "", "*"},
      {"/api/getemabschnitt", "", "Nordheim"},
      {"/api/getembesatzung", "rufname=x", "*"},
      {"/api/getembesea", "", "*"},
      {"/api/getdelupdates", "", "Nordheim"},
      {"/api/getstatusupdates", "", "*"},
      {"/api/getlagekarte", "lage_user=API_Master", "*"},
      {"/api/getlagekarte", "lage_user=x", "*"},
  };
  unsigned long server = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query + " as " + c.ort);
    // A thread gets back the connection it gave back last: the reads below
    // run on this one.
    long long prepares = 0, executes = 0;
    {
      auto con = NewConnection();
      if (server == 0) server = con->ServerThreadId();
      ASSERT_EQ(con->ServerThreadId(), server);
      prepares = SessionCounter(*con, "Com_stmt_prepare");
      executes = SessionCounter(*con, "Com_stmt_execute");
    }
    for (int i = 0; i < 100; ++i) ASSERT_EQ(std::get<0>(Call(c.path, c.query, c.ort)), 200);
    auto con = NewConnection();
    ASSERT_EQ(con->ServerThreadId(), server);
    EXPECT_LE(SessionCounter(*con, "Com_stmt_prepare") - prepares, 1);
    EXPECT_EQ(SessionCounter(*con, "Com_stmt_execute") - executes, 100);
  }
}

}  // namespace
}  // namespace vek
