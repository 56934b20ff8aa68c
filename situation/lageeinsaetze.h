// Operations attached to situations.
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// action=addlfeinsatz (situation administrators): attaches einsatznummer to
// the situation lageid, with addetb "1" copies the operation's journal into
// the situation as numbered messages of "ETB-Doku", writes a journal entry
// into the operation and announces "EINSATZ|VERLAUF|" + number. Answers "OK".
void addlfeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
