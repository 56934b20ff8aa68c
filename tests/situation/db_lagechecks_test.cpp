// The situation checks on real tables: activity, admission of functions and
// situation administrators.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "situation/lagechecks.h"
#include "support/testdatabase.h"

namespace {

// Seeds a situation open to all functions, one limited to its rows and a closed one, then asks the
// situation checks what they make of them. The session checks take situation and function from the
// stored session values. The request checks take the situation from lageid in the address and, on
// refusal, leave a text in the response. SetUp fills the tables before each test, so the tests
// rely only on these rows and on the users they insert themselves.
class LageChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(
        "INSERT INTO LF_LAGEN (ID, NAME, AKTIV, ALLFUNKTIONS) VALUES "
        "(1, 'offen', 1, 1), (2, 'ausgewaehlt', 1, 0), (3, 'geschlossen', 0, 1)");
    db_.Exec(
        "INSERT INTO LF_FUNKTIONEN_LAGE (LAGE, FUNKTION, AKTIV) VALUES "
        "(2, 'ELW 1', 1), (2, 'Abschnitt Nord', 0)");
  }
  std::unique_ptr<vek::WebSession> Session(const std::string& lage, const std::string& funktion) {
    auto s = std::make_unique<vek::WebSession>("id", "127.0.0.1");
    s->SetValue("lageID", lage);
    s->SetValue("funktion", funktion);
    return s;
  }
  static vek::http::HttpRequest Request(const std::string& lageid) {
    return vek::http::HttpRequest("GET", "/service.html?lageid=" + lageid, {}, "", "127.0.0.1",
                                  40000, false);
  }
  vektest::TestDatabase db_;
};

TEST_F(LageChecks, SessionSituationAdmitsFunctions) {
  struct Case {
    const char* lage;
    const char* funktion;
    bool aktiv, allowed;
  };
  const Case cases[] = {
      {"1", "irgendwer", true, true},         // open to every function
      {"2", "ELW 1", true, true},             // admitted by its row
      {"2", "Abschnitt Nord", true, false},   // row with AKTIV 0
      {"2", "Lagedienst", true, false},       // no row
      {"3", "ELW 1", false, true},            // closed, still open to all
      {"-1", "ELW 1", false, false},          // no situation chosen
      {"2 OR 1=1", "ELW 1", false, false},    // not a number: no row
  };
  for (const Case& c : cases) {
    auto s = Session(c.lage, c.funktion);
    EXPECT_EQ(vek::IsLageAktiv(s.get(), &db_.pool()), c.aktiv) << c.lage;
    EXPECT_EQ(vek::IsLageFunktionAllowed(s.get(), &db_.pool()), c.allowed)
        << c.lage << " " << c.funktion;
  }
  // Without a session the answer must be a plain false, not a read through the null pointer.
  EXPECT_FALSE(vek::IsLageFunktionAllowed(nullptr, &db_.pool()));
}

TEST_F(LageChecks, RequestChecksSetTheirRefusalTexts) {
  // The session has chosen no situation (-1), so the true for request 1 can only come from lageid
  // in the address; the session supplies just the function.
  auto s = Session("-1", "Lagedienst");
  vek::http::HttpRequest open = Request("1");
  vek::http::HttpResponse r1;
  EXPECT_TRUE(vek::CheckLageAktiv(open, r1, &db_.pool()));
  EXPECT_TRUE(vek::CheckLageFunktion(open, r1, s.get(), &db_.pool()));
  EXPECT_EQ(r1.text(), "");

  vek::http::HttpRequest closed = Request("3");
  vek::http::HttpResponse r2;
  EXPECT_FALSE(vek::CheckLageAktiv(closed, r2, &db_.pool()));
  EXPECT_EQ(r2.text(), "Die Lage ist nicht aktiv.");

  vek::http::HttpRequest chosen = Request("2");
  vek::http::HttpResponse r3;
  // Situation 2 is active but has no row for Lagedienst, so the function check alone refuses.
  EXPECT_FALSE(vek::CheckLageFunktion(chosen, r3, s.get(), &db_.pool()));
  EXPECT_EQ(r3.text(), "Keine Berechtigung für diese Lage.");
}

TEST_F(LageChecks, AdministratorsByNameOrForAllUsers) {
  db_.Exec(
      "INSERT INTO BENUTZER (BENUTZERNAME, LAGEADMIN) VALUES ('LageChef', 1), ('helfer', 0)");
  // Stored as LageChef and asked as lagechef: the name is matched without regard to case.
  EXPECT_TRUE(vek::IsLageAdmin("lagechef", &db_.pool()));
  EXPECT_FALSE(vek::IsLageAdmin("helfer", &db_.pool()));
  EXPECT_FALSE(vek::IsLageAdmin("niemand", &db_.pool()));
  db_.Exec("INSERT INTO BENUTZER (BENUTZERNAME, LAGEADMIN) VALUES ('*ALLUSERS*', 1)");
  // The row for all users outweighs the 0 in helfer's own row and also covers niemand, who has no
  // row.
  EXPECT_TRUE(vek::IsLageAdmin("helfer", &db_.pool()));
  EXPECT_TRUE(vek::IsLageAdmin("niemand", &db_.pool()));
}

}  // namespace
