#include "api/inboundeinsatzdaten.h"

#include <stdexcept>

#include "api/freigabecheck.h"
#include "api/inboundfoto.h"
#include "api/uniqueidlock.h"
#include "core/db_helpers.h"

namespace vek {

namespace {

constexpr std::string_view kGeschlossen = "Geschlossen";

// How a record's ABSCHNITT_UNIQUE_ID becomes the section column.
enum class SectionRule {
  kA,  // ABSCHNITT_ID := the section's ID, -1 when unknown; nothing without the member
  kB,  // as A, and -1 without the member
  kE,  // EA_ID := the section's ID; nothing when unknown or without the member
};

struct TableRule {
  bool updates = false;    // an existing row is updated (else kept as it is)
  const char* stamp = "";  // user column, "" for none
  SectionRule section = SectionRule::kA;
  bool parent = false;  // PARENT from PARENT_UNIQUE_ID
  bool photo = false;   // JPG sent as Base64
  bool idKey = false;   // the row's ID is handed back
};

TableRule RuleOf(InboundTable table) {
  switch (table) {
    case InboundTable::kRueckmeldungen:
    case InboundTable::kEinsatzverlauf:
    case InboundTable::kMassnahmen:
      return {false, "ADD_USER", SectionRule::kA, false, false, false};
    case InboundTable::kEinsatzabschnitte:
      return {true, "LASTCHANGE_USER", SectionRule::kA, true, false, true};
    case InboundTable::kEinsatzFotos:
      return {false, "ADD_USER", SectionRule::kA, false, true, true};
    case InboundTable::kEaSchaeden:
      return {true, "", SectionRule::kE, false, false, true};
    case InboundTable::kRessourcenEinsatz:
    case InboundTable::kPatienten:
      return {true, "", SectionRule::kB, false, false, true};
    case InboundTable::kEinsaetze:
      break;
  }
  throw std::logic_error("Keine Tabelle von Einsatzdaten");
}

std::string TableName(InboundTable table) { return QuoteIdentifier(InboundTableName(table)); }

// The stored row of a UNIQUE_ID: its operation (NULL: no operation) and
// its section column. A locking read, so it sees (and keeps) the row a
// parallel writer committed after this transaction's first read.
struct StoredRow {
  bool found = false;
  bool hasOperation = false;
  long long operation = 0;
  long long id = 0;
  std::string section;
};

StoredRow ReadStoredRow(Query& q, InboundTable table, const std::string& uniqueId) {
  InboundStatement s(table == InboundTable::kEaSchaeden
                         ? "SELECT `EINSATZNUMMER`, `ID`, `EA_ID` FROM "
                         : "SELECT `EINSATZNUMMER`, `ID`, `ABSCHNITT_ID` FROM ");
  s.Text(TableName(table)).Text(" WHERE `UNIQUE_ID` = ").Value(DbValue(uniqueId));
  s.Text(" ORDER BY `ID` LIMIT 1 FOR UPDATE");
  s.Open(q);
  StoredRow row;
  if (!q.Eof()) {
    row.found = true;
    row.hasOperation = !q.Field(0).IsNull();
    row.operation = row.hasOperation ? q.Field(0).AsInteger() : 0;
    row.id = q.Field(1).AsInteger();
    row.section = q.Field(2).AsString();
  }
  q.Close();
  return row;
}

bool OperationClosed(Query& q, long long operation) {
  InboundStatement s("SELECT `STATUS` FROM `einsaetze` WHERE `EINSATZNUMMER` = ");
  s.Value(DbValue(operation)).Open(q);
  const bool closed = !q.Eof() && q.Field(0).AsString() == kGeschlossen;
  q.Close();
  return closed;
}

// The stored row's operation exists, is open and is released to the role.
bool StoredOperationAllowed(Query& q, const StoredRow& row, std::string_view role) {
  if (!row.hasOperation || row.operation <= 0) return false;
  InboundStatement s("SELECT `STATUS` FROM `einsaetze` WHERE `EINSATZNUMMER` = ");
  s.Value(DbValue(row.operation)).Open(q);
  const bool open = !q.Eof() && q.Field(0).AsString() != kGeschlossen;
  q.Close();
  return open && CheckFreigabe(q, role, row.operation, false);
}

// Takes the member out of the record: its text, or nothing when absent
// (a null member reads as absent).
bool TakeMember(JsonRecord& record, const std::string& name, std::string& value) {
  const auto it = record.find(name);
  if (it == record.end()) return false;
  const bool present = !record.IsNull(name);
  if (present) value = std::move(it->second);
  record.Remove(name);
  return present;
}

// The section rules: sets ABSCHNITT_ID, EA_ID or PARENT and removes the
// reference members; the section found for ABSCHNITT_UNIQUE_ID ("0" none).
std::string ApplySectionRules(Connection& con, JsonRecord& record, const TableRule& rule) {
  std::string sectionKey = "0";
  std::string uid;
  const bool hasSection = TakeMember(record, "ABSCHNITT_UNIQUE_ID", uid);
  const long long section = hasSection ? IDFromUniqueID(con, uid, InboundTable::kEinsatzabschnitte) : 0;
  if (section > 0) sectionKey = std::to_string(section);
  switch (rule.section) {
    case SectionRule::kA:
      if (hasSection) record.Set("ABSCHNITT_ID", section > 0 ? sectionKey : "-1");
      break;
    case SectionRule::kB:
      record.Set("ABSCHNITT_ID", section > 0 ? sectionKey : "-1");
      break;
    case SectionRule::kE:
      if (section > 0) record.Set("EA_ID", sectionKey);
      break;
  }
  std::string parentUid;
  // Only sections have a parent; on other tables the member names no column.
  if (TakeMember(record, "PARENT_UNIQUE_ID", parentUid) && rule.parent) {
    const long long parent = IDFromUniqueID(con, parentUid, InboundTable::kEinsatzabschnitte);
    record.Set("PARENT", parent > 0 ? std::to_string(parent) : "-1");
  }
  return sectionKey;
}

}  // namespace

void WriteRecords(Connection& con, std::string_view body, InboundTable table,
                  std::vector<InboundRowKeys>& written, std::string_view user, std::string_view role) {
  const TableRule rule = RuleOf(table);
  auto q = NewQuery(con);
  JsonRecordList records;
  LoadInboundRecords(*q, body, records, table);
  for (JsonRecord& record : records) {
    if (record.empty()) continue;
    long long operation = 0;
    if (!EinsatzOfRecord(con, record, operation)) continue;
    if (!role.empty() && !CheckFreigabe(*q, role, operation, false)) continue;
    // The first stored row of the key (twins left from before stay as they
    // are); none: the key is claimed and the record inserted.
    const long long rowId = StoredRowOfRecord(con, record, InboundTableName(table));
    const bool isNew = rowId == 0;
    const std::string uniqueId = record.at("UNIQUE_ID");
    // The stored row an update may change: its operation must be one the
    // caller may change too; the update is bound to it.
    StoredRow stored;
    const bool guarded = !isNew && !role.empty() && role != "*";
    if (rule.photo && isNew && !InboundFotoUsable(record)) continue;
    if (!isNew) {
      if (!rule.updates) continue;
      if (guarded) {
        stored = ReadStoredRow(*q, table, uniqueId);
        if (!stored.found || !StoredOperationAllowed(*q, stored, role)) continue;
      }
    }

    const std::string sectionKey = ApplySectionRules(con, record, rule);
    record.Remove("EINSATZ_UNIQUE_ID");
    record.Remove("ID");
    if (*rule.stamp) StampUser(record, rule.stamp, user);

    InboundStatement s(std::string(isNew ? "INSERT INTO " : "UPDATE ") + TableName(table) + " SET ");
    if (rule.photo && record.contains("JPG")) {
      s.Text("`JPG`=FROM_BASE64(");
      if (record.IsNull("JPG")) {
        s.Value(DbValue());
      } else {
        s.Value(DbValue(std::move(record.at("JPG"))));
      }
      s.Text("),");
      record.Remove("JPG");
    }
    if (s.Assignments(record)) s.Text(",");
    s.Text("`EINSATZNUMMER`=").Value(DbValue(operation));
    if (!isNew) {
      s.Text(" WHERE `ID` = ").Value(DbValue(rowId));
      if (guarded) s.Text(" AND `EINSATZNUMMER` = ").Value(DbValue(stored.operation));
      AddLastChangeRule(s, record);
    }
    s.Run(*q);

    InboundRowKeys keys;
    keys.operation = std::to_string(operation);
    keys.uniqueId = uniqueId;
    if (rule.idKey)
      keys.id = std::to_string(isNew ? LockedIDFromUniqueID(con, InboundTableName(table), "ID", uniqueId) : rowId);
    if (table == InboundTable::kEaSchaeden) keys.section = sectionKey;
    written.push_back(std::move(keys));
  }
}

void DeleteRecords(Connection& con, std::string_view body, InboundTable table,
                   std::vector<InboundRowKeys>& deleted, std::string_view role) {
  if (table != InboundTable::kEaSchaeden && table != InboundTable::kRessourcenEinsatz &&
      table != InboundTable::kPatienten)
    throw std::logic_error("Keine Tabelle zum Löschen von Einsatzdaten");
  auto q = NewQuery(con);
  JsonRecordList records;
  LoadInboundRecords(*q, body, records, table);
  for (const JsonRecord& record : records) {
    if (record.empty()) continue;
    const std::string uniqueId = MemberText(record, "UNIQUE_ID");
    if (uniqueId.empty()) continue;
    const StoredRow row = ReadStoredRow(*q, table, uniqueId);
    if (!row.found) continue;
    if (row.hasOperation && OperationClosed(*q, row.operation)) continue;
    if (!role.empty() && !CheckFreigabe(*q, role, row.operation, false)) continue;
    // Bound to the operation checked, so a row moved meanwhile stays.
    InboundStatement s("DELETE FROM ");
    s.Text(TableName(table)).Text(" WHERE `UNIQUE_ID` = ").Value(DbValue(uniqueId));
    s.Text(" AND `EINSATZNUMMER` <=> ").Value(row.hasOperation ? DbValue(row.operation) : DbValue());
    s.Run(*q);
    if (q->RowsAffected() == 0) continue;
    deleted.push_back({row.hasOperation ? std::to_string(row.operation) : std::string(),
                       std::to_string(row.id), row.section, uniqueId});
  }
}

}  // namespace vek
