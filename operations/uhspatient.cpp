// savepatientuhs: the patient form of a collection point. A new patient is
// recorded at the session's collection point and situation; a saved form
// changes only a patient this collection point holds, present, and may move
// it to another collection point.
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
#include "operations/dateshortcut.h"
#include "operations/uhs.h"
#include "platform/text.h"

namespace vek {

namespace {

// Both a stored form and a new form without an arrival time go back to this page; failures get an
// error page instead.
constexpr std::string_view kStartSite = "service.html?showsite=start";
constexpr std::string_view kNotSaved =
    "Patientendaten konnten wegen eines Fehlers in den Daten nicht gespeichert werden.";
// The function that sorts patients for all collection points: its saves move
// no patient by a transfer of their own.
constexpr std::string_view kTriage = "Triage";

// The value of the form's fieldGEBDATUM line, when it sent one.
std::optional<std::string> BirthDateSent(const http::HttpRequest& request) {
  // The first matching line wins, and lines flagged as date are passed over. A line sent with an
  // empty value still counts as sent, so its text goes through StoredBirthDate like the rest.
  for (const FieldLine& line : FieldLines(request.params()))
    if (!line.date && text::SameTextAscii(line.column, "GEBDATUM")) return line.value;
  return std::nullopt;
}

// True while the patient is at this collection point and has no UHS_AUSGANG yet. COUNT(*) gives a
// row even when nothing matches, so Field(0) can be read without an Eof test.
bool HeldPresent(Connection& con, long long patient, const std::string& funktion) {
  auto q = OpenQuery(con,
                     "SELECT COUNT(*) FROM PATIENTEN WHERE ID = :param1 AND UHS_NAME = :param2"
                     " AND UHS_AUSGANG IS NULL",
                     {DbValue(patient), DbValue(funktion)});
  return q->Field(0).AsInteger() > 0;
}

// Saves the form into the existing row, then handles a change of collection point as a second step
// with its own history entry and UPDATE.
void SaveExisting(http::HttpRequest& request, SaveOptions& options, const std::string& key,
                  const std::string& funktion, const std::string& user) {
  // Raises for a key that is no whole number, before a connection is opened; SavePatientUHS
  // catches it and shows the error page.
  const long long patient = WholeNumberOrRaise(key);
  auto con = NewConnection();
  // Read before SaveUpdate writes to the same row, because the transfer below depends on where the
  // patient was when the form arrived.
  const bool held = HeldPresent(*con, patient, funktion);
  SetHandlerKey(request, options, key);
  // Supplies :uhsname for the extra condition given to SaveUpdate; the two names must stay the
  // same.
  options.conditionValues.emplace_back("uhsname", funktion);
  SaveUpdate(request, "PATIENTEN", "ID", "AND UHS_NAME = :uhsname AND UHS_AUSGANG IS NULL", options);
  SendTelegram(PatientTelegram(key, funktion));
  AddPatientHistory(*con, patient, user,
                    "Sichtung mit der Kategorie \"" + GetParam("fieldUHS_PRIO", request) + "\" gespeichert.");
  const std::string target = GetParam("fieldUHS_NAME", request);
  // Example: funktion "UHS 1" with target "UHS 2" is a transfer, while target "UHS 1" or an empty
  // target is not.
  if (held && !target.empty() && funktion != kTriage && target != funktion) {
    AddPatientHistory(*con, patient, user,
                      "Patient von UHS \"" + funktion + "\" nach \"" + target + "\" verlegt.");
    // UHS_PLATZ is cleared together with the move, so the value from the former collection point
    // does not follow the patient to the new one.
    ExecuteSQL(*con,
               "UPDATE PATIENTEN SET UHS_NAME = :param1, UHS_PLATZ = NULL WHERE ID = :param2"
               " AND UHS_AUSGANG IS NULL",
               {DbValue(target), DbValue(patient)});
  }
}

// False when nothing was stored (no ID came back).
bool SaveNew(http::HttpRequest& request, SaveOptions& options, const std::string& funktion,
             const std::string& user, const std::string& lage) {
  // The collection point comes from the session's funktion, not from what the form names.
  SetHandlerField(request, options, "UHS_NAME", funktion);
  const auto situation = ParseWholeNumber(lage);
  // A situation that is no whole number, such as the empty text without a session, is stored as
  // NULL and does not stop the insert.
  options.fixed.emplace_back("UHS_LAGE", situation ? DbValue(static_cast<long long>(*situation)) : DbValue());
  request.AppendParam("fieldUHS_LAGE", lage);
  options.fixed.emplace_back("UHS_PAT", DbValue(1));
  request.AppendParam("fieldUHS_PAT", "1");
  // The returned ID is needed for the history entry and the telegram, so both wait for it.
  const std::string id = SaveInsertReturningID(request, "PATIENTEN", options);
  const auto patient = ParseWholeNumber(id);
  if (!patient) return false;
  auto con = NewConnection();
  AddPatientHistory(*con, *patient, user,
                    "Patient mit der Kategorie \"" + GetParam("fieldUHS_PRIO", request) + "\" erfasst.");
  SendTelegram(PatientTelegram(id, funktion));
  return true;
}

}  // namespace

void SavePatientUHS(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string funktion = session ? session->Value("funktion") : std::string();
    const std::string user = session ? session->Value("benutzer") : std::string();
    SaveOptions options;
    options.session = session;
    // The birth date is converted before the split into new and existing, so an invalid one ends
    // the request with nothing written in either case.
    if (auto birth = BirthDateSent(request)) {
      const auto date = StoredBirthDate(*birth);
      if (!date) return SendErrorPage(std::string(kInvalidBirthDate), response);
      SetHandlerField(request, options, "GEBDATUM", *date);
    }

    const std::string key = KeyValue(request.params());
    // The key decides the road: with one the form updates that patient, without one it inserts a
    // new patient.
    if (!key.empty()) {
      SaveExisting(request, options, key, funktion, user);
    } else {
      // A new patient needs an arrival time; without it nothing is stored and the browser returns
      // to the start page with no error.
      if (GetParam("fdateUHS_EINGANG", request).empty()) {
        response.Redirect(kStartSite);
        return;
      }
      if (!SaveNew(request, options, funktion, user, session ? session->Value("lageid") : std::string())) {
        SendErrorPage(kNotSaved, response);
        return;
      }
    }
    response.Redirect(kStartSite);
  } catch (const std::exception& e) {
    addlogsync("Fehler savepatuhs (" + std::string(e.what()) + ")");
    SendErrorPage(kNotSaved, response);
  }
}

}  // namespace vek
