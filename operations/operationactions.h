// The browser actions that open, save and close operations:
//   createeinsatz        Createeinsatz     new operation or save of the operation form
//   closeeinsatz         CloseEinsatz      close an operation without assigned units
//   transportanforderung Savetransportanf  a collection point asks for a patient's transport
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

void Createeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void CloseEinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void Savetransportanf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
