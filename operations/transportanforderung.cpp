// transportanforderung: a casualty collection point asks for the onward
// transport of one of its patients. A new operation opens at the
// collection point's place with the chosen keyword set, the patient is
// bound to it, and an operation the patient came from gets a measure in
// each direction.
#include <exception>
#include <optional>
#include <utility>
#include <string>

#include "core/db_helpers.h"
#include "core/handlervalues.h"
#include "core/logfile.h"
#include "core/pageproducer.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/sitedispatch.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/newoperation.h"
#include "operations/operationactions.h"
#include "operations/stichwort.h"

namespace vek {

namespace {

constexpr std::string_view kRequestPage = "html\\uhs\\transportanf.htm";

// The text goes into the markup as it is, without escaping; the callers here pass fixed texts and
// the operation number.
std::string Label(std::string_view text) {
  return "<span class=\"label\">" + std::string(text) + "</span>";
}

// Answers with the request form again and the reason above it. It is used only before the
// operation is created, and the caller has to return right after it.
void ShowRequestPage(std::string_view message, http::HttpRequest& request, http::HttpResponse& response,
                     WebSession* session) {
  response.SetText(BuildPage(kRequestPage, Label(message), session, sitedispatch::MakePageRequest(request)));
}

// The browser sends the keyword set's quotes as "&apos;".
void RestoreQuotes(http::HttpRequest& request) {
  std::string params = request.params();
  static constexpr std::string_view kApos = "&apos;";
  // The search goes on behind the quote just put in: in "a&apos;b" the hit at 1 leaves "a'b" and
  // the next search starts at 2.
  for (std::size_t pos = 0; (pos = params.find(kApos, pos)) != std::string::npos; ++pos)
    params.replace(pos, kApos.size(), "'");
  request.SetParams(std::move(params));
}

// A measure with the database's checksum over time, user, word and entry.
void InsertMeasure(Connection& con, long long operation, const std::string& user, const std::string& entry) {
  // The database supplies the time inside the statement; user, word and entry are joined here and
  // bound as one value. A check has to join them in the same order to reach the same hash.
  ExecuteSQL(con,
             "INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, EINTRAG, CHECKSUM)"
             " VALUES (:param1, :param2, :param3, SHA2(CONCAT(CURRENT_TIMESTAMP, :param4), 256))",
             {DbValue(operation), DbValue(user), DbValue(entry), DbValue(user + ChecksumWord() + entry)});
}

}  // namespace

// All refusals come before InsertNewOperation, so a refused request leaves no empty operation
// behind. After that the order is operation data, binding of the patient, measures and telegrams.
void Savetransportanf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    // Has to run before STICHWORT is read, because CheckStichwort compares with plain quotes and
    // would refuse the set.
    RestoreQuotes(request);
    const long long patient = WholeNumberOrRaise(GetParam("ID", request));
    const std::string stichwort = GetParam("STICHWORT", request);
    if (stichwort.empty()) {
      ShowRequestPage("Kein Stichwort gewählt!", request, response, session);
      return;
    }
    const auto keywords = CheckStichwort(stichwort);
    if (!keywords) {
      ShowRequestPage("Ungültige Daten für das Stichwort.", request, response, session);
      return;
    }
    // Without a session both are empty texts, and the search for the collection point by funktion
    // decides whether the request goes on.
    const std::string funktion = session ? session->Value("funktion") : std::string();
    const std::string user = session ? session->Value("benutzer") : std::string();

    auto con = NewConnection();
    // This row is both the permission and the source of the address: the session's function has to
    // name a collection point whose period includes the present moment. The query stays open
    // because place and coordinate read from it further down.
    auto uhs = OpenQuery(*con,
                         "SELECT ORT, ORTSTEIL, OBJEKTNAME, STRASSE, HAUSNUMMER, KOORDX, KOORDY FROM UHS"
                         " WHERE BEZEICHNUNG = :param1 AND NOW() BETWEEN BEGINN AND ENDE ORDER BY ID LIMIT 1",
                         {DbValue(funktion)});
    if (uhs->Eof()) {
      ShowRequestPage("Keine Berechtigung zum Erstellen einer Transportanforderung.", request, response,
                      session);
      return;
    }
    // Finds the patient only while no transport is bound to it, which stops a form sent twice from
    // opening a second operation. A patient of another collection point finds no row either and
    // gets the same answer.
    auto open = OpenQuery(*con,
                          "SELECT UHS_ZUWEISUNGUNGSEINSATZ FROM PATIENTEN WHERE ID = :param1"
                          " AND UHS_NAME = :param2 AND UHS_TRANSPORT IS NULL",
                          {DbValue(patient), DbValue(funktion)});
    if (open->Eof()) {
      Showsiteintern("patienten",
                     Label("Achtung: Eine Transportanforderung wurde doppelt gestellt und daher ignoriert."),
                     request, response, session);
      return;
    }

    const std::string number = InsertNewOperation(*con, user);
    const long long n = WholeNumberOrRaise(number);
    auto place = [&](std::string_view field) {
      const FieldValue v = uhs->Field(field);
      return v.IsNull() ? DbValue() : DbValue(v.AsString());
    };
    // The indexes follow kStichwortColumns, from [0] for EINSATZART to [4] for SONDERSIGNAL; a
    // change of order there has to be made here too.
    ExecuteSQL(*con,
               "UPDATE EINSAETZE SET ORT = :param1, ORTSTEIL = :param2, OBJEKTNAME = :param3,"
               " STRASSE = :param4, HAUSNUMMER = :param5, MELDUNG = :param6, EINSATZART = :param7,"
               " STICHWORT = :param8, STICHWORT_KLARTEXT = :param9, PRIORITAET = :param10,"
               " SONDERSIGNAL = :param11 WHERE EINSATZNUMMER = :param12",
               {place("ORT"), place("ORTSTEIL"), place("OBJEKTNAME"), place("STRASSE"), place("HAUSNUMMER"),
                DbValue(GetParam("meldung", request)), DbValue((*keywords)[0]), DbValue((*keywords)[1]),
                DbValue((*keywords)[2]), DbValue((*keywords)[3]), DbValue((*keywords)[4]), DbValue(n)});
    // The coordinates have a statement and a try block of their own, so a failure with them does
    // not stop the binding of the patient below.
    try {
      auto coordinate = [&](std::string_view field) {
        const FieldValue v = uhs->Field(field);
        return v.IsNull() ? DbValue() : DbValue(v.AsFloat());
      };
      ExecuteSQL(*con, "UPDATE EINSAETZE SET KOORDX = :param1, KOORDY = :param2 WHERE EINSATZNUMMER = :param3",
                 {coordinate("KOORDX"), coordinate("KOORDY"), DbValue(n)});
    } catch (const std::exception&) {
      // the operation stays without a position
    }

    SaveOptions options;
    options.session = session;
    SetHandlerField(request, options, "EINSATZNUMMER", number);
    // Sets the mark the double-request check above looks for; from here on a repeated request is
    // ignored.
    ExecuteSQL(*con, "UPDATE PATIENTEN SET UHS_TRANSPORT = :param1 WHERE ID = :param2 AND UHS_NAME = :param3",
               {DbValue(n), DbValue(patient), DbValue(funktion)});
    SetHandlerKey(request, options, std::to_string(patient));

    // NULL means the patient came from no operation, and both measures are left out. Otherwise,
    // with earlier operation 12 and new operation 57, number 12 gets "Weitertransport in Einsatz
    // #57" and 57 gets "Weitertransport von Einsatz #12".
    if (!open->Field(0).IsNull()) {
      const long long earlier = open->Field(0).AsInteger();
      InsertMeasure(*con, earlier, user, "Weitertransport in Einsatz #" + number);
      InsertMeasure(*con, n, user, "Weitertransport von Einsatz #" + std::to_string(earlier));
    }

    SaveUpdate(request, "PATIENTEN", "ID", "", options);
    // The telegrams follow the writes, so a receiver that reads the data because of them finds the
    // operation filled in and the patient bound.
    SendTelegram(BuildTelegram({"EINSATZ", "NEW", number}));
    SendTelegram(BuildTelegram({"ALARM", "AUFGABEN", "START", number}));
    Showsiteintern("patienten", Label("Einsatz \"" + number + "\" erstellt."), request, response, session);
  } catch (const std::exception& e) {
    addlogsync("Fehler Savetransportanf(" + std::string(e.what()) + ")");
  }
}

}  // namespace vek
