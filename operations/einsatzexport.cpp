#include "operations/einsatzexport.h"

#include "core/db_helpers.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/exportfile.h"
#include "operations/formdata.h"

namespace vek {

namespace {

// The headers of the attachment, set only once its document is complete.
void Attachment(http::HttpResponse& response, std::string_view filename) {
  response.SetHeader("Content-Disposition", "attachment; filename=\"" + std::string(filename) + "\"");
}

}  // namespace

void EinsatzExport(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const PageRequest page = sitedispatch::MakePageRequest(request);
  if (!CheckParams(page, session)) {
    response.SetStatus(403);
    return;
  }
  const std::string format = GetParam("format", request);
  const std::string number = GetParam("einsatznummer", request);
  // The documents are written into a file of their own and sent from
  // there: a failure on the way (of the database, of the file) raises with
  // no part of the document in the answer, and the file is removed.
  if (format == "ief") {
    ExportFile file;
    {
      std::unique_ptr<Connection> con = NewConnection(page.pool);
      IEFExport(*con, number, file);
    }
    file.SendAs(response, "text/json");
    response.SetCharset("utf-8");
    Attachment(response, "vek.json");
  } else if (format == "xml") {
    ExportFile file;
    EinsatzToXml(number, file);
    // The document is plain ASCII: "text/xml" as it stands, no charset.
    file.SendAs(response, "text/xml");
    Attachment(response, "vek.xml");
  } else {
    // The upload of operation files.
    FormDataHandler(request, response, session, "einsatzUpload");
  }
}

}  // namespace vek
