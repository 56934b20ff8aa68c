/*
 * Exports released columns of one table as a single line of text. QueryStammdatenCSV first
 * resolves the configured table and column names against the database's own catalogue, builds the
 * SELECT from the spellings found there, then runs each field of each row through StammdatenValue.
 * Since records are split by ";" and fields by ",", the values have to be escaped before they are
 * joined.
 */
#include "api/stammdaten.h"

#include <vector>

#include "api/outboundqueries.h"
#include "core/db_format.h"
#include "core/db_helpers.h"
#include "platform/text.h"

namespace vek {

namespace {

// The table's spelling of a table of the current database; empty when there
// is none (letter case ignored).
std::string FindTable(Connection& con, std::string_view table) {
  auto q = OpenQuery(con,
                     "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                     "AND LOWER(TABLE_NAME) = LOWER(:param1)",
                     {DbValue(table)});
  return q->Eof() ? std::string() : q->Field(0).AsString();
}

std::vector<std::string> Columns(Connection& con, const std::string& table) {
  auto q = OpenQuery(con,
                     "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                     "AND TABLE_NAME = :param1 ORDER BY ORDINAL_POSITION",
                     {DbValue(table)});
  std::vector<std::string> out;
  for (; !q->Eof(); q->Next()) out.push_back(q->Field(0).AsString());
  return out;
}

}  // namespace

std::string StammdatenValue(const Query& query, int field) {
  const FieldValue f = query.Field(field);
  if (f.IsNull()) return "(NULL)";
  std::string value;
  switch (f.type()) {
    case FieldType::Single:
    case FieldType::Double:
      value = f.AsString();
      // Has to come before the escaping below: "3,5" becomes "3.5" here, but would otherwise leave
      // as "3#445".
      for (char& c : value)
        if (c == ',') c = '.';
      break;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
      value = FormatDateTimePattern(f.AsDateTime(), "dd.mm.yyyy hh:nn:ss");
      break;
    default:
      value = f.AsString();
  }
  std::string out;
  out.reserve(value.size());
  bool quote = false;
  for (char c : value) {
    switch (c) {
      case '\r': out += "#13"; break;
      case '\n': out += "#10"; break;
      case ';': out += "#59"; break;
      case ',': out += "#44"; break;
      // The doubled quote needs the enclosing pair added at the end: a"b leaves as "a""b".
      case '"': out += "\"\""; quote = true; break;
      default: out += c;
    }
  }
  return quote ? '"' + out + '"' : out;
}

std::string QueryStammdatenCSV(Connection& con, std::string_view table, std::string_view columns,
                               std::size_t* rows) {
  const std::string name = FindTable(con, table);
  if (name.empty())
    throw StammdatenError("Die Tabelle " + std::string(table) + " ist nicht in der Datenbank");
  const std::vector<std::string> known = Columns(con, name);
  std::string select;
  // One unknown column stops the whole export, so a record cannot come out with fewer fields than
  // the header announces.
  for (const std::string& column : SplitText(columns, ',')) {
    const std::string found = FindTableColumn(known, column);
    if (found.empty())
      throw StammdatenError("Die Spalte " + column + " ist nicht in der Tabelle " + std::string(table));
    if (!select.empty()) select += ", ";
    select += QuoteIdentifier(found);
  }
  // Without a column the statement would have an empty select list.
  if (select.empty()) throw StammdatenError("Für die Tabelle " + std::string(table) + " sind keine Spalten freigegeben");
  auto q = OpenOutboundRows(con, "SELECT " + select + " FROM " + QuoteIdentifier(name));
  // The header keeps the configured spelling, while the SELECT uses the database's. Columns
  // "ID,Name" with rows (1, A) and (2, NULL) give "ID,Name;1,A;2,(NULL)"; a table without rows
  // gives the header alone and a count of 0.
  std::string out(columns);
  std::size_t count = 0;
  for (; !q->Eof(); q->Next(), ++count) {
    out += ';';
    for (int i = 0; i < q->FieldCount(); ++i) {
      if (i) out += ',';
      out += StammdatenValue(*q, i);
    }
  }
  // Written only on success; after an exception the caller's variable keeps its old value.
  if (rows) *rows = count;
  return out;
}

}  // namespace vek
