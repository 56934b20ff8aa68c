// The communication plan of an operation (report.pdf?name=kommplan&
// einsatznummer=N): landscape A4 pages with the operation command, the
// control centre when EINSAETZE_KOMMUNIKATION.SHOWLST is 1, and the row of
// top-level sections (EINSATZABSCHNITTE with PARENT NULL or -1, by name),
// each with its row of subsections; name, call sign, section leader, channel
// and tactical symbol in every box. Sub-subsections are not drawn.
//
// Drawn on the page canvas (documents/pdf_canvas.h) in its 96-dpi units,
// W = 1120 and H = 800, on the document thread while the report mutex is
// held. Texts placed "at (x, y)" have the top left of their text cell
// there. Symbols come from the generator as PNG pictures 60 pixels high on
// white, drawn 1:1; a symbol that cannot be drawn leaves its place empty.
// logo.png beside the program stands in the logo box at its own size;
// without it the box shows the organisation's name.
#pragma once

#include <string_view>

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// Writes the answer: the PDF document as the body (a temporary file deleted
// once sent); for an operation without top-level sections the text
// "Es wurden noch keine Abschnitte angelegt. ..." and for a failure while a
// page is drawn "Fehler beim Erstellen des Kommplans! " + the reason, both
// "text/plain"; no document and no text for an unknown operation number.
// Failures of the queries or of writing the file are raised.
void makekommplan(std::string_view einsatznummer, std::string_view organisation, http::HttpResponse& response);

// The report request's road: einsatznummer read through the operation guard
// (GetCheckedParam: users of a department or section get only their own
// operations; a refused number gets no document), the organisation of the
// report module. Called with the report mutex held.
void MakeKommplanRequest(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
