/*
 * Links operations with IVENA incidents and fetches the allocation address for one patient. The
 * address arrives indirectly: ManvZuweisung leaves a row in AUFGABEN, sends a telegram, then polls
 * IVENA_PATIENTEN until a row for the patient appears. The two sides share nothing but these
 * tables.
 */
#include "operations/ivena.h"

#include <optional>
#include <string>
#include <thread>

#include "core/db_helpers.h"
#include "core/params.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"

namespace vek {

void AssignIvenaManv(http::HttpRequest& request) {
  const long long number = WholeNumberOrRaise(GetParam("einsatznummer", request));
  const std::string manvId = GetParam("manv_id", request);
  auto con = NewConnection();
  // Deleting by either key keeps the link one to one. With rows (7, A) and (9, B), assigning B to
  // operation 7 removes both, and the insert leaves (7, B).
  ExecuteSQL(*con, "DELETE FROM IVENA_MANV WHERE EINSATZNUMMER = :param1 OR MANV_ID = :param2",
             {DbValue(number), DbValue(manvId)});
  ExecuteSQL(*con,
             "INSERT INTO IVENA_MANV (EINSATZNUMMER, MANV_ID) VALUES (:param1, :param2)"
             " ON DUPLICATE KEY UPDATE MANV_ID = :param3",
             {DbValue(number), DbValue(manvId), DbValue(manvId)});
}

namespace {

// The allocation's address: none while the interface has stored no row;
// the newest non-empty URL of its rows (empty when every one is empty).
std::optional<std::string> ReadAllocation(long long patient) {
  auto con = NewConnection();
  // The first sort key is 0 for a filled URL and 1 for an empty one, so an older filled row beats
  // a newer empty one.
  auto q = OpenQuery(*con,
                     "SELECT COALESCE(URL, '') AS URL FROM IVENA_PATIENTEN WHERE PATIENT_ID = :param1"
                     " ORDER BY COALESCE(URL, '') = '', ID DESC LIMIT 1",
                     {DbValue(patient)});
  // No row means "ask again"; an empty URL in a row counts as an answer and ends the polling.
  if (q->Eof()) return std::nullopt;
  return q->Field("URL").AsString();
}

// The interface registered for IVENA: its ID, 0 when there is none.
long long IvenaInterface(Connection& con) {
  auto q = OpenQuery(con, "SELECT ID FROM SCHNITTSTELLE_DEF WHERE DATEINAME LIKE :param1 ORDER BY ID LIMIT 1",
                     {DbValue(kIvenaInterfacePattern)});
  return FieldAsIntegerDef(*q, "ID", 0);
}

bool HasAllocationData(Connection& con, long long patient) {
  auto q = OpenQuery(con, "SELECT RMI, PAT_ALTER, BEH_PRIO FROM PATIENTEN WHERE ID = :param1", {DbValue(patient)});
  for (const char* field : {"RMI", "PAT_ALTER", "BEH_PRIO"})
    if (FieldAsStringDef(*q, field, "").empty()) return false;
  return true;
}

}  // namespace

void ManvZuweisung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const long long patient = WholeNumberOrRaise(GetParam("patient_id", request));
  const long long number = WholeNumberOrRaise(GetParam("einsatznummer", request));
  {
    auto con = NewConnection();
    // Checked before the insert, so a refused patient leaves no task and triggers no telegram.
    if (!HasAllocationData(*con, patient)) {
      response.SetStatus(400, "Patient benötigt einen PZC");
      response.SetCharset("utf-8");
      return;
    }
    // WERT is "3|" and the patient's ID, so patient 42 gives "3|42". ANST_ID is 0 when no
    // interface is registered.
    ExecuteSQL(*con,
               "INSERT INTO AUFGABEN (EINSATZNUMMER, TEXT, ALARM, ANST_ID, WERT, ADD_USER, FREE)"
               " VALUES (:param1, :param2, 1, :param3, :param4, :param5, 1)",
               {DbValue(number), DbValue(kIvenaTaskText), DbValue(IvenaInterface(*con)),
                DbValue("3|" + std::to_string(patient)),
                DbValue(session ? session->Value("benutzer") : std::string())});
  }
  // Sent after the insert, so the task row exists when the receiver looks for it.
  SendTelegram(BuildTelegram({"ALARM", "AUSLOESEN"}));

  // The wait holds no connection: each read takes one for its statement.
  std::string url;
  // Three reads with a second after each miss: the request can block for about three seconds.
  for (int attempt = 0; attempt < kIvenaPolls; ++attempt) {
    if (auto found = ReadAllocation(patient)) {
      url = *found;
      break;
    }
    std::this_thread::sleep_for(kIvenaPollWait);
  }
  if (url.empty()) {
    response.SetStatus(500, "Patient konnte nicht zugewiesen werden.");
    return;
  }
  response.SetContentType("text/plain");
  response.SetText(url);
}

}  // namespace vek
