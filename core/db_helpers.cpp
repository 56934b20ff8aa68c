/*
 * Runs SQL statements for the rest of the service and turns fields, texts and column names into
 * the forms callers need. The one-statement routines pass a small bind function to FieldImpl,
 * ExecImpl or RunImpl, which take a connection, set the statement, bind, run, and turn an
 * exception into a log line and an empty or false result. The routines working on a caller's
 * Connection let exceptions through, and a query they return must be released before that
 * connection. The order is the same throughout: statement first, then values, then opening or
 * executing.
 */
#include "core/db_helpers.h"

#include <mysqld_error.h>

#include <cstdio>

#include "core/db_format.h"
#include "core/logfile.h"
#include "platform/text.h"

namespace vek {
namespace {

// Server messages that quote a value of the statement ("Duplicate entry
// '...'", "Incorrect integer value: '...'"): the value is blanked so that
// bound values never reach the log.
std::string MessageForLog(const std::exception& e, bool hasValues) {
  // Without bound values the message stays whole, since the statement is logged in full anyway.
  // Otherwise, for the listed codes, the text between the first two single quotes is replaced:
  // "Duplicate entry 'abc' for key 'name'" becomes "Duplicate entry '...' for key 'name'", which
  // keeps the key name for diagnosis.
  std::string msg = e.what();
  auto* db = dynamic_cast<const DbError*>(&e);
  if (!hasValues || !db) return msg;
  switch (db->code()) {
    case ER_DUP_ENTRY:
    case ER_DUP_ENTRY_WITH_KEY_NAME:
    case ER_TRUNCATED_WRONG_VALUE:
    case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
    case ER_ILLEGAL_VALUE_FOR_TYPE:
    case ER_WRONG_VALUE_FOR_TYPE:
    case ER_WRONG_VALUE:
    case ER_INVALID_CHARACTER_STRING: {
      auto a = msg.find('\'');
      if (a == std::string::npos) break;
      auto b = msg.find('\'', a + 1);
      if (b == std::string::npos) break;
      msg.replace(a + 1, b - a - 1, "...");
      break;
    }
    default:
      break;
  }
  return msg;
}

// Takes the statement as written, with its :param names, so bound values are not part of it;
// hasValues tells MessageForLog whether the server message may quote one.
void LogFailure(std::string_view prefix, std::string_view sql, const std::exception& e,
                bool hasValues) {
  std::string line;
  line.reserve(prefix.size() + sql.size() + 64);
  line.append(prefix).append("\"").append(sql).append(": ").append(MessageForLog(e, hasValues));
  addlogsync(line);
}

template <typename Bind>
std::string FieldImpl(std::string_view prefix, std::string_view sql, bool hasValues, Bind bind,
                      DbPool* pool) {
  // con is declared before q, so the query is destroyed first, also when an exception unwinds the
  // block. An empty result can mean an empty field, no row or a failure; only the log tells the
  // failure apart.
  std::string result;
  try {
    auto con = NewConnection(pool);
    Query q(*con);
    q.SetSQL(sql);
    bind(q);
    q.Open();
    if (q.FieldCount() > 0) result = q.Field(0).AsString();
  } catch (const std::exception& e) {
    LogFailure(prefix, sql, e, hasValues);
    result.clear();
  }
  return result;
}

// True means that no exception was raised; it says nothing about how many rows were changed.
template <typename Bind>
bool ExecImpl(std::string_view prefix, std::string_view sql, bool hasValues, Bind bind,
              DbPool* pool) {
  try {
    auto con = NewConnection(pool);
    Query q(*con);
    q.SetSQL(sql);
    bind(q);
    q.ExecSQL();
    return true;
  } catch (const std::exception& e) {
    LogFailure(prefix, sql, e, hasValues);
    return false;
  }
}

// Each prefix marks in the log which group of routines failed. RunSQL and RunSQLByParams share
// kRun.
constexpr std::string_view kGetField = "Fehler bei Get-SQL Field. ";
constexpr std::string_view kGetFieldByParams = "Fehler bei Get-SQL Field by Params. ";
constexpr std::string_view kExec = "Fehler bei Exec-SQL. ";
constexpr std::string_view kExecByParams = "Fehler bei Exec-SQL by Params. ";
constexpr std::string_view kRun = "Fehler bei SQL Verarbeitung. ";

}  // namespace

// A given pool is used directly and "VEK" is not looked up. When "VEK" is missing, a one-statement
// routine leaves two log lines: the one written here and the one LogFailure writes for the thrown
// DbError.
std::unique_ptr<Connection> NewConnection(DbPool* pool) {
  if (pool) return pool->Acquire();
  auto vek = VekPool();
  if (!vek) {
    addlogsync(" FDManager nicht aktiv");
    throw DbError("Verbindungsdefinition \"VEK\" ist nicht registriert");
  }
  return vek->Acquire();
}

std::unique_ptr<Query> NewQuery(Connection& con) { return std::make_unique<Query>(con); }

std::string GetSQLField(std::string_view sql, DbPool* pool) {
  return FieldImpl(kGetField, sql, false, [](Query&) {}, pool);
}

std::string GetSQLFieldByParams(std::string_view sql, std::string_view valueLines, DbPool* pool) {
  return FieldImpl(kGetFieldByParams, sql, true,
                   [&](Query& q) { q.SetParamLines(valueLines); }, pool);
}

std::string GetSQLFieldByParams(std::string_view sql, const std::vector<DbValue>& values,
                                DbPool* pool) {
  return FieldImpl(kGetFieldByParams, sql, true, [&](Query& q) { q.SetParamList(values); },
                   pool);
}

std::string GetSQLFieldByParams(std::string_view sql, std::initializer_list<DbValue> values,
                                DbPool* pool) {
  return GetSQLFieldByParams(sql, std::vector<DbValue>(values), pool);
}

bool ExecSQL(std::string_view sql, DbPool* pool) {
  return ExecImpl(kExec, sql, false, [](Query&) {}, pool);
}

bool ExecSQLByParams(std::string_view sql, std::string_view valueLines, DbPool* pool) {
  return ExecImpl(kExecByParams, sql, true, [&](Query& q) { q.SetParamLines(valueLines); },
                  pool);
}

bool ExecSQLByParams(std::string_view sql, const std::vector<DbValue>& values, DbPool* pool) {
  return ExecImpl(kExecByParams, sql, true, [&](Query& q) { q.SetParamList(values); }, pool);
}

bool ExecSQLByParams(std::string_view sql, std::initializer_list<DbValue> values, DbPool* pool) {
  return ExecSQLByParams(sql, std::vector<DbValue>(values), pool);
}

namespace {

// An empty result is ambiguous: it comes from a statement without RETURNING, from a returned empty
// value and from a failure. Callers that must know whether a statement ran need ExecSQL or the
// raising routines.
template <typename Bind>
std::string RunImpl(std::string_view sql, bool hasValues, Bind bind, DbPool* pool) {
  std::string result;
  try {
    auto con = NewConnection(pool);
    Query q(*con);
    q.SetSQL(sql);
    bind(q);
    // A plain text search over the whole statement, so the word inside a literal or a column name
    // also selects the Open path.
    if (text::AsciiUpper(sql).find("RETURNING") != std::string::npos) {
      q.Open();
      // The statement has already run at this point, so a first field that cannot be read gives ""
      // without being logged as a failed statement.
      try {
        result = q.Field(0).AsString();
      } catch (const std::exception&) {
        result.clear();
      }
    } else {
      q.ExecSQL();
    }
  } catch (const std::exception& e) {
    LogFailure(kRun, sql, e, hasValues);
    result.clear();
  }
  return result;
}

}  // namespace

std::string RunSQL(std::string_view sql, DbPool* pool) {
  return RunImpl(sql, false, [](Query&) {}, pool);
}

std::string RunSQLByParams(std::string_view sql, const std::vector<DbValue>& values, DbPool* pool) {
  return RunImpl(sql, true, [&](Query& q) { q.SetParamList(values); }, pool);
}

// The query is held by a unique_ptr from the start, so it is freed if SetSQL or Open raises. The
// result depends on con, which has to outlive it.
std::unique_ptr<Query> OpenQuery(Connection& con, std::string_view sql) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->Open();
  return q;
}

std::unique_ptr<Query> OpenQuery(Connection& con, std::string_view sql,
                                 const std::vector<DbValue>& values) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->SetParamList(values);
  q->Open();
  return q;
}

std::unique_ptr<Query> OpenRowStream(Connection& con, std::string_view sql,
                                     const std::vector<DbValue>& values) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->SetParamList(values);
  // Set before Open, because opening is what starts reading the rows.
  q->SetStreaming(true);
  q->Open();
  return q;
}

// Only integers can be inserted, so the arguments add nothing but digits and a minus sign to the
// statement. "id = %d AND t LIKE 'a%%'" with 7 becomes "id = 7 AND t LIKE 'a%'". Too few numbers
// raise DbError, surplus ones are ignored, and a "%" before any other character or at the end is
// copied as it stands.
std::unique_ptr<Query> OpenQueryFmt(Connection& con, std::string_view format,
                                    std::initializer_list<long long> numbers) {
  std::string sql;
  auto next = numbers.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        sql.push_back('%');
        ++i;
        continue;
      }
      if (format[i + 1] == 'd') {
        if (next == numbers.end())
          throw DbError("Format \"" + std::string(format) + "\" passt nicht zu den Argumenten");
        sql += std::to_string(*next++);
        ++i;
        continue;
      }
    }
    sql.push_back(format[i]);
  }
  return OpenQuery(con, sql);
}

// Nothing is caught or logged here; a failure reaches the caller as an exception, so several
// statements on one connection can be abandoned at the first error.
void ExecuteSQL(Connection& con, std::string_view sql) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->ExecSQL();
}

void ExecuteSQL(Connection& con, std::string_view sql, const std::vector<DbValue>& values) {
  auto q = NewQuery(con);
  q->SetSQL(sql);
  q->SetParamList(values);
  q->ExecSQL();
}

bool FieldIsNull(const Query& q, std::string_view field) { return q.Field(field).IsNull(); }

std::string FieldAsStringDef(const Query& q, std::string_view field, std::string_view def) {
  auto f = q.Field(field);
  return f.IsNull() ? std::string(def) : f.AsString();
}

long long FieldAsIntegerDef(const Query& q, std::string_view field, long long def) {
  auto f = q.Field(field);
  return f.IsNull() ? def : f.AsInteger();
}

// Negative values count as false, as does 0; the default applies to NULL alone.
bool FieldAsBooleanDef(const Query& q, std::string_view field, bool def) {
  auto f = q.Field(field);
  return f.IsNull() ? def : f.AsInteger() > 0;
}

std::string FieldFormatFloat(const Query& q, std::string_view field, std::string_view pattern,
                             std::string_view def) {
  auto f = q.Field(field);
  if (f.IsNull()) return std::string(def);
  // The field is read as an integer before formatting, so decimal places in the pattern show
  // zeros: 1234 with "#,##0.00" gives "1.234,00".
  return FormatNumberPattern(static_cast<double>(f.AsInteger()), pattern);
}

std::string FieldFormatDateTime(const Query& q, std::string_view field,
                                std::string_view pattern, std::string_view def) {
  auto f = q.Field(field);
  if (f.IsNull()) return std::string(def);
  return FormatDateTimePattern(f.AsDateTime(), pattern);
}

std::string FieldBoolText(const Query& q, std::string_view field, std::string_view trueText,
                          std::string_view falseText, bool def) {
  return std::string(FieldAsBooleanDef(q, field, def) ? trueText : falseText);
}

// std::tm counts years from 1900 and months from 0, hence the offsets. The fields are written as
// they are, without normalising, so a zeroed std::tm gives "1900-01-00 00:00:00".
std::string DateTimeToSQL(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

// Empty text gives no fields at all, while a lone delimiter gives two empty ones. With ";" the
// text x;"a;b"; gives x, then a;b, then an empty field. A quote is special only as the first
// character of a field, and an unclosed one runs to the end of the text.
std::vector<std::string> SplitText(std::string_view s, char delimiter) {
  std::vector<std::string> out;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    std::string field;
    if (s[i] == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            field.push_back('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.push_back(s[i++]);
      }
    } else {
      std::size_t j = s.find(delimiter, i);
      if (j == std::string_view::npos) j = n;
      field.assign(s.substr(i, j - i));
      i = j;
    }
    out.push_back(std::move(field));
    if (i < n && s[i] == delimiter) {
      ++i;
      // A delimiter at the very end announces one more field, which the loop would not reach
      // because i already equals n.
      if (i == n) out.emplace_back();
    }
  }
  return out;
}

std::vector<std::string> TableColumns(Connection& con, std::string_view table,
                                      std::string* autoIncrement) {
  std::string schemaTest = "DATABASE()";
  std::string_view name = table;
  // A name like "db.table" is split at the first dot and its schema bound as :param2; a plain name
  // is looked up in the connection's current database. Both parts are bound as values, so they
  // need no quoting here.
  if (auto dot = table.find('.'); dot != std::string_view::npos) {
    schemaTest = ":param2";
    name = table.substr(dot + 1);
  }
  auto q = NewQuery(con);
  q->SetSQL("SELECT COLUMN_NAME, EXTRA FROM information_schema.COLUMNS WHERE TABLE_NAME = :param1 AND "
            "TABLE_SCHEMA = " + schemaTest + " ORDER BY ORDINAL_POSITION");
  q->SetParam("param1", name);
  if (schemaTest != "DATABASE()") q->SetParam("param2", table.substr(0, table.find('.')));
  q->Open();
  std::vector<std::string> cols;
  // Cleared before the walk so that a table without such a column, or an unknown table, does not
  // leave the caller's old text in place.
  if (autoIncrement) autoIncrement->clear();
  for (; !q->Eof(); q->Next()) {
    cols.push_back(q->Field(0).AsString());
    if (autoIncrement && text::FindNoCase(q->Field(1).AsString(), "auto_increment") != std::string::npos)
      *autoIncrement = cols.back();
  }
  return cols;
}

// Returns the spelling from columns rather than the caller's, so a non-empty result is known to be
// a real column name and can go on to QuoteIdentifier.
std::string FindTableColumn(const std::vector<std::string>& columns, std::string_view name) {
  for (const auto& c : columns)
    if (text::SameTextAscii(c, name)) return c;
  return {};
}

// Doubling keeps a backtick inside the name from ending the identifier: a`b becomes `a``b`. An
// empty name gives just the two enclosing backticks, so check for an empty FindTableColumn result
// first.
std::string QuoteIdentifier(std::string_view name) {
  std::string out = "`";
  for (char c : name) {
    if (c == '`') out.push_back('`');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

}  // namespace vek
