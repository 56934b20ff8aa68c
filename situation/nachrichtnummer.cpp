#include "situation/nachrichtnummer.h"

#include <exception>
#include <memory>
#include <vector>

#include "core/db_helpers.h"
#include "core/logfile.h"

namespace vek {

void NumberMessage(Connection& con, long long messageId) {
  ExecuteSQL(con,
             "UPDATE LF_NACHRICHTEN SET NUMMER = (SELECT COUNT(*) + 1 FROM LF_NACHRICHTEN m "
             "WHERE m.LAGE = LF_NACHRICHTEN.LAGE AND m.ID < LF_NACHRICHTEN.ID) WHERE ID = :param1",
             {DbValue(messageId)});
}

bool NumberMessage(long long messageId, DbPool* pool) {
  try {
    auto con = NewConnection(pool);
    NumberMessage(*con, messageId);
    return true;
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei Nummerierung der Nachricht: ") + e.what());
    return false;
  }
}

long long PostMessage(Connection& con, const PostedMessage& m) {
  const bool timed = m.time.kind() != DbValue::Kind::Null;
  std::vector<DbValue> values = {DbValue(m.lage), DbValue(m.user),   DbValue(m.funktion),
                                 DbValue(m.betreff), DbValue(m.inhalt), DbValue(m.von),
                                 DbValue(m.an)};
  if (timed) values.push_back(m.time);
  auto q = OpenQuery(con,
                     std::string("INSERT INTO LF_NACHRICHTEN (LAGE, ADD_USER, ADD_FUNKTION, BETREFF, "
                                 "INHALT, VON, AN") +
                         (timed ? ", ADD_TIME" : "") +
                         ") VALUES (:param1, :param2, :param3, :param4, :param5, :param6, :param7" +
                         (timed ? ", :param8" : "") + ") RETURNING ID",
                     values);
  if (q->Eof()) throw DbError("Die Nachricht hat keine ID erhalten");
  const long long id = q->Field(0).AsInteger();
  NumberMessage(con, id);
  return id;
}

}  // namespace vek
