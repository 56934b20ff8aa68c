// The connection registry and the event text of the WebSocket channel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/wsregistry.h"

namespace {

// Checks the text BuildWSEvent composes from the parts of one event, and the bookkeeping of
// WsRegistry, which keeps connections under their GUID. Entries come in through Add or AddLimited
// as owned pointers, listeners through AddListener as plain values; both kinds use up the slots of
// their user and both are given back with Remove. Each test fills a registry of its own, so the
// order of calls matters only within a test.
TEST(BuildWSEvent, KeyNameMembersAndOrder) {
  struct Case {
    const char *typ, *art, *key, *user, *status, *expected;
  };
  const Case cases[] = {
      {"WELCOME", "ROLLE", "Kreis-A", "API_MASTER", "",
       R"({"Typ": "WELCOME","Art": "ROLLE","Rufname": "Kreis-A","Benutzer": "API_MASTER"})"},
      {"EINSATZ", "NEW", "17", "API_Master", "",
       R"({"Typ": "EINSATZ","Art": "NEW","Enr": "17","Benutzer": "API_Master"})"},
      {"EINSATZ", "DELPAT", "5", "", "3", R"({"Typ": "EINSATZ","Art": "DELPAT","ID": "5"})"},
      {"EINSATZ", "abschnitt", "5", "", "", R"({"Typ": "EINSATZ","Art": "abschnitt","Enr": "5"})"},
      {"EM", "STATUS", "Florian 1", "u", "6",
       R"({"Typ": "EM","Art": "STATUS","Rufname": "Florian 1","Benutzer": "u","Status": "6"})"},
      {"EM", "STATUS", "F\"1", "", "", R"({"Typ": "EM","Art": "STATUS","Rufname": "F\"1"})"},
      // Control characters JSONEscape keeps are written \u00XX, the ones it
      // knows as theirs; malformed UTF-8 becomes U+FFFD, valid UTF-8 stays.
      {"EM", "STATUS", "A\x01\x1f\tB", "", "3",
       R"({"Typ": "EM","Art": "STATUS","Rufname": "A\u0001\u001f\tB","Status": "3"})"},
      {"EM", "STATUS", "S\xc3\xbc" "d\xff\xc3", "", "",
       "{\"Typ\": \"EM\",\"Art\": \"STATUS\",\"Rufname\": \"S\xc3\xbc" "d\xef\xbf\xbd\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(vek::BuildWSEvent(c.typ, c.art, c.key, c.user, c.status), c.expected) << c.art;
}

TEST(WsRegistry, ConnectionsOfOneUserLimited) {
  using Admission = vek::WsRegistry::Admission;
  vek::WsRegistry reg;
  auto entry = [](const char* user, const std::string& guid) {
    return std::make_unique<vek::TwsConnection>(user, "Nordheim", guid);
  };
  // S0 and S2 are added as "sync", S1 as "SYNC". All three count for one user, so the limit of 3
  // is reached here.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(reg.AddLimited(entry(i % 2 ? "SYNC" : "sync", "S" + std::to_string(i)), 3), Admission::kAdded);
  // the fourth of the user (letter case A-Z ignored) refused, another user admitted
  EXPECT_EQ(reg.AddLimited(entry("Sync", "S3"), 3), Admission::kUserFull);
  EXPECT_EQ(reg.AddLimited(entry("other", "O1"), 3), Admission::kAdded);
  // "other" holds one of three slots, so the GUID alone is the reason for this refusal.
  EXPECT_EQ(reg.AddLimited(entry("other", "O1"), 3), Admission::kDuplicate);
  EXPECT_FALSE(reg.Find("S3"));
  // a slot given back is free again; 0 means no limit
  EXPECT_TRUE(reg.Remove("S1"));
  EXPECT_EQ(reg.AddLimited(entry("sync", "S4"), 3), Admission::kAdded);
  // The user now holds S0, S2 and S4, so a limit of 3 would refuse S5. With O1 that makes five
  // entries.
  EXPECT_EQ(reg.AddLimited(entry("sync", "S5"), 0), Admission::kAdded);
  EXPECT_EQ(reg.size(), 5u);
}

TEST(WsRegistry, AddFindRemoveAndDuplicates) {
  vek::WsRegistry reg;
  EXPECT_TRUE(reg.Add(std::make_unique<vek::TwsConnection>("sync", "Nordheim", "G1")));
  // User and role differ, but the GUID is taken. The first entry has to stay as it was, which the
  // lookup below confirms.
  EXPECT_FALSE(reg.Add(std::make_unique<vek::TwsConnection>("other", "*", "G1")));
  auto found = reg.Find("G1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Benutzername, "sync");
  EXPECT_EQ(found->Benutzerrolle, "Nordheim");
  // GUIDs are compared with their letter case, unlike the user names in the limit.
  EXPECT_FALSE(reg.Find("g1"));
  EXPECT_TRUE(reg.Remove("G1"));
  EXPECT_FALSE(reg.Remove("G1"));
  EXPECT_EQ(reg.size(), 0u);
}

TEST(TwsConnection, CheckZugriffIsExact) {
  const vek::TwsConnection c("u", "Nordheim", "G");
  EXPECT_TRUE(c.checkZugriff({"Südheim", "Nordheim"}));
  EXPECT_FALSE(c.checkZugriff({"nordheim"}));
  EXPECT_FALSE(c.checkZugriff({}));
}

TEST(WsRegistryListeners, CountedWithTheEntriesOfTheirUserWithoutAnEntry) {
  vek::WsRegistry r;
  using A = vek::WsRegistry::Admission;
  EXPECT_EQ(r.AddLimited(std::make_unique<vek::TwsConnection>("nord", "N", "g1"), 3), A::kAdded);
  EXPECT_EQ(r.AddListener(vek::TwsConnection("NORD", "N", "g2"), 100, 3), A::kAdded);
  // The GUID is already held by an entry, not by a listener: both kinds share one set of GUIDs.
  EXPECT_EQ(r.AddListener(vek::TwsConnection("nord", "N", "g1"), 100, 3), A::kDuplicate);
  EXPECT_EQ(r.AddListener(vek::TwsConnection("nord", "N", "g3"), 100, 3), A::kAdded);
  // One entry (g1) and two listeners (g2, g3) fill the three slots, so a further entry and a
  // further listener are both refused.
  EXPECT_EQ(r.AddLimited(std::make_unique<vek::TwsConnection>("nord", "N", "g4"), 3), A::kUserFull);
  EXPECT_EQ(r.AddListener(vek::TwsConnection("nord", "N", "g4"), 100, 3), A::kUserFull);
  EXPECT_EQ(r.AddListener(vek::TwsConnection("sued", "S", "g5"), 100, 3), A::kAdded);
  // The senders and the messages see only the entry.
  EXPECT_EQ(r.size(), 1u);
  EXPECT_FALSE(r.Find("g2"));
  EXPECT_EQ(r.UserOf("g2").value_or(""), "NORD");
  // g1, g2, g3 and g5 are left; the refused attempts leave no account behind.
  EXPECT_EQ(r.Accounts().size(), 4u);
  EXPECT_TRUE(r.Remove("g2"));
  EXPECT_FALSE(r.Remove("g2"));
  EXPECT_FALSE(r.UserOf("g2"));
  EXPECT_EQ(r.AddLimited(std::make_unique<vek::TwsConnection>("nord", "N", "g4"), 3), A::kAdded);
}

}  // namespace
