/*
 * Serves the elements of the situation map and stores changes to them. Reading goes from the rows
 * of a layer through XML2JSON into one FeatureCollection; writing goes the other way, from the
 * request's JSON through ConvertJSON into DATEN. The handlers that change elements write first and
 * send the telegram afterwards, so a failed statement announces nothing. Exceptions are caught in
 * each handler and logged.
 */
#include "situation/lagekarte.h"

#include <exception>
#include <memory>
#include <string>

#include "core/actiondispatch.h"
#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "situation/kartendokument.h"
#include "situation/kartenformat.h"

namespace vek {

namespace {

constexpr std::string_view kChanged = "UPDATE|LAGEKARTE";
constexpr std::string_view kOk = "<result>ok</result>";
constexpr std::string_view kLayerFailed = "Layer konnte nicht hinzugefügt werden.";

// A row ID from a request: a whole number bound as a number (raises
// otherwise; the handler logs it).
DbValue RowId(const std::string& text) { return DbValue(WholeNumberOrRaise(text)); }

// Logs and nothing else: the response stays as the handler left it when the exception came.
void LogFailure(std::string_view handler, const std::exception& e) {
  addlogsync("Fehler bei " + std::string(handler) + ": " + e.what());
}

}  // namespace

void getlagekarte(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  // This and the next two variables stand outside the try block because the catch block needs
  // them: the text for the log, the answer so far, and whether an answer was begun at all.
  std::string features;  // the row converted last
  std::string answer;    // built in place and handed over once
  bool begun = false;
  try {
    const std::string id = GetParam("id", request);
    if (id.empty()) return;
    // Converted before the connection is opened, so an id that is not a whole number raises while
    // begun is still false and the response stays untouched.
    const DbValue layer = RowId(id);
    auto con = NewConnection();
    auto q = NewQuery(*con);
    q->SetSQL("SELECT * FROM MAP_LAGEKARTE WHERE LAYERID =:id ORDER BY ID");
    q->SetParam("id", layer);
    q->Open();
    response.SetContentType("application/json");
    response.SetCharset("utf-8");
    answer = "  {\"type\":\"FeatureCollection\", \"features\": [";
    begun = true;
    for (; !q->Eof(); q->Next()) {
      try {
        features = XML2JSON(q->Field("DATEN").AsString(), q->Field("ID").AsString());
      } catch (const std::exception& e) {
        // One row that cannot be converted costs only itself: it is logged and the loop goes on
        // with the next.
        addlogsync(std::string("Fehler beim Hinzufügen des Lagekartenelements: ") + e.what());
        continue;
      }
      // One comma between the features of two rows, none for a row without.
      if (!features.empty()) {
        // Rows giving A, nothing and B become "[A,B": A follows "[" and gets no comma, the empty
        // row adds nothing, and B finds the end of A and gets one.
        if (answer.back() != '[' && answer.back() != ',') answer += ',';
        answer += features;
      }
    }
    // Drops a comma left at the end by the last row's features, which JSON does not allow before
    // "]".
    if (answer.back() == ',') answer.pop_back();
    answer += "]}";
    response.SetText(std::move(answer));
  } catch (const std::exception& e) {
    // The rows read before the failure are the answer.
    if (begun) response.SetText(std::move(answer));
    addlogsync("Fehler bei getlagekarte: " + features + " " + e.what());
  }
}

void addlkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  try {
    const std::string document = ConvertJSON(GetParam("json", request));
    const std::string layer = GetParam("layerid", request);
    if (layer.empty() || GetParam("json", request).empty()) return;
    // RETURNING hands back the new key from the insert itself, so no second query is needed and
    // another writer's insert cannot be mistaken for this one. A layerid that is not a whole
    // number raises in RowId before anything is stored.
    const std::string id = GetSQLFieldByParams(
        "INSERT INTO MAP_LAGEKARTE (LAYERID, DATEN) VALUES (:param1, :param2) RETURNING ID",
        {RowId(layer), DbValue(document)});
    SendTelegram(kChanged);
    response.SetText(id);
  } catch (const std::exception& e) {
    LogFailure("addlkelement", e);
  }
}

void changelkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  try {
    const std::string document = ConvertJSON(GetParam("json", request));
    const std::string feature = GetParam("featureid", request);
    if (feature.empty() || GetParam("json", request).empty()) return;
    // Only DATEN is replaced; the element keeps its ID and its layer.
    ExecSQLByParams("UPDATE MAP_LAGEKARTE SET DATEN =:param1 WHERE ID =:param2",
                    {DbValue(document), RowId(feature)});
    SendTelegram(kChanged);
    response.SetText(std::string(kOk));
  } catch (const std::exception& e) {
    LogFailure("changelkelement", e);
  }
}

void deletelkelement(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  try {
    const std::string feature = GetParam("featureid", request);
    if (feature.empty()) return;
    // The result is not read, so the ok below means that the statement ran without raising.
    ExecSQLByParams("DELETE FROM MAP_LAGEKARTE WHERE ID =:param1", {RowId(feature)});
    SendTelegram(kChanged);
    response.SetText(std::string(kOk));
  } catch (const std::exception& e) {
    LogFailure("deletelkelement", e);
  }
}

void newlayer(http::HttpRequest& request, http::HttpResponse& response, WebSession*) {
  try {
    // The failure text is set first, so that an empty name, an insert reported as failed and an
    // exception all leave it standing; only success overwrites it.
    response.SetText(std::string(kLayerFailed));
    const std::string name = GetParam("layername", request);
    if (name.empty()) return;
    if (ExecSQLByParams("INSERT INTO MAP_USERLAYER (LAYERNAME, LAGEKARTE) VALUES (:param1,1)", {DbValue(name)}))
      response.SetText("OK");
  } catch (const std::exception& e) {
    LogFailure("newlayer", e);
  }
}

void RegisterMapHandlers() {
  SetActionHandler("addlkelement", addlkelement);
  SetActionHandler("changelkelement", changelkelement);
  SetActionHandler("deletelkelement", deletelkelement);
  SetActionHandler("newlayer", newlayer);
  // The layer export is reached through the site's hook and not through an action name like the
  // four above.
  SiteModuleHooks().getlagekarte = getlagekarte;
}

}  // namespace vek
