// The account check of the channel's connections on a real database: the
// entries and the listeners (token in the URL) of users that are gone, lost
// the interface right or changed role, and listeners whose token expired.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "api/wsaccounts.h"
#include "api/wsregistry.h"
#include "core/db_helpers.h"
#include "support/testdatabase.h"

namespace {

TEST(WsAccounts, EntriesAndListenersCheckedAlikeListenersAlsoForExpiry) {
  vektest::TestDatabase db{{.schema = true, .demo = false}};
  db.RegisterVek();
  ASSERT_TRUE(vek::ExecSQL(
      "INSERT INTO BENUTZER (BENUTZERNAME, API_USER, API_ORTSFELD) VALUES ('acc_ok', 1, 'Nordheim'),"
      " ('acc_norecht', 0, 'Nordheim'), ('acc_stern', 1, '')"));
  const long long now = 1'800'000'000;
  struct Case {
    const char* guid;
    const char* user;
    const char* role;
    bool listener;
    long long expires;
    const char* reason;  // nullptr: stays
  };
  const std::vector<Case> cases = {
      {"b-ok", "acc_ok", "Nordheim", false, 0, nullptr},
      {"l-ok", "ACC_OK", "Nordheim", true, now, nullptr},  // expires this second: still valid
      {"l-expired", "acc_ok", "Nordheim", true, now - 1, vek::kAccountTokenExpired},
      {"b-gone", "acc_weg", "Nordheim", false, 0, vek::kAccountGone},
      {"l-gone", "acc_weg", "Nordheim", true, now + 600, vek::kAccountGone},
      {"l-noapi", "acc_norecht", "Nordheim", true, now + 600, vek::kAccountNoAPI},
      {"l-role", "acc_ok", "Suedheim", true, now + 600, vek::kAccountRoleChanged},
      {"l-star", "acc_stern", "*", true, now + 600, nullptr},
      {"b-star-expired-token", "acc_stern", "*", false, 0, nullptr},  // entries do not expire here
  };
  std::vector<vek::WsRegistry::Account> open;
  for (const Case& c : cases) open.push_back({vek::TwsConnection(c.user, c.role, c.guid), c.expires, c.listener});
  std::map<std::string, std::string> stale;
  for (const vek::StaleConnection& s : vek::StaleConnections(open, now)) stale[s.guid] = s.reason;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.guid);
    if (c.reason)
      EXPECT_EQ(stale[c.guid], c.reason);
    else
      EXPECT_FALSE(stale.count(c.guid));
  }
}

}  // namespace
