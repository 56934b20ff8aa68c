// deleteabschnitt, abschnittupdate, saveeinsatzleitung, hlferfassungloeschen:
// the edits around an operation's sections. A refusal is the whole answer
// and writes nothing.
#include <exception>
#include <optional>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/serveroptions.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/abschnitte.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

constexpr std::string_view kNoNumber = "Keine Einsatznummer";
constexpr std::string_view kNoSection = "Kein Abschnitt angegeben";
constexpr std::string_view kClosed = "Einsatz ist bereits geschlossen!";
constexpr std::string_view kNotEmpty = "Es sind noch Einheiten / Unterabschnitte in diesem Abschnitt aktiv!";

// Units of the operation in the section (their ABSCHNITT is text: the
// section's ID as text), counted resources of the operation in it, and
// sections below it.
constexpr std::string_view kSectionInUse =
    "SELECT 1 FROM EINSATZMITTEL WHERE EINSATZNUMMER = :param1 AND ABSCHNITT = :param3"
    " UNION ALL SELECT 1 FROM RESSOURCEN_EINSATZ WHERE EINSATZNUMMER = :param1 AND ABSCHNITT_ID = :param2"
    " UNION ALL SELECT 1 FROM EINSATZABSCHNITTE WHERE PARENT = :param2"
    " LIMIT 1";

void SendSectionTelegrams(std::string_view number, long long section) {
  SendTelegram(BuildTelegram({"EINSATZ", "ABSCHNITTE", number}));
  SendTelegram(BuildTelegram({"UPDATE", "ABSCHNITT", std::to_string(section)}));
}

// The operation and the section a request names. Refusals in their order:
// no operation, no section, then both must be whole numbers (else it
// raises), then the operation must be open; a refusal is answered here.
struct SectionTarget {
  std::string number;
  long long operation = 0;
  long long section = 0;
};

std::optional<SectionTarget> ReadSectionTarget(const http::HttpRequest& request, http::HttpResponse& response,
                                               const WebSession* session, std::string_view sectionParam,
                                               Connection& con) {
  SectionTarget t;
  t.number = GuardedOperationNumber(request, session);
  if (t.number.empty()) {
    PlainAnswer(response, kNoNumber);
    return std::nullopt;
  }
  const std::string section = GetParam(sectionParam, request);
  if (section.empty()) {
    PlainAnswer(response, kNoSection);
    return std::nullopt;
  }
  t.operation = WholeNumberOrRaise(t.number);
  t.section = WholeNumberOrRaise(section);
  if (!OperationIsOpen(con, t.operation)) {
    PlainAnswer(response, kClosed);
    return std::nullopt;
  }
  return t;
}

// Deletes a section nothing is left in, with its log line, and detaches
// its patients; false when it answered the refusal.
bool DeleteSection(Connection& con, const SectionTarget& t, http::HttpRequest&, http::HttpResponse& response,
                   WebSession* session) {
  const long long n = t.operation;
  const long long section = t.section;
  if (!OpenQuery(con, kSectionInUse, {DbValue(n), DbValue(section), DbValue(std::to_string(section))})->Eof()) {
    PlainAnswer(response, kNotEmpty);
    return false;
  }
  try {
    auto row = OpenQuery(con,
                         "SELECT ID, BEZEICHNUNG, EAL, RUFNAME, KANAL FROM EINSATZABSCHNITTE"
                         " WHERE ID = :param1 AND EINSATZNUMMER = :param2",
                         {DbValue(section), DbValue(n)});
    if (!row->Eof()) {
      const auto f = [&](std::string_view name) { return FieldAsStringDef(*row, name, ""); };
      WriteOperationSyslog(con, n,
                           "Einsatzabschnitt \"" + f("BEZEICHNUNG") + "\" [" + f("EAL") + ", " + f("RUFNAME") +
                               ", " + f("KANAL") + "] gel\xC3\xB6scht. (DB-ID: " + f("ID") + ")",
                           SessionUser(session));
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Schreiben Systemlog: ") + e.what());
  }
  ExecuteSQL(con, "DELETE FROM EINSATZABSCHNITTE WHERE ID = :param1 AND EINSATZNUMMER = :param2",
             {DbValue(section), DbValue(n)});
  ExecuteSQL(con, "UPDATE PATIENTEN SET ABSCHNITT_ID = NULL WHERE EINSATZNUMMER = :param1 AND ABSCHNITT_ID = :param2",
             {DbValue(n), DbValue(section)});
  return true;
}

// Renames a section of the operation; a section of another operation stays
// as it is.
bool UpdateSection(Connection& con, const SectionTarget& t, http::HttpRequest& request, http::HttpResponse&,
                   WebSession* session) {
  ExecuteSQL(con,
             "UPDATE EINSATZABSCHNITTE SET BEZEICHNUNG = :param1, EAL = :param2, RUFNAME = :param3,"
             " KANAL = :param4, LASTCHANGE_USER = :param5 WHERE ID = :param6 AND EINSATZNUMMER = :param7",
             {DbValue(GetParam("bezeichnung", request)), DbValue(GetParam("eal", request)),
              DbValue(GetParam("rufname", request)), DbValue(GetParam("kanal", request)),
              DbValue(ChangeUserOf(session)), DbValue(t.section), DbValue(t.operation)});
  return true;
}

using SectionEdit = bool (*)(Connection&, const SectionTarget&, http::HttpRequest&, http::HttpResponse&,
                             WebSession*);

// The common road of both: the target read on a connection of their own,
// the edit, then the section telegrams and "OK"; a failure is logged after
// its prefix and answers empty.
void EditSection(http::HttpRequest& request, http::HttpResponse& response, WebSession* session,
                 std::string_view sectionParam, std::string_view failure, SectionEdit edit) {
  PlainAnswer(response, "");
  try {
    std::optional<SectionTarget> target;
    {
      auto con = NewConnection();
      target = ReadSectionTarget(request, response, session, sectionParam, *con);
      if (!target || !edit(*con, *target, request, response, session)) return;
    }
    SendSectionTelegrams(target->number, target->section);
    PlainAnswer(response, "OK");
  } catch (const std::exception& e) {
    addlogsync(std::string(failure) + e.what());
    PlainAnswer(response, "");
  }
}

}  // namespace

void deleteabschnitt(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  EditSection(request, response, session, "abschnitt", "Fehler deleteabschnitt: ", DeleteSection);
}

void AbschnittUpdate(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  EditSection(request, response, session, "id", "Fehler bei AbschnittUpdate: ", UpdateSection);
}

void SaveEinsatzleitung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string number = GuardedOperationNumber(request, session);
    if (number.empty()) return PlainAnswer(response, kNoNumber);
    const long long n = WholeNumberOrRaise(number);
    {
      auto con = NewConnection();
      if (!OperationIsOpen(*con, n)) return PlainAnswer(response, kClosed);
      ExecuteSQL(*con,
                 "INSERT INTO EINSAETZE_KOMMUNIKATION (EINSATZNUMMER, EL_NAME, EL_RUFNAME, EL_KANAL, EL_TELEFON)"
                 " VALUES (:param1, :param2, :param3, :param4, :param5) ON DUPLICATE KEY UPDATE"
                 " EL_NAME = VALUES(EL_NAME), EL_RUFNAME = VALUES(EL_RUFNAME), EL_KANAL = VALUES(EL_KANAL),"
                 " EL_TELEFON = VALUES(EL_TELEFON)",
                 {DbValue(n), DbValue(GetParam("el_name", request)), DbValue(GetParam("el_rufname", request)),
                  DbValue(GetParam("el_kanal", request)), DbValue(GetParam("el_telefon", request))});
    }
    SendTelegram(BuildTelegram({"EINSATZ", "ABSCHNITTE", number}));
    PlainAnswer(response, "OK");
  } catch (const std::exception& e) {
    // The page shows the failure's text; it is not logged.
    PlainAnswer(response, e.what());
  }
}

void DeleteHelfer(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  PlainAnswer(response, "");
  try {
    const std::string number = GuardedOperationNumber(request, session);
    if (number.empty()) return PlainAnswer(response, kNoNumber);
    const std::string id = GetParam("id", request);
    if (id.empty()) return PlainAnswer(response, kNoSection);
    const long long n = WholeNumberOrRaise(number);
    ExecSQLByParams("DELETE FROM HELFER WHERE ID = :param1 AND EINSATZNUMMER = :param2",
                    {DbValue(WholeNumberOrRaise(id)), DbValue(n)});
    SendTelegram(BuildTelegram({"EINSATZ", "HELFER", number}));
    PlainAnswer(response, "OK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler DeleteHelfer: ") + e.what());
    PlainAnswer(response, "");
  }
}

}  // namespace vek
