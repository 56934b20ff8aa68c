/*
 * Finds the open connections whose account no longer backs them. The user names are reduced to one
 * per NameKey, one query reads the matching BENUTZER rows into a map under the same key, and each
 * connection is then judged against that map.
 */
#include "api/wsaccounts.h"

#include <map>

#include "core/db_helpers.h"
#include "core/namekey.h"

namespace vek {

namespace {

struct Account {
  int rows = 0;
  bool api = false;
  std::string role;
};

}  // namespace

std::vector<StaleConnection> StaleConnections(const std::vector<TwsConnection>& open) {
  // One name of each account as the connections spell it, by its key.
  std::map<std::string, std::string> names;
  for (const TwsConnection& c : open) names.emplace(NameKey(c.Benutzername), c.Benutzername);
  // Without names the list would read IN (), which is not valid SQL.
  if (names.empty()) return {};
  std::string sql = "SELECT BENUTZERNAME, API_ORTSFELD, API_USER FROM BENUTZER WHERE BENUTZERNAME IN (";
  std::vector<DbValue> values;
  for (const auto& [key, name] : names) {
    // The number is the count after the name is added, so two names give :param1,:param2, bound in
    // that order.
    sql += values.empty() ? ":param" : ",:param";
    values.emplace_back(name);
    sql += std::to_string(values.size());
  }
  sql += ")";
  std::map<std::string, Account> accounts;
  {
    auto con = NewConnection();
    for (auto q = OpenQuery(*con, sql, values); !q->Eof(); q->Next()) {
      const std::string name = NameKey(FieldAsStringDef(*q, "BENUTZERNAME", ""));
      // The column's comparison may match a name that NameKey keeps apart; such a row counts for
      // no account.
      if (!names.count(name)) continue;
      Account& a = accounts[name];
      ++a.rows;
      a.api = FieldAsIntegerDef(*q, "API_USER", 0) == 1;
      a.role = FieldAsStringDef(*q, "API_ORTSFELD", "");
      if (a.role.empty()) a.role = "*";
    }
  }
  std::vector<StaleConnection> stale;
  for (const TwsConnection& c : open) {
    const auto found = accounts.find(NameKey(c.Benutzername));
    const char* reason = nullptr;
    // With two rows under one key, api and role hold only the last one read, so the count is
    // tested first.
    if (found == accounts.end() || found->second.rows != 1)
      reason = kAccountGone;
    else if (!found->second.api)
      reason = kAccountNoAPI;
    else if (!SameName(found->second.role, c.Benutzerrolle))
      reason = kAccountRoleChanged;
    if (reason) stale.push_back({c.Guid, c.Benutzername, reason});
  }
  return stale;
}

}  // namespace vek
