/*
 * Parses the ID before asking for a connection, so text that is no whole number gives an empty
 * role without a database access.
 */
#include "api/freigaberolle.h"

#include "api/retriedstatements.h"
#include "core/db_helpers.h"
#include "core/wholenumber.h"

namespace vek {

std::string QueryFreigabeRolle(std::string_view id) {
  const auto n = ParseWholeNumber(id);
  if (!n) return {};
  return RunRetried([&](Connection& con) {
    auto q = OpenQuery(con, "SELECT BENUTZERROLLE from einsatz_freigabe where ID=:param1",
                       {DbValue(static_cast<long long>(*n))});
    return q->Eof() ? std::string() : q->Field(0).AsString();
  });
}

}  // namespace vek
