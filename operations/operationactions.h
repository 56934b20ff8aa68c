// The browser actions that open, save and close operations:
//   createeinsatz        Createeinsatz     new operation or save of the operation form
//   closeeinsatz         CloseEinsatz      close an operation without assigned units
//   transportanforderung Savetransportanf  a collection point asks for a patient's transport
//   ebneu                ebneu             new open operation report record, then its editor
//   ebupdate             EBUpdate          save the report form; the closing save stores the PDF
//   saveeb               SaveEB            a department's report data; closing stores the document
//   savewacheinteilung   savewacheinteilung  the current station roster
//   saveuwsichtung       SaveUWSichtung    sighting of a storm-damage operation
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

void Createeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void CloseEinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void Savetransportanf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void ebneu(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void EBUpdate(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveEB(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void savewacheinteilung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveUWSichtung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

// The positions of the station roster.
inline constexpr int kRosterPositions = 200;

}  // namespace vek
