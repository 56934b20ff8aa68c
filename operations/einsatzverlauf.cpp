/*
 * Writes an entry into an operation's journal and, on request, queues it as a short message to a
 * list of recipients. Saveeinsatzverlauf checks the operation, stores and announces the entry,
 * then writes a task row and a measure row per recipient. The answer starts as the failure text
 * and turns to "ok" before the recipients are handled, so a failure among them is logged but the
 * entry still counts as saved.
 */
#include "operations/einsatzverlauf.h"

#include <exception>
#include <string>

#include "core/db_helpers.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/rights.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "core/telegramtext.h"
#include "operations/operationrequest.h"

namespace vek {

namespace {

struct Recipient {
  std::string address, name;
};

// "address|name": the address before the first "|", the name after it; an
// item without "|" is a name alone.
Recipient ReadRecipient(std::string_view item) {
  const auto bar = item.find('|');
  if (bar == std::string_view::npos) return {"", std::string(item)};
  // Only the first bar separates: "12|A|B" gives the address "12" and the name "A|B".
  return {std::string(item.substr(0, bar)), std::string(item.substr(bar + 1))};
}

}  // namespace

// Address "12", typ "Lage" and the entry "Feuer\r\naus" give "49|-1|12|*Lage*: Feuer\naus"; line
// feeds stay.
std::string SdsRecord(std::string_view address, std::string_view typ, std::string_view eintrag) {
  std::string out = "49|-1|" + std::string(address) + "|*" + std::string(typ) + "*: ";
  for (char c : eintrag)
    if (c != '\r') out += c;
  return out;
}

void Saveeinsatzverlauf(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  std::string answer(kVerlaufFehler);
  response.SetContentType("text/plain");
  // Both are declared outside the try block because the telegrams after it need them, even when an
  // exception ended the block.
  bool tasks = false;
  std::string number;
  try {
    number = GuardedOperationNumber(request, session);
    const std::string eintrag = GetParam("eintrag", request);
    if (number.empty() || !CheckOperationOpen(request, response, session)) {
      response.SetText(answer);
      return;
    }
    if (eintrag.empty()) {
      response.SetText(std::string(kVerlaufLeer));
      return;
    }
    const long long n = WholeNumberOrRaise(number);
    const std::string user = SessionUser(session);
    const std::string typ = GetParam("typ", request);
    auto con = NewConnection();
    // The state is read again on the connection that does the insert, since the operation may have
    // been closed after the check above.
    if (!OperationIsOpen(*con, n)) {
      response.SetText(answer);
      return;
    }
    auto q = NewQuery(*con);
    // The checksum expression brings its own parameter, :inhalt, which therefore has to be set
    // although no column of that name is listed.
    q->SetSQL("INSERT INTO EINSATZVERLAUF (ADD_USER, EINSATZNUMMER, TYP, VON, AN, EINTRAG, CHECKSUM)"
              " VALUES (:user, :nummer, :typ, :von, :an, :eintrag, " + ChecksumExpression("inhalt") + ")");
    q->SetParam("user", DbValue(user));
    q->SetParam("nummer", DbValue(n));
    q->SetParam("typ", DbValue(typ));
    q->SetParam("von", DbValue(GetParam("von", request)));
    q->SetParam("an", DbValue(GetParam("an", request)));
    q->SetParam("eintrag", DbValue(eintrag));
    // The checksum is built from user, checksum word and entry in this order; another order or
    // content would no longer match rows already stored.
    q->SetParam("inhalt", DbValue(ChecksumInput(user, ChecksumWord(), eintrag)));
    q->ExecSQL();
    q.reset();
    SendTelegram(BuildTelegram({"EINSATZ", "VERLAUF", number}));
    answer = "ok";

    const std::string sds = GetParam("sds", request);
    if (!sds.empty()) {
      std::size_t pos = 0;
      // For "1|A,2|B" (7 characters) the first comma is at 3 and pos becomes 4; the last item
      // takes the end as its comma, pos becomes 8 and the loop stops. With a trailing comma, one
      // more empty item is read and skipped.
      while (pos <= sds.size()) {
        std::size_t comma = sds.find(',', pos);
        if (comma == std::string::npos) comma = sds.size();
        const Recipient r = ReadRecipient(std::string_view(sds).substr(pos, comma - pos));
        // This has to happen before the continue below, or an empty item would be read forever.
        pos = comma + 1;
        if (r.address.empty() && r.name.empty()) continue;  // nobody to send to
        ExecuteSQL(*con,
                   "INSERT INTO AUFGABEN (ADD_USER, ADD_TIME, ALARM, ANST_ID, FREE, EINSATZNUMMER, WERT, TEXT)"
                   " VALUES (:param1, NOW(), 1, -1, 1, :param2, :param3, :param4)",
                   {DbValue(user), DbValue(n), DbValue(SdsRecord(r.address, typ, eintrag)),
                    DbValue("ETB SDS an " + r.name)});
        // Set between the two inserts, so a task row is announced even if writing its measure
        // fails.
        tasks = true;
        ExecuteSQL(*con, "INSERT INTO MASSNAHMEN (EINSATZNUMMER, ADD_USER, EINTRAG) VALUES (:param1, :param2, :param3)",
                   {DbValue(n), DbValue(user), DbValue("ETB Eintrag per SDS an " + r.name)});
      }
    }
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Saveeinsatzverlauf: ") + e.what());
  }
  // Task rows written are handed to the central server, also when a later
  // recipient failed.
  if (tasks) {
    SendTelegram(BuildTelegram({"ALARM", "AUSLOESEN"}));
    SendTelegram(BuildTelegram({"EINSATZ", "MASSN", number}));
  }
  response.SetText(answer);
}

}  // namespace vek
