// saveereignis (saveereignis): a planned event of the events page, new or
// changed: the form's fields, begin and end from date and time fields, the
// coordinates from the form or from the street and object tables, and the
// information path kept inside [Ereignisse] Pfad of vekweb.ini.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

inline constexpr std::string_view kEreignisFehler =
    "Fehler beim Speichern der Ereignisse, bitte pr\xC3\xBC" "fen Sie das Logfile.";
inline constexpr std::string_view kEreignisSection = "Ereignisse";
inline constexpr std::string_view kEreignisPfadKey = "Pfad";

// Whether an event may name this information path: a web address always;
// a file path when no folder is set, or when it lies inside the folder.
// Both are taken alike (core/filepaths.h WrittenPathLocation: relative to
// the program folder, drives and shares through [Dateipfade], "." and ".."
// resolved) and compared by whole components, letter case included.
bool InfoPathAllowed(std::string_view path, std::string_view folder);

void saveereignis(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
