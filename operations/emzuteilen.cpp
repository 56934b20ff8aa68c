// emdispo: a unit assigned to an operation from the browser.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/rights.h"
#include "core/serveroptions.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/einsatzmittel.h"
#include "operations/statusoptions.h"
#include "operations/statusrules.h"
#include "operations/unitassignment.h"

namespace vek {

namespace {

// The refusal of an operation in this status, or empty.
std::string OperationRefusal(std::string_view status, std::string_view number) {
  if (status == "Geschlossen") return "Der Einsatz #" + std::string(number) + " ist bereits abgeschlossen!";
  if (status == "Termin") return "Einem Termineinsatz kann kein Einsatzmittel zugeteilt werden!";
  if (status == "Unwetter") return "Einem Unwettereinsatz kann kein Einsatzmittel zugeteilt werden!";
  return {};
}

std::string AssignedRefusal(std::string_view rufname) {
  return "Das Einsatzmittel <" + std::string(rufname) + "> ist bereits einem Einsatz zugeteilt!";
}

// A call sign a new unit may get: it becomes a telegram field, so no "|"
// and no control character.
bool UsableNewCallSign(std::string_view rufname) { return IsTelegramValue(rufname); }

}  // namespace

std::string EMZuTeilen(std::string_view rufname, std::string_view einsatznummer, std::string_view user,
                       bool create) {
  std::string result(kEmZuteilenFehler);
  if (rufname.empty() || einsatznummer.empty()) return result;
  std::vector<std::string> telegrams;
  try {
    const long long number = WholeNumberOrRaise(einsatznummer);
    const std::string n = std::to_string(number);
    auto con = NewConnection();

    // 2. The operation.
    if (std::string refusal = OperationRefusal(OperationStatus(*con, number), n); !refusal.empty())
      return refusal;

    // 3. The unit; an unknown call sign becomes a new one only on request.
    auto unit = ReadUnitRow(*con, rufname);
    if (!unit) {
      if (!create) return std::string(kEmNichtVorhanden);
      if (!UsableNewCallSign(rufname)) return result;
      ExecuteSQL(*con,
                 "INSERT INTO EINSATZMITTEL (RUFNAME, FREMDFAHRZEUG) VALUES (:param1, 1)"
                 " ON DUPLICATE KEY UPDATE RUFNAME = RUFNAME",
                 {DbValue(rufname)});
      unit = ReadUnitRow(*con, rufname);
      if (!unit) throw std::runtime_error("Einsatzmittel konnte nicht angelegt werden");
    }
    // The stored spelling from here on (the lookup ignores letter case).
    const std::string& cs = unit->rufname;

    // 4.-5. Not ready, already assigned.
    const std::string previous = unit->einsatznummer;
    if (statusrules::IsNotReady(GetOption(kOptNichtEinsatzklar, kDefNichtEinsatzklar), unit->status))
      return "Das Einsatzmittel <" + cs + "> ist nicht einsatzklar!";
    if (!unit->einsatz.empty()) return AssignedRefusal(cs);

    // 6. The status time of the new row.
    if (!unit->hasTime) throw std::runtime_error("ZEITSTEMPEL von " + cs + " ist keine gültige Zeit");

    // 7.-8. The assignment, exclusive.
    const auto row = AssignUnit(*con, {cs, number, statusrules::DispatchStampColumn(unit->status)});
    if (!row) {
      // Bound elsewhere first, or the operation was closed since step 2.
      std::string refusal = OperationRefusal(OperationStatus(*con, number), n);
      return refusal.empty() ? AssignedRefusal(cs) : refusal;
    }

    // 9.-10. History and the operation's log.
    ExecuteSQL(*con,
               "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:param1, :param2, :param3, '#')",
               {DbValue(cs), DbValue(n + " +"), DbValue(n)});
    try {
      WriteOperationSyslog(*con, number, "EM <" + cs + "> zugeteilt", user);
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler bei Schreiben Systemlog: ") + e.what());
    }

    // 11. The operation the unit came from.
    if (auto prev = ParseWholeNumber(previous))
      if (std::string ended = EndPreviousOperation(*con, cs, *prev, *row, false); !ended.empty())
        telegrams.push_back(std::move(ended));

    result = "ok";
    telegrams.push_back(BuildTelegram({"UPDATE", "EMITTEL", cs, "DISPO"}));
    telegrams.push_back(BuildTelegram({"EINSATZ", "UPDATE", n}));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei EMZuTeilen: ") + e.what());
    return std::string(kEmZuteilenFehler);
  }
  // 13. Announced once the assignment stands.
  for (const auto& t : telegrams) SendTelegram(t);
  return result;
}

void EMDispo(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  std::string answer = "error";
  try {
    const std::string given = GetParam("einsatznummer", request);
    const std::string rufname = GetParam("rufname", request);
    // Department and section users name only their own operations.
    const std::string number = given.empty() ? std::string() : GetCheckedParam("einsatznummer", request, session);
    if (!given.empty() && !rufname.empty() && number == given && ParseWholeNumber(number) &&
        CheckOperationOpen(request, response, session)) {
      const std::string user = session ? session->Value("benutzer") : std::string();
      const std::string result = EMZuTeilen(rufname, number, user, !GetParam("createnew", request).empty());
      if (result == kEmNichtVorhanden) {
        response.SetText(BuildPage(kDispoDialog, "", session, sitedispatch::MakePageRequest(request)));
        return;
      }
      answer = result;
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei EMDispo: ") + e.what());
    answer = "error";
  }
  // The texts name call signs as stored: plain text, never markup.
  response.SetContentType("text/plain");
  response.SetText(answer);
}

}  // namespace vek
