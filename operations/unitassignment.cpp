#include "operations/unitassignment.h"

#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"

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
  con.StartTransaction();
  try {
    auto q = NewQuery(con);
    q->SetSQL(
        "UPDATE EINSATZMITTEL SET EINSATZ = :einsatz, EINSATZNUMMER = :einsatz, ABSCHNITT = NULL,"
        " AUFTRAG = NULL, VORDISPONIERT = NULL, ABSCHNITTZEITSTEMPEL = NOW()"
        " WHERE RUFNAME = :rufname AND EINSATZ IS NULL");
    q->SetParam("einsatz", DbValue(a.einsatznummer));
    q->SetParam("rufname", DbValue(a.rufname));
    q->ExecSQL();
    if (q->RowsAffected() != 1) {
      con.Rollback();
      return std::nullopt;
    }
    q->SetSQL(insert);
    q->SetParam("einsatz", DbValue(a.einsatznummer));
    q->SetParam("rufname", DbValue(a.rufname));
    q->ExecSQL();
    const auto id = static_cast<long long>(q->LastInsertId());
    con.Commit();
    return id;
  } catch (...) {
    if (con.InTransaction()) {
      try {
        con.Rollback();
      } catch (const std::exception&) {
        // the connection is given back broken; the server ends the transaction
      }
    }
    throw;
  }
}

}  // namespace vek
