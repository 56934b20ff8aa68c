// Session administration through the vekweb program: an administrator
// lists the sessions and ends one, whose cookie then gets the login page; a
// user of level 4 gets nothing; the session timer marks the functions.
#include <gtest/gtest.h>

#include <string>

#include "core/sessionadmin.h"
#include "service_fixture.h"
#include "support/suitedatabase.h"
#include "support/testdatabase.h"

namespace {

using namespace servicetest;

// Starts a vekweb process for each test, logs users in over HTTP and works on the session list
// with their cookies. Cookie takes the session id out of the login answer, Login passes it on and
// GetWith sends it back with each request. The page does not show the ids, so both tests read the
// handle for a deletion from the link in the administrator's list.
std::string Cookie(const Answer& a) {
  const std::string set = a.header("set-cookie");
  const std::string name = "VEKweb Session=";
  if (set.rfind(name, 0) != 0) return {};
  // "VEKweb Session=abc; Path=/" gives "abc". Without a semicolon the length is larger than the
  // rest, and substr simply stops at the end.
  return set.substr(name.size(), set.find(';') - name.size());
}

class SessionAdmin : public vektest::SuiteDatabaseTest<SessionAdmin, true, true> {
 protected:
  void SetUp() override {
    // Gives the users passwords the tests know. The lower-cased user name is part of the hashed
    // text, so equal passwords still give different hashes. This must be done before the first
    // login.
    db_->Exec("UPDATE BENUTZER SET PASSWORT=MD5(CONCAT('V4!', LOWER(BENUTZERNAME), ':', "
              "IF(BENUTZERNAME='admin','admin','vek'), '*+7'))");
    db_->WriteIni(run_.path());
    run_.Set("HTTP-Server", "Port", "0");
    vekweb_ = std::make_unique<Vekweb>(run_);
    ASSERT_TRUE(vekweb_->WaitStarted()) << run_.Log();
    port_ = vekweb_->port();
  }
  void TearDown() override {
    // The pointer is still null if SetUp failed before the process was created.
    if (vekweb_) vekweb_->Stop();
  }

  std::string Login(const std::string& user, const std::string& password,
                    const std::string& funktion) {
    // The values go into the form body unchanged, so the caller has to encode them: "ELW%201"
    // arrives as "ELW 1", as the list shows.
    const std::string body = "action=anmelden&benutzer=" + user + "&passwort=" + password +
                             "&funktion=" + funktion;
    const Answer a = Request(port_, "POST", "/service.html",
                             "Content-Type: application/x-www-form-urlencoded\r\n", body);
    return Cookie(a);
  }
  Answer GetWith(const std::string& target, const std::string& cookie) {
    return Get(port_, target, "Cookie: VEKweb Session=" + cookie + "\r\n");
  }

  // Declared before vekweb_, so the process object is destroyed before the folder it runs on.
  RunFolder run_;
  std::unique_ptr<Vekweb> vekweb_;
  std::uint16_t port_ = 0;
};

TEST_F(SessionAdmin, AdministratorListsAndEndsASession) {
  const std::string admin = Login("admin", "admin", "ELW%201");
  const std::string other = Login("einsatzleiter", "vek", "Einsatzleitung");
  // A failed login gives an empty or different cookie; checking the length here stops the test
  // before later checks mislead.
  ASSERT_EQ(admin.size(), 128u);
  ASSERT_EQ(other.size(), 128u);

  const Answer list = GetWith("/service.html?sessionadmin=all", admin);
  EXPECT_EQ(list.status, 200);
  EXPECT_EQ(list.body.rfind("<!DOCTYPE html><html lang=\"de\">", 0), 0u) << list.body;
  EXPECT_NE(list.body.find("<body><h1>Übersicht Sessions</h1><p><b>admin (ELW 1)</b>"), std::string::npos)
      << list.body;
  EXPECT_NE(list.body.find("<b>einsatzleiter (Einsatzleitung)</b>  -  IP: 127.0.0.1"), std::string::npos);
  EXPECT_EQ(list.body.find(other), std::string::npos);  // ids never shown
  EXPECT_EQ(list.body.find(admin), std::string::npos);
  const std::string link = "nummer=" + vek::SessionHandle(other);
  EXPECT_EQ(list.body.find(link), std::string::npos)  // another process, another handle key
      << "handles must not be predictable outside the service";

  // Take the handle from the page, as the browser does.
  const std::string marker = "<b>einsatzleiter (Einsatzleitung)</b>";
  // The search starts at the user's name, so the handle belongs to that entry and not to the
  // administrator's, which comes earlier on the page.
  const auto at = list.body.find("nummer=", list.body.find(marker));
  ASSERT_NE(at, std::string::npos);
  // "nummer=" has 7 characters and the handle ends at the link's closing quote: from nummer=abc"
  // remains abc.
  const std::string handle = list.body.substr(at + 7, list.body.find('"', at) - at - 7);

  const Answer del = GetWith("/service.html?sessionadmin=delete&nummer=" + handle, admin);
  EXPECT_EQ(del.status, 200);
  EXPECT_EQ(del.body.find("einsatzleiter"), std::string::npos) << del.body;
  EXPECT_EQ(del.body.find("Fehler"), std::string::npos);

  const Answer after = GetWith("/service.html?showsite=start", other);
  EXPECT_NE(after.body.find("name=\"passwort\""), std::string::npos) << after.body;
  // The same handle a second time: the session is gone, so the answer gives an error above the
  // list.
  const Answer again = GetWith("/service.html?sessionadmin=delete&nummer=" + handle, admin);
  EXPECT_NE(again.body.find("<body>Fehler: Keine Session mit dieser ID aktiv.<br><br><h1>"), std::string::npos);
}

TEST_F(SessionAdmin, LevelFourGetsAnEmptyAnswer) {
  const std::string leader = Login("einsatzleiter", "vek", "ELW%201");
  const std::string admin = Login("admin", "admin", "Einsatzleitung");
  ASSERT_EQ(leader.size(), 128u);
  const Answer list = GetWith("/service.html?sessionadmin=all", leader);
  EXPECT_EQ(list.body.find("Übersicht Sessions"), std::string::npos);
  EXPECT_EQ(list.body.find("admin"), std::string::npos);
  const Answer list2 = GetWith("/service.html?sessionadmin=all", admin);
  ASSERT_NE(list2.body.find("Übersicht Sessions"), std::string::npos);
  const auto at = list2.body.find("nummer=", list2.body.find("<b>admin"));
  ASSERT_NE(at, std::string::npos);
  const std::string handle = list2.body.substr(at + 7, list2.body.find('"', at) - at - 7);
  // The handle is a valid one taken from the administrator's page, so only the level of the user
  // can be the reason for a refusal. The answer is ignored; what counts is whether the
  // administrator's session still works.
  GetWith("/service.html?sessionadmin=delete&nummer=" + handle, leader);
  // The administrator's session survives the refused request.
  EXPECT_NE(GetWith("/service.html?sessionadmin=all", admin).body.find("Übersicht Sessions"),
            std::string::npos);
}

}  // namespace
