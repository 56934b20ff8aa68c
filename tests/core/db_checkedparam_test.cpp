// The guarded parameter reader on seeded operations: department users see
// operations of their place, with a resource of their place or opened by
// them; section users see operations of the open section of their function.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/db.h"
#include "core/params_checked.h"
#include "core/websession.h"
#include "support/logcapture.h"
#include "support/suitedatabase.h"

namespace vek {
namespace {

class CheckedParamTest : public vektest::SuiteDatabaseTest<CheckedParamTest> {
 protected:
  static void SetUpTestSuite() {
    SuiteDatabaseTest::SetUpTestSuite();
    db_->Exec(
        "INSERT INTO EINSAETZE (EINSATZNUMMER, ORT, EROEFF_BENUTZER, ABSCHNITT_ID) VALUES"
        " (101, 'Nordstadt', 'fremd', NULL),"   // own place
        " (102, 'Südstadt', 'fremd', NULL),"    // other place, nothing of ours
        " (103, 'Südstadt', 'fremd', NULL),"    // other place, a resource of ours
        " (104, 'Südstadt', 'nord.user', NULL),"  // other place, opened by the user
        " (105, 'Südstadt', 'fremd', NULL),"    // other place, only a resource of theirs
        " (106, 'O''Brien', 'fremd', NULL)");
    db_->Exec(
        "INSERT INTO EINSATZMITTEL (RUFNAME, STANDORT) VALUES"
        " ('Florian Nord 1', 'Nordstadt'), ('Florian Süd 1', 'Südstadt')");
    db_->Exec(
        "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER) VALUES"
        " ('Florian Nord 1', 103), ('Florian Süd 1', 105), ('Florian Süd 1', 101)");
  }

  static std::unique_ptr<WebSession> Department(const std::string& ort, const std::string& ortsfeld) {
    auto s = std::make_unique<WebSession>("id", "127.0.0.1");
    s->SetValue("benutzer", "nord.user");
    s->SetValue("userlevel", "abteilung");
    s->SetValue("ort", ort);
    s->SetValue("ortsfeld", ortsfeld);
    return s;
  }

  std::string Checked(const std::string& params, const WebSession* session, const char* name = "einsatznummer") {
    auto con = NewConnection(&db_->pool());
    return GetCheckedParamDB(name, params, session, *con);
  }
};

TEST_F(CheckedParamTest, DepartmentUserSeesOnlyOperationsOfItsOwn) {
  auto user = Department("Nordstadt", "ORT");
  const struct {
    const char* nummer;
    const char* expected;
  } cases[] = {
      {"101", "101"},  // its place
      {"102", ""},     // another place
      {"103", "103"},  // a resource of its place takes part
      {"104", "104"},  // opened by the user
      {"105", ""},     // only a resource of another place
      {"999", ""},     // no such operation
      {"abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Checked(std::string("einsatznummer=") + c.nummer + "\r\n", user.get()), c.expected) << c.nummer;
  }
  // the reader's own matching rule: a form field ending in the name counts
  EXPECT_EQ(Checked("fieldEINSATZNUMMER=102\r\n", user.get()), "");
  EXPECT_EQ(Checked("fieldEINSATZNUMMER=101\r\n", user.get()), "101");
  EXPECT_EQ(Checked("EinsatzNummer=102\r\n", user.get(), "EINSATZNUMMER"), "");
  // other names are not guarded
  EXPECT_EQ(Checked("showsite=einsatz\r\neinsatznummer=102\r\n", user.get(), "showsite"), "einsatz");
  EXPECT_EQ(Checked("id=102\r\n", user.get(), "id"), "102");
}

TEST_F(CheckedParamTest, DepartmentPlaceAndColumnAreNeverPartOfTheStatement) {
  // a place holding a quote is bound, not spliced
  EXPECT_EQ(Checked("einsatznummer=106\r\n", Department("O'Brien", "ORT").get()), "106");
  EXPECT_EQ(Checked("einsatznummer=102\r\n", Department("x' OR '1'='1", "ORT").get()), "");
  // the column is matched against the table's columns, letter case ignored
  EXPECT_EQ(Checked("einsatznummer=101\r\n", Department("Nordstadt", "ort").get()), "101");
  // anything that is not a column of EINSAETZE allows nothing
  EXPECT_EQ(Checked("einsatznummer=101\r\n", Department("Nordstadt", "ORT = ORT OR 1").get()), "");
  EXPECT_EQ(Checked("einsatznummer=101\r\n", Department("Nordstadt", "KEINESPALTE").get()), "");
  EXPECT_EQ(Checked("einsatznummer=104\r\n", Department("Nordstadt", "`ORT`").get()), "");
}

TEST_F(CheckedParamTest, SectionUserSeesTheOpenSectionOfItsFunction) {
  const std::string closedOld = db_->Scalar(
      "INSERT INTO ABSCHNITTSVERWALTUNG (VEKWEB_FUNKTION, CLOSE_TIME) VALUES ('EL Nord', NOW()) RETURNING ID");
  const std::string nord =
      db_->Scalar("INSERT INTO ABSCHNITTSVERWALTUNG (VEKWEB_FUNKTION) VALUES ('EL Nord') RETURNING ID");
  const std::string sued =
      db_->Scalar("INSERT INTO ABSCHNITTSVERWALTUNG (VEKWEB_FUNKTION) VALUES ('EL Süd') RETURNING ID");
  db_->Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, ORT, ABSCHNITT_ID) VALUES"
            " (201, 'Nordstadt', " + nord + "), (202, 'Nordstadt', " + sued + "), (203, 'Nordstadt', " +
            closedOld + ")");

  WebSession user("id", "127.0.0.1");
  user.SetValue("benutzer", "abschnitt.user");
  user.SetValue("userlevel", "abschnitt");
  user.SetValue("funktion", "EL Nord");
  EXPECT_EQ(Checked("einsatznummer=201\r\n", &user), "201");
  EXPECT_EQ(Checked("einsatznummer=202\r\n", &user), "");
  EXPECT_EQ(Checked("einsatznummer=203\r\n", &user), "");  // a closed section of the function
  EXPECT_EQ(Checked("einsatznummer=101\r\n", &user), "");  // no section at all
  EXPECT_EQ(Checked("lageid=3\r\n", &user, "lageid"), "3");

  db_->Exec("UPDATE ABSCHNITTSVERWALTUNG SET CLOSE_TIME = NOW() WHERE ID = " + nord);
  EXPECT_EQ(Checked("einsatznummer=201\r\n", &user), "");

  WebSession other("id2", "127.0.0.1");
  other.SetValue("userlevel", "abschnitt");
  other.SetValue("funktion", "EL Ost");  // no section handed to it
  EXPECT_EQ(Checked("einsatznummer=201\r\n", &other), "");
}

TEST_F(CheckedParamTest, OtherUsersAndNoSessionGetEveryValue) {
  WebSession admin("id", "127.0.0.1");
  admin.SetValue("benutzer", "admin");
  admin.SetValue("userlevel", "admin");
  WebSession sectionInOtherCase("id2", "127.0.0.1");
  sectionInOtherCase.SetValue("userlevel", "Abschnitt");  // only "abschnitt" exactly is a section user
  sectionInOtherCase.SetValue("funktion", "EL Ost");
  const WebSession* sessions[] = {nullptr, &admin, &sectionInOtherCase};
  for (const WebSession* s : sessions) {
    EXPECT_EQ(Checked("einsatznummer=102\r\n", s), "102");
    EXPECT_EQ(Checked("einsatznummer=999\r\n", s), "999");
    EXPECT_EQ(GetCheckedParam("einsatznummer", "einsatznummer=102\r\n", s, &db_->pool()), "102");
  }
  // the word filter of the reader applies as well
  EXPECT_EQ(Checked("text=update x\r\n", &admin, "text"), "Update_ x");
}

TEST_F(CheckedParamTest, OwnConnectionFromThePool) {
  auto user = Department("Nordstadt", "ORT");
  EXPECT_EQ(GetCheckedParam("einsatznummer", "einsatznummer=101\r\n", user.get(), &db_->pool()), "101");
  EXPECT_EQ(GetCheckedParam("einsatznummer", "einsatznummer=102\r\n", user.get(), &db_->pool()), "");
  EXPECT_EQ(db_->pool().InUse(), 0);
}

TEST(CheckedParamFailure, FailuresAreLoggedAndGiveNothing) {
  vektest::LogCapture log;
  vektest::TestDatabase db;
  db.Exec("INSERT INTO EINSAETZE (EINSATZNUMMER, ORT) VALUES (1, 'Nordstadt')");
  db.Exec("DROP TABLE EM_EINSAETZE");
  WebSession user("id", "127.0.0.1");
  user.SetValue("ort", "Südstadt");
  user.SetValue("ortsfeld", "ORT");
  {
    auto con = NewConnection(&db.pool());
    EXPECT_EQ(GetCheckedParamDB("einsatznummer", "einsatznummer=1\r\n", &user, *con), "");
  }
  EXPECT_NE(log.Text().find("Fehler bei GetCheckedParamDB: "), std::string::npos) << log.Text();

  // no connection definition: the reader logs and refuses, whoever asks
  log.Mark();
  UnregisterConnectionDef();
  EXPECT_EQ(GetCheckedParam("einsatznummer", "einsatznummer=1\r\n", nullptr), "");
  EXPECT_NE(log.SinceMark().find("Fehler bei GetCheckedParam: "), std::string::npos) << log.SinceMark();
}

}  // namespace
}  // namespace vek
