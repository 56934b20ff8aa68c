// The database routines every part of the service calls.
//
// One-statement routines (GetSQLField, GetSQLFieldByParams, ExecSQL,
// ExecSQLByParams, RunSQL) take a connection of their own, run one
// statement, give the connection back and never raise: a failure is logged
// through addlogsync as prefix + '"' + statement + ": " + message (values are
// never logged) and gives the empty text or false.
//
// The factory and query routines raise DbError; callers catch and log.
//
// Every routine that takes a connection from a pool takes an optional pool;
// without one the pooled connection definition "VEK" is used.
#pragma once

#include <ctime>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_pool.h"
#include "core/db_query.h"
#include "core/db_value.h"

namespace vek {

// ---- Factory ----

// A new open connection on "VEK" (or on the given pool); the caller owns it.
// Logs " FDManager nicht aktiv" when "VEK" is not registered and then fails.
std::unique_ptr<Connection> NewConnection(DbPool* pool = nullptr);
// A new query on the connection; the caller owns it and frees it before the
// connection.
std::unique_ptr<Query> NewQuery(Connection& con);

// ---- One-statement routines ----

// Text form of the first column of the first row; "" without a row.
std::string GetSQLField(std::string_view sql, DbPool* pool = nullptr);
// The same with a value list: the lines (CR LF, LF or CR) are bound in order
// as text to :param1, :param2, ...
std::string GetSQLFieldByParams(std::string_view sql, std::string_view valueLines,
                                DbPool* pool = nullptr);
// The same with values: values[i] bound to :param<i+1>, each with its own
// type (a text may hold line breaks; numbers are bound as numbers).
std::string GetSQLFieldByParams(std::string_view sql, const std::vector<DbValue>& values,
                                DbPool* pool = nullptr);
std::string GetSQLFieldByParams(std::string_view sql, std::initializer_list<DbValue> values,
                                DbPool* pool = nullptr);

// True when the statement ran.
bool ExecSQL(std::string_view sql, DbPool* pool = nullptr);
bool ExecSQLByParams(std::string_view sql, std::string_view valueLines, DbPool* pool = nullptr);
bool ExecSQLByParams(std::string_view sql, const std::vector<DbValue>& values,
                     DbPool* pool = nullptr);
bool ExecSQLByParams(std::string_view sql, std::initializer_list<DbValue> values,
                     DbPool* pool = nullptr);

// For a statement containing "RETURNING" (any case): the text form of the
// first column of the row it returns; otherwise it is executed and the
// result is "".
std::string RunSQL(std::string_view sql, DbPool* pool = nullptr);
// The same with values: values[i] bound to :param<i+1>, each with its own
// type; a failure is logged like RunSQL's.
std::string RunSQLByParams(std::string_view sql, const std::vector<DbValue>& values,
                           DbPool* pool = nullptr);

// ---- Routines on a connection the caller holds (they raise) ----

// A new query with the statement, open and on its first row.
std::unique_ptr<Query> OpenQuery(Connection& con, std::string_view sql);
// The same with values bound to :param1, :param2, ...
std::unique_ptr<Query> OpenQuery(Connection& con, std::string_view sql,
                                 const std::vector<DbValue>& values);
// A new query whose rows are read one at a time (Query::SetStreaming), open
// and on its first row; values bound to :param1, :param2, ... The
// connection serves no other statement until the rows have been walked.
std::unique_ptr<Query> OpenRowStream(Connection& con, std::string_view sql,
                                     const std::vector<DbValue>& values = {});
// The statement formatted from a pattern whose "%d" take the integers in
// order ("%%" is a percent sign); texts go in as named parameters, set on
// the query before it is opened again, or through OpenQuery with values.
std::unique_ptr<Query> OpenQueryFmt(Connection& con, std::string_view format,
                                    std::initializer_list<long long> numbers);
// Runs one statement through a temporary query.
void ExecuteSQL(Connection& con, std::string_view sql);
void ExecuteSQL(Connection& con, std::string_view sql, const std::vector<DbValue>& values);

// ---- Fields of the current row (an unknown name raises) ----

bool FieldIsNull(const Query& q, std::string_view field);
// The default when NULL or when there is no row, else the text form.
std::string FieldAsStringDef(const Query& q, std::string_view field, std::string_view def);
long long FieldAsIntegerDef(const Query& q, std::string_view field, long long def);
// The default when NULL, else whether the integer value is above 0.
bool FieldAsBooleanDef(const Query& q, std::string_view field, bool def);
// The default when NULL, else the value as a whole number (rounded) written
// with the number pattern (see FormatNumberPattern).
std::string FieldFormatFloat(const Query& q, std::string_view field, std::string_view pattern,
                             std::string_view def);
// The default when NULL, else the date and time written with the pattern.
std::string FieldFormatDateTime(const Query& q, std::string_view field,
                                std::string_view pattern, std::string_view def);
std::string FieldBoolText(const Query& q, std::string_view field, std::string_view trueText,
                          std::string_view falseText, bool def);

// ---- Text routines ----

// "yyyy-mm-dd hh:nn:ss".
std::string DateTimeToSQL(const std::tm& t);
// Fields between the delimiter; a field beginning with '"' runs to its
// closing quote ("" inside stands for one), the quotes removed; blanks stay.
std::vector<std::string> SplitText(std::string_view text, char delimiter);

// ---- Table metadata ----

// Column names of a table of the current database, in table order, as the
// database spells them; empty when there is no such table. autoIncrement,
// when given, gets the table's auto-increment column ("" without one).
std::vector<std::string> TableColumns(Connection& con, std::string_view table,
                                      std::string* autoIncrement = nullptr);
// The table's spelling of a column name compared ignoring case; "" when the
// table has no such column.
std::string FindTableColumn(const std::vector<std::string>& columns, std::string_view name);
// A name in backticks (backticks inside doubled), for column and table names
// checked against the table's columns.
std::string QuoteIdentifier(std::string_view name);

}  // namespace vek
