// The request einsatzexport: a logged-in user downloads an operation
// (einsatzexport?format=ief&einsatznummer=N gives "vek.json", format=xml
// "vek.xml"), or uploads
// operation files that become new operations (any other format).
//
// Each format is one branch of EinsatzExport (operations/einsatzexport.cpp);
// a new format adds its branch there and its writer's header here.
#pragma once

#include "core/websession.h"
#include "operations/ief.h"
#include "operations/xmleinsatzdaten.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

// 403 when the operation number is one the session's user may not see;
// then by the parameter format, compared exactly: "ief" the IEF document as
// the attachment "vek.json" (text/json, UTF-8); "xml" the einsatzdaten
// document as the attachment "vek.xml" (text/xml); every other value or none
// the upload of operation files. The documents are written into a private
// file (operations/exportfile.h) and streamed from there; a failure while
// writing raises (the request dispatcher answers it) and leaves no file.
void EinsatzExport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
