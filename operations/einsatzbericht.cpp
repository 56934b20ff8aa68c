// ebneu and ebupdate: the head record of an operation report in
// EINSATZBERICHT, created open, saved while open and closed once; the save
// that closes it stores the report as a landscape PDF file.
#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/handlervalues.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "documents/reports.h"
#include "operations/operationactions.h"
#include "platform/clock.h"
#include "platform/germanformat.h"

namespace vek {

namespace {

constexpr std::string_view kOpen = "offen";
// The status a closing save writes when the form sent none.
constexpr std::string_view kClosed = "abgeschlossen";
// Exactly "offen", as the handler compares it (the column's collation
// ignores case and would take "Offen" too).
constexpr std::string_view kStillOpen = "AND EBSTATUS = 'offen' COLLATE utf8mb4_bin";

constexpr std::string_view kExists = "Einsatzbericht ist bereits vorhanden!";

bool ReportExists(long long number) {
  return !GetSQLFieldByParams("SELECT EINSATZNUMMER FROM EINSATZBERICHT WHERE EINSATZNUMMER = :param1",
                              {DbValue(number)})
              .empty();
}

}  // namespace

void ebneu(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string given = GetParam("einsatznummer", request);
    if (given.empty()) {
      response.SetText("Keine Einsatznummer");
      return;
    }
    const long long number = WholeNumberOrRaise(given);
    if (ReportExists(number)) {
      response.SetText(std::string(kExists));
      return;
    }
    // The handler's values win over form lines of the same columns.
    SaveOptions options;
    options.session = session;
    SetHandlerField(request, options, "ADDUser", session ? session->Value("benutzer") : std::string());
    SetHandlerField(request, options, "GEFERTIGTAM", german::FormatDate(clock::LocalTime(clock::Now())));
    SetHandlerField(request, options, "EINSATZNUMMER", std::to_string(number));
    SetHandlerField(request, options, "EBSTATUS", kOpen);
    try {
      SaveInsert(request, "EINSATZBERICHT", options);
    } catch (const std::exception&) {
      // Of two openings at once the table's one record per operation lets
      // one in; the other is told that the record exists.
      if (!ReportExists(number)) throw;
      response.SetText(std::string(kExists));
      return;
    }
    Showsiteintern("ebedit", "", request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler ebneu: ") + e.what());
  }
}

void EBUpdate(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string key = GetParam("keyvalue", request);
    const long long number = WholeNumberOrRaise(key);
    auto con = NewConnection();
    auto status = OpenQuery(*con, "SELECT EBSTATUS FROM EINSATZBERICHT WHERE EINSATZNUMMER = :param1",
                            {DbValue(number)});
    if (status->Eof() || status->Field(0).IsNull() || status->Field(0).AsString() != kOpen) {
      response.SetText("Der Einsatzbericht ist abgeschlossen!");
      return;
    }
    status.reset();
    con.reset();

    // The status the form sent decides; it is the one value the update
    // writes (a second line for the column cannot close the record behind
    // the decision). None or an empty one closes the record as well.
    std::string sent = GetParam("fieldEBSTATUS", request);
    const bool staysOpen = sent == kOpen;
    if (sent.empty()) sent = kClosed;
    // Author and date of the record stay the ones ebneu wrote.
    DropClientFields(request, {"ADDUser", "GEFERTIGTAM", "EBSTATUS"});
    SaveOptions options;
    options.session = session;
    options.keyValue = key;
    SetHandlerField(request, options, "EBSTATUS", sent);
    const auto changed = SaveUpdateRows(request.params(), "EINSATZBERICHT", "EINSATZNUMMER", kStillOpen, options);
    if (staysOpen) {
      Showsiteintern("ebmain", kSavedMessage, request, response, session);
      return;
    }
    // Only the save that closed the record makes the document: of two
    // closing saves at once, the second changes no row.
    if (changed > 0) saveeinsatzbericht(Getreport("einsatzbericht", request, response, session), request);
    Showsiteintern("ebabschluss", "", request, response, session);
  } catch (const std::exception& e) {
    response.SetText("Fehlern beim Speichern des Einsatzberichts! " + HtmlEscape(e.what(), false));
  }
}

}  // namespace vek
