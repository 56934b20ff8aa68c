// addmanvpatient and editmanvpatient: casualties of a mass-casualty
// incident, saved from their form through the generic row save (the birth
// date through the shortcut reader); each save adds a history line with the
// triage category.
#include <exception>
#include <optional>
#include <string>

#include "core/db_helpers.h"
#include "core/handlervalues.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/rights.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/dateshortcut.h"
#include "operations/manv.h"
#include "operations/manvcommon.h"

namespace vek {

namespace {

// The history line of one save; a failing insert is logged by the helper
// and does not stop the action.
void AddTriageHistory(std::string_view patient, const http::HttpRequest& request, const WebSession* session) {
  ExecSQLByParams("INSERT INTO PATIENTENVERLAUF (PATID, ADD_USER, EINTRAG) VALUES (:param1, :param2, :param3)",
                  {DbValue(patient), DbValue(session ? session->Value("benutzer") : std::string()),
                   DbValue("Sichtung mit der Kategorie \"" + GetParam("fieldSICHTUNGSKATEGORIE", request) +
                           "\" gespeichert.")});
}

// The birth date as the shortcut reader makes it ("h", "+", "010190", ...),
// when the form sent one.
void BirthDate(http::HttpRequest& request, SaveOptions& options) {
  if (HasParam("fieldGEBDATUM", request))
    SetHandlerField(request, options, "GEBDATUM", ParseDateShortcut(GetParam("fieldGEBDATUM", request)));
}

}  // namespace

std::optional<std::string> ManvOperation(http::HttpRequest& request, http::HttpResponse& response,
                                         WebSession* session) {
  if (!CheckOperationOpen(request, response, session)) return std::nullopt;
  const std::string number = GetParam("einsatznummer", request);
  if (number.empty() || !ParseWholeNumber(number)) return std::nullopt;
  return number;
}

void addmanvpatient(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  response.SetText("Fehler");
  try {
    const auto number = ManvOperation(request, response, session);
    if (!number) return;
    SaveOptions options;
    options.session = session;
    BirthDate(request, options);
    SetHandlerField(request, options, "EINSATZNUMMER", *number);
    const std::string id = SaveInsertReturningID(request, "PATIENTEN", options);
    AddTriageHistory(id, request, session);
    SendTelegram(BuildTelegram({"EINSATZ", "PAT", *number, id}));
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei addmanvpatient: ") + e.what());
  }
}

void editmanvpatient(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  response.SetText("Fehler");
  try {
    const auto number = ManvOperation(request, response, session);
    if (!number) return;
    const std::string key = KeyValue(request.params());
    if (key.empty() || !ParseWholeNumber(key)) return;
    SaveOptions options;
    options.session = session;
    options.keyValue = key;
    BirthDate(request, options);
    SaveUpdate(request, "PATIENTEN", "ID", "", options);
    AddTriageHistory(key, request, session);
    SendTelegram(BuildTelegram({"EINSATZ", "PAT", *number, key}));
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei editmanvpatient: ") + e.what());
  }
}

}  // namespace vek
