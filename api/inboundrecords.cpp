#include "api/inboundrecords.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "api/apikonfig.h"
#include "api/uniqueidlock.h"
#include "core/db_helpers.h"
#include "core/db_transaction.h"
#include "platform/text.h"

namespace vek {

std::string_view InboundTableName(InboundTable table) {
  switch (table) {
    case InboundTable::kEinsaetze: return "einsaetze";
    case InboundTable::kRueckmeldungen: return "rueckmeldungen";
    case InboundTable::kEinsatzverlauf: return "einsatzverlauf";
    case InboundTable::kMassnahmen: return "massnahmen";
    case InboundTable::kEinsatzabschnitte: return "einsatzabschnitte";
    case InboundTable::kRessourcenEinsatz: return "ressourcen_einsatz";
    case InboundTable::kEaSchaeden: return "ea_schaeden";
    case InboundTable::kPatienten: return "patienten";
    case InboundTable::kEinsatzFotos: return "einsatz_fotos";
  }
  return "einsaetze";
}

namespace {

// A failure of the probe or of the body as the writers report it; a
// transaction the server gave up is run again by its owner.
[[noreturn]] void RaiseInbound(const std::exception& e) {
  if (const auto* db = dynamic_cast<const DbError*>(&e); db && IsTransactionConflict(*db)) throw;
  throw InboundError(std::string("Fehler beim Verarbeiten einer JSON: ") + e.what());
}

// The field list of the target, probed with LIMIT 0 (the query closed).
std::vector<FieldInfo> ProbeFields(Query& query, std::string_view tableName, bool withReferences) {
  const std::string name = QuoteIdentifier(tableName);
  try {
    if (!withReferences) {
      query.SetSQL("SELECT * FROM " + name + " LIMIT 0");
    } else {
      query.SetSQL("SELECT t.*, e.`UNIQUE_ID` AS `EINSATZ_UNIQUE_ID`, e.`UNIQUE_ID` AS "
                   "`PARENT_UNIQUE_ID`, e.`UNIQUE_ID` AS `ABSCHNITT_UNIQUE_ID` FROM " +
                   name + " t LEFT JOIN `einsaetze` e ON 1=0 LIMIT 0");
    }
    query.Open();
    std::vector<FieldInfo> fields = query.Fields();
    query.Close();
    return fields;
  } catch (const std::exception& e) {
    query.Close();
    RaiseInbound(e);
  }
}

}  // namespace

void ProbeInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                         std::string_view tableName, bool withReferences) {
  const std::vector<FieldInfo> fields = ProbeFields(query, tableName, withReferences);
  JsonRecordList read;
  try {
    JSONArrayToRecords(body, read, fields);
  } catch (const std::exception& e) {
    RaiseInbound(e);
  }
  for (JsonRecord& r : read) records.push_back(std::move(r));
}

void LoadInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                        InboundTable table) {
  ProbeInboundRecords(query, body, records, InboundTableName(table), table != InboundTable::kEinsaetze);
}

namespace {

// A target's field list as the writers keep it, with the members of bodies
// found to be no column when it was read.
struct KeptFields {
  std::vector<FieldInfo> fields;
  std::set<std::string> noColumns;
};
// At most this many such names per table; beyond them a body with a name
// not among them reads the list again.
constexpr std::size_t kNoColumnNames = 64;

std::mutex& KeptFieldsMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::shared_ptr<const KeptFields>>& KeptFieldLists() {
  static std::map<std::string, std::shared_ptr<const KeptFields>> lists;
  return lists;
}

// The list's place: the server and database of the connection, the table.
std::string KeptFieldsKey(Connection& con, std::string_view tableName, bool withReferences) {
  const MYSQL* m = con.handle();
  std::string key;
  for (const char* part : {m->host, m->unix_socket, m->db}) {
    key += part ? part : "";
    key += '\0';
  }
  key += std::to_string(m->port);
  key += '\0';
  key += tableName;
  key += '\0';
  key += withReferences ? '+' : '-';
  return key;
}

std::shared_ptr<const KeptFields> FindKeptFields(const std::string& key) {
  std::lock_guard lock(KeptFieldsMutex());
  const auto& lists = KeptFieldLists();
  const auto it = lists.find(key);
  return it == lists.end() ? nullptr : it->second;
}

void StoreKeptFields(const std::string& key, std::shared_ptr<const KeptFields> kept) {
  std::shared_ptr<const KeptFields> replaced;  // released after the lock
  std::lock_guard lock(KeptFieldsMutex());
  std::shared_ptr<const KeptFields>& slot = KeptFieldLists()[key];
  replaced = std::move(slot);
  slot = std::move(kept);
}

bool SameFields(const std::vector<FieldInfo>& a, const std::vector<FieldInfo>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].type != b[i].type) return false;
  return true;
}

// The table changed under a kept list: the body runs again on the new one.
[[noreturn]] void RaiseChangedTable(std::string_view tableName) {
  throw TransactionConflict("Die Spalten von " + std::string(tableName) + " haben sich geändert");
}

}  // namespace

bool IsChangedTableError(const DbError& error) { return error.code() == ER_BAD_FIELD_ERROR; }

void ForEachInboundRecord(Query& query, std::string_view body, InboundTable table,
                          const std::function<void(JsonRecord& record)>& onRecord) {
  const std::string_view tableName = InboundTableName(table);
  const bool withReferences = table != InboundTable::kEinsaetze;
  const std::string key = KeptFieldsKey(query.connection(), tableName, withReferences);
  std::shared_ptr<const KeptFields> kept = FindKeptFields(key);
  // Whether the list was read for this body: then nothing is read again.
  bool fresh = !kept;
  if (fresh) {
    auto read = std::make_shared<KeptFields>();
    read->fields = ProbeFields(query, tableName, withReferences);
    kept = read;
    StoreKeptFields(key, kept);
  }
  // Reads the list again; true when it changed (kept then holds the new
  // one).
  auto readAgain = [&] {
    fresh = true;
    auto read = std::make_shared<KeptFields>();
    read->fields = ProbeFields(query, tableName, withReferences);
    const bool changed = !SameFields(read->fields, kept->fields);
    if (!changed) read->noColumns = kept->noColumns;
    kept = read;
    StoreKeptFields(key, kept);
    return changed;
  };
  // A name found to be no column of the list as read.
  auto remember = [&](const std::string& member) {
    if (kept->noColumns.size() >= kNoColumnNames || kept->noColumns.count(member)) return;
    auto more = std::make_shared<KeptFields>(*kept);
    more->noColumns.insert(member);
    kept = more;
    StoreKeptFields(key, kept);
  };
  auto onUnknown = [&](const std::string& member) {
    if (!fresh && !kept->noColumns.count(member)) {
      // A member of no column as the list was read: a column added since?
      if (readAgain()) RaiseChangedTable(tableName);
    }
    remember(member);
  };
  // A statement that names a column the table no longer has: the list is
  // read again, and when it changed the body runs again on the new one.
  auto written = [&](JsonRecord& record) {
    try {
      onRecord(record);
    } catch (const DbError& e) {
      if (!IsChangedTableError(e) || fresh || query.connection().IsBroken()) throw;
      if (readAgain()) RaiseChangedTable(tableName);
      throw;
    }
  };
  // The list the body is read with stays alive while kept moves on.
  const std::shared_ptr<const KeptFields> reading = kept;
  try {
    ForEachJSONRecord(body, reading->fields, written, onUnknown);
  } catch (const JsonRecordError& e) {
    RaiseInbound(e);
  }
}

InboundStatement& InboundStatement::Text(std::string_view text) {
  sql_ += text;
  return *this;
}

InboundStatement& InboundStatement::Value(DbValue value) {
  values_.push_back(std::move(value));
  sql_ += '?';
  return *this;
}

bool InboundStatement::Assignments(const JsonRecord& record) {
  bool first = true;
  for (const auto& [column, value] : record) {
    if (!first) sql_ += ',';
    first = false;
    sql_ += QuoteIdentifier(column);
    sql_ += '=';
    Value(record.IsNull(column) ? DbValue() : DbValue(value));
  }
  return !first;
}

void InboundStatement::Run(Query& query) const {
  query.SetSQLPositional(sql_, values_);
  query.ExecSQL();
}

void InboundStatement::Open(Query& query) const {
  query.SetSQLPositional(sql_, values_);
  query.Open();
}

void StampUser(JsonRecord& record, const std::string& column, std::string_view user, int nameModus,
               std::string_view separator) {
  if (user.empty()) return;
  constexpr std::size_t kLength = 20;
  switch (nameModus) {
    case 0:
      record.Set(column, text::Utf8Left(user, kLength));
      return;
    case 1:
      return;
    case 2: {
      std::string joined(user);
      joined += separator;
      const auto it = record.find(column);
      if (it != record.end() && !record.IsNull(column)) joined += it->second;
      record.Set(column, text::Utf8Left(joined, kLength));
      return;
    }
    default:
      record.Set(column, "");
  }
}

void StampUser(JsonRecord& record, const std::string& column, std::string_view user) {
  const APIKonfig& k = CurrentAPIKonfig();
  StampUser(record, column, user, k.NameModus, k.NameTrennzeichen);
}

void AddLastChangeRule(InboundStatement& statement, const JsonRecord& record) {
  const auto it = record.find("LASTCHANGE");
  if (it == record.end()) return;
  statement.Text(" AND TIMESTAMPDIFF(SECOND, `LASTCHANGE`, ");
  statement.Value(record.IsNull("LASTCHANGE") ? DbValue() : DbValue(it->second));
  statement.Text(") > -30");
}

std::string MemberText(const JsonRecord& record, const std::string& name) {
  const auto it = record.find(name);
  if (it == record.end() || record.IsNull(name)) return {};
  return it->second;
}

long long IDFromUniqueID(Connection& con, std::string_view uniqueId, InboundTable table) {
  const bool einsaetze = table == InboundTable::kEinsaetze;
  auto q = NewQuery(con);
  InboundStatement s(einsaetze ? "SELECT `EINSATZNUMMER` FROM " : "SELECT `ID` FROM ");
  s.Text(QuoteIdentifier(InboundTableName(table))).Text(" WHERE `UNIQUE_ID` = ").Value(DbValue(uniqueId));
  s.Open(*q);
  if (q->Eof() || q->Field(0).IsNull()) return 0;
  const long long id = q->Field(0).AsInteger();
  return id > 0 ? id : 0;
}

bool EinsatzOfRecord(Connection& con, const JsonRecord& record, long long& operation) {
  const auto it = record.find("EINSATZ_UNIQUE_ID");
  if (it == record.end() || record.IsNull("EINSATZ_UNIQUE_ID")) return false;
  const long long number = IDFromUniqueID(con, it->second, InboundTable::kEinsaetze);
  if (number == 0) return false;
  auto q = NewQuery(con);
  InboundStatement s("SELECT `STATUS` FROM `einsaetze` WHERE `EINSATZNUMMER` = ");
  s.Value(DbValue(number)).Open(*q);
  if (!q->Eof() && q->Field(0).AsString() == "Geschlossen") return false;
  operation = number;
  return true;
}

long long StoredRowOfRecord(Connection& con, const JsonRecord& record, std::string_view table,
                            std::string_view keyColumn) {
  const auto it = record.find("UNIQUE_ID");
  if (it == record.end())
    throw InboundError("UNIQUE_ID fehlt, daher kann der Eintrag nicht zugewiesen werden");
  return ClaimedIDFromUniqueID(con, table, keyColumn, it->second);
}

std::string OptionValue(Query& query, std::string_view name, std::string_view def) {
  InboundStatement("SELECT `WERT` FROM `OPTIONEN` WHERE `NAME` = ").Value(DbValue(name)).Open(query);
  std::string value = query.Eof() ? std::string() : query.Field(0).AsString();
  query.Close();
  return value.empty() ? std::string(def) : value;
}

}  // namespace vek
