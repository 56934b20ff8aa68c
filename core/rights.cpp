/*
 * Answers whether a request may save, export or still write to its operation, and writes the
 * refusals. The switches come from the ini file of the current web context, the operation's status
 * from the database. checkoperation and CheckOperationOpen are independent of each other, so a
 * caller that needs both answers must ask both.
 */
#include "core/rights.h"

#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/webcontext.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kNoSaveRight = "Sie besitzen keine Berechtigung zum Speichern dieser Daten.";
constexpr std::string_view kNoExportRight = "Sie besitzen keine Berechtigung Abrufen von Exporten.";

// An operation number is bound as a number when it is one.
DbValue NumberOrText(const std::string& value) {
  // At most 18 characters pass, which always fit a 64-bit number, so stoll cannot overflow. "4711"
  // is bound as a number; "12a" and a value of 19 digits stay text.
  if (!value.empty() && value.size() < 19) {
    std::size_t i = value[0] == '-' ? 1 : 0;
    // A lone "-" has no digit after the sign and stays text; stoll would throw on it.
    bool digits = i < value.size();
    for (std::size_t k = i; k < value.size(); ++k)
      if (value[k] < '0' || value[k] > '9') digits = false;
    if (digits) return DbValue(std::stoll(value));
  }
  return DbValue(value);
}

}  // namespace

bool checkoperation(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  bool result = false;
  try {
    const IniFile ini = CurrentWebContext().Ini();
    // Lower-cased here, so the action names compared below must be written in lower case.
    const std::string action = text::AsciiLower(GetRouteParam("action", request));
    if (action == "saveinsert" || action == "saveupdate") {
      // The last argument is the answer when the key is missing: this kind of save must be
      // switched on, the others must be switched off.
      if (!ini.ReadBool("Rechte", "Owninserts", false)) {
        response.SetText(std::string(kNoSaveRight));
        return false;
      }
      result = true;
    }
    if (action == "savebes") {
      if (!ini.ReadBool("Rechte", "SaveEMData", true)) {
        response.SetText(std::string(kNoSaveRight));
        return false;
      }
      result = true;
    }
    if (action == "saverm" || action == "savemasn" || action == "saveuwsichtung") {
      if (!ini.ReadBool("Rechte", "SaveEinsatzData", true)) {
        response.SetText(std::string(kNoSaveRight));
        return false;
      }
      result = true;
    }
    const std::string exportName = text::AsciiLower(GetParam("export", request));
    if (!exportName.empty()) {
      if (ini.ReadBool("Rechte", "Exports", true)) return true;
      response.SetText(std::string(kNoExportRight));
      return result;
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler checkoperation (") + e.what() + ")");
  }
  return result;
}

bool CheckOperationOpen(http::HttpRequest& request, http::HttpResponse&, WebSession*) {
  try {
    std::string number = GetParam("einsatznummer", request);
    // param1 counts only when einsatznummer is missing or empty.
    if (number.empty()) number = GetParam("param1", request);
    if (number.empty()) return false;
    const std::string status =
        GetSQLFieldByParams("SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1",
                            {NumberOrText(number)}, CurrentWebContext().pool);
    return status != "Geschlossen";
  } catch (const std::exception&) {
    // When the status cannot be read, the operation counts as closed, so a database failure does
    // not open it for writing.
    return false;
  }
}

void SendErrorPage(std::string_view message, http::HttpResponse& response) {
  response.SetStatus(400);
  response.SetContentType("text/html");
  response.SetText(ErrorPage(message, CurrentWebContext().ProgramFolder()));
}

}  // namespace vek
