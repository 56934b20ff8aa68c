#include "api/wsaccounts.h"

#include <map>
#include <set>

#include "core/db_helpers.h"
#include "platform/text.h"

namespace vek {

namespace {

struct Account {
  int rows = 0;
  bool api = false;
  std::string role;
};

}  // namespace

std::vector<StaleConnection> StaleConnections(const std::vector<WsRegistry::Account>& open, long long now) {
  std::set<std::string> names;
  for (const WsRegistry::Account& a : open) names.insert(text::AsciiLower(a.connection.Benutzername));
  if (names.empty()) return {};
  // The column's collation ignores letter case; the rows are matched to the
  // names below as the login matches them.
  std::string sql = "SELECT BENUTZERNAME, API_ORTSFELD, API_USER FROM BENUTZER WHERE BENUTZERNAME IN (";
  std::vector<DbValue> values;
  for (const std::string& name : names) {
    sql += values.empty() ? ":param" : ",:param";
    values.emplace_back(name);
    sql += std::to_string(values.size());
  }
  sql += ")";
  std::map<std::string, Account> accounts;
  {
    auto con = NewConnection();
    for (auto q = OpenQuery(*con, sql, values); !q->Eof(); q->Next()) {
      const std::string name = text::AsciiLower(FieldAsStringDef(*q, "BENUTZERNAME", ""));
      if (!names.count(name)) continue;
      Account& a = accounts[name];
      ++a.rows;
      a.api = FieldAsIntegerDef(*q, "API_USER", 0) == 1;
      a.role = FieldAsStringDef(*q, "API_ORTSFELD", "");
      if (a.role.empty()) a.role = "*";
    }
  }
  std::vector<StaleConnection> stale;
  for (const WsRegistry::Account& a : open) {
    const TwsConnection& c = a.connection;
    const auto found = accounts.find(text::AsciiLower(c.Benutzername));
    const char* reason = nullptr;
    if (found == accounts.end() || found->second.rows != 1)
      reason = kAccountGone;
    else if (!found->second.api)
      reason = kAccountNoAPI;
    else if (found->second.role != c.Benutzerrolle)
      reason = kAccountRoleChanged;
    else if (a.listener && a.expires < now)
      reason = kAccountTokenExpired;
    if (reason) stale.push_back({c.Guid, c.Benutzername, reason});
  }
  return stale;
}

}  // namespace vek
