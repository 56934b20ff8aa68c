// setstatus: a unit's status set by hand in the browser.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/serveroptions.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "core/wholenumber.h"
#include "operations/einsatzmittel.h"
#include "operations/statuschecksum.h"
#include "operations/statusoptions.h"
#include "operations/statusrules.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

namespace {

using namespace statusrules;

// LASTCHANGE_USER of an operation changed by a unit's status.
std::string ChangeUser(std::string_view rufname) { return text::Utf8Left(rufname, 20); }

// 5. The first time of this place of the order on the unit's current rows.
void StampAssignment(Connection& con, const std::string& rufname, const std::string& status,
                     const std::string& einsatz, const std::string& order, const std::string& user) {
  const int p = Position(order, status);
  const std::string column = StampColumn(p);
  if (column.empty()) {
    addlogsync("Status " + status + " für EM " + TelegramField(rufname) + " steht an Stelle " +
               std::to_string(p) + " der Statusreihenfolge: keine Statusspalte.");
    return;
  }
  auto q = NewQuery(con);
  q->SetSQL("UPDATE EM_EINSAETZE SET " + StatusStampAssignments(column) + ", " + column +
            "_MANUELL = 1" + (IsLast(order, status) ? ", AKTIV = 0" : "") +
            " WHERE RUFNAME = :rufname AND AKTIV = 1 AND " + column + " IS NULL");
  q->SetParam("status", DbValue(status));
  q->SetParam("suffix", DbValue(StatusChecksumSuffix(CurrentWebContext().Ini())));
  q->SetParam("rufname", DbValue(rufname));
  q->ExecSQL();
  if (q->RowsAffected() > 0)
    WriteOperationSyslog(con, einsatz, "Status " + status + " für EM " + rufname + " manuell via VEKweb gesetzt.",
                         user);
}

// 6. The unit row, for a shown status.
void UpdateUnit(Connection& con, const std::string& rufname, const std::string& status, const std::string& order,
                std::vector<std::string>& telegrams) {
  std::string sql = "UPDATE EINSATZMITTEL SET STATUS = :status, ZEITSTEMPEL = NOW()";
  if (ClearsNotReadyReason(order, status)) sql += ", S6_GRUND = NULL, S6_TIME = NULL";
  const bool last = IsLast(order, status);
  if (last) sql += ", EINSATZ = NULL, EINSATZNUMMER = NULL, ABSCHNITT = NULL, AUFTRAG = NULL";
  if (IsSecondToLast(order, status)) sql += ", EINSATZ = NULL, ABSCHNITT = NULL, AUFTRAG = NULL";
  auto q = NewQuery(con);
  q->SetSQL(sql + " WHERE RUFNAME = :rufname");
  q->SetParam("status", DbValue(status));
  q->SetParam("rufname", DbValue(rufname));
  q->ExecSQL();
  if (last && GetOption("DELETE_BESATZUNG", "1") == "1")
    ExecuteSQL(con,
               "UPDATE EINSATZMITTEL SET BESATZUNG_1 = 0, BESATZUNG_2 = 0, BESATZUNG_3 = 0, BESATZUNG_GES = 0,"
               " BESATZUNG_PA = 0 WHERE RUFNAME = :param1",
               {DbValue(rufname)});
  telegrams.push_back(BuildTelegram({"UPDATE", "EMITTEL", rufname}));
}

// 7. The operation moves on: "Alarmiert" with its first status, "Beendet"
// when no unit is left on it.
void AdvanceOperation(Connection& con, const std::string& rufname, long long einsatz, bool countUnitRows,
                      std::vector<std::string>& telegrams) {
  auto op = OpenQuery(con, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(einsatz)});
  const std::string status = FieldAsStringDef(*op, "STATUS", "");
  std::string next;
  if (status == "Erfasst" || status == "Disponiert") {
    next = "Alarmiert";
  } else if (status != "Beendet") {
    auto left = OpenQuery(con,
                          countUnitRows ? "SELECT COUNT(*) FROM EINSATZMITTEL WHERE EINSATZ = :param1"
                                        : "SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :param1"
                                          " AND AKTIV = 1",
                          {DbValue(einsatz)});
    if (left->Field(0).AsInteger() == 0) next = "Beendet";
  }
  if (next.empty()) return;
  ExecuteSQL(con, "UPDATE EINSAETZE SET STATUS = :param1, LASTCHANGE_USER = :param2 WHERE EINSATZNUMMER = :param3",
             {DbValue(next), DbValue(ChangeUser(rufname)), DbValue(einsatz)});
  telegrams.push_back(BuildTelegram({"EINSATZ", "UPDATE", std::to_string(einsatz)}));
}

}  // namespace

bool SetStatus(const std::string& rufname, const std::string& status, const std::string& user) {
  try {
    if (rufname.empty()) return true;
    if (!IsStatusCharacter(status)) {
      addlogsync("Status \"" + TelegramField(status) + "\" für EM " + TelegramField(rufname) +
                 " ist kein Statuszeichen und wurde nicht gesetzt.");
      return true;
    }
    const auto options = PublishedServerOptions();
    const std::string& order = options->StatusReihenfolge;
    auto con = NewConnection();
    // Steps 2-7 are one short transaction: a status is stored whole or not
    // at all; the telegrams go out after the commit.
    std::vector<std::string> telegrams;
    RunTransaction(*con, [&](Connection& c) {
      telegrams.clear();
      // 2. The unit, its old status and its operation (before step 6 may clear it).
      auto unit = OpenQuery(c, "SELECT RUFNAME, STATUS, EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = :param1",
                            {DbValue(rufname)});
      if (unit->Eof()) return;
      const std::string cs = FieldAsStringDef(*unit, "RUFNAME", "");
      const std::string oldStatus = FieldAsStringDef(*unit, "STATUS", "");
      const std::string einsatz = FieldAsStringDef(*unit, "EINSATZNUMMER", "");

      // 3. Suppressed transitions.
      if (IsSuppressed(GetOption(kOptUnterdrStatus, kDefUnterdrStatus), oldStatus, status)) return;

      // 4. History.
      ExecuteSQL(c,
                 "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:param1, :param2, :param3, 'man.')",
                 {DbValue(cs), DbValue(status + " - " + GetOption("STATUS" + status + "KLARTEXT", "Status " + status)),
                  DbValue(status)});

      // 5.-7.
      if (Position(order, status) > 0 && !einsatz.empty()) StampAssignment(c, cs, status, einsatz, order, user);
      if (IsShown(options->DargestellteStatus, status)) UpdateUnit(c, cs, status, order, telegrams);
      if (auto n = ParseWholeNumber(einsatz)) AdvanceOperation(c, cs, *n, options->bSetEinsatzBeendetS1, telegrams);

      // 8.
      telegrams.push_back(BuildTelegram({"EM", cs, status}));
    });
    for (const std::string& telegram : telegrams) SendTelegram(telegram);
    return true;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei SetStatus: ") + e.what());
    return false;
  }
}

}  // namespace vek
