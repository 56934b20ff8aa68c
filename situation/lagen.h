// The situation actions: situation administrators create, edit, close and
// reopen situations with the command functions they admit; every user makes
// an active situation that admits the session's function the session's
// situation.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// action=addlage: inserts the situation from the form's field lines
// (ADD_USER is the session's user, the key the database's), admits the
// checked functions, announces "UPDATE|LF|LAGEN" and shows lagen.htm.
void addlage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=editlage: the same for the situation named by keyvalue;
// freigabe "1" opens it to every function.
void editlage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=lageselect: lageid becomes the session's situation; shows
// lagefuehrung.htm.
void lageselect(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// action=closelage: closes lageid ("UPDATE|LF|CLOSE|" + lageid), or reopens
// it with reopen "1" (no telegram); shows lagen.htm.
void closelage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// Rebuilds the function rows of the situation key: the rows are deleted,
// and unless allFunctions is "1" every function of LF_FUNKTIONEN whose
// check box "Funktion" + name reads exactly "ON" is admitted. A key that is
// not a whole number changes nothing. Failures are logged.
void addlagefunktion(const http::HttpRequest& request, std::string_view key,
                     std::string_view allFunctions);

}  // namespace vek
