// The situation checks: whether a situation is active, whether it admits a
// function, and whether a user administers situations. Each check is one
// query whose first column must read "1"; no row and a database failure
// both count as a refusal.
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

class DbPool;

// True when the user (name compared without case) or "*ALLUSERS*" has
// LAGEADMIN = 1 in BENUTZER.
bool IsLageAdmin(std::string_view user, DbPool* pool = nullptr);

// The situation named by the request's lageid is active; otherwise the
// response text becomes "Die Lage ist nicht aktiv.".
bool CheckLageAktiv(http::HttpRequest& request, http::HttpResponse& response,
                    DbPool* pool = nullptr);
// The situation named by the request's lageid admits the session's function;
// otherwise the response text becomes "Keine Berechtigung für diese Lage.".
bool CheckLageFunktion(http::HttpRequest& request, http::HttpResponse& response,
                       WebSession* session, DbPool* pool = nullptr);

// The same two checks for the session's own situation (lageID).
bool IsLageAktiv(WebSession* session, DbPool* pool = nullptr);
bool IsLageFunktionAllowed(WebSession* session, DbPool* pool = nullptr);

// Fills the login's hook for the standing situation.
void RegisterSituationChecks();

}  // namespace vek
