// The accounts behind the open connections of the WebSocket channel: a
// connection stays only while its user still is an interface user of the
// role its token named, and one with its token in the URL only while that
// token has not expired. Checked by the service's timer (once a minute by
// default) with one statement over BENUTZER for every user connected.
#pragma once

#include <string>
#include <vector>

#include "api/wsregistry.h"

namespace vek {

struct StaleConnection {
  std::string guid;
  std::string user;
  std::string reason;  // the close reason, also for the log
};

inline constexpr const char* kAccountGone = "Benutzer nicht mehr vorhanden";
inline constexpr const char* kAccountNoAPI = "Benutzer ohne Schnittstellenrecht";
inline constexpr const char* kAccountRoleChanged = "Rolle des Benutzers geändert";
inline constexpr const char* kAccountTokenExpired = "Token abgelaufen";

// The connections whose user is gone (no BENUTZER row of that name, letter
// case A-Z ignored as at the login, or more than one), has lost API_USER,
// or whose role (API_ORTSFELD, "*" when empty, as the token gives it) is no
// longer the connection's; and the listeners whose token expired before
// now (seconds since 1970). Raises when the users cannot be read.
std::vector<StaleConnection> StaleConnections(const std::vector<WsRegistry::Account>& open, long long now);

}  // namespace vek
