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
#include "operations/operationrequest.h"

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
// when the form sent one. False (and the answer, status 400) for a text
// that is no calendar date: nothing is stored.
bool BirthDate(http::HttpRequest& request, http::HttpResponse& response, SaveOptions& options) {
  if (!HasParam("fieldGEBDATUM", request)) return true;
  const auto date = StoredBirthDate(GetParam("fieldGEBDATUM", request));
  if (!date) {
    response.SetStatus(400);
    PlainAnswer(response, kInvalidBirthDate);
    return false;
  }
  SetHandlerField(request, options, "GEBDATUM", *date);
  return true;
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
    if (!BirthDate(request, response, options)) return;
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
    if (!BirthDate(request, response, options)) return;
    SaveUpdate(request, "PATIENTEN", "ID", "", options);
    AddTriageHistory(key, request, session);
    SendTelegram(BuildTelegram({"EINSATZ", "PAT", *number, key}));
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei editmanvpatient: ") + e.what());
  }
}

}  // namespace vek
