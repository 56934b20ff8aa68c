/*
 * Creates, edits, selects, closes and reopens situations. Creating, editing, closing and reopening
 * require a situation administrator, while selecting requires an active situation that admits the
 * session's function. Form fields go through FormParams and AuthorOptions to the save helpers, and
 * the permitted functions are kept apart in LF_FUNKTIONEN_LAGE by addlagefunktion. A successful
 * handler ends by answering a page: the list of situations, or the command page after a selection.
 */
#include "situation/lagen.h"

#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/postredirect.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "situation/lagechecks.h"
#include "situation/lagewerte.h"

namespace vek {

namespace {

constexpr std::string_view kLagenPage = "html\\lage\\lagen.htm";
constexpr std::string_view kFuehrungPage = "html\\lage\\lagefuehrung.htm";
constexpr std::string_view kNoCreateRight = " Keine Berechtigung zum Erstellen von Lagen.";
constexpr std::string_view kInsertFailed = "Fehler bei Insert.";

// The columns the situation form never writes: the key is the database's,
// the author the session's.
std::string FormParams(const http::HttpRequest& request) {
  return lage::WithoutFieldLines(request.params(), {"ID", "ADD_USER"});
}

SaveOptions AuthorOptions(WebSession* session) {
  SaveOptions options;
  options.session = session;
  // The author is given as a fixed value because FormParams has removed it from the form. Editing
  // uses these options too, so the update is also handed the current user.
  options.fixed.emplace_back("ADD_USER", lage::SessionValue(session, "benutzer"));
  return options;
}

}  // namespace

void addlagefunktion(const http::HttpRequest& request, std::string_view key,
                     std::string_view allFunctions) {
  try {
    const auto lage = lage::WholeNumber(key);
    if (!lage) return;
    // The set is replaced, not merged: every old row goes, and the loop below adds the ticked
    // functions again. A function no longer ticked thereby loses its row.
    ExecSQLByParams("DELETE FROM LF_FUNKTIONEN_LAGE WHERE LAGE =:param1", {DbValue(*lage)});
    // No rows are needed here, since Admits looks at ALLFUNKTIONS before it looks for a function's
    // row.
    if (allFunctions == "1") return;
    std::vector<std::string> names;
    {
      // The names are collected first and the block closes this query and its connection before
      // the inserts start.
      auto con = NewConnection();
      for (auto q = OpenQuery(*con, "SELECT FUNKTION FROM LF_FUNKTIONEN ORDER BY FUNKTION"); !q->Eof();
           q->Next())
        names.push_back(q->Field(0).AsString());
    }
    for (const std::string& name : names) {
      // The names come from LF_FUNKTIONEN, so a request can only tick functions listed there. For
      // a function "S2" the parameter "FunktionS2" must read exactly "ON".
      if (GetParam("Funktion" + name, request) != "ON") continue;
      ExecSQLByParams("INSERT INTO LF_FUNKTIONEN_LAGE (LAGE, FUNKTION, AKTIV) VALUES (:param1, :param2, 1)",
                      {DbValue(*lage), DbValue(name)});
    }
  } catch (const std::exception& e) {
    // The exception ends here; the calling handler carries on with its next step.
    addlogsync(std::string("Fehler addlagefunktion: ") + e.what());
  }
}

void addlage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    if (!IsLageAdmin(lage::SessionValue(session, "benutzer"))) {
      response.SetText(std::string(kNoCreateRight));
      return;
    }
    // The situation has to be inserted first, because the function rows need its new ID. An empty
    // ID counts as a failed insert.
    const std::string id = SaveInsertReturningID(FormParams(request), "LF_LAGEN", AuthorOptions(session));
    if (id.empty()) {
      response.SetText(std::string(kInsertFailed));
      return;
    }
    addlagefunktion(request, id, GetParam("fieldALLFUNKTIONS", request));
    SendTelegram("UPDATE|LF|LAGEN");
    lage::AnswerPage(kLagenPage, request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler addlage: ") + e.what());
  }
}

void editlage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    if (!IsLageAdmin(lage::SessionValue(session, "benutzer"))) {
      response.SetText(std::string(kNoCreateRight));
      return;
    }
    const std::string key = KeyValue(request.params());
    const auto lage = lage::WholeNumber(key);
    if (!lage) {
      response.SetText(std::string(kInsertFailed));
      return;
    }
    SaveOptions options = AuthorOptions(session);
    // Must be set before addlagefunktion is called, which reads it back. Both writes thus use the
    // same number, formatted from the parsed value and not from the request's text.
    options.keyValue = std::to_string(*lage);
    const bool freigabe = GetParam("freigabe", request) == "1";
    // With freigabe "1" the situation is opened to all functions whatever the form says. The fixed
    // column and the "1" passed to addlagefunktion belong together: one sets the flag, the other
    // clears the single rows.
    if (freigabe) options.fixed.emplace_back("ALLFUNKTIONS", 1);
    addlagefunktion(request, *options.keyValue,
                    freigabe ? std::string("1") : GetParam("fieldALLFUNKTIONS", request));
    // A failed update gets its own catch so that the user is told; the outer one only logs.
    try {
      SaveUpdate(FormParams(request), "LF_LAGEN", "ID", "", options);
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler editlage: ") + e.what());
      response.SetText(std::string(kInsertFailed));
      return;
    }
    SendTelegram("UPDATE|LF|LAGEN");
    lage::AnswerPage(kLagenPage, request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler editlage: ") + e.what());
  }
}

void lageselect(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string lageid = GetParam("lageid", request);
    if (lageid.empty() || !session) {
      response.SetText("Die Lage kann nicht ausgewählt werden.");
      return;
    }
    // Both checks write their own refusal text, so returning is enough. The session is changed
    // only after both have passed, and a refused selection keeps the previous situation.
    if (!CheckLageAktiv(request, response)) return;
    if (!CheckLageFunktion(request, response, session)) return;
    // The checks admit only whole numbers; the session keeps the plain form.
    session->SetValue("lageID", std::to_string(*lage::WholeNumber(lageid)));
    // The paging values, 25 records from page 1, are added before the request is passed on to the
    // redirect and the page.
    request.AppendParam("records", "25");
    request.AppendParam("seite", "1");
    SeeOtherAfterPost(request, response, PageQuery("showlagesite", "lagefuehrung"));
    lage::AnswerPage(kFuehrungPage, request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler lageselect: ") + e.what());
  }
}

void closelage(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    if (!IsLageAdmin(lage::SessionValue(session, "benutzer"))) {
      response.SetText(" Keine Berechtigung als Lageadministrator.");
      return;
    }
    const auto lage = lage::WholeNumber(GetParam("lageid", request));
    const std::string reopen = GetParam("reopen", request);
    // An empty reopen closes and "1" reopens. Anything else, "0" included, is refused, so an
    // unclear value changes nothing.
    if (!lage || (!reopen.empty() && reopen != "1")) {
      response.SetText("Keine Lage ausgewählt.");
      return;
    }
    if (reopen.empty()) {
      // With AKTIV 0 the check in lageselect refuses the situation from now on; its row and its
      // function rows stay, so reopening needs only the flag.
      ExecSQLByParams("UPDATE LF_LAGEN SET AKTIV = 0 WHERE ID =:param1", {DbValue(*lage)});
      // Closing situation 7 sends "UPDATE|LF|CLOSE|7"; reopening sends no telegram.
      SendTelegram("UPDATE|LF|CLOSE|" + std::to_string(*lage));
    } else {
      ExecSQLByParams("UPDATE LF_LAGEN SET AKTIV = 1 WHERE ID =:param1", {DbValue(*lage)});
    }
    lage::AnswerPage(kLagenPage, request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler closelage: ") + e.what());
  }
}

}  // namespace vek
