/*
 * Attaches an operation to a situation on behalf of a situation administrator. The handler checks
 * the right and both numbers first, then leaves all writing to Attach, which runs on its own
 * connection in one transaction and calls CopyJournal inside it. Refusals are answered as plain
 * text, while an exception from any step ends in the handler's catch.
 */
#include "situation/lageeinsaetze.h"

#include <mysqld_error.h>

#include <exception>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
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

// The operation's journal as messages of the situation, in the caller's
// transaction.
void CopyJournal(Connection& con, long long einsatz, long long lage) {
  // Sorted by ID so that the messages are handed to PostMessages in the journal's own order.
  auto q = OpenQuery(con,
                     "SELECT ADD_USER, ADD_TIMESTAMP, VON, AN, TYP, EINTRAG FROM EINSATZVERLAUF "
                     "WHERE EINSATZNUMMER =:param1 ORDER BY ID",
                     {DbValue(einsatz)});
  std::vector<PostedMessage> messages;
  for (; !q->Eof(); q->Next()) {
    // Tested before an entry is taken: a journal of exactly 10000 entries is copied whole and logs
    // nothing, while entry 10001 logs the cut and ends the loop.
    if (messages.size() >= static_cast<std::size_t>(kMaxCopiedEntries)) {
      addlogsync("addlfeinsatz: Einsatztagebuch von Einsatz " + std::to_string(einsatz) +
                 " nach " + std::to_string(kMaxCopiedEntries) + " Einträgen abgeschnitten");
      break;
    }
    PostedMessage m;
    m.lage = lage;
    m.user = q->Field("ADD_USER").AsString();
    m.funktion = "ETB-Doku";
    // An entry without a time leaves m.time as PostedMessage initialises it.
    if (!q->Field("ADD_TIMESTAMP").IsNull()) m.time = DbValue::DateTime(q->Field("ADD_TIMESTAMP").AsDateTime());
    m.von = q->Field("VON").AsString();
    m.an = q->Field("AN").AsString();
    // The subject keeps the origin visible: TYP "Meldung" of operation 12 becomes "Meldung
    // (Einsatz 12)".
    m.betreff = q->Field("TYP").AsString() + " (Einsatz " + std::to_string(einsatz) + ")";
    m.inhalt = q->Field("EINTRAG").AsString();
    messages.push_back(std::move(m));
  }
  if (!messages.empty()) PostMessages(con, messages);
}

// The attachment, the copied journal and the operation's journal entry in
// one short transaction: all of it or nothing. False when the operation is
// attached already (also by a writer that came first a moment ago).
bool Attach(long long einsatz, long long lage, bool copyJournal, const std::string& user) {
  auto con = NewConnection();
  return RunTransaction(*con, [&](Connection& c) {
    // Answers the usual repeat without provoking a database error. Two writers can both read 0
    // here, so the insert below must still handle the duplicate key.
    if (OpenQuery(c, "SELECT COUNT(ID) FROM LF_EINSAETZE WHERE EINSATZNUMMER =:param1", {DbValue(einsatz)})
            ->Field(0)
            .AsInteger() != 0)
      return false;
    try {
      ExecuteSQL(c, "INSERT INTO LF_EINSAETZE (EINSATZNUMMER, LFID) VALUES (:param1, :param2)",
                 {DbValue(einsatz), DbValue(lage)});
    } catch (const DbError& e) {
      // The operation has at most one row: the writer that came first wins.
      if (e.code() == ER_DUP_ENTRY) return false;
      // Any other database error has to leave the lambda, so that the transaction fails as a
      // whole.
      throw;
    }
    // Copied before the entry below is written, so the note about the attachment does not turn up
    // among the copied messages.
    if (copyJournal) CopyJournal(c, einsatz, lage);
    const std::string eintrag = "Der Einsatz wurde der Lage " + std::to_string(lage) + " zugeordnet";
    // The checksum covers the server's time, the user, ChecksumWord() and the text, joined in this
    // order without separators. Recomputing it needs the same order.
    ExecuteSQL(c,
               "INSERT INTO EINSATZVERLAUF (ADD_USER, EINSATZNUMMER, TYP, EINTRAG, CHECKSUM) VALUES "
               "(:param1, :param2, 'Einsatz in Lage übernommen', :param3, SHA2(CONCAT(CURRENT_TIMESTAMP, :param4), 256))",
               {DbValue(user), DbValue(einsatz), DbValue(eintrag), DbValue(user + ChecksumWord() + eintrag)});
    return true;
  });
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
    if (!Attach(*einsatz, *lage, GetParam("addetb", request) == "1", user)) {
      response.SetText("Der Einsatz ist bereits einer Lage zugeordnet!");
      return;
    }
    // Sent only after Attach has returned true, outside the transaction: a refused or failed
    // attachment announces nothing.
    SendTelegram("EINSATZ|VERLAUF|" + std::to_string(*einsatz));
    response.SetText("OK");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler addlfeinsatz: ") + e.what());
    // The status tells a failure from the refusals above, which set only a text.
    response.SetStatus(500);
    response.SetText("Fehler: Die Daten wurden nicht gespeichert.");
  }
}

}  // namespace vek
