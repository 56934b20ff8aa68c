/*
 * Draws message numbers under a lock on the situation's row and inserts messages with them.
 * PostMessages runs both steps inside RunTransaction, while other callers must bring their own
 * transaction, since the lock has to last until the insert is committed.
 */
#include "situation/nachrichtnummer.h"

#include <mysqld_error.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "core/db_helpers.h"
#include "core/db_transaction.h"

namespace vek {

long long NextMessageNumber(Connection& con, long long lage) {
  // The result is ignored; the query runs for its row lock. It must come before the count, or two
  // writers could read the same highest number.
  OpenQuery(con, "SELECT ID FROM LF_LAGEN WHERE ID = :param1 FOR UPDATE", {DbValue(lage)});
  // A locking read sees every message committed before the lock was ours.
  auto q = OpenQuery(con,
                     "SELECT COUNT(*), COALESCE(MAX(NUMMER), 0) FROM LF_NACHRICHTEN WHERE LAGE = :param1 "
                     "LOCK IN SHARE MODE",
                     {DbValue(lage)});
  // With 5 messages and highest number 7 the next is 8; with doubles, 5 messages and highest 4, it
  // is 6. An empty situation starts at 1.
  return std::max(q->Field(0).AsInteger(), q->Field(1).AsInteger()) + 1;
}

long long InsertNumberedMessage(Connection& con, long long lage, const std::string& columns,
                                const std::string& sqlValues, const std::vector<DbValue>& values) {
  return InsertNumberedMessage(con, lage, NextMessageNumber(con, lage), columns, sqlValues, values);
}

long long InsertNumberedMessage(Connection& con, long long lage, long long nummer, const std::string& columns,
                                const std::string& sqlValues, const std::vector<DbValue>& values) {
  auto q = NewQuery(con);
  // Situation and number have parameter names of their own, so the caller's values can start at
  // :param1.
  q->SetSQL("INSERT INTO LF_NACHRICHTEN (LAGE, NUMMER" + (columns.empty() ? "" : ", " + columns) +
            ") VALUES (:lage, :nummer" + (sqlValues.empty() ? "" : ", " + sqlValues) + ") RETURNING ID");
  q->SetParamList(values);
  q->SetParam("lage", DbValue(lage));
  q->SetParam("nummer", DbValue(nummer));
  try {
    q->Open();
  } catch (const DbError& e) {
    // The conflict type lets the surrounding transaction run again and draw a new number.
    if (e.code() == ER_DUP_ENTRY) throw TransactionConflict(std::string("Nachrichtennummer vergeben: ") + e.what());
    throw;
  }
  if (q->Eof()) throw DbError("Die Nachricht hat keine ID erhalten");
  return q->Field(0).AsInteger();
}

std::vector<long long> PostMessages(Connection& con, const std::vector<PostedMessage>& messages) {
  return RunTransaction(con, [&](Connection& c) {
    // Declared inside the lambda, so a repeated run starts empty and draws fresh numbers.
    std::map<long long, long long> next;  // situation -> its next number
    std::vector<long long> ids;
    for (const PostedMessage& m : messages) {
      const bool timed = m.time.kind() != DbValue::Kind::Null;
      std::vector<DbValue> values = {DbValue(m.user), DbValue(m.funktion), DbValue(m.betreff),
                                     DbValue(m.inhalt), DbValue(m.von), DbValue(m.an)};
      if (timed) values.push_back(m.time);
      auto [at, fresh] = next.try_emplace(m.lage, 0);
      // Later messages of the same situation count on from here: if 12 is drawn, they get 13, 14
      // and so on.
      if (fresh) at->second = NextMessageNumber(c, m.lage);
      ids.push_back(InsertNumberedMessage(
          c, m.lage, at->second++,
          std::string("ADD_USER, ADD_FUNKTION, BETREFF, INHALT, VON, AN") + (timed ? ", ADD_TIME" : ""),
          std::string(":param1, :param2, :param3, :param4, :param5, :param6") + (timed ? ", :param7" : ""),
          values));
    }
    return ids;
  });
}

long long PostMessage(Connection& con, const PostedMessage& m) { return PostMessages(con, {m}).front(); }

}  // namespace vek
