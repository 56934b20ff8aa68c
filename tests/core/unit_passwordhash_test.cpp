// The password hash of BENUTZER.PASSWORT, the session ids and the password
// rule.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "core/mdlanmeldung.h"
#include "core/passwordrule.h"
#include "platform/ini.h"
#include "support/tempdir.h"

namespace {

TEST(PasswordHash, TheSchemeOfTheFamily) {
  // The demo users' stored hashes (db/demo.sql), made with the default texts.
  EXPECT_EQ(vek::PasswordHash("admin", "admin", "V4!", "*+7"), "2041ac0cf344a4fea79cb3825a5b496f");
  EXPECT_EQ(vek::PasswordHash("einsatzleiter", "vek", "V4!", "*+7"), "b7c1f7ceae5b53c0e4d3c59999fb6ead");
  // The user name counts in lower case, the password as given.
  EXPECT_EQ(vek::PasswordHash("ADMIN", "admin", "V4!", "*+7"), "2041ac0cf344a4fea79cb3825a5b496f");
  EXPECT_NE(vek::PasswordHash("admin", "Admin", "V4!", "*+7"), "2041ac0cf344a4fea79cb3825a5b496f");
  // Nothing but the separator: md5(":").
  EXPECT_EQ(vek::PasswordHash("", "", "", ""), "853ae90f0351324bd73ea615e6487517");
}

TEST(PasswordHash, CharactersBeyondAsciiHashAsQuestionMarks) {
  const auto h = [](const std::string& pw) { return vek::PasswordHash("u", pw, "V4!", "*+7"); };
  EXPECT_EQ(h("Straße"), h("Stra?e"));
  EXPECT_EQ(h("Ärger"), h("Ürger"));
  EXPECT_EQ(h("\xF0\x9F\x94\xA5"), h("??")) << "a character beyond the BMP is two UTF-16 units";
  EXPECT_NE(h("Straße"), h("Strasse"));
  // A user name with an umlaut keeps it as "?" too, and lower-cases A-Z only.
  EXPECT_EQ(vek::PasswordHash("KRÜGER", "x", "", ""), vek::PasswordHash("kr?ger", "x", "", ""));
}

TEST(PasswordHash, PrefixAndSuffixComeFromTheSettings) {
  vektest::TempDir dir;
  vek::IniFile ini(dir.path() / "vekweb.ini");
  EXPECT_EQ(vek::HashPrefix(ini), "V4!");
  EXPECT_EQ(vek::HashSuffix(ini), "*+7");
  ini.WriteString("Anmeldung", "HashPrefix", "a1$");
  ini.WriteString("Anmeldung", "HashSuffix", "%&2");
  EXPECT_EQ(vek::HashPrefix(ini), "a1$");
  EXPECT_EQ(vek::HashSuffix(ini), "%&2");
}

TEST(SessionIds, AreLongRandomAndLowerCaseHex) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = vek::NewSessionId();
    ASSERT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{128}"))) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(SessionCookie, Attributes) {
  EXPECT_EQ(vek::SessionCookieAttributes(false), "HttpOnly; SameSite=Lax");
  EXPECT_EQ(vek::SessionCookieAttributes(true), "HttpOnly; SameSite=Lax; Secure");
}

TEST(PasswordRule, MatchAnywhereUnlessAnchored) {
  struct Case {
    const char* rule;
    const char* password;
    bool ok;
  };
  const Case cases[] = {
      {"", "", true},
      {"[0-9]", "abc1def", true},  // anywhere in the text
      {"[0-9]", "abcdef", false},
      {"^[0-9]", "abc1", false},
      {"^(?=.*[A-Z])(?=.*[0-9]).{8,}$", "Feuerwehr112", true},
      {"^(?=.*[A-Z])(?=.*[0-9]).{8,}$", "feuerwehr112", false},
      {"^.{6}$", "Straße", true},  // characters, not bytes
      {"[A-Z]", "ä", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " / " + c.password);
    EXPECT_EQ(vek::MatchesPasswordRule(c.rule, c.password), c.ok);
  }
  EXPECT_THROW(vek::MatchesPasswordRule("([a-z]", "abc"), std::runtime_error);
}

}  // namespace
