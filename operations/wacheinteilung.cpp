// savewacheinteilung: the current station roster, positions 1 to 200 with
// two values each, saved from one form.
#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "operations/operationactions.h"

namespace vek {

void savewacheinteilung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    auto con = NewConnection();
    auto both = NewQuery(*con);
    both->SetSQL("UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = :param1, WERT2 = :param2 WHERE POS = :param3");
    auto first = NewQuery(*con);
    first->SetSQL("UPDATE WACHEINTEILUNG_AKTUELL SET WERT1 = :param1, WERT2 = NULL WHERE POS = :param2");
    for (int i = 1; i <= kRosterPositions; ++i) {
      const std::string wert1 = "wert1_" + std::to_string(i);
      const std::string wert2 = "wert2_" + std::to_string(i);
      // A position counts when its first value is sent, even empty.
      if (!HasParam(wert1, request)) continue;
      if (HasParam(wert2, request)) {
        both->SetParamList({DbValue(GetParam(wert1, request)), DbValue(GetParam(wert2, request)), DbValue(i)});
        both->ExecSQL();
      } else {
        first->SetParamList({DbValue(GetParam(wert1, request)), DbValue(i)});
        first->ExecSQL();
      }
    }
    Showsiteintern("wacheinteilung", "", request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler savewacheinteilung: ") + e.what());
  }
}

}  // namespace vek
