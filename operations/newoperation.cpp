/*
 * Opens a new operation row and strips system-written columns from a submitted form, so that a
 * client cannot set them.
 */
#include "operations/newoperation.h"

#include "core/db_helpers.h"
#include "core/handlervalues.h"

namespace vek {

// The user is bound once but used twice, as opener and as receiver of the report.
std::string InsertNewOperation(Connection& con, std::string_view user) {
  auto q = OpenQuery(con,
                     "INSERT INTO EINSAETZE (EROEFF, EROEFF_BENUTZER, MELDUNGSEINGANG,"
                     " MELDUNGSEINGANG_BENUTZER, STATUS) VALUES (NOW(), :param1, NOW(), :param1, :param2)"
                     " RETURNING EINSATZNUMMER",
                     {DbValue(user), DbValue(kStatusErfasst)});
  // Empty when the insert returned no row.
  return q->Eof() ? std::string() : q->Field(0).AsString();
}

void DropOperationSystemFields(http::HttpRequest& request) {
  DropClientFields(request, {"EROEFF", "EROEFF_BENUTZER", "MELDUNGSEINGANG_BENUTZER", "ENDE_BENUTZER",
                             "LASTCHANGE", "UNIQUE_ID", "VEKCUSER", "VEKCID"});
}

}  // namespace vek
