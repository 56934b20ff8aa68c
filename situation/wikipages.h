// The wiki pages: one row of wiki_eintraege per page, addressed as
// "Kategorie:Seite" (the category before the first ":"), shown inside the
// master template html/wiki/wiki.htm, edited with html/wiki/edit_wiki.htm
// and stored by the action savewiki, each save leaving a change file
// <wiki>/<Kategorie>/changes/<Seite>yyyy_mm_dd_hh_nn_<Benutzer>.txt.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The page of the address, else of the request's wiki, else "start:index".
void ShowWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
              const std::optional<std::string>& address = std::nullopt);
// The edit form of the request's wikiedit. Raises when the form template
// or the database fails.
void EditWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// Stores (or, with an empty text, deletes) the posted page and shows it.
// Database errors raise after the connection is given back.
void SaveWiki(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
// html/wiki/wiki.htm, or "Mastertemplate nicht vorhanden.".
std::string LoadWikiMaster();

// The change file's path of a save at the given local time, below the wiki
// folder as the names give it (not yet checked for containment).
std::filesystem::path ChangeFilePath(const std::filesystem::path& wikiFolder,
                                     std::string_view category, std::string_view page,
                                     std::string_view user, const std::tm& localTime);
// Whether a name holds a character that Windows does not allow in file
// names (\ / : * ? " < > | and control characters).
bool HasForbiddenFileNameChars(std::string_view name);

}  // namespace vek
