#include "situation/nachrichten.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/htmlescape.h"
#include "core/logfile.h"
#include "core/params.h"
#include "core/saveform.h"
#include "core/telegramsender.h"
#include "platform/text.h"
#include "situation/lagechecks.h"
#include "situation/lagewerte.h"
#include "situation/nachrichtnummer.h"

namespace vek {

namespace {

constexpr std::string_view kRefusal =
    "Fehler: Keine Berechtigung für diese Lage.<br> Gegebenenfalls ist diese Lage bereits abgeschlossen.";
constexpr std::string_view kWrongParameters = "Falsche Parameter!";
constexpr std::string_view kNoSituation = "Keine Lage aktiv.";
// A message that could not be stored whole (nothing of it is kept).
constexpr std::string_view kNotStored = "Fehler: Die Daten wurden nicht gespeichert.";

// The session's situation when it is active and admits the session's
// function.
std::optional<long long> AllowedSituation(WebSession* session) {
  const auto lage = lage::SessionSituation(session);
  if (!lage || !IsLageAktiv(session) || !IsLageFunktionAllowed(session)) return std::nullopt;
  return lage;
}

// The message named by a request value, when it belongs to the situation.
std::optional<long long> MessageOfSituation(const std::string& value, long long lage) {
  const auto id = lage::WholeNumber(value);
  if (!id) return std::nullopt;
  if (GetSQLFieldByParams("SELECT COUNT(*) FROM LF_NACHRICHTEN WHERE ID =:param1 AND LAGE =:param2",
                          {DbValue(*id), DbValue(lage)}) != "1")
    return std::nullopt;
  return id;
}

// Recipient names of a ";"-separated list, trimmed, without empty ones.
std::vector<std::string> Names(const std::string& list) {
  std::vector<std::string> out;
  for (const std::string& part : SplitText(list, ';')) {
    std::string name = text::Trim(part);
    if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

void InsertRecipient(Connection& con, long long lage, long long message, const std::string& name,
                     std::string_view typ) {
  ExecuteSQL(con,
             "INSERT INTO LF_NACHRICHTEN_EMPF (LAGE, NACHRICHT, TYP, EMPFAENGER, STATUS) "
             "VALUES (:param1, :param2, :param3, :param4, 'Ungelesen')",
             {DbValue(lage), DbValue(message), DbValue(typ), DbValue(name)});
}

// What createnachricht has found out before the message is written.
struct NewMessage {
  std::string user, funktion, inhalt, checksumInput;
  // The first number of the reference chain, when the type is a task type
  // and the chain has one: that message gets AUFTRAG 1.
  std::optional<long long> markTask;
};

// The message row with its number, the form's fields, the task mark and
// the recipients, in one short transaction that is tried again on a
// conflict: a message is stored whole or not at all. Its ID; raises on
// failure (nothing stored then).
long long StoreMessage(Connection& con, long long lage, const NewMessage& m, const std::string& params,
                       const http::HttpRequest& request, const SaveOptions& options) {
  const std::vector<std::string> assigned = SplitText(GetParam("zugewiesen", request), ';');
  std::string assignedText;
  for (const std::string& part : assigned) assignedText += part + "\r\n";
  const std::vector<std::string> assignedNames = Names(GetParam("zugewiesen", request));
  std::vector<std::string> infoNames;
  for (const std::string& name : Names(GetParam("info", request)))
    if (assignedText.find(name) == std::string::npos) infoNames.push_back(name);

  return RunTransaction(con, [&](Connection& c) {
    const long long id = InsertNumberedMessage(
        c, lage, "ADD_USER, ADD_FUNKTION, ALLGEMEIN, INHALT, CHECKSUM",
        ":param1, :param2, 0, :param3, SHA2(CONCAT(CURRENT_TIMESTAMP, :param4), 256)",
        {DbValue(m.user), DbValue(m.funktion), DbValue(m.inhalt), DbValue(m.checksumInput)});
    if (m.markTask) {
      try {
        ExecuteSQL(c, "UPDATE LF_NACHRICHTEN SET AUFTRAG = 1 WHERE LAGE =:param1 AND NUMMER =:param2",
                   {DbValue(lage), DbValue(*m.markTask)});
      } catch (const DbError& e) {
        if (IsTransactionConflict(e) || c.IsBroken()) throw;
        addlogsync(std::string("Fehler Auftragsmarkierung: ") + e.what());
      }
    }
    SaveOptions save = options;
    save.keyValue = std::to_string(id);
    save.connection = &c;
    SaveUpdate(params, "LF_NACHRICHTEN", "ID", "", save);
    for (const std::string& name : assignedNames) InsertRecipient(c, lage, id, name, "E");
    for (const std::string& name : infoNames) InsertRecipient(c, lage, id, name, "I");
    return id;
  });
}

// Writes the message with the form's fields and its recipients.
void savenachricht(const std::string& params, const http::HttpRequest& request, http::HttpResponse& response,
                   WebSession* session, const NewMessage& message, const SaveOptions& options) {
  try {
    const auto lage = AllowedSituation(session);
    if (!lage) {
      response.SetText(std::string(kRefusal));
      return;
    }
    auto con = NewConnection();
    const long long id = StoreMessage(*con, *lage, message, params, request, options);
    response.SetText(std::to_string(id));
    SendTelegram("UPDATE|LF|NEWMSG|" + std::to_string(*lage));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler savenachricht: ") + e.what());
    response.SetStatus(500);
    response.SetText(std::string(kNotStored));
  }
}

// The first number of the reference chain of the message numbered bezug in
// the situation: its ERSTBEZUG, or bezug itself when that is empty; nothing
// when there is no such message.
std::optional<std::string> ChainStart(long long lage, const std::string& bezug) {
  auto con = NewConnection();
  auto q = OpenQuery(*con,
                     "SELECT ERSTBEZUG FROM LF_NACHRICHTEN WHERE LAGE =:param1 AND NUMMER =:param2 "
                     "ORDER BY ID LIMIT 1",
                     {DbValue(lage), DbValue(*lage::WholeNumber(bezug))});
  if (q->Eof()) return std::nullopt;
  const std::string first = q->Field(0).AsString();
  return first.empty() ? bezug : first;
}

// Whether the message type is a task type of ETB_TYPEN.
bool IsTaskType(const std::string& typ) {
  auto con = NewConnection();
  auto q = OpenQuery(*con, "SELECT AUFTRAG FROM ETB_TYPEN WHERE TYP =:param1 LIMIT 1", {DbValue(typ)});
  return !q->Eof() && q->Field(0).AsString() == "1";
}

// The columns a message form never writes: key, situation, number, author,
// time, kind, attachment mark and checksum are the system's.
std::string WithoutSystemColumns(std::string_view params) {
  return lage::WithoutFieldLines(params, {"ID", "LAGE", "NUMMER", "ADD_USER", "ADD_FUNKTION", "ADD_TIME",
                                          "ALLGEMEIN", "ANLAGE", "CHECKSUM"});
}

}  // namespace

void createnachricht(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    SaveOptions options;
    options.session = session;
    // A reference that is not a whole number is stored empty and starts no chain.
    std::string bezug = GetParam("fieldBEZUG", request);
    if (!bezug.empty() && !lage::WholeNumber(bezug)) {
      options.fixed.emplace_back("BEZUG", "");
      bezug.clear();
    }
    const auto lage = AllowedSituation(session);
    if (!lage) {
      response.SetText(std::string(kRefusal));
      return;
    }
    const std::string params = WithoutSystemColumns(request.params());
    NewMessage m;
    m.user = lage::SessionValue(session, "benutzer");
    m.funktion = lage::SessionValue(session, "funktion");
    // The checksum covers the text exactly as the message stores it.
    m.inhalt = lage::StoredFieldText(params, "INHALT");
    m.checksumInput = m.user + ChecksumWord() + m.inhalt;
    options.fixed.emplace_back("INHALT", m.inhalt);

    const std::string typ = GetParam("betrefftyp", request);
    const std::string betreff = GetParam("betreff", request);
    options.fixed.emplace_back("BETREFF", betreff.empty() ? typ : typ + ": " + betreff);

    std::optional<std::string> first;
    if (!bezug.empty()) {
      try {
        first = ChainStart(*lage, bezug);
        if (first) options.fixed.emplace_back("ERSTBEZUG", *first);
      } catch (const std::exception& e) {
        addlogsync(std::string("Fehler bei Ermittlung des Bezugs: ") + e.what());
      }
    }
    try {
      if (IsTaskType(typ)) {
        options.fixed.emplace_back("AUFTRAG", 1);
        if (first) m.markTask = lage::WholeNumber(*first);
      }
    } catch (const std::exception& e) {
      addlogsync(std::string("Fehler bei Ermittlung des Auftragsstatus: ") + e.what());
    }
    savenachricht(params, request, response, session, m, options);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler createnachricht: ") + e.what());
    response.SetStatus(500);
    response.SetText(std::string(kNotStored));
  }
}

namespace {

// One line of the recipient status table: the request word and the
// assignments; the allowed previous statuses are part of the condition.
// :param1 message, :param2 function, :param3 situation, :param4 user.
struct StatusMove {
  std::string_view word;
  std::string_view set;
  std::string_view allowedFrom;
  bool withUser;
};
const StatusMove kStatusMoves[] = {
    {"Gelesen", "STATUS = 'Gelesen', GELESEN_TIME = CURRENT_TIMESTAMP, GELESEN_USER =:param4",
     " AND STATUS = 'Ungelesen'", true},
    {"In_Bearbeitung",
     "STATUS = 'In Bearbeitung', INPROGRESS_TIME = CURRENT_TIMESTAMP, INPROGRESS_USER =:param4",
     " AND STATUS = 'Gelesen'", true},
    {"Erledigt", "STATUS = 'Erledigt', ERLEDIGT_TIME = CURRENT_TIMESTAMP, ERLEDIGT_USER =:param4",
     " AND (STATUS IN ('Gelesen', 'In Bearbeitung', 'Erledigt') OR (STATUS = 'Ungelesen' AND TYP = 'I'))",
     true},
    {"Ungelesen", "STATUS = 'Ungelesen'", "", false},
};

void MoveStatus(const StatusMove& move, long long message, const std::string& funktion, long long lage,
                const std::string& user) {
  std::vector<DbValue> values = {DbValue(message), DbValue(funktion), DbValue(lage)};
  if (move.withUser) values.emplace_back(user);
  ExecSQLByParams("UPDATE LF_NACHRICHTEN_EMPF SET " + std::string(move.set) +
                      " WHERE NACHRICHT =:param1 AND EMPFAENGER =:param2 AND LAGE =:param3" +
                      std::string(move.allowedFrom),
                  values);
}

}  // namespace

void setnachrichtstatus(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const auto lage = AllowedSituation(session);
    if (!lage) {
      response.SetText(std::string(kRefusal));
      return;
    }
    response.SetText(std::string(kWrongParameters));
    // A value that is not a whole number names no message.
    const auto id = lage::WholeNumber(GetParam("ID", request));
    if (!id) return;
    const std::string status = GetParam("status", request);
    const std::string funktion = lage::SessionValue(session, "funktion");
    for (const StatusMove& move : kStatusMoves) {
      if (status != move.word) continue;
      MoveStatus(move, *id, funktion, *lage, lage::SessionValue(session, "benutzer"));
      response.SetText("ok");
    }
    ExecSQLByParams(
        "INSERT INTO LF_NACHRICHTEN_VERLAUF_EMPF (LAGE, NACHRICHT, EMPFAENGER, STATUS) "
        "VALUES (:param1, :param2, :param3, :param4)",
        {DbValue(*lage), DbValue(*id), DbValue(funktion), DbValue(status)});
    SendTelegram("UPDATE|LF|UPDATEMSG|" + std::to_string(*lage) + "|" + std::to_string(*id));
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler setnachrichtstatus: ") + e.what());
  }
}

void makesichtung(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const auto lage = lage::SessionSituation(session);
    if (!lage) {
      response.SetText(std::string(kNoSituation));
      return;
    }
    const auto id = MessageOfSituation(GetParam("id", request), *lage);
    if (!id) {
      response.SetText(std::string(kWrongParameters));
      return;
    }
    const std::string funktion = GetParam("funktion", request);
    const std::string typ = GetParam("typ", request);
    std::optional<std::pair<std::string, long long>> row;
    {
      auto con = NewConnection();
      auto q = OpenQuery(*con,
                         "SELECT TYP, ID FROM LF_NACHRICHTEN_EMPF WHERE NACHRICHT =:param1 AND "
                         "EMPFAENGER =:param2 ORDER BY ID LIMIT 1",
                         {DbValue(*id), DbValue(funktion)});
      if (!q->Eof()) row.emplace(q->Field(0).AsString(), q->Field(1).AsInteger());
    }
    if (!row) {
      auto con = NewConnection();
      InsertRecipient(*con, *lage, *id, funktion, typ);
    } else if (row->first == typ) {
      response.SetText("\"" + HtmlEscape(funktion, false) + "\" ist bereits vorhanden.");
      return;
    } else {
      ExecSQLByParams("UPDATE LF_NACHRICHTEN_EMPF SET TYP =:param1 WHERE ID =:param2",
                      {DbValue(typ), DbValue(row->second)});
    }
    SendTelegram("UPDATE|LF|UPDATEMSG|" + std::to_string(*lage) + "|" + std::to_string(*id));
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler makesichtung: ") + e.what());
  }
}

void settag(http::HttpRequest& request, http::HttpResponse& response, WebSession* session) {
  try {
    const auto lage = lage::SessionSituation(session);
    if (!lage) {
      response.SetText(std::string(kNoSituation));
      return;
    }
    const auto id = MessageOfSituation(GetParam("nachricht", request), *lage);
    if (!id) {
      response.SetText(std::string(kWrongParameters));
      return;
    }
    const std::string tag = GetParam("tag", request);
    if (GetParam("delete", request) == "1") {
      ExecSQLByParams("DELETE FROM LF_NACHRICHTEN_TAGS WHERE NACHRICHT =:param1 AND LAGE =:param2 AND TAG =:param3",
                      {DbValue(*id), DbValue(*lage), DbValue(tag)});
      response.SetText("ok");
      return;
    }
    if (GetSQLFieldByParams(
            "SELECT COUNT(*) FROM LF_NACHRICHTEN_TAGS WHERE NACHRICHT =:param1 AND LAGE =:param2 AND TAG =:param3",
            {DbValue(*id), DbValue(*lage), DbValue(tag)}) != "0") {
      response.SetText("Tag bereits gesetzt.");
      return;
    }
    ExecSQLByParams("INSERT INTO LF_NACHRICHTEN_TAGS (LAGE, NACHRICHT, TAG, ADD_USER) "
                    "VALUES (:param1, :param2, :param3, :param4)",
                    {DbValue(*lage), DbValue(*id), DbValue(tag), DbValue(lage::SessionValue(session, "benutzer"))});
    response.SetText("ok");
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler settag: ") + e.what());
  }
}

}  // namespace vek
