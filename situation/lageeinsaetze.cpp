#include "situation/lageeinsaetze.h"

#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "situation/lagechecks.h"
#include "situation/lagewerte.h"
#include "situation/nachrichtnummer.h"

namespace vek {

namespace {

// An operation's journal is copied up to this many entries.
constexpr int kMaxCopiedEntries = 10000;

void CopyJournal(long long einsatz, long long lage) {
  auto con = NewConnection();
  auto q = OpenQuery(*con,
                     "SELECT ADD_USER, ADD_TIMESTAMP, VON, AN, TYP, EINTRAG FROM EINSATZVERLAUF "
                     "WHERE EINSATZNUMMER =:param1 ORDER BY ID",
                     {DbValue(einsatz)});
  int copied = 0;
  for (; !q->Eof(); q->Next()) {
    if (++copied > kMaxCopiedEntries) {
      addlogsync("addlfeinsatz: Einsatztagebuch von Einsatz " + std::to_string(einsatz) +
                 " nach " + std::to_string(kMaxCopiedEntries) + " Einträgen abgeschnitten");
      break;
    }
    PostedMessage m;
    m.lage = lage;
    m.user = q->Field("ADD_USER").AsString();
    m.funktion = "ETB-Doku";
    if (!q->Field("ADD_TIMESTAMP").IsNull()) m.time = DbValue::DateTime(q->Field("ADD_TIMESTAMP").AsDateTime());
    m.von = q->Field("VON").AsString();
    m.an = q->Field("AN").AsString();
    m.betreff = q->Field("TYP").AsString() + " (Einsatz " + std::to_string(einsatz) + ")";
    m.inhalt = q->Field("EINTRAG").AsString();
    PostMessage(*con, m);
  }
}

}  // namespace

void addlfeinsatz(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const std::string user = lage::SessionValue(session, "benutzer");
    if (!IsLageAdmin(user)) {
      response.SetText("Keine Berechtigung zum Bearbeiten von Lagen!");
      return;
    }
    const auto einsatz = lage::WholeNumber(GetParam("einsatznummer", request));
    if (!einsatz) {
      response.SetText("Keine Einsatznummer angegeben.");
      return;
    }
    const auto lage = lage::WholeNumber(GetParam("lageid", request));
    if (!lage) {
      response.SetText("Fehlerhafte Lageid angegeben.");
      return;
    }
    if (GetSQLFieldByParams("SELECT COUNT(ID) FROM LF_EINSAETZE WHERE EINSATZNUMMER =:param1",
                            {DbValue(*einsatz)}) != "0") {
      response.SetText("Der Einsatz ist bereits einer Lage zugeordnet!");
      return;
    }
    // The operation has at most one row: a second attach that came first
    // stops this one before anything is copied.
    if (!ExecSQLByParams("INSERT INTO LF_EINSAETZE (EINSATZNUMMER, LFID) VALUES (:param1, :param2)",
                         {DbValue(*einsatz), DbValue(*lage)}))
      return;
    if (GetParam("addetb", request) == "1") CopyJournal(*einsatz, *lage);

    const std::string eintrag = "Der Einsatz wurde der Lage " + std::to_string(*lage) + " zugeordnet";
    ExecSQLByParams(
        "INSERT INTO EINSATZVERLAUF (ADD_USER, EINSATZNUMMER, TYP, EINTRAG, CHECKSUM) VALUES "
        "(:param1, :param2, 'Einsatz in Lage übernommen', :param3, SHA2(CONCAT(CURRENT_TIMESTAMP, :param4), 256))",
        {DbValue(user), DbValue(*einsatz), DbValue(eintrag), DbValue(user + ChecksumWord() + eintrag)});
    SendTelegram("EINSATZ|VERLAUF|" + std::to_string(*einsatz));
    response.SetText("OK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler addlfeinsatz: ") + e.what());
  }
}

}  // namespace vek
