// patentlassen and patientlassstorno: a collection point discharges one of
// its present patients (time, whereabouts, destination with the
// transporting resource, the protocol file) and undoes a discharge.
#include <exception>
#include <filesystem>
#include <string>

#include "core/db_helpers.h"
#include "core/filepaths.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "operations/operationrequest.h"
#include "operations/uhs.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/ini.h"
#include "platform/text.h"
#include "platform/textfile.h"

namespace vek {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProtocolTemplate = "html\\uhs\\printprotokoll.htm";

// An empty text does not count as digits, and a sign, a dot or a path separator is refused as
// well.
bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string PatientTelegram(std::string_view patient, std::string_view collectionPoint) {
  return BuildTelegram({"UPDATE", "PATUHS", patient, collectionPoint});
}

void WriteDischargeProtocol(const std::string& id, http::HttpRequest& request, WebSession* session) {
  // The setting switches the protocol on: with an empty path nothing is rendered or written, and
  // the discharge goes on without it.
  const std::string folder = CurrentWebContext().Ini().ReadString("UHS", "Protokollpfad", "");
  if (folder.empty()) return;
  if (!AllDigits(id)) {
    addlogsync("Entlassprotokoll nicht geschrieben: ungültige Patientennummer \"" + LogExcerpt(id) + "\"");
    return;
  }
  std::string written = folder;
  // Either kind of slash at the end is kept, otherwise a backslash is added: folder "D:\prot" and
  // id 17 give "D:\prot\protokoll_17.htm".
  if (written.back() != '\\' && written.back() != '/') written += '\\';
  written += "protokoll_" + id + ".htm";
  const auto file = MapDocumentTarget(written);
  if (!file) throw std::runtime_error("Ordner \"" + folder + "\" für Protokolle nicht verfügbar");
  const std::string page = BuildPage(kProtocolTemplate, "", session, sitedispatch::MakePageRequest(request));
  // The error code is not looked at here: if the folder could not be made, writing the file fails
  // and raises with its own message.
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  // The name depends on the id alone, so a later protocol of the same patient takes the place of
  // the earlier one.
  if (const int err = textfile::ReplaceAtomic(*file, text::Utf8ToCp1252(page)))
    throw std::runtime_error("Protokoll \"" + file->string() + "\" nicht geschrieben (" +
                             std::error_code(err, std::generic_category()).message() + ")");
}

void PatEntlassen(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string id = GetParam("id", request);
    const long long patient = WholeNumberOrRaise(id);
    const std::string zeit = GetParam("zeit", request);
    const std::string ziel = GetParam("ziel", request);
    const std::string em = GetParam("em", request);
    std::string destination = GetParam("zielort", request);
    // The resource is added to the destination text, so "Klinikum" with "RTW 1" is stored as
    // "Klinikum / EM: RTW 1".
    if (!em.empty()) destination += " / EM: " + em;
    const std::string funktion = session ? session->Value("funktion") : std::string();
    const std::string user = session ? session->Value("benutzer") : std::string();

    // A time that cannot be read is the moment of the discharge.
    const auto typed = german::ParseDateTime(zeit);
    const std::tm when = typed ? *typed : clock::LocalTime(clock::Now());
    auto con = NewConnection();
    // Comes before the first write, so a refused session changes neither the patient nor the
    // history.
    if (!PatientOfSession(*con, session, patient)) return AnswerNoRight(response);
    // UHS_AUSGANG IS NULL keeps the first discharge: a repeated request does not overwrite its
    // time or destination. Setting UHS_PLATZ to NULL gives up the patient's place.
    ExecuteSQL(*con,
               "UPDATE PATIENTEN SET UHS_AUSGANG = :param1, UHS_VERBLEIB = :param2, UHS_PLATZ = NULL,"
               " ZIELORT = :param3 WHERE ID = :param4 AND UHS_NAME = :param5 AND UHS_AUSGANG IS NULL",
               {DbValue::DateTime(when), DbValue(ziel), DbValue(destination), DbValue(patient), DbValue(funktion)});
    // The entry shows the time as it was typed, not the parsed value stored in UHS_AUSGANG.
    AddPatientHistory(*con, patient, user, "Patient entlassen (" + zeit + ").");
    SendTelegram(PatientTelegram(id, funktion));
    response.SetText("OK");
    // Runs last because it can raise and because the page is rendered for a patient already
    // discharged. When it fails, discharge, history and telegram are already done, and the catch
    // block answers with the error text.
    WriteDischargeProtocol(id, request, session);
  } catch (const std::exception& e) {
    addlogsync("Fehler doaction (" + std::string(e.what()) + ")");
    PlainAnswer(response, "Fehler: " + std::string(e.what()));
  }
}

void PatEntlassStorno(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string id = GetParam("id", request);
  if (const auto patient = ParseWholeNumber(id)) {
    // The connection made here lives only for this check; the two statements below do not use it.
    if (!PatientOfSession(*NewConnection(), session, static_cast<long long>(*patient))) return AnswerNoRight(response);
    const std::string user = session ? session->Value("benutzer") : std::string();
    ExecSQLByParams("INSERT INTO PATIENTENVERLAUF (PATID, ADD_USER, EINTRAG) VALUES (:param1, :param2, :param3)",
                    {DbValue(static_cast<long long>(*patient)), DbValue(user),
                     DbValue("Entlassung des Patienten storniert.")});
    // With UHS_AUSGANG empty the patient counts as present and can be discharged again. ZIELORT
    // keeps its text, and the place given up at the discharge does not come back.
    ExecSQLByParams("UPDATE PATIENTEN SET UHS_AUSGANG = NULL, UHS_VERBLEIB = NULL WHERE ID = :param1",
                    {DbValue(static_cast<long long>(*patient))});
  } else {
    addlogsync("Entlassung nicht storniert: \"" + LogExcerpt(id) + "\" ist keine Patientennummer");
  }
  // Reached after a reversal and after an unreadable number alike, so the latter shows only in the
  // log.
  Showsiteintern("uhs_gesamtsuche", "", request, response, session);
}

}  // namespace vek
