/*
 * Carries one status message of a unit through the tables that depend on it, all in one
 * transaction. Run reads the unit, writes the history, stamps the unit's assignment, updates the
 * unit row and then moves the operation on; each of these steps relies on those before it.
 * Telegrams are collected along the way and handed to the caller's function at the end, so
 * listeners are not told of changes that were rolled back.
 */
#include "operations/statuschange.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/logfile.h"
#include "core/serveroptions.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "core/wholenumber.h"
#include "operations/statuschecksum.h"
#include "operations/statusrules.h"
#include "platform/ini.h"
#include "platform/text.h"

namespace vek {

namespace {

using namespace statusrules;

// Holds nothing but references, so the connection, the rules and the telegram function must
// outlive it.
class StatusChange {
 public:
  StatusChange(Connection& con, const StatusChangeRules& rules, const std::function<void(std::string)>& telegram)
      : con_(con), rules_(rules), telegram_(telegram) {}

  void Run(std::string_view rufname, const std::string& status);

 private:
  void Telegram(std::initializer_list<std::string_view> fields, std::string_view interfaceField = {});
  void StampAssignment(const std::string& rufname, const std::string& status, const std::string& einsatz);
  void UpdateUnit(const std::string& rufname, const std::string& status);
  void AdvanceOperation(const std::string& rufname, long long einsatz);

  Connection& con_;
  const StatusChangeRules& rules_;
  const std::function<void(std::string)>& telegram_;
};

void StatusChange::Telegram(std::initializer_list<std::string_view> fields, std::string_view interfaceField) {
  std::string text = BuildTelegram(fields);
  // Interface telegrams end in "|API", with the extra field in front of it: UpdateUnit's telegram
  // ends in "|BES|API". Without the setting the extra field is dropped as well.
  if (rules_.interfaceTelegrams) {
    if (!interfaceField.empty()) text += "|" + std::string(interfaceField);
    text += "|API";
  }
  telegram_(std::move(text));
}

// The first time of this place of the order on the unit's current rows.
void StatusChange::StampAssignment(const std::string& rufname, const std::string& status,
                                   const std::string& einsatz) {
  const std::string& order = rules_.order;
  const int p = Position(order, status);
  const std::string column = StampColumn(p);
  // Without a column neither the time nor AKTIV is written, but Run carries on with the unit row
  // and the operation.
  if (column.empty()) {
    addlogsync("Status " + status + " für EM " + TelegramValue(rufname) + " steht an Stelle " +
               std::to_string(p) + " der Statusreihenfolge: keine Statusspalte.");
    return;
  }
  auto q = NewQuery(con_);
  // The test for IS NULL keeps the first time: when the same status comes again, no row matches.
  // The last status of the order also ends the assignment with AKTIV = 0. Column names cannot be
  // bound as parameters, so the name from StampColumn is joined into the text.
  q->SetSQL("UPDATE EM_EINSAETZE SET " + StatusStampAssignments(column) + ", " + column +
            "_MANUELL = :manuell" + (IsLast(order, status) ? ", AKTIV = 0" : "") +
            " WHERE RUFNAME = :rufname AND AKTIV = 1 AND " + column + " IS NULL");
  q->SetParam("status", DbValue(status));
  q->SetParam("suffix", DbValue(StatusChecksumSuffix(CurrentWebContext().Ini())));
  q->SetParam("manuell", DbValue(static_cast<long long>(rules_.manuell)));
  q->SetParam("rufname", DbValue(rufname));
  q->ExecSQL();
  // A repeated status changed no row and so leaves no second line in the operation's log.
  if (rules_.syslog && q->RowsAffected() > 0)
    WriteOperationSyslog(con_, einsatz, "Status " + status + " für EM " + rufname + " manuell via VEKweb gesetzt.",
                         rules_.syslogUser);
}

// The unit row, for a shown status.
void StatusChange::UpdateUnit(const std::string& rufname, const std::string& status) {
  const std::string& order = rules_.order;
  std::string sql = "UPDATE EINSATZMITTEL SET STATUS = :status, ZEITSTEMPEL = NOW()";
  if (ClearsNotReadyReason(order, status)) sql += ", S6_GRUND = NULL, S6_TIME = NULL";
  const bool last = IsLast(order, status);
  if (last) sql += ", EINSATZ = NULL, EINSATZNUMMER = NULL, ABSCHNITT = NULL, AUFTRAG = NULL";
  // Unlike the last status, this one keeps EINSATZNUMMER. Run takes the operation from that
  // column, so the last status, when it follows, can still stamp the assignment and move the
  // operation on.
  if (IsSecondToLast(order, status)) sql += ", EINSATZ = NULL, ABSCHNITT = NULL, AUFTRAG = NULL";
  auto q = NewQuery(con_);
  q->SetSQL(sql + " WHERE RUFNAME = :rufname");
  q->SetParam("status", DbValue(status));
  q->SetParam("rufname", DbValue(rufname));
  q->ExecSQL();
  // The crew numbers are cleared unless the option is set to something other than "1"; a missing
  // option counts as "1".
  if (last && rules_.option("DELETE_BESATZUNG", "1") == "1")
    ExecuteSQL(con_,
               "UPDATE EINSATZMITTEL SET BESATZUNG_1 = 0, BESATZUNG_2 = 0, BESATZUNG_3 = 0, BESATZUNG_GES = 0,"
               " BESATZUNG_PA = 0 WHERE RUFNAME = :param1",
               {DbValue(rufname)});
  Telegram({"UPDATE", "EMITTEL", rufname}, "BES");
}

// The operation moves on: "Alarmiert" with its first status, "Beendet"
// when no unit is left on it. A closed operation stays closed.
void StatusChange::AdvanceOperation(const std::string& rufname, long long einsatz) {
  auto op = OpenQuery(con_, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(einsatz)});
  const std::string status = FieldAsStringDef(*op, "STATUS", "");
  std::string next;
  // Any status that gets this far moves a new operation to "Alarmiert", whatever the status says.
  // Ending it is left to a later call, as one call makes one step at most.
  if (status == "Erfasst" || status == "Disponiert") {
    next = "Alarmiert";
  } else if (status != "Beendet" && status != "Geschlossen") {
    // The count depends on the earlier steps in this transaction: StampAssignment has set AKTIV to
    // 0, or UpdateUnit has emptied EINSATZ, so the unit that just left is not counted. Counting
    // unit rows can end the operation one status earlier, because EINSATZ is already emptied at
    // the second-to-last status.
    auto left = OpenQuery(con_,
                          rules_.countUnitRows ? "SELECT COUNT(*) FROM EINSATZMITTEL WHERE EINSATZ = :param1"
                                               : "SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :param1"
                                                 " AND AKTIV = 1",
                          {DbValue(einsatz)});
    if (left->Field(0).AsInteger() == 0) next = "Beendet";
  }
  if (next.empty()) return;
  // The status read above may be older than a close that came since: the
  // update itself sees the row as it stands now and leaves a closed (or
  // already ended) operation alone.
  auto q = NewQuery(con_);
  // The operator <=> also compares NULL. With a plain = a NULL status would make the whole
  // condition NULL, and the operation would not be updated.
  q->SetSQL(
      "UPDATE EINSAETZE SET STATUS = :param1, LASTCHANGE_USER = :param2 WHERE EINSATZNUMMER = :param3"
      " AND NOT (STATUS <=> 'Geschlossen') AND NOT (STATUS <=> :param1)");
  q->SetParam("param1", DbValue(next));
  q->SetParam("param2", DbValue(text::Utf8Left(rufname, 20)));
  q->SetParam("param3", DbValue(einsatz));
  q->ExecSQL();
  // Without a changed row there is nothing to announce.
  if (q->RowsAffected() == 0) return;
  Telegram({"EINSATZ", "UPDATE", std::to_string(einsatz)});
}

void StatusChange::Run(std::string_view rufname, const std::string& status) {
  if (rufname.empty()) return;
  // The unit, its old status and its operation (before the unit row may clear it).
  auto unit = OpenQuery(con_, "SELECT RUFNAME, STATUS, EINSATZNUMMER FROM EINSATZMITTEL WHERE RUFNAME = :param1",
                        {DbValue(rufname)});
  if (unit->Eof()) return;
  // From here on the call sign is used as the unit row spells it, not as the caller passed it.
  const std::string cs = FieldAsStringDef(*unit, "RUFNAME", "");
  const std::string oldStatus = FieldAsStringDef(*unit, "STATUS", "");
  const std::string einsatz = FieldAsStringDef(*unit, "EINSATZNUMMER", "");
  // The result is released before further statements run on the same connection.
  unit.reset();

  // A suppressed change leaves no trace at all: no history row, no stamp and no telegram.
  if (IsSuppressed(rules_.suppressed, oldStatus, status)) return;

  // For status "3" the option STATUS3KLARTEXT gives the wording. Where it is missing, MELDUNG
  // becomes "3 - Status 3", and MELDUNG_KURZ is "3" in both cases.
  ExecuteSQL(con_,
             "INSERT INTO HISTORY (RUFNAME, MELDUNG, MELDUNG_KURZ, KANAL) VALUES (:param1, :param2, :param3, :param4)",
             {DbValue(cs), DbValue(status + " - " + rules_.option("STATUS" + status + "KLARTEXT", "Status " + status)),
              DbValue(status), DbValue(rules_.kanal)});

  // The order of these three steps matters. The stamp and the operation use the number read above,
  // because UpdateUnit may empty it, and the operation comes last because it counts the units
  // still left.
  if (Position(rules_.order, status) > 0 && !einsatz.empty()) StampAssignment(cs, status, einsatz);
  if (IsShown(rules_.shown, status)) UpdateUnit(cs, status);
  // An empty or non-numeric operation number gives no value, so a unit without an operation skips
  // this step.
  if (auto n = ParseWholeNumber(einsatz)) AdvanceOperation(cs, *n);

  // Sent for a status outside the order or the shown ones too, since its history row was written
  // all the same.
  Telegram({"EM", cs, status});
}

}  // namespace

void ChangeUnitStatus(Connection& con, std::string_view rufname, const std::string& status,
                      const StatusChangeRules& rules, const std::function<void(std::string)>& telegram) {
  // One short transaction: a status is stored whole or not at all, and its
  // telegrams go out only after the commit (of this run, or of the caller's
  // transaction that it joins).
  std::vector<std::string> telegrams;
  RunTransaction(con, [&](Connection& c) {
    // Should the function be run again for the same change, telegrams of the attempt before must
    // not be kept.
    telegrams.clear();
    // The lambda becomes a temporary std::function that lives until the end of this statement. Run
    // has to be called in the same statement: a StatusChange kept in a variable would refer to a
    // function that no longer exists.
    StatusChange(c, rules, [&](std::string t) { telegrams.push_back(std::move(t)); }).Run(rufname, status);
  });
  // An exception from the transaction leaves before this loop, so the collected telegrams are
  // dropped.
  for (std::string& t : telegrams) telegram(std::move(t));
}

}  // namespace vek
