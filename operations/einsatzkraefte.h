// The forces of an operation as the ELW page keeps them:
//   saveemdlg     saveemdlg     a unit's crew, section, task, location and type
//   savebesatzung savebesatzung a unit's crew alone
//   saveressource SaveRessource a counted resource of a section: add, change, remove
#pragma once

#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"

namespace vek {

void saveemdlg(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void savebesatzung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);
void SaveRessource(http::HttpRequest& request, http::HttpResponse& response, WebSession* session);

}  // namespace vek
