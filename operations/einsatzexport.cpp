#include "operations/einsatzexport.h"

#include "core/db_helpers.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/formdata.h"

namespace vek {

namespace {

void Attachment(http::HttpResponse& response, std::string_view type, std::string_view filename,
                std::string body) {
  response.SetContentType(type);
  response.SetCharset("utf-8");
  response.SetHeader("Content-Disposition", "attachment; filename=\"" + std::string(filename) + "\"");
  response.SetText(std::move(body));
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
  if (format == "ief") {
    std::string doc;
    {
      std::unique_ptr<Connection> con = NewConnection(page.pool);
      doc = IEFExport(*con, number);
    }
    Attachment(response, "text/json", "vek.json", std::move(doc));
  } else if (format == "xml") {
    // The document is plain ASCII: "text/xml" as it stands, no charset.
    response.SetContentType("text/xml");
    response.SetHeader("Content-Disposition", "attachment; filename=\"vek.xml\"");
    response.SetBytes(EinsatzToXml(number));
  } else {
    // The upload of operation files.
    FormDataHandler(request, response, session, "einsatzUpload");
  }
}

}  // namespace vek
