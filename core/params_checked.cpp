#include "core/params_checked.h"

#include <exception>
#include <optional>

#include "core/db_helpers.h"
#include "core/json.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/text.h"

namespace vek {

namespace {

bool HasRow(Connection& con, const std::string& sql, const std::vector<DbValue>& values) {
  auto q = OpenQuery(con, sql, values);
  return !q->Eof();
}

// Department user: the operation is of the user's place (the column named
// by ortsfeld), has a resource of that place, or was opened by the user.
bool DepartmentMayRead(Connection& con, const WebSession& session, long long einsatz) {
  const std::string column = FindTableColumn(TableColumns(con, "EINSAETZE"), session.Value("ortsfeld"));
  if (column.empty()) return false;  // not a column of EINSAETZE: nothing is allowed
  const std::string ort = session.Value("ort");
  return HasRow(con,
                "SELECT E.EINSATZNUMMER FROM EINSAETZE E WHERE E.EINSATZNUMMER = :param1 AND ("
                "E." + QuoteIdentifier(column) + " = :param2"
                " OR EXISTS (SELECT 1 FROM EM_EINSAETZE X JOIN EINSATZMITTEL M ON M.RUFNAME = X.RUFNAME"
                " WHERE X.EINSATZNUMMER = E.EINSATZNUMMER AND M.STANDORT = :param2)"
                " OR E.EROEFF_BENUTZER = :param3) LIMIT 1",
                {DbValue(einsatz), DbValue(ort), DbValue(session.Value("benutzer"))});
}

// Section user: the operation belongs to the open section handed to the
// user's function.
bool SectionMayRead(Connection& con, const WebSession& session, long long einsatz) {
  auto section = OpenQuery(con,
                           "SELECT ID FROM ABSCHNITTSVERWALTUNG WHERE VEKWEB_FUNKTION = :param1"
                           " AND CLOSE_TIME IS NULL ORDER BY ID LIMIT 1",
                           {DbValue(session.Value("funktion"))});
  if (section->Eof() || section->Field(0).IsNull()) return false;
  const long long id = section->Field(0).AsInteger();
  return HasRow(con,
                "SELECT EINSATZNUMMER FROM EINSAETZE WHERE ABSCHNITT_ID = :param1 AND EINSATZNUMMER = :param2"
                " LIMIT 1",
                {DbValue(id), DbValue(einsatz)});
}

}  // namespace

std::string GetCheckedParamDB(std::string_view name, std::string_view params, const WebSession* session,
                              Connection& con) {
  try {
    std::string value = GetParam(name, params);
    if (!session) return value;
    const bool department = !session->Value("ortsfeld").empty();
    const bool section = !department && session->Value("userlevel") == "abschnitt";
    if (!department && !section) return value;
    if (text::AsciiLower(name) != "einsatznummer") return value;
    // An operation number is a whole number; any other text names no
    // operation of the user.
    std::optional<std::int64_t> einsatz = ParseWholeNumber(value);
    if (!einsatz) return {};
    const bool allowed = department ? DepartmentMayRead(con, *session, *einsatz)
                                    : SectionMayRead(con, *session, *einsatz);
    return allowed ? value : std::string();
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetCheckedParamDB: ") + e.what());
    return {};
  }
}

std::string GetCheckedParamDB(std::string_view name, const http::HttpRequest& request,
                              const WebSession* session, Connection& con) {
  return GetCheckedParamDB(name, request.params(), session, con);
}

std::string GetCheckedParam(std::string_view name, std::string_view params, const WebSession* session,
                            DbPool* pool) {
  try {
    std::unique_ptr<Connection> con = NewConnection(pool);
    return GetCheckedParamDB(name, params, session, *con);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei GetCheckedParam: ") + e.what());
    return {};
  }
}

std::string GetCheckedParam(std::string_view name, const http::HttpRequest& request,
                            const WebSession* session, DbPool* pool) {
  return GetCheckedParam(name, request.params(), session, pool);
}

}  // namespace vek
