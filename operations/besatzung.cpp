// saveemdlg and savebesatzung: the crew of a unit in its active assignments
// and in its own row. The two updates log their own failure and the save
// goes on; a crew value that is no whole number fails the request.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/einsatzkraefte.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

constexpr std::string_view kNoCallSign = "Es wurde kein Rufname \xC3\xBC" "bermittelt";

struct Crew {
  long long bes1, bes2, bes3;
  DbValue pa;
  long long total() const { return bes1 + bes2 + bes3; }
};

Crew ReadCrew(const http::HttpRequest& request) {
  Crew c{WholeNumberOrRaise(GetParam("bes1", request)), WholeNumberOrRaise(GetParam("bes2", request)),
         WholeNumberOrRaise(GetParam("bes3", request)), DbValue(0)};
  // Breathing-apparatus wearers: a number as a number; other text goes to
  // the column as it is (and its update logs the refusal).
  const std::string pa = GetParam("bespa", request);
  if (auto v = ParseWholeNumber(pa)) c.pa = DbValue(static_cast<long long>(*v));
  else if (!pa.empty()) c.pa = DbValue(pa);
  return c;
}

constexpr std::string_view kCrewColumns =
    "BESATZUNG_1 = :param2, BESATZUNG_2 = :param3, BESATZUNG_3 = :param4, BESATZUNG_PA = :param5,"
    " BESATZUNG_GES = :param6";

std::vector<DbValue> CrewValues(std::string_view rufname, const Crew& c) {
  return {DbValue(rufname), DbValue(c.bes1), DbValue(c.bes2), DbValue(c.bes3), c.pa, DbValue(c.total())};
}

// The crew of the unit's active assignments.
void UpdateAssignments(std::string_view rufname, const Crew& c) {
  ExecSQLByParams("UPDATE EM_EINSAETZE SET " + std::string(kCrewColumns) + " WHERE RUFNAME = :param1 AND AKTIV = 1",
                  CrewValues(rufname, c));
}

// The steps both actions share: the call sign, the crew (whole numbers),
// the unit's active assignments, its row by the statement the action
// builds (:param1 to :param6 the call sign and the crew), the telegram
// "UPDATE|EMITTEL|<call sign>|<kind>". A failure is logged with the
// action's prefix; the answer stays "Fehler!" and nothing is sent.
// Department and section sessions save only units they may act on; a new
// place other than the stored one moves the unit, which only a unit of the
// session's own place may.
template <typename UnitRow>
void SaveCrew(const http::HttpRequest& request, http::HttpResponse& response, const WebSession* session,
              const std::string& rufname, std::string_view kind, std::string_view logPrefix, UnitRow unitRow,
              const std::optional<std::string>& newPlace = std::nullopt) {
  PlainAnswer(response, "Fehler!");
  try {
    if (rufname.empty()) return PlainAnswer(response, kNoCallSign);
    {
      auto con = NewConnection();
      const bool moves = newPlace && GetSQLFieldByParams("SELECT COALESCE(STANDORT, '') FROM EINSATZMITTEL"
                                                         " WHERE RUFNAME = :param1",
                                                         {DbValue(rufname)}) != *newPlace;
      if (!SessionMayActOnUnit(*con, session, rufname) || (moves && !UnitOfOwnPlace(*con, session, rufname)))
        return AnswerNoRight(response);
    }
    const Crew crew = ReadCrew(request);
    UpdateAssignments(rufname, crew);
    auto values = CrewValues(rufname, crew);
    const std::string sql = unitRow(values);
    ExecSQLByParams(sql, values);
    SendTelegram(BuildTelegram({"UPDATE", "EMITTEL", rufname, kind}));
    PlainAnswer(response, "ok");
  } catch (const std::exception& e) {
    addlogsync(std::string(logPrefix) + e.what());
    PlainAnswer(response, "Fehler!");
  }
}

}  // namespace

void saveemdlg(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  const std::string rufname = GetParam("rufname", request);
  const std::string standort = GetParam("standort", request);
  const std::string typ = GetParam("typ", request);
  // The place is written only when it or the type is given.
  const bool writesPlace = !standort.empty() || !typ.empty();
  SaveCrew(request, response, session, rufname, "BESEA", "Fehler bei saveemdlg: ", [&](std::vector<DbValue>& values) {
    const std::string abschnitt = GetParam("abschnitt", request);
    // The section's time stamp moves only when the section changes (NULL
    // reads as empty).
    const std::string stored = GetSQLFieldByParams(
        "SELECT COALESCE(ABSCHNITT, '') FROM EINSATZMITTEL WHERE RUFNAME = :param1", {DbValue(rufname)});
    std::string sql = "UPDATE EINSATZMITTEL SET " + std::string(kCrewColumns) + ", ABSCHNITT = :param7, AUFTRAG = :param8";
    if (abschnitt != stored) sql += ", ABSCHNITTZEITSTEMPEL = NOW()";
    values.emplace_back(abschnitt);
    values.emplace_back(GetParam("auftrag", request));
    if (writesPlace) {
      sql += ", STANDORT = :param9, TYP = :param10";
      values.emplace_back(standort);
      values.emplace_back(typ);
    }
    return sql + " WHERE RUFNAME = :param1";
  }, writesPlace ? std::optional<std::string>(standort) : std::nullopt);
}

void savebesatzung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  SaveCrew(request, response, session, GetParamUTF8("rufname", request), "BES", "Fehler bei savebesatzung: ",
           [](std::vector<DbValue>&) { return "UPDATE EINSATZMITTEL SET " + std::string(kCrewColumns) + " WHERE RUFNAME = :param1"; });
}

}  // namespace vek
