/*
 * Saves one posted event into EREIGNISSE and answers with the events page. saveereignis settles
 * the row's key first, gathers begin, end and coordinates in options.fixed, lets SaveUpdate write
 * them with the form's fields, and fills coordinates from the street and object tables when the
 * form brings no koordx. The small parsers raise on unreadable text, which ends the save in the
 * handler's catch block.
 */
#include "operations/ereignisse.h"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/filepaths.h"
#include "core/handlervalues.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/postredirect.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "core/webcontext.h"
#include "operations/operationrequest.h"
#include "platform/germanformat.h"
#include "platform/ini.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace vek {

namespace {

// Joins the fields "<prefix>_date" and "<prefix>_time" with a space and parses them as one text:
// the prefix "beginn" reads beginn_date and beginn_time. Text that does not parse raises with the
// text quoted, so SaveUpdate is not reached.
DbValue DateTimeOf(const http::HttpRequest& request, std::string_view prefix) {
  const std::string written =
      GetParam(std::string(prefix) + "_date", request) + " " + GetParam(std::string(prefix) + "_time", request);
  const auto t = german::ParseDateTime(written);
  if (!t) throw std::runtime_error("\"" + written + "\" ist kein g\xC3\xBCltiges Datum und Uhrzeit");
  return DbValue::DateTime(*t);
}

// The test asks whether a number was read, not what it is, so a coordinate of 0 is accepted.
DbValue Coordinate(std::string_view written) {
  const auto v = german::ParseFloat(written);
  if (!v) throw std::runtime_error("\"" + std::string(written) + "\" ist keine g\xC3\xBCltige Koordinate");
  return DbValue(*v);
}

bool IsWebAddress(std::string_view path) {
  const std::string lower = text::AsciiLower(path.substr(0, 8));
  return lower.starts_with("https://") || lower.starts_with("http://");
}

// Street first, then the object: the object's coordinates win. Equality
// only: a NULL district finds nothing.
constexpr std::string_view kStreetCoordinates =
    "UPDATE EREIGNISSE E JOIN STRASSEN S ON S.ORT = E.ORT AND S.ORTSTEIL = E.ORTSTEIL AND S.STRASSE = E.STRASSE"
    " SET E.KOORDX = S.KOORDX, E.KOORDY = S.KOORDY WHERE E.ID = :param1";
// Without a matching object the join yields no row, so the coordinates written by the street
// statement stay.
constexpr std::string_view kObjectCoordinates =
    "UPDATE EREIGNISSE E JOIN OBJEKTE O ON O.ORT = E.ORT AND O.ORTSTEIL = E.ORTSTEIL AND O.STRASSE = E.STRASSE"
    " AND O.OBJEKT = E.OBJEKTNAME SET E.KOORDX = O.KOORDX, E.KOORDY = O.KOORDY WHERE E.ID = :param1";

}  // namespace

// A path or folder for which WrittenPathLocation finds no location is refused, since both must be
// known before they can be compared.
bool InfoPathAllowed(std::string_view path, std::string_view folder) {
  if (folder.empty() || IsWebAddress(path)) return true;
  const auto inside = WrittenPathLocation(folder);
  const auto target = WrittenPathLocation(path);
  return inside && target && paths::IsInside(*target, *inside);
}

void saveereignis(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // 1. The event: the one named, or a new row by this user.
    std::string key = KeyValue(request.params());
    if (key.empty()) {
      // The new row starts with its stamps only and RETURNING hands back its ID, so from here on a
      // new event takes the same update path as an existing one.
      key = RunSQLByParams("INSERT INTO EREIGNISSE (LASTUSER, LASTCHANGE) VALUES (:param1, NOW()) RETURNING ID",
                           {DbValue(SessionUser(session))});
      if (key.empty()) throw std::runtime_error("kein neues Ereignis angelegt");
    }
    // A key that is no whole number raises here, before anything of the form is written. The
    // number, not the request's text, names the row in all later steps.
    const long long id = WholeNumberOrRaise(key);

    // Authors, stamps and the columns this handler sets are not the form's.
    DropClientFields(request, {"ID", "LASTUSER", "LASTCHANGE", "ADD_USER", "LASTCHANGE_USER", "UNIQUE_ID",
                               "BEGINN", "ENDE", "KOORDX", "KOORDY"});
    SaveOptions options;
    options.session = session;
    // Follows DropClientFields, which has just taken the ID out of the form; the key is now the
    // number settled above.
    SetHandlerKey(request, options, std::to_string(id));

    // 2. Begin and end.
    options.fixed.emplace_back("BEGINN", DateTimeOf(request, "beginn"));
    options.fixed.emplace_back("ENDE", DateTimeOf(request, "ende"));

    // 3. Coordinates of the form, both or none.
    const std::string koordx = GetParam("koordx", request);
    const std::string koordy = GetParam("koordy", request);
    if (!koordx.empty() && !koordy.empty()) {
      options.fixed.emplace_back("KOORDX", Coordinate(koordx));
      options.fixed.emplace_back("KOORDY", Coordinate(koordy));
    }

    // 4. A file path outside the events folder is dropped; the stored one stays.
    const std::string infoPfad = GetParam("fieldINFO_PFAD", request);
    const std::string folder = CurrentWebContext().Ini().ReadString(kEreignisSection, kEreignisPfadKey, "");
    // The request field carries the prefix "field", while DropClientFields takes the bare column
    // name. An empty path is not checked and stays among the form's fields.
    if (!infoPfad.empty() && !InfoPathAllowed(infoPfad, folder)) DropClientFields(request, {"INFO_PFAD"});

    // 5. The form into the row.
    SaveUpdate(request, "EREIGNISSE", "ID", "", options);

    // 6. Coordinates of the master data.
    if (koordx.empty()) {
      // Must run after SaveUpdate: the joins compare the place, street and object name held in the
      // row itself, so run earlier they would look up the event's former address.
      ExecSQLByParams(kStreetCoordinates, {DbValue(id)});
      ExecSQLByParams(kObjectCoordinates, {DbValue(id)});
    }
    SeeOtherAfterPost(request, response, PageQuery("showsite", "ereignisse"));
    Showsiteintern("ereignisse", "", request, response, session);
  } catch (const std::exception& e) {
    // The reason goes to the log only; the user gets the fixed text, which points to the log file.
    addlogsync(std::string("Fehler saveereignis: ") + e.what());
    PlainAnswer(response, kEreignisFehler);
  }
}

}  // namespace vek
