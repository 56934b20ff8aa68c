#include "api/inboundrecords.h"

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

void ProbeInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                         std::string_view tableName, bool withReferences) {
  const std::string name = QuoteIdentifier(tableName);
  JsonRecordList read;
  try {
    if (!withReferences) {
      query.SetSQL("SELECT * FROM " + name + " LIMIT 0");
    } else {
      query.SetSQL("SELECT t.*, e.`UNIQUE_ID` AS `EINSATZ_UNIQUE_ID`, e.`UNIQUE_ID` AS "
                   "`PARENT_UNIQUE_ID`, e.`UNIQUE_ID` AS `ABSCHNITT_UNIQUE_ID` FROM " +
                   name + " t LEFT JOIN `einsaetze` e ON 1=0 LIMIT 0");
    }
    query.Open();
    JSONArrayToRecords(body, read, query);
    query.Close();
  } catch (const std::exception& e) {
    query.Close();
    // A transaction the server gave up is run again by its owner.
    if (const auto* db = dynamic_cast<const DbError*>(&e); db && IsTransactionConflict(*db)) throw;
    throw InboundError(std::string("Fehler beim Verarbeiten einer JSON: ") + e.what());
  }
  for (JsonRecord& r : read) records.push_back(std::move(r));
}

void LoadInboundRecords(Query& query, std::string_view body, JsonRecordList& records,
                        InboundTable table) {
  ProbeInboundRecords(query, body, records, InboundTableName(table), table != InboundTable::kEinsaetze);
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
