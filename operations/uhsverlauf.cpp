// The history of a patient (addpatverlauf) and the minor cases of a
// collection point (savebagatelle).
#include <chrono>
#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/sitedispatch.h"
#include "operations/uhs.h"
#include "platform/clock.h"

namespace vek {

namespace {

// Shared by AddPatientHistory and the untyped branch of AddPatVerlauf; both must pass patient,
// user and text in this order.
constexpr std::string_view kHistoryInsert =
    "INSERT INTO PATIENTENVERLAUF (PATID, ADD_USER, EINTRAG) VALUES (:param1, :param2, :param3)";

}  // namespace

// Runs on the caller's connection and leaves the patient check to the caller.
void AddPatientHistory(Connection& con, long long patient, std::string_view user, std::string_view entry) {
  ExecuteSQL(con, kHistoryInsert, {DbValue(patient), DbValue(user), DbValue(entry)});
}

// Restricts userlevel "UHS" to patients whose UHS_NAME equals the session's funktion; other
// callers get true. UHS_AUSGANG is not tested, so a patient who has already left still counts as
// belonging to the collection point.
bool PatientOfSession(Connection& con, const WebSession* session, long long patient) {
  if (!session || session->Value("userlevel") != "UHS") return true;
  return !OpenQuery(con, "SELECT ID FROM PATIENTEN WHERE ID = :param1 AND UHS_NAME = :param2",
                    {DbValue(patient), DbValue(session->Value("funktion"))})
              ->Eof();
}

void AddPatVerlauf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string id = GetParam("id", request);
  const auto patient = ParseWholeNumber(id);
  // Comes before the inserts, so a refused request writes nothing. An id that is no number skips
  // the query, since no entry is stored for it below.
  if (patient && !PatientOfSession(*NewConnection(), session, static_cast<long long>(*patient)))
    return AnswerNoRight(response);
  const std::string user = session ? session->Value("benutzer") : std::string();
  const std::string eintrag = GetParam("eintrag", request);
  const std::string typ = GetParam("typ", request);
  if (!patient) addlogsync("Verlaufseintrag nicht gespeichert: \"" + LogExcerpt(id) + "\" ist keine Patientennummer");
  const DbValue patid = patient ? DbValue(static_cast<long long>(*patient)) : DbValue();
  // A typ selects both the statement and the answer: typed entries also store WERT_1 and WERT_2
  // and answer with plain text, untyped ones answer with a whole page.
  if (!typ.empty()) {
    if (patient)
      ExecSQLByParams("INSERT INTO PATIENTENVERLAUF (PATID, ADD_USER, EINTRAG, TYP, WERT_1, WERT_2)"
                      " VALUES (:param1, :param2, :param3, :param4, :param5, :param6)",
                      {patid, DbValue(user), DbValue(eintrag), DbValue(typ), DbValue(GetParam("wert_1", request)),
                       DbValue(GetParam("wert_2", request))});
    response.SetText("ok");
    return;
  }
  if (patient) ExecSQLByParams(kHistoryInsert, {patid, DbValue(user), DbValue(eintrag)});
  // Exactly "MANV" leads to the page manveinsatz; other targets, also an empty one, lead to
  // editpatuhs.
  Showsiteintern(GetParam("target", request) == "MANV" ? "manveinsatz" : "editpatuhs", "", request, response,
                 session);
}

void SaveBagatelle(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string funktion = session ? session->Value("funktion") : std::string();
  // One clock reading serves both times, so the departure lies one minute after the arrival, for
  // example 14:05 and 14:06.
  const auto now = clock::Now();
  // With UHS_AUSGANG filled from the start, the case is recorded as finished and HeldPresent does
  // not count it as a present patient.
  const bool saved = ExecSQLByParams(
      "INSERT INTO PATIENTEN (NAME, VORNAME, UHS_PAT, UHS_NAME, UHS_EINGANG, UHS_AUSGANG, UHS_DIAGNOSE, UHS_VERBLEIB)"
      " VALUES ('Unbekannt', 'Bagatelle', 1, :param1, :param2, :param3, :param4, 'Zurück in Veranstaltung')",
      {DbValue(funktion), DbValue::DateTime(clock::LocalTime(now)),
       DbValue::DateTime(clock::LocalTime(now + std::chrono::minutes(1))), DbValue(GetParam("diagnose", request))});
  response.SetText(saved ? "Erfassung gespeichert." : "Fehler beim Speichern.");
}

}  // namespace vek
