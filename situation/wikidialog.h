// The small windows of the wiki edit form (wikidlg.html?typ=...): the file
// list of a category, whose buttons insert {{Kategorie:Datei}} into the
// form's text area, and dialogs of other kinds such as the master-data
// search, each a template html/wiki/dialog_<typ>.htm with {sql} blocks.
#pragma once

#include <string>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The dialog of the request's typ, kat and suche. Failures of the file
// dialog raise; those of the other kinds answer "Fehler " + message.
void ShowWikiDialog(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// Every {wikidir}Kategorie{/wikidir} block becomes the rows of the
// category's files.
std::string makewikifiles(const std::string& text);

}  // namespace vek
