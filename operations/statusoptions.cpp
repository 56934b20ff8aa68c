/*
 * Reads status options from OPTIONEN with one query per option and keeps nothing between calls, so
 * a changed row counts from the next call on.
 */
#include "operations/statusoptions.h"

#include "core/db_helpers.h"

namespace vek {

std::string LeseOption(Connection& con, std::string_view name, std::string_view def) {
  auto q = NewQuery(con);
  // With several rows of one name the lowest ID wins.
  q->SetSQL("SELECT WERT FROM OPTIONEN WHERE LOWER(NAME) = LOWER(:name) ORDER BY ID LIMIT 1");
  q->SetParam("name", DbValue(name));
  q->Open();
  if (q->Eof()) return std::string(def);
  // An emptied STATUSREIHENFOLGE therefore gives an order in which Position finds no status, not
  // "347812".
  return FieldAsStringDef(*q, "WERT", "");
}

TEinsatzmittelOptionen LadeEMOptionen(Connection& con) {
  TEinsatzmittelOptionen o;
  o.Statusreihenfolge = LeseOption(con, kOptStatusreihenfolge, kDefStatusreihenfolge);
  o.UnterdrStatus = LeseOption(con, kOptUnterdrStatus, kDefUnterdrStatus);
  o.DargestellterStatus = LeseOption(con, kOptDargestellterStatus, kDefDargestellterStatus);
  o.SprechwunschStatus = LeseOption(con, kOptSprechwunsch, kDefSprechwunsch);
  o.NichtEinsatzklarStatus = LeseOption(con, kOptNichtEinsatzklar, kDefNichtEinsatzklar);
  return o;
}

}  // namespace vek
