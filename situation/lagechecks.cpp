/*
 * Answers yes-or-no questions about situations by reading one database field and comparing it with
 * "1". The checks for a request's lageid and those for the session's lageID end in the same two
 * helpers, Active and Admits, so both follow the same rules. The request forms also write the
 * refusal text, so their caller can simply return on false.
 */
#include "situation/lagechecks.h"

#include <exception>
#include <string>

#include "core/db.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/sitedispatch.h"

namespace vek {

namespace {

// Situation numbers are whole numbers; any other text names no situation
// (the server would read "2x" as 2).
bool IsSituationNumber(const std::string& id) {
  // Eighteen digits always fit a long long, so std::stoll in SituationValue cannot overflow. It
  // relies on this test having passed: the empty text, signs and blanks are refused here.
  if (id.empty() || id.size() > 18) return false;
  for (char c : id)
    if (c < '0' || c > '9') return false;
  return true;
}

DbValue SituationValue(const std::string& id) {
  return DbValue(static_cast<long long>(std::stoll(id)));
}

bool Active(const std::string& lage, DbPool* pool) {
  if (!IsSituationNumber(lage)) return false;
  return GetSQLFieldByParams("SELECT AKTIV FROM LF_LAGEN WHERE ID =:param1",
                             {SituationValue(lage)}, pool) == "1";
}

bool Admits(const std::string& lage, const std::string& funktion, DbPool* pool) {
  if (!IsSituationNumber(lage)) return false;
  // ALLFUNKTIONS 1 admits at once, whatever the function is, even an empty one. Otherwise the
  // function needs its own row with AKTIV 1.
  if (GetSQLFieldByParams("SELECT ALLFUNKTIONS FROM LF_LAGEN WHERE ID =:param1",
                          {SituationValue(lage)}, pool) == "1")
    return true;
  return GetSQLFieldByParams(
             "SELECT AKTIV FROM LF_FUNKTIONEN_LAGE WHERE LAGE =:param1 AND FUNKTION =:param2",
             {SituationValue(lage), DbValue(funktion)}, pool) == "1";
}

}  // namespace

bool IsLageAdmin(std::string_view user, DbPool* pool) {
  return GetSQLFieldByParams(
             "SELECT LAGEADMIN FROM BENUTZER WHERE LAGEADMIN = 1 AND "
             "(LOWER(BENUTZERNAME) = LOWER(:param1) OR BENUTZERNAME = '*ALLUSERS*') LIMIT 1",
             {DbValue(std::string(user))}, pool) == "1";
}

bool CheckLageAktiv(http::HttpRequest& request, http::HttpResponse& response, DbPool* pool) {
  if (Active(GetParam("lageid", request), pool)) return true;
  response.SetText("Die Lage ist nicht aktiv.");
  return false;
}

bool CheckLageFunktion(http::HttpRequest& request, http::HttpResponse& response,
                       WebSession* session, DbPool* pool) {
  // Without a session the function is empty and the situation is still asked, whereas
  // IsLageFunktionAllowed refuses a null session outright.
  const std::string funktion = session ? session->Value("funktion") : std::string();
  if (Admits(GetParam("lageid", request), funktion, pool)) return true;
  response.SetText("Keine Berechtigung für diese Lage.");
  return false;
}

bool IsLageAktiv(WebSession* session, DbPool* pool) {
  return session && Active(session->Value("lageID"), pool);
}

bool IsLageFunktionAllowed(WebSession* session, DbPool* pool) {
  return session && Admits(session->Value("lageID"), session->Value("funktion"), pool);
}

void RegisterSituationChecks() {
  // The lambda takes the session alone; the pool keeps its default nullptr.
  SiteModuleHooks().IsLageFunktionAllowed = [](WebSession* session) {
    return IsLageFunktionAllowed(session);
  };
}

}  // namespace vek
