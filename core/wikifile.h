// Delivery of the files of the wiki folder (one sub-folder per category).
#pragma once

#include <filesystem>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The wiki folder: [Wiki] dir of vekweb.ini beside the program (read on
// every call), by default the folder "wiki" beside the program.
std::filesystem::path WikiFolder();

// The file named by the request value wikifile ("Kategorie:Datei.pdf", the
// first ":" a folder separator) from the wiki folder, or status 403 with no
// body when it lies outside the folder or does not exist.
void showwikifile(http::HttpRequest& request, http::HttpResponse& response,
                  WebSession* session);

}  // namespace vek
