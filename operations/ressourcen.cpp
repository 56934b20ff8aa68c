// saveressource: the counted resources of a section (a number of vehicles
// or persons of one kind without call signs). A row is changed and removed
// only within the operation the request names.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/serveroptions.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/einsatzkraefte.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

constexpr std::string_view kFailed = "Fehler: Ressourcen nicht gespeichert.";
constexpr std::string_view kIncomplete = "Fehlerhafte Daten.";
constexpr std::string_view kClosed = "Der Einsatz ist bereits abgeschlossen!";
// The umlauts are written as UTF-8 bytes. A letter right after such an escape must not be a
// hexadecimal digit, or the compiler would read it as part of the escape.
constexpr std::string_view kDuplicate =
    "In diesem Abschnitt ist bereits eine Ressource dieses Typs vorhanden. Bitte \xC3\xA4ndern Sie diese.";

// The id is kept as text because it is just printed in log lines; a row without a section then
// prints as empty instead of as a number.
struct SectionOf {
  std::string name, id;
};

// The section of a resource row (empty texts when it names none).
SectionOf ReadSection(Connection& con, long long row) {
  auto q = OpenQuery(con,
                     "SELECT A.BEZEICHNUNG, A.ID FROM RESSOURCEN_EINSATZ R JOIN EINSATZABSCHNITTE A"
                     " ON A.ID = R.ABSCHNITT_ID WHERE R.ID = :param1",
                     {DbValue(row)});
  return {FieldAsStringDef(*q, "BEZEICHNUNG", ""), FieldAsStringDef(*q, "ID", "")};
}

// The log line of a saved row: "hinzugefügt" or "gespeichert".
std::string SavedText(std::string_view bezeichnung, std::string_view typ, long long count, const SectionOf& s,
                      std::string_view done, long long row) {
  // Two IDs appear in the line: the first belongs to the section, the one at the end to the
  // resource row.
  return "Ressource \"" + std::string(bezeichnung) + "\" vom Typ " + std::string(typ) + " mit der Anzahl " +
         std::to_string(count) + " in Einsatzabschnitt \"" + s.name + "\" (DB-ID: " + s.id + ") " +
         std::string(done) + ". (DB-ID: " + std::to_string(row) + ")";
}

}  // namespace

void SaveRessource(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  // The failure text is set before anything can go wrong; the later answers replace it.
  PlainAnswer(response, kFailed);
  try {
    // The raw number is read besides the guarded one to tell two cases apart: a missing number is
    // answered as incomplete data, a refused one as a missing right.
    const std::string given = GetParam("einsatznummer", request);
    const std::string abschnitt = GetParam("abschnitt", request);
    const std::string typ = GetParam("typ", request);
    const std::string anzahl = GetParam("anzahl", request);
    // The texts bezeichnung and id may be empty. A count of "0" is not empty and passes, as a
    // removal is asked for that way.
    if (given.empty() || abschnitt.empty() || typ.empty() || anzahl.empty())
      return PlainAnswer(response, kIncomplete);
    const std::string number = GuardedOperationNumber(request, session);
    if (number.empty()) return AnswerNoRight(response);
    // The numbers are converted before the connection is opened. Text that is not a whole number
    // raises, so the request ends in the catch block with nothing written.
    const long long n = WholeNumberOrRaise(number);
    const long long section = WholeNumberOrRaise(abschnitt);
    const long long count = WholeNumberOrRaise(anzahl);
    const std::string bezeichnung = GetParam("bezeichnung", request);
    const std::string idText = GetParam("id", request);
    // An empty id asks for a new row. In the duplicate test below, -1 then takes the place of the
    // ID by which an existing row leaves itself out of the comparison.
    const std::optional<long long> id =
        idText.empty() ? std::nullopt : std::optional<long long>(WholeNumberOrRaise(idText));
    const std::string user = SessionUser(session);

    auto con = NewConnection();
    auto status = OpenQuery(*con, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(n)});
    // Just this one status blocks the change; an operation that is "Beendet" can still be edited.
    if (FieldAsStringDef(*status, "STATUS", "") == "Geschlossen") return PlainAnswer(response, kClosed);

    // The duplicate test holds for every request, removals included.
    if (!OpenQuery(*con,
                   "SELECT ID FROM RESSOURCEN_EINSATZ WHERE EINSATZNUMMER = :param1 AND ABSCHNITT_ID = :param2"
                   " AND TYP = :param3 AND LOWER(BEZEICHNUNG) = LOWER(:param4) AND ID <> :param5 LIMIT 1",
                   {DbValue(n), DbValue(section), DbValue(typ), DbValue(bezeichnung), DbValue(id.value_or(-1))})
             ->Eof())
      return PlainAnswer(response, kDuplicate);

    // Both branches set this to the ID of the row concerned, which the telegram at the end
    // carries.
    long long row = 0;
    if (!id) {
      // RETURNING hands back the new ID from the insert itself, so no second query has to find the
      // row again.
      auto q = OpenQuery(*con,
                         "INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, BEZEICHNUNG, TYP, ANZAHL, ABSCHNITT_ID)"
                         " VALUES (:param1, :param2, :param3, :param4, :param5) RETURNING ID",
                         {DbValue(n), DbValue(bezeichnung), DbValue(typ), DbValue(count), DbValue(section)});
      row = q->Field(0).AsInteger();
      // The section is read back through the stored row, since the request holds its ID but not
      // its name.
      WriteOperationSyslog(*con, n,
                           SavedText(bezeichnung, typ, count, ReadSection(*con, row), "hinzugef\xC3\xBCgt", row), user);
    } else {
      row = *id;
      auto stored = OpenQuery(*con,
                              "SELECT BEZEICHNUNG FROM RESSOURCEN_EINSATZ WHERE ID = :param1 AND EINSATZNUMMER = :param2",
                              {DbValue(row), DbValue(n)});
      // The row exists but belongs to another operation, or it is gone. Raising here comes before
      // any write, and the browser gets the general failure text.
      if (stored->Eof()) throw std::runtime_error("Ressource " + std::to_string(row) + " nicht im Einsatz " + number);
      // With an id given, a count of 0 removes the row and any other count changes it.
      if (count != 0) {
        ExecuteSQL(*con,
                   "UPDATE RESSOURCEN_EINSATZ SET BEZEICHNUNG = :param1, TYP = :param2, ANZAHL = :param3,"
                   " ABSCHNITT_ID = :param4, LASTCHANGE = NOW() WHERE ID = :param5 AND EINSATZNUMMER = :param6",
                   {DbValue(bezeichnung), DbValue(typ), DbValue(count), DbValue(section), DbValue(row), DbValue(n)});
        // ReadSection has to run after the update: when the row moved to another section, the log
        // line then names the new one.
        WriteOperationSyslog(*con, n, SavedText(bezeichnung, typ, count, ReadSection(*con, row), "gespeichert", row),
                             user);
      } else {
        // The section is found by a join over the resource row, so it must be read, and the log
        // line written, before the delete. The name in that line is the stored one, not the one
        // the request sent.
        const SectionOf s = ReadSection(*con, row);
        WriteOperationSyslog(*con, n,
                             "Ressource \"" + FieldAsStringDef(*stored, "BEZEICHNUNG", "") +
                                 "\" aus Einsatzabschnitt \"" + s.name + "\" (DB-ID: " + s.id + ") gel\xC3\xB6scht.",
                             user);
        ExecuteSQL(*con, "DELETE FROM RESSOURCEN_EINSATZ WHERE ID = :param1 AND EINSATZNUMMER = :param2",
                   {DbValue(row), DbValue(n)});
      }
    }
    con.reset();
    // Reached when the writes above went through without raising. Operation 12 and row 34 give the
    // fields EINSATZ, RESSOURCE, 12 and 34, the same for a new, a changed and a removed row.
    SendTelegram(BuildTelegram({"EINSATZ", "RESSOURCE", number, std::to_string(row)}));
    PlainAnswer(response, "ok");
  } catch (const std::exception& e) {
    // The details go to the log, while the browser sees the fixed text.
    addlogsync(std::string("Fehler bei SaveRessource: ") + e.what());
    PlainAnswer(response, kFailed);
  }
}

}  // namespace vek
