#include "api/wssenders.h"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "api/apikonfig.h"
#include "api/retriedstatements.h"
#include "api/wsregistry.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "core/json.h"
#include "core/json_record.h"
#include "core/logfile.h"
#include "core/logtext.h"
#include "core/wholenumber.h"

namespace vek {

namespace {

WsSink& Sink() {
  static WsSink sink;
  return sink;
}

bool Debug() { return CurrentAPIKonfig().Level == 1; }

// Events carry what clients sent (a status message rebroadcast as received):
// cut as every outside text.
void DebugLine(const std::string& text) {
  if (Debug()) addlogsync(LogExcerpt(text));
}

// The registry's entries that pass the filter, copied under its lock.
template <class Filter>
std::vector<TwsConnection> Targets(Filter&& keep) {
  std::vector<TwsConnection> out;
  wsRegistry().ForEach([&](const TwsConnection& c) {
    if (keep(c)) out.push_back(c);
  });
  return out;
}

void SendTo(const TwsConnection& target, const std::string& event) {
  if (Sink().send) Sink().send(target.Guid, event);
}

constexpr std::string_view kInsertLog =
    "INSERT INTO api_telegramm_logger (Telegramm, Typ, Art, Benutzerrolle) VALUES "
    "(:param1, :param2, :param3, :param4)";

void InsertLog(Connection& con, const std::string& event, const std::string& role) {
  ExecuteSQL(con, kInsertLog,
             {DbValue(event), DbValue(JSONGetString(event, "Typ")),
              DbValue(JSONGetString(event, "Art")), DbValue(role)});
}

// The operation number as bound to the INT columns; none for a text that
// is no whole number (a lookup that found nothing): no release matches it.
std::optional<long long> OperationNumber(const std::string& operation) {
  const auto n = ParseWholeNumber(operation);
  if (!n) return std::nullopt;
  return static_cast<long long>(*n);
}

// The bookkeeping of an event (retried as api/retriedstatements.h says);
// when it fails for good the line is logged and the event is sent all the
// same.
template <class F>
void Bookkeeping(std::string_view failure, F&& body) {
  try {
    RunRetried(std::forward<F>(body));
  } catch (const std::exception& e) {
    addlogsync(std::string(failure) + e.what());
  }
}

}  // namespace

void SetWsSink(WsSink sink) { Sink() = std::move(sink); }

std::string BuildWSPositionEvent(Connection& con, std::string_view callSign) {
  auto q = OpenQuery(con,
                     "Select 'EM' AS Typ, 'POS' AS Art, Rufname, KoordX, KoordY, Lastgeopos AS Zeit "
                     "from einsatzmittel where rufname=:param1",
                     {DbValue(callSign)});
  if (q->Eof()) return {};
  const std::string json = RecordToJSON(*q);
  return json.empty() ? json : WSEventText(json);
}

void SendWSToRole(const std::string& event, const std::string& role) {
  constexpr std::string_view kFailure = "Fehler bei Senden eines Einsatzes: ";
  try {
    Bookkeeping(kFailure, [&](Connection& con) { InsertLog(con, event, role); });
    for (const auto& c : Targets([&](const TwsConnection& c) { return c.Benutzerrolle == role; })) {
      SendTo(c, event);
      DebugLine("WS-SEND: " + event + " -> " + role);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string(kFailure) + e.what());
  }
}

namespace {

constexpr std::string_view kOperationFailure = "Fehler bei Broadcast eines Einsatzes: ";

// Runs a statement of the bookkeeping inside the caller's transaction; a
// failure other than a conflict (which the transaction's owner runs again)
// undoes only that statement: it is logged and false is given.
template <class F>
bool Tolerated(Connection& con, F&& statement) {
  try {
    statement();
    return true;
  } catch (const DbError& e) {
    if (IsTransactionConflict(e) || con.IsBroken()) throw;
    addlogsync(std::string(kOperationFailure) + e.what());
    return false;
  }
}

}  // namespace

std::vector<std::string> RecordWSToOperation(Connection& con, const std::string& event,
                                             const std::string& operation) {
  std::vector<std::string> roles;
  const auto enr = OperationNumber(operation);
  if (!enr) return roles;
  // Two statements: the stamp of whatever release is still pending (none
  // changed when all were pushed before), then one log row per release row,
  // duplicates included, whose roles the insert gives back: they decide the
  // recipients.
  Tolerated(con, [&] {
    ExecuteSQL(con,
               "UPDATE einsatz_freigabe SET push_timestamp = NOW() WHERE EINSATZNUMMER = :param1 "
               "AND BENUTZERROLLE IS NOT NULL AND push_timestamp IS NULL",
               {DbValue(*enr)});
  });
  const bool logged = Tolerated(con, [&] {
    auto q = OpenQuery(con,
                       "INSERT INTO api_telegramm_logger (Telegramm, Typ, Art, Benutzerrolle) SELECT "
                       ":param1, :param2, :param3, BENUTZERROLLE FROM einsatz_freigabe WHERE "
                       "EINSATZNUMMER = :param4 RETURNING Benutzerrolle",
                       {DbValue(event), DbValue(JSONGetString(event, "Typ")), DbValue(JSONGetString(event, "Art")),
                        DbValue(*enr)});
    for (; !q->Eof(); q->Next())
      if (!q->Field(0).IsNull()) roles.push_back(q->Field(0).AsString());
  });
  if (logged) return roles;
  // Without the log rows the releases are read by themselves; without them
  // either (the look-up failed) the event still reaches the connections of
  // "*".
  roles.clear();
  const bool read = Tolerated(con, [&] {
    auto q = OpenQuery(con, "SELECT BENUTZERROLLE FROM einsatz_freigabe WHERE EINSATZNUMMER = :param1",
                       {DbValue(*enr)});
    for (; !q->Eof(); q->Next())
      if (!q->Field(0).IsNull()) roles.push_back(q->Field(0).AsString());
  });
  if (!read) roles.clear();
  return roles;
}

void DeliverWSToOperation(const std::string& event, const std::vector<std::string>& roles) {
  try {
    int walked = 0;
    const auto targets = Targets([&](const TwsConnection& c) {
      ++walked;
      if (c.Benutzerrolle == "*" || c.checkZugriff(roles)) return true;
      DebugLine("Telegramm wurde nicht versendet an: " + c.Benutzerrolle);
      return false;
    });
    int sent = 0;
    for (const auto& c : targets) {
      try {
        SendTo(c, event);
        ++sent;
        DebugLine("WS-SEND: " + event + " -> " + c.Benutzername + " (" + c.Benutzerrolle + ")");
      } catch (const std::exception& e) {
        addlogsync("Fehler bei Broadcast eines Einsatzes (Verbindung: " + c.Guid + "): " + e.what());
      }
    }
    DebugLine("Versendete Telegramme: " + std::to_string(sent));
    DebugLine("Iterierte Connections: " + std::to_string(walked));
  } catch (const std::exception& e) {
    addlogsync(std::string(kOperationFailure) + e.what());
  }
}

void SendWSToOperation(const std::string& event, const std::string& operation) {
  // The bookkeeping in one short transaction of its own.
  std::vector<std::string> roles;
  Bookkeeping(kOperationFailure, [&](Connection& con) { roles = RecordWSToOperation(con, event, operation); });
  DeliverWSToOperation(event, roles);
}

void SendWSToUnit(const std::string& event, const std::string& callSign) {
  constexpr std::string_view kFailure = "Fehler bei Broadcast eines Einsatzmittels: ";
  try {
    std::vector<std::string> roles;
    // Without the roles (the look-up failed for good) the event still
    // reaches the connections of "*".
    Bookkeeping(kFailure, [&](Connection& con) {
      roles.clear();
      auto q = OpenQuery(con,
                         "SELECT e.STANDORT AS ROLLE FROM einsatzmittel e WHERE e.RUFNAME = :param1 "
                         "UNION SELECT f.BENUTZERROLLE FROM einsatzmittel e LEFT JOIN einsatz_freigabe f "
                         "ON f.EINSATZNUMMER = e.EINSATZNUMMER WHERE e.RUFNAME = :param1",
                         {DbValue(callSign)});
      for (; !q->Eof(); q->Next())
        if (!q->Field(0).IsNull()) roles.push_back(q->Field(0).AsString());
    });
    for (const auto& c : Targets([&](const TwsConnection& c) {
           return c.Benutzerrolle == "*" || c.checkZugriff(roles);
         })) {
      SendTo(c, event);
      DebugLine("WS-SEND: " + event + " -> " + c.Benutzerrolle);
    }
  } catch (const std::exception& e) {
    addlogsync(std::string(kFailure) + e.what());
  }
}

void BroadcastWS(const std::string& event) {
  constexpr std::string_view kFailure = "Fehler bei Broadcast von Daten: ";
  try {
    if (event != "2") Bookkeeping(kFailure, [&](Connection& con) { InsertLog(con, event, "*"); });
    DebugLine("WS-SEND: " + event + " -> *");
    if (Sink().broadcast) Sink().broadcast(event);
  } catch (const std::exception& e) {
    addlogsync(std::string(kFailure) + e.what());
  }
}

void PushNewOperations() {
  std::vector<std::pair<std::string, std::string>> pending;  // role, event
  // The marks are committed together, then announced.
  RunRetried([&](Connection& con) {
    pending.clear();
    auto q = OpenQuery(con,
                       "SELECT einsatznummer, benutzerrolle FROM einsatz_freigabe WHERE "
                       "push_timestamp IS NULL AND benutzerrolle IS NOT NULL AND benutzerrolle <> ''");
    for (; !q->Eof(); q->Next()) {
      const std::string enr = q->Field(0).AsString();
      const std::string role = q->Field(1).AsString();
      auto mark = NewQuery(con);
      mark->SetSQL(
          "UPDATE einsatz_freigabe SET push_timestamp = NOW() WHERE einsatznummer <=> :enr AND "
          "benutzerrolle = :rolle AND push_timestamp IS NULL");
      mark->SetParam("enr", q->Field(0).IsNull() ? DbValue() : DbValue(q->Field(0).AsInteger()));
      mark->SetParam("rolle", DbValue(role));
      mark->ExecSQL();
      // Marked by another caller meanwhile: that caller announces it.
      if (mark->RowsAffected() == 0) continue;
      pending.emplace_back(role, BuildWSEvent("EINSATZ", "NEW", enr, "API_Master", ""));
    }
  });
  for (const auto& entry : pending) {
    // A plain reference: lambdas capture structured bindings only from C++20
    // compilers that have caught up (clang 14 refuses them).
    const std::string& role = entry.first;
    const std::string& event = entry.second;
    for (const auto& c : Targets([&](const TwsConnection& c) { return c.Benutzerrolle == role; })) {
      SendTo(c, event);
      DebugLine("WS-SEND: " + event + " -> " + role);
    }
  }
}

}  // namespace vek
