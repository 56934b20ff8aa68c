// savemanvboard: the reported figures of one operation section, four
// casualty counts in EA_SCHAEDEN and four vehicle counts in
// RESSOURCEN_EINSATZ. A count "0" removes the line, any other count is
// stored as sent. There is no transaction: lines stored before a failure
// stay, with their telegrams sent.
#include <exception>
#include <optional>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/manv.h"
#include "operations/manvcommon.h"

namespace vek {

namespace {

// Binds a text key as a number; a text that is no whole number raises before the statement runs.
DbValue Number(std::string_view checked) { return DbValue(WholeNumberOrRaise(checked)); }

}  // namespace

// Finds the line by section, operation and description, then inserts, updates or deletes it
// according to the count. Every path that touched a row ends in the same telegram.
void SaveManvSchaden(Connection& con, std::string_view text, std::string_view sign, std::string_view count,
                     std::string_view section, std::string_view operation) {
  // If several rows match, the lowest ID is taken, so repeated saves work on the same row.
  auto row = OpenQuery(con,
                       "SELECT ID, UNIQUE_ID FROM EA_SCHAEDEN WHERE EA_ID = :param1 AND EINSATZNUMMER = :param2"
                       " AND BESCHREIBUNG = :param3 ORDER BY ID LIMIT 1",
                       {Number(section), Number(operation), DbValue(text)});
  std::string id, uniqueId;
  if (row->Eof()) {
    // Nothing stored and nothing reported: no row is made and no telegram goes out.
    if (count == "0") return;
    // The insert names neither ID nor UNIQUE_ID; RETURNING hands them back because the telegram
    // below needs both.
    auto inserted = OpenQuery(con,
                              "INSERT INTO EA_SCHAEDEN (BESCHREIBUNG, ANZAHL, FRAGLICH, TAKTZEICHEN, EA_ID, EINSATZNUMMER)"
                              " VALUES (:param1, :param2, 0, :param3, :param4, :param5) RETURNING ID, UNIQUE_ID",
                              {DbValue(text), DbValue(count), DbValue(sign), Number(section), Number(operation)});
    id = inserted->Field("ID").AsString();
    uniqueId = inserted->Field("UNIQUE_ID").AsString();
  } else {
    // Both identifiers are read before the delete, since the telegram still has to name the row
    // once it is gone.
    id = row->Field("ID").AsString();
    uniqueId = row->Field("UNIQUE_ID").AsString();
    // Only the exact text "0" deletes; "00" would take the update branch.
    if (count == "0")
      ExecuteSQL(con, "DELETE FROM EA_SCHAEDEN WHERE ID = :param1", {Number(id)});
    else
      ExecuteSQL(con, "UPDATE EA_SCHAEDEN SET ANZAHL = :param1 WHERE ID = :param2", {DbValue(count), Number(id)});
  }
  SendTelegram(BuildTelegram({"UPDATE", "EA_SCHADEN", section, id, uniqueId}));
}

// Works like SaveManvSchaden for the vehicle lines, but the telegram names the operation instead
// of the section, and UNIQUE_ID is sent only for a deletion.
void SaveManvRessource(Connection& con, std::string_view kind, std::string_view count, std::string_view section,
                       std::string_view operation) {
  // The kind is matched without regard to case, so an existing line "rtw" is updated for "RTW"
  // instead of a second one being added. TYP keeps other kinds of resources out of the match.
  auto row = OpenQuery(con,
                       "SELECT ID, UNIQUE_ID FROM RESSOURCEN_EINSATZ WHERE ABSCHNITT_ID = :param1"
                       " AND EINSATZNUMMER = :param2 AND TYP = 'Einsatzmittel'"
                       " AND LOWER(BEZEICHNUNG) = LOWER(:param3) ORDER BY ID LIMIT 1",
                       {Number(section), Number(operation), DbValue(kind)});
  if (row->Eof()) {
    if (count == "0") return;
    auto inserted = OpenQuery(con,
                              "INSERT INTO RESSOURCEN_EINSATZ (EINSATZNUMMER, BEZEICHNUNG, TYP, ANZAHL, ABSCHNITT_ID)"
                              " VALUES (:param1, :param2, 'Einsatzmittel', :param3, :param4) RETURNING ID",
                              {Number(operation), DbValue(kind), DbValue(count), Number(section)});
    SendTelegram(BuildTelegram({"EINSATZ", "RESSOURCE", operation, inserted->Field("ID").AsString()}));
    return;
  }
  const std::string id = row->Field("ID").AsString();
  if (count == "0") {
    // Must be read before the delete; it is the extra last element that sets this telegram apart
    // from those for a new or changed line.
    const std::string uniqueId = row->Field("UNIQUE_ID").AsString();
    ExecuteSQL(con, "DELETE FROM RESSOURCEN_EINSATZ WHERE ID = :param1", {Number(id)});
    SendTelegram(BuildTelegram({"EINSATZ", "RESSOURCE", operation, id, uniqueId}));
    return;
  }
  // Only the count changes; the stored spelling of BEZEICHNUNG stays.
  ExecuteSQL(con, "UPDATE RESSOURCEN_EINSATZ SET ANZAHL = :param1 WHERE ID = :param2", {DbValue(count), Number(id)});
  SendTelegram(BuildTelegram({"EINSATZ", "RESSOURCE", operation, id}));
}

void SaveManvBoard(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  // Set first, so that an early return or an exception leaves a failure answer; "ok" replaces it
  // only after all lines have gone through.
  response.SetText("Fehler");
  try {
    const auto number = ManvOperation(request, response, session);
    if (!number) return;
    const std::string section = GetParam("abschnitt", request);
    // Checked before the first line is written. The section stays a text because the telegrams
    // carry it as such.
    if (!ParseWholeNumber(section)) return;
    auto con = NewConnection();
    // All lines share one connection, casualties before vehicles. An exception in one line skips
    // all lines after it.
    for (const auto& line : kManvSchaeden)
      SaveManvSchaden(*con, line.text, line.sign, GetParam(line.parameter, request), section, *number);
    for (const auto& line : kManvFahrzeuge)
      SaveManvRessource(*con, line.kind, GetParam(line.parameter, request), section, *number);
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei SaveManvBoard: ") + e.what());
  }
}

}  // namespace vek
