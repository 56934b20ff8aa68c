// createeinsatz: a new operation, or the save of an existing operation's
// form; then coordinates, post code and the telegrams.
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/handlervalues.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/params_checked.h"
#include "core/postredirect.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "core/webcontext.h"
#include "operations/coordinates.h"
#include "operations/newoperation.h"
#include "operations/operationactions.h"
#include "platform/ini.h"

namespace vek {

namespace {

constexpr std::string_view kFaultyEntryAnswer =
    "<h1>Fehler</h1><p>Der Einsatz konnte wegen einer fehlerhaften Dateneingabe nicht erstellt "
    "werden.</p>";

std::string SessionValue(const WebSession* session, std::string_view name) {
  return session ? session->Value(name) : std::string();
}

// The operation joins the open bookkeeping row of the creating function
// (the one with the lowest ID); true when there is one.
bool JoinOpenSection(Connection& con, long long number, const WebSession* session) {
  auto open = OpenQuery(con,
                        "SELECT ID FROM ABSCHNITTSVERWALTUNG WHERE VEKWEB_FUNKTION = :param1"
                        " AND CLOSE_TIME IS NULL ORDER BY ID LIMIT 1",
                        {DbValue(SessionValue(session, "funktion"))});
  if (open->Eof() || open->Field(0).IsNull()) return false;
  const long long section = open->Field(0).AsInteger();
  ExecuteSQL(con,
             "INSERT INTO ABSCHNITTSVERWALTUNG (TYP, BEZEICHNUNG, PARENT, ADD_USER)"
             " VALUES ('Einsatz', :param1, :param2, :param3)",
             {DbValue(std::to_string(number)), DbValue(section), DbValue(SessionValue(session, "benutzer"))});
  ExecuteSQL(con, "UPDATE EINSAETZE SET ABSCHNITT_ID = :param1 WHERE EINSATZNUMMER = :param2",
             {DbValue(section), DbValue(number)});
  return true;
}

// A new operation whose form could not be saved stays as a closed faulty
// entry.
void CloseFaultyEntry(long long number) {
  ExecSQLByParams(
      "UPDATE EINSAETZE SET EINSATZART = 'E', STICHWORT = '0', STICHWORT_KLARTEXT = 'Fehleingabe',"
      " ENDE = NOW(), ENDE_BENUTZER = 'VEKweb', STATUS = 'Geschlossen' WHERE EINSATZNUMMER = :param1",
      {DbValue(number)});
}

// The post code of the street with the same place, district and street
// (strict equality: a missing district matches nothing).
void TakePostCode(long long number) {
  const std::string plz = GetSQLFieldByParams(
      "SELECT S.PLZ FROM EINSAETZE E JOIN STRASSEN S ON S.ORT = E.ORT AND S.ORTSTEIL = E.ORTSTEIL"
      " AND S.STRASSE = E.STRASSE WHERE E.EINSATZNUMMER = :param1 ORDER BY S.ID LIMIT 1",
      {DbValue(number)});
  if (!plz.empty())
    ExecSQLByParams("UPDATE EINSAETZE SET PLZ = :param1 WHERE EINSATZNUMMER = :param2",
                    {DbValue(plz), DbValue(number)});
}

}  // namespace

void Createeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string user = SessionValue(session, "benutzer");
    const std::string given = GetParam("einsatznummer", request);
    const bool isNew = given.empty();
    std::string number;
    bool joinedSection = false;
    auto con = NewConnection();
    if (isNew) {
      try {
        number = InsertNewOperation(*con, user);
      } catch (const std::exception& e) {
        addlogsync(std::string("Fehler bei Einsatzanlage: ") + e.what());
      }
    } else {
      // Department and section users name only their own operations.
      number = GetCheckedParam("einsatznummer", request, session);
      if (number != given) throw std::runtime_error("Keine Berechtigung für den Einsatz \"" + given + "\"");
    }
    const long long n = WholeNumberOrRaise(number);
    // The page shown afterwards names the new operation as well.
    if (isNew) request.AppendParam("einsatznummer", number);

    // Opening, closing and change stamps are the system's.
    DropOperationSystemFields(request);
    SaveOptions options;
    options.session = session;
    SetHandlerKey(request, options, number);
    SetHandlerField(request, options, "LASTCHANGE_USER", user);
    try {
      // The bookkeeping row comes first, since a section user's save is
      // checked against the operations of that section; both are one short
      // transaction, so a save that fails leaves no bookkeeping row and no
      // ABSCHNITT_ID on the faulty entry.
      RunTransaction(*con, [&](Connection& c) {
        joinedSection = isNew && JoinOpenSection(c, n, session);
        SaveOptions onConnection = options;
        onConnection.connection = &c;
        SaveUpdate(request, "EINSAETZE", "EINSATZNUMMER", "AND COALESCE(STATUS, '') <> 'Geschlossen'",
                   onConnection);
      });
    } catch (const std::exception& e) {
      joinedSection = false;
      if (!isNew) throw;
      addlogsync(std::string("Fehler Createeinsatz: ") + e.what());
      CloseFaultyEntry(n);
      response.SetText(std::string(kFaultyEntryAnswer));
      return;
    }

    Koordinatenermittlung(*con, number, CurrentWebContext().Ini());
    con.reset();
    if (joinedSection) SendTelegram(BuildTelegram({"UPDATE", "ABSCHN", "EINSATZ", number}));
    TakePostCode(n);
    if (isNew) {
      SendTelegram(BuildTelegram({"EINSATZ", "NEW", number}));
      SendTelegram(BuildTelegram({"ALARM", "AUFGABEN", "START", number}));
    }
    SendTelegram(BuildTelegram({"EINSATZ", "UPDATE", number}));
    const std::string target = GetParam("target", request);
    if (!target.empty())
      SeeOtherAfterPost(request, response, PageQuery("showsite", target, {{"einsatznummer", number}}));
    Showsiteintern(target, "", request, response, session);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler Createeinsatz: ") + e.what());
    response.SetText("<h1>Fehler bei der Einsatzerstellung</h1><p>" + HtmlEscape(e.what(), false) + "</p>");
  }
}

}  // namespace vek
