#include "api/uniqueidlock.h"

#include "api/inboundrecords.h"
#include "core/db_helpers.h"
#include "core/telegramtext.h"
#include "platform/text.h"

namespace vek {

long long LockedIDFromUniqueID(Connection& con, std::string_view table, std::string_view keyColumn,
                               std::string_view uniqueId) {
  auto q = NewQuery(con);
  InboundStatement s("SELECT ");
  s.Text(QuoteIdentifier(keyColumn)).Text(" FROM ").Text(QuoteIdentifier(table));
  s.Text(" WHERE `UNIQUE_ID` = ").Value(DbValue(uniqueId));
  s.Text(" ORDER BY ").Text(QuoteIdentifier(keyColumn)).Text(" FOR UPDATE");
  s.Open(*q);
  if (q->Eof() || q->Field(0).IsNull()) return 0;
  const long long id = q->Field(0).AsInteger();
  return id > 0 ? id : 0;
}

bool ClaimUniqueID(Connection& con, std::string_view table, std::string_view uniqueId) {
  // ANZAHL changes on every claim, so the row is in the transaction's
  // write set also when the key was claimed before.
  auto q = NewQuery(con);
  InboundStatement s("INSERT INTO `INBOUND_UNIQUE_IDS` (`TABELLE`, `SCHLUESSEL`) VALUES (");
  s.Value(DbValue(table)).Text(", ").Value(DbValue(uniqueId));
  s.Text(") ON DUPLICATE KEY UPDATE `ANZAHL` = `ANZAHL` + 1, `ZEIT` = NOW()");
  s.Run(*q);
  // One row affected for an insert, two for a claim row updated.
  return q->RowsAffected() == 1;
}

long long ClaimedIDFromUniqueID(Connection& con, std::string_view table, std::string_view keyColumn,
                                std::string_view uniqueId) {
  if (const long long id = LockedIDFromUniqueID(con, table, keyColumn, uniqueId)) return id;
  if (ClaimUniqueID(con, table, uniqueId)) return 0;
  return LockedIDFromUniqueID(con, table, keyColumn, uniqueId);
}

std::string UniqueIDTakenMessage(std::string_view table, std::string_view uniqueId, long long holder,
                                 long long matched) {
  // The key as one line of the log, cut to the length the column holds.
  const std::string key = text::Utf8Left(TelegramField(uniqueId), 36);
  return "Die UNIQUE_ID " + key + " gehört in " + std::string(table) + " bereits zu " +
         std::to_string(holder) + ", der Datensatz zu " + std::to_string(matched) + " wird übersprungen";
}

}  // namespace vek
