/*
 * Decides which operations and units a session may touch. LimitOf sorts the session into one of
 * three groups, and for the two limited ones MaySee picks the query that ties an operation to the
 * user's place or open section. The boolean checks and the parameter readers share that sorting,
 * so a change to it acts on operations, units and request values alike. The GetCheckedParam forms
 * fetch a connection or unpack the request and end in GetCheckedParamDB. There an exception
 * becomes an empty value, while the boolean checks let it pass to the caller.
 */
#include "core/params_checked.h"

#include <exception>
#include <optional>

#include "core/db_helpers.h"
#include "core/json.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/unitrights.h"
#include "core/websession.h"
#include "platform/http_request.h"
#include "platform/http_response.h"
#include "platform/text.h"

namespace vek {

namespace {

// Right after opening, Eof means that no row was found; the row's content plays no part. The
// values fill :param1, :param2 and so on in list order.
bool HasRow(Connection& con, const std::string& sql, const std::vector<DbValue>& values) {
  auto q = OpenQuery(con, sql, values);
  return !q->Eof();
}

// Department user: the operation is of the user's place (the column named
// by ortsfeld), has a resource of that place, or was opened by the user.
bool DepartmentMayRead(Connection& con, const WebSession& session, long long einsatz) {
  // A column name cannot be bound as a parameter, so the session's text is looked up among the
  // real columns and the spelling found there goes into the SQL, quoted.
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
  // With several open sections for one function the lowest ID counts: with 4 and 9 open, an
  // operation of section 9 is refused.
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

enum class Limit { kNone, kDepartment, kSection };

Limit LimitOf(const WebSession* session) {
  if (!session) return Limit::kNone;
  // Tested first, so a session with ortsfeld set counts as a department even when its userlevel is
  // "abschnitt".
  if (!session->Value("ortsfeld").empty()) return Limit::kDepartment;
  return session->Value("userlevel") == "abschnitt" ? Limit::kSection : Limit::kNone;
}

// Callers must have ruled out kNone before, since every value but kDepartment leads to the section
// query.
bool MaySee(Connection& con, const WebSession& session, Limit limit, long long einsatz) {
  return limit == Limit::kDepartment ? DepartmentMayRead(con, session, einsatz) : SectionMayRead(con, session, einsatz);
}

}  // namespace

bool SessionIsLimited(const WebSession* session) { return LimitOf(session) != Limit::kNone; }

bool SessionMaySeeOperation(Connection& con, const WebSession* session, long long einsatznummer) {
  const Limit limit = LimitOf(session);
  // A limit other than kNone implies a session, so the pointer is dereferenced only when it is not
  // null.
  return limit == Limit::kNone || MaySee(con, *session, limit, einsatznummer);
}

void AnswerNoRight(http::HttpResponse& response) {
  response.SetStatus(403);
  response.SetContentType("text/plain");
  response.SetText("Keine Berechtigung!");
}

bool UnitOfOwnPlace(Connection& con, const WebSession* session, std::string_view rufname) {
  if (LimitOf(session) == Limit::kNone) return true;
  const std::string ort = session->Value("ort");
  // An empty place would otherwise match units whose STANDORT is empty.
  if (ort.empty()) return false;
  return HasRow(con, "SELECT ID FROM EINSATZMITTEL WHERE RUFNAME = :param1 AND STANDORT = :param2",
                {DbValue(rufname), DbValue(ort)});
}

bool SessionMayActOnUnit(Connection& con, const WebSession* session, std::string_view rufname) {
  const Limit limit = LimitOf(session);
  if (limit == Limit::kNone) return true;
  // An unknown call sign leaves this empty and so gives false. For a known unit MayActOnUnit
  // decides, asking back through the callback whether an operation may be seen.
  const std::optional<UnitHolder> unit = ReadUnitHolder(con, rufname);
  return unit && MayActOnUnit(*unit, session->Value("ort"),
                              [&](long long einsatz) { return MaySee(con, *session, limit, einsatz); });
}

std::string GetCheckedParamDB(std::string_view name, std::string_view params, const WebSession* session,
                              Connection& con) {
  try {
    std::string value = GetParam(name, params);
    if (!session) return value;
    const Limit limit = LimitOf(session);
    if (limit == Limit::kNone) return value;
    // Names are compared in lower case, so "EinsatzNummer" is checked like "einsatznummer".
    if (text::AsciiLower(name) != "einsatznummer") return value;
    // An operation number is a whole number; any other text names no
    // operation of the user.
    std::optional<std::int64_t> einsatz = ParseWholeNumber(value);
    if (!einsatz) return {};
    // The text goes back as it came, not rebuilt from the number, so that GuardOperation in the
    // save code can compare it with what it passed in.
    return MaySee(con, *session, limit, *einsatz) ? value : std::string();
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
    // Opened before the session is looked at, so a failure here gives an empty value to unlimited
    // users as well.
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
