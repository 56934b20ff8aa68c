// saveemdlg and savebesatzung: the crew of a unit in its active assignments
// and in its own row. The two updates log their own failure and the save
// goes on; a crew value that is no whole number fails the request.
#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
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

}  // namespace

void saveemdlg(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  PlainAnswer(response, "Fehler!");
  try {
    const std::string rufname = GetParam("rufname", request);
    if (rufname.empty()) return PlainAnswer(response, kNoCallSign);
    const Crew crew = ReadCrew(request);
    UpdateAssignments(rufname, crew);

    const std::string abschnitt = GetParam("abschnitt", request);
    const std::string standort = GetParam("standort", request);
    const std::string typ = GetParam("typ", request);
    // The section's time stamp moves only when the section changes (NULL
    // reads as empty).
    const std::string stored =
        GetSQLFieldByParams("SELECT COALESCE(ABSCHNITT, '') FROM EINSATZMITTEL WHERE RUFNAME = :param1",
                            {DbValue(rufname)});
    std::string sql = "UPDATE EINSATZMITTEL SET " + std::string(kCrewColumns) +
                      ", ABSCHNITT = :param7, AUFTRAG = :param8";
    if (abschnitt != stored) sql += ", ABSCHNITTZEITSTEMPEL = NOW()";
    if (!standort.empty() || !typ.empty()) sql += ", STANDORT = :param9, TYP = :param10";
    sql += " WHERE RUFNAME = :param1";
    auto values = CrewValues(rufname, crew);
    values.emplace_back(abschnitt);
    values.emplace_back(GetParam("auftrag", request));
    if (!standort.empty() || !typ.empty()) {
      values.emplace_back(standort);
      values.emplace_back(typ);
    }
    ExecSQLByParams(sql, values);
    SendTelegram(BuildTelegram({"UPDATE", "EMITTEL", rufname, "BESEA"}));
    PlainAnswer(response, "ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei saveemdlg: ") + e.what());
    PlainAnswer(response, "Fehler!");
  }
}

void savebesatzung(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  PlainAnswer(response, "Fehler!");
  try {
    const std::string rufname = GetParamUTF8("rufname", request);
    if (rufname.empty()) return PlainAnswer(response, kNoCallSign);
    const Crew crew = ReadCrew(request);
    UpdateAssignments(rufname, crew);
    ExecSQLByParams("UPDATE EINSATZMITTEL SET " + std::string(kCrewColumns) + " WHERE RUFNAME = :param1",
                    CrewValues(rufname, crew));
    SendTelegram(BuildTelegram({"UPDATE", "EMITTEL", rufname, "BES"}));
    PlainAnswer(response, "ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei savebesatzung: ") + e.what());
    PlainAnswer(response, "Fehler!");
  }
}

}  // namespace vek
