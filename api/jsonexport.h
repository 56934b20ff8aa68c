// data.json: pages fetch the rows of an SQL template as JSON. The request
// names the template by the parameter data; json.dat in the program folder
// (an INI file read at every request) allows it per user level (section:
// the session's userlevel, "default" without one; key: the template name,
// without letter case; a value other than 0 allows), and json/<name>.sql
// holds its one statement, run through the page engine's ParseandExecute
// (select or with only, request values bound).
//
// Answer: an array of one object per row, one member per column in column
// order, every value the column's text (NULL as "") after JSONExportEscape
// (core/json.h: backslash doubled, backspace, form feed, line feed, carriage
// return and tab as a backslash and b, f, n, r, t, "<" and ">" as entities),
// then written by the JSON writer (so the escapes arrive as text:
// a line break as backslash and "n", "<" as "&lt;").
#pragma once

#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// A template name is a plain file name: not empty, without "/", "\", "..",
// NUL or another control character.
bool IsPlainTemplateName(std::string_view name);

// No data: no content. A name that is not allowed (or no plain file name):
// the error page "Keine Berechtigung zum Aufrufen der Vorlage." (400). An
// operation number the session may not see: 403 without content. A failure
// while loading or running the template: 200 without content and the log
// line "Fehler bei DoJSONExport: …" (pages rely on the empty answer).
void DoJSONExport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
