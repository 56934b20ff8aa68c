// The sections of an operation, its command contact and its helpers, as the
// ELW page edits them:
//   newabschnitt         NewAbschnitt        one section, or the sections of a template
//   deleteabschnitt      deleteabschnitt     removes an empty section
//   abschnittupdate      AbschnittUpdate     name, leader, call sign, channel
//   saveeinsatzleitung   SaveEinsatzleitung  the operation's command contact
//   hlferfassungloeschen DeleteHelfer        removes a helper of the operation
// Every answer is plain text for the page script.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// The command-post signs of sections created singly (befehlsstelle, yellow,
// text EAL and UEAL).
inline constexpr std::string_view kMainSectionSign =
    "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJFQUwiLz4=";
inline constexpr std::string_view kSubSectionSign =
    "VEKTZ_PGJlZmVobHNzdGVsbGUgYmdjb2xvcj0ieWVsbG93IiB0ZXh0PSJVRUFMIi8+";

// A name beginning with this mark names a template of STANDARD_ABSCHNITTE.
inline constexpr std::string_view kTemplateMark = "\xC2\xA7";  // "§"

void NewAbschnitt(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void deleteabschnitt(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void AbschnittUpdate(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveEinsatzleitung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void DeleteHelfer(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
