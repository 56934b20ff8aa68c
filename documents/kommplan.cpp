/*
 * Gathers the data of one operation's communication plan and answers the request with a PDF or a
 * plain text. The request entry point resolves the number and the organisation, then passes them
 * to the function that fills a single Plan from three kinds of query: operation, top-level
 * sections, subsections. Only when the Plan is complete does drawing start on the document thread,
 * which returns the PDF as a string. That string goes through a temporary file into the response.
 */
#include "documents/kommplan.h"

#include <exception>
#include <stdexcept>

#include "core/db_helpers.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/webcontext.h"
#include "documents/document_thread.h"
#include "documents/kommplan_draw.h"
#include "documents/kommplan_layout.h"
#include "documents/pdf_canvas.h"
#include "documents/reports.h"

namespace vek {

namespace {

constexpr const char* kNoSections =
    "Es wurden noch keine Abschnitte angelegt. Aus diesem Grund konnte kein Kommunikationsverzeichnis erstellt "
    "werden.";

// Pass withCount only for a query that selects COUNT_ID. Without it countId keeps its default, as
// for subsections, whose own children are not counted.
kommplan::Abschnitt ReadAbschnitt(const Query& q, bool withCount) {
  kommplan::Abschnitt a;
  a.bezeichnung = FieldAsStringDef(q, "BEZEICHNUNG", "");
  a.rufname = FieldAsStringDef(q, "RUFNAME", "");
  a.kanal = FieldAsStringDef(q, "KANAL", "");
  a.eal = FieldAsStringDef(q, "EAL", "");
  a.taktzeichen = FieldAsStringDef(q, "TAKTZEICHEN", "");
  if (withCount) a.countId = static_cast<int>(FieldAsIntegerDef(q, "COUNT_ID", 0));
  return a;
}

void AnswerText(http::HttpResponse& response, const std::string& text) {
  response.SetContentType("text/plain");
  response.SetText(text);
}

}  // namespace

void makekommplan(std::string_view einsatznummer, std::string_view organisation, http::HttpResponse& response) {
  const auto number = ParseWholeNumber(einsatznummer);
  if (!number) return;  // no such operation: no document
  const WebContext ctx = CurrentWebContext();
  auto con = NewConnection(ctx.pool);

  kommplan::Plan plan;
  plan.organisation = std::string(organisation);
  plan.programFolder = ctx.ProgramFolder();
  {
    // The LEFT JOIN keeps an operation that has no communication row, so an empty result means the
    // operation itself is unknown.
    auto q = OpenQuery(*con,
                       "SELECT E.STICHWORT_KLARTEXT, E.ORT, E.ORTSTEIL, K.* FROM EINSAETZE E"
                       " LEFT JOIN EINSAETZE_KOMMUNIKATION K ON K.EINSATZNUMMER = E.EINSATZNUMMER"
                       " WHERE E.EINSATZNUMMER = :param1",
                       {DbValue(static_cast<long long>(*number))});
    if (q->IsEmpty()) return;
    auto field = [&](std::string_view name) { return FieldAsStringDef(*q, name, ""); };
    plan.placeLine = kommplan::PlaceLine(field("STICHWORT_KLARTEXT"), field("ORT"), field("ORTSTEIL"));
    plan.elName = field("EL_NAME");
    plan.elRufname = field("EL_RUFNAME");
    plan.elKanal = field("EL_KANAL");
    plan.elTelefon = field("EL_TELEFON");
    plan.elTaktzeichen = field("TAKTZEICHEN");
    plan.showLst = field("SHOWLST") == "1";
    plan.lstName = field("LST_NAME");
    plan.lstKommunikation = field("LST_KOMMUNIKATION");
  }
  // ids[i] is the database key of plan.abschnitte[i]. Both grow in the same loop and must stay in
  // step, because the subsection loop uses one index for both.
  std::vector<long long> ids;
  {
    auto q = OpenQuery(*con,
                       "SELECT A.ID, A.BEZEICHNUNG, A.RUFNAME, A.KANAL, A.EAL, A.TAKTZEICHEN,"
                       " (SELECT COUNT(*) FROM EINSATZABSCHNITTE U WHERE U.PARENT = A.ID) AS COUNT_ID"
                       " FROM EINSATZABSCHNITTE A WHERE A.EINSATZNUMMER = :param1"
                       " AND (A.PARENT IS NULL OR A.PARENT = -1) ORDER BY A.BEZEICHNUNG",
                       {DbValue(static_cast<long long>(*number))});
    for (; !q->Eof(); q->Next()) {
      plan.abschnitte.push_back(ReadAbschnitt(*q, true));
      ids.push_back(FieldAsIntegerDef(*q, "ID", 0));
    }
  }
  if (plan.abschnitte.empty()) {
    AnswerText(response, kNoSections);
    return;
  }
  // One level of subsections; deeper ones are not drawn.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // A count of 0 saves a query per section. The same count later decides in DrawPlan whether the
    // box stands at 350 with a row below it or at 450 alone.
    if (plan.abschnitte[i].countId <= 0) continue;
    auto q = OpenQuery(*con, "SELECT * FROM EINSATZABSCHNITTE WHERE PARENT = :param1 ORDER BY BEZEICHNUNG",
                       {DbValue(ids[i])});
    for (; !q->Eof(); q->Next()) plan.abschnitte[i].unterabschnitte.push_back(ReadAbschnitt(*q, false));
  }

  std::string pdf;
  // Only failures inside the page loop arrive as PageFailure and become an answer text; other
  // exceptions pass on to the caller.
  try {
    pdf = RunOnDocumentThread([&] { return kommplan::DrawPlan(plan); });
  } catch (const kommplan::PageFailure& e) {
    AnswerText(response, std::string("Fehler beim Erstellen des Kommplans! ") + e.what());
    return;
  }
  const auto file = reports::CreateReportTempFile();
  try {
    WritePdfFile(file, pdf);
    if (!response.SetFile(file, {}, true))
      throw std::runtime_error("Datei \"" + file.string() + "\" kann nicht geöffnet werden");
  } catch (...) {
    // The error_code overload does not throw when the removal fails, so the exception raised again
    // is the original one.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    throw;
  }
}

void MakeKommplanRequest(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  // An unset organisation hook gives an empty name instead of a call on nothing.
  const auto& organisation = ReportModuleHooks().organisation;
  makekommplan(GetCheckedParam("einsatznummer", request, session, CurrentWebContext().pool), organisation ? organisation() : std::string(),
               response);
}

}  // namespace vek
