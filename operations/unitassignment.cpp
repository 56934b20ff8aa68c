#include "operations/unitassignment.h"

#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/telegramtext.h"

namespace vek {

namespace {

std::string InsertStatement(std::string_view stampColumn) {
  // The stamp column comes from a fixed list, never from a request.
  if (!stampColumn.empty() && stampColumn != "STATUS1" && stampColumn != "STATUS2")
    throw std::invalid_argument("Unzulässige Statusspalte");
  const std::string stamp(stampColumn);
  return "INSERT INTO EM_EINSAETZE (RUFNAME, EINSATZNUMMER, " + (stamp.empty() ? "" : stamp + ", ") +
         "BESATZUNG_1, BESATZUNG_2, BESATZUNG_3, BESATZUNG_GES, PERSONAL)"
         " SELECT RUFNAME, :einsatz, " + (stamp.empty() ? "" : std::string("ZEITSTEMPEL, ")) +
         "COALESCE(BESATZUNG_1, 0), COALESCE(BESATZUNG_2, 0), COALESCE(BESATZUNG_3, 0),"
         " COALESCE(BESATZUNG_GES, 0), PERSONAL FROM EINSATZMITTEL WHERE RUFNAME = :rufname";
}

}  // namespace

std::optional<long long> AssignUnit(Connection& con, const UnitAssignment& a) {
  const std::string insert = InsertStatement(a.stampColumn);
  // A conflict (a deadlock, or the other node's commit on a cluster) is
  // tried again: the next try sees the other binding and gives nothing.
  return RunTransaction(con, [&](Connection& c) -> std::optional<long long> {
    // The operation row is held until the commit: a close waits for the
    // binding and then finds the unit, or closes first and refuses it here.
    auto op = OpenQuery(c, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1 LOCK IN SHARE MODE",
                        {DbValue(a.einsatznummer)});
    if (!op->Eof() && FieldAsStringDef(*op, "STATUS", "") == "Geschlossen") return std::nullopt;
    op.reset();
    auto q = NewQuery(c);
    q->SetSQL(
        "UPDATE EINSATZMITTEL SET EINSATZ = :einsatz, EINSATZNUMMER = :einsatz, ABSCHNITT = NULL,"
        " AUFTRAG = NULL, VORDISPONIERT = NULL, ABSCHNITTZEITSTEMPEL = NOW()"
        " WHERE RUFNAME = :rufname AND EINSATZ IS NULL");
    q->SetParam("einsatz", DbValue(a.einsatznummer));
    q->SetParam("rufname", DbValue(a.rufname));
    q->ExecSQL();
    if (q->RowsAffected() != 1) return std::nullopt;
    q->SetSQL(insert);
    q->SetParam("einsatz", DbValue(a.einsatznummer));
    q->SetParam("rufname", DbValue(a.rufname));
    q->ExecSQL();
    return static_cast<long long>(q->LastInsertId());
  });
}

std::optional<UnitRow> ReadUnitRow(Connection& con, std::string_view rufname) {
  auto q = OpenQuery(con,
                     "SELECT RUFNAME, STATUS, EINSATZ, EINSATZNUMMER, ZEITSTEMPEL FROM EINSATZMITTEL"
                     " WHERE RUFNAME = :param1",
                     {DbValue(rufname)});
  if (q->Eof()) return std::nullopt;
  UnitRow u;
  u.rufname = FieldAsStringDef(*q, "RUFNAME", "");
  u.status = FieldAsStringDef(*q, "STATUS", "");
  u.einsatz = FieldAsStringDef(*q, "EINSATZ", "");
  u.einsatznummer = FieldAsStringDef(*q, "EINSATZNUMMER", "");
  u.hasTime = !FieldIsNull(*q, "ZEITSTEMPEL");
  return u;
}

std::string OperationStatus(Connection& con, long long number) {
  auto q = OpenQuery(con, "SELECT STATUS FROM EINSAETZE WHERE EINSATZNUMMER = :param1", {DbValue(number)});
  return q->Eof() ? std::string() : FieldAsStringDef(*q, "STATUS", "");
}

std::string EndPreviousOperation(Connection& con, std::string_view rufname, long long previous, long long newRow,
                                 bool releaseRowsOfEndedOperation) {
  const std::string status = OperationStatus(con, previous);
  const bool ended = status == "Beendet";
  if (ended && !releaseRowsOfEndedOperation) return {};
  ExecuteSQL(con,
             "UPDATE EM_EINSAETZE SET AKTIV = 0 WHERE RUFNAME = :param1 AND EINSATZNUMMER = :param2"
             " AND ID <> :param3",
             {DbValue(rufname), DbValue(previous), DbValue(newRow)});
  // A closed operation keeps its status; the unit's rows there end all the same.
  if (ended || status == "Geschlossen") return {};
  auto active = OpenQuery(con, "SELECT COUNT(*) FROM EM_EINSAETZE WHERE EINSATZNUMMER = :param1 AND AKTIV = 1",
                          {DbValue(previous)});
  if (active->Field(0).AsInteger() > 0) return {};
  // A close since the read above wins: the update sees the row as it stands.
  auto q = NewQuery(con);
  q->SetSQL(
      "UPDATE EINSAETZE SET STATUS = 'Beendet' WHERE EINSATZNUMMER = :param1"
      " AND NOT (STATUS <=> 'Geschlossen') AND NOT (STATUS <=> 'Beendet')");
  q->SetParam("param1", DbValue(previous));
  q->ExecSQL();
  if (q->RowsAffected() == 0) return {};
  return BuildTelegram({"EINSATZ", "UPDATE", std::to_string(previous)});
}

}  // namespace vek
