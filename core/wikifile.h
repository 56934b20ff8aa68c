// Delivery of the files of the wiki folder (one sub-folder per category).
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The wiki folder: [Wiki] dir of vekweb.ini beside the program (read on
// every call), by default the folder "wiki" beside the program.
std::filesystem::path WikiFolder();

// A path below the wiki folder as the wiki names it (backslashes, any
// letter case, as on Windows): nothing when it leaves the folder; the file
// or folder that exists under that name without regard to case, else the
// path as written.
std::optional<std::filesystem::path> WikiPath(const std::filesystem::path& wiki,
                                              std::string_view relative);

// The file named by the request value wikifile ("Kategorie:Datei.pdf", the
// first ":" a folder separator) from the wiki folder, or status 403 with no
// body when it lies outside the folder or does not exist.
void showwikifile(http::HttpRequest& request, http::HttpResponse& response,
                  WebSession* session);

}  // namespace vek
