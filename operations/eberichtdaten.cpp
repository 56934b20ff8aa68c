// saveeb: a department's part of the operation report. The department's
// field values ("ID_" + field identifier) replace its earlier rows of the
// operation; closing its part stores the rendered report document with the
// report hash over the field data of all departments.
#include <exception>
#include <optional>
#include <string>

#include "core/db_helpers.h"
#include "core/htmlescape.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/operationactions.h"
#include "operations/operationrequest.h"
#include "operations/reporthash.h"

namespace vek {

namespace {

constexpr std::string_view kFieldPrefix = "ID_";
constexpr std::string_view kDocumentTemplate = "reports\\EBericht.txt";

// Inserts one row per "ID_" parameter, in the order received. The value
// is bound as sent; only the line-break code is turned back.
void InsertFields(Connection& con, std::string_view params, long long number, const std::string& department) {
  auto q = NewQuery(con);
  q->SetSQL("INSERT INTO EBERICHT_DATEN (ENR, FELDID, ABTEILUNG, DATEN) VALUES (:param1, :param2, :param3, :param4)");
  std::size_t pos = 0;
  while (pos < params.size()) {
    std::size_t end = params.find("\r\n", pos);
    if (end == std::string_view::npos) end = params.size();
    const std::string_view line = params.substr(pos, end - pos);
    pos = end + 2;
    if (line.substr(0, kFieldPrefix.size()) != kFieldPrefix) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    q->SetParamList({DbValue(number), DbValue(std::string(line.substr(kFieldPrefix.size(), eq - kFieldPrefix.size()))),
                     DbValue(department), DbValue(RestoreLineBreaks(line.substr(eq + 1)))});
    q->ExecSQL();
  }
}

}  // namespace

void SaveEB(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // A department names only its own operations; a number refused to it
    // is no number.
    const std::optional<long long> required = RequiredOperationNumber(request, response, session);
    if (!required) return;
    const long long number = *required;
    const std::string department = session ? session->Value("ort") : std::string();
    {
      auto con = NewConnection();
      ExecuteSQL(*con, "DELETE FROM EBERICHT_DATEN WHERE ENR = :param1 AND ABTEILUNG = :param2",
                 {DbValue(number), DbValue(department)});
      InsertFields(*con, request.params(), number, department);
      if (GetParam("closebericht", request) == "1") {
        const std::string hash = ReportHash(*con, number);
        const std::string document =
            BuildPage(kDocumentTemplate, "", session, sitedispatch::MakePageRequest(request));
        ExecuteSQL(*con,
                   "INSERT INTO ebericht_dokumente (enr, add_user, hash, data, `type`)"
                   " VALUES (:param1, :param2, :param3, :param4, 0)",
                   {DbValue(number), DbValue(session ? session->Value("benutzer") : std::string()),
                    DbValue(hash), DbValue(document)});
      }
    }
    Showsiteintern("uebersicht_eb", "", request, response, session);
  } catch (const std::exception& e) {
    response.SetText(HtmlEscape(e.what(), false));
  }
}

}  // namespace vek
