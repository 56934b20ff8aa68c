// saveeinsatzverlauf (Saveeinsatzverlauf): an entry of the operation journal,
// optionally sent by the central operations server to radio recipients as
// short data messages (one task row and one measure per recipient).
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kVerlaufFehler = "Fehler beim Speichern des Eintrags!";
inline constexpr std::string_view kVerlaufLeer = "Leerer Eintrag!";

// The message record of a task row as the central server reads it:
// "49|-1|" + address + "|*" + kind + "*: " + entry without carriage returns.
std::string SdsRecord(std::string_view address, std::string_view typ, std::string_view eintrag);

// Parameters einsatznummer, eintrag, typ, von, an, sds ("address|name" items
// separated by commas). Answers "ok", "Leerer Eintrag!" or the failure text.
void Saveeinsatzverlauf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
