// Rights checks shared by several request roads: the installation-wide
// switches of section Rechte of vekweb.ini for exports and a few kinds of
// save (read at every check, so a change acts at once), the test whether the
// operation a request names may still be written to, and the standard
// refusal answer of the browser application.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// Section Rechte: Owninserts (off) guards "saveinsert" and "saveupdate",
// SaveEMData (on) "savebes", SaveEinsatzData (on) "saverm", "savemasn" and
// "saveuwsichtung", Exports (on) every export. True when the request's action
// or export is allowed; a refusal writes its text as the answer (status
// stays 200). A request naming none of these gives false.
bool checkoperation(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// True when the request names an operation (einsatznummer, else param1)
// whose status is not "Geschlossen" (an unknown number counts as open).
// Writes no answer.
bool CheckOperationOpen(http::HttpRequest& request, http::HttpResponse& response,
                        WebSession* session);

// Status 400, text/html, the error page html/error.htm with the message for
// {ERROR}. The message is put in as given: callers pass plain German texts
// (or escape what came from outside).
void SendErrorPage(std::string_view message, http::HttpResponse& response);

}  // namespace vek
