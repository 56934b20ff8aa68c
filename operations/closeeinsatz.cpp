// closeeinsatz: closes an operation to which no unit is assigned any more
// and releases what is still bound to it.
#include <exception>
#include <optional>
#include <string>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/operationactions.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

// The releases in their order, each bound to :param1 = the operation number
// and :param2 = the closing user. Only the last one may fail.
constexpr std::string_view kReleases[] = {
    "UPDATE EINSAETZE SET STATUS = 'Geschlossen', ENDE = NOW(), ENDE_BENUTZER = :param2"
    " WHERE EINSATZNUMMER = :param1",
    "UPDATE EINSATZMITTEL SET EINSATZNUMMER = NULL WHERE EINSATZNUMMER = :param1",
    "UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE EINSATZNUMMER = :param1",
    "UPDATE CHECKLISTEN SET AKTIV = 0 WHERE EINSATZNUMMER = :param1",
    "DELETE FROM OPTIONEN WHERE NAME LIKE 'EINSATZANZEIGE%' AND WERT = :param3",
    "UPDATE HELFER SET ENDE = NOW() WHERE EINSATZNUMMER = :param1 AND ENDE IS NULL",
    "UPDATE ERINNERUNGEN SET QUITTUNG_TIMESTAMP = NOW(), QUITTUNG_USER = :param2,"
    " AKTIVIERUNG_SERVER = NOW() WHERE EINSATZNUMMER = :param1 AND QUITTUNG_TIMESTAMP IS NULL",
};
constexpr std::string_view kCloseSectionRow =
    "UPDATE ABSCHNITTSVERWALTUNG SET CLOSE_TIME = NOW(), CLOSE_USER = :param2"
    " WHERE TYP = 'Einsatz' AND BEZEICHNUNG = :param3";

// Binds only the parameters a statement names.
void Run(Connection& con, std::string_view sql, long long number, const std::string& user) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  if (q->HasParam("param1")) q->SetParam("param1", number);
  if (q->HasParam("param2")) q->SetParam("param2", user);
  if (q->HasParam("param3")) q->SetParam("param3", std::to_string(number));
  q->ExecSQL();
}

}  // namespace

void CloseEinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // Department and section users name only their own operations; a
    // number refused to them is no number.
    const std::optional<long long> required = RequiredOperationNumber(request, response, session);
    if (!required) return;
    const long long number = *required;
    const std::string user = session ? session->Value("benutzer") : std::string();
    // One transaction that holds the operation row from its check on: a
    // dispatch or a status of a unit waits for it, and sees it closed.
    auto con = NewConnection();
    const std::string_view refusal = RunTransaction(*con, [&](Connection& tx) -> std::string_view {
      auto open = OpenQuery(tx,
                            "SELECT EINSATZNUMMER FROM EINSAETZE WHERE EINSATZNUMMER = :param1"
                            " AND COALESCE(STATUS, '') <> 'Geschlossen' FOR UPDATE",
                            {DbValue(number)});
      if (open->Eof()) return "Einsatz ist bereits geschlossen!";
      open.reset();
      auto units = OpenQuery(tx, "SELECT RUFNAME FROM EINSATZMITTEL WHERE EINSATZ = :param1 LIMIT 1",
                             {DbValue(number)});
      if (!units->Eof()) return "In diesem Einsatz sind noch Fahrzeuge aktiv!";
      units.reset();
      for (std::string_view sql : kReleases) Run(tx, sql, number, user);
      try {
        Run(tx, kCloseSectionRow, number, user);
      } catch (const DbError& e) {
        // the bookkeeping row is not needed to close the operation; a
        // conflict ends the whole transaction and runs it again
        if (IsTransactionConflict(e) || tx.IsBroken()) throw;
      }
      return {};
    });
    if (!refusal.empty()) {
      response.SetText(std::string(refusal));
      return;
    }
    const std::string n = std::to_string(number);
    SendTelegram(BuildTelegram({"EINSATZ", "UPDATE", n, "ABSCHL"}));
    SendTelegram(BuildTelegram({"UPDATE", "CHECKLIST", "-1"}));
    SendTelegram(BuildTelegram({"ALARM", "AUFGABEN", "ENDE", n}));
    response.SetText("OK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler CloseEinsatz: ") + e.what());
  }
}

}  // namespace vek
