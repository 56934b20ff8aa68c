// The units of an operation as the browser handles them:
//   emdispo     EMDispo     assigns a unit (a call sign) to an operation
//   setstatus   SetStatus   a status set by hand (the core's hook)
// The rules they follow are those of operations/statusrules.h; the
// assignment itself is operations/unitassignment.h.
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kEmNichtVorhanden = "EM nicht vorhanden";
inline constexpr std::string_view kEmZuteilenFehler = "Fehler beim Zuteilen des EM.";
// The confirmation page for an unknown call sign (sent again with createnew).
inline constexpr std::string_view kDispoDialog = "html\\elw\\dispodlg.htm";

// Parameters einsatznummer, rufname, createnew; the session's benutzer.
// Answers "error" (operation closed or not given, a number that is not a
// whole number, an empty call sign, an operation the user may not see), the
// page dispodlg.htm for an unknown call sign, else EMZuTeilen's result.
void EMDispo(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// Assigns the unit: "ok", a refusal text, "EM nicht vorhanden" or
// "Fehler beim Zuteilen des EM.". create: an unknown call sign becomes a
// new unit (FREMDFAHRZEUG 1), unless it holds "|" or a control character.
// On success it sends the previous operation's "EINSATZ|UPDATE|" (when it
// ended), "UPDATE|EMITTEL|<cs>|DISPO" and "EINSATZ|UPDATE|<number>".
std::string EMZuTeilen(std::string_view rufname, std::string_view einsatznummer, std::string_view user,
                       bool create);

// A status set by hand: history, the stamp with its check value, the unit
// row, the operation's status and the telegrams. Never raises; a failure is
// logged "Fehler bei SetStatus: " + message and gives false (true also when
// the rules leave nothing to do).
bool SetStatus(const std::string& rufname, const std::string& status, const std::string& user);

}  // namespace vek
