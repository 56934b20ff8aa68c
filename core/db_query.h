// One statement on one connection, with named parameters and a result that
// is read in full when the statement runs: rows can be walked while other
// statements run on the same connection (nested blocks of a page).
//
//   auto q = NewQuery(*con);
//   q->SetSQL("SELECT NAME, WERT FROM OPTIONEN WHERE NAME = :name");
//   q->SetParam("name", "STATUS3FARBE");
//   q->Open();
//   for (; !q->Eof(); q->Next()) use(q->Field("WERT").AsString());
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_params.h"
#include "core/db_rowstore.h"
#include "core/db_value.h"

struct st_mysql_res;
struct st_mysql_rows;
struct st_mysql_stmt;
struct st_mysql_field;

namespace vek {

class Connection;
namespace detail {
struct ParsedText;
struct ResultBinds;
struct RowStream;
}  // namespace detail

struct FieldInfo {
  std::string name;      // as the server reports it (alias, case kept)
  std::string orgName;   // column of the table, when there is one
  std::string table;     // table alias, when there is one
  FieldType type = FieldType::Text;
  unsigned long length = 0;  // display length as the server reports it
  unsigned decimals = 0;
};

// A cell of the current row. Raw values keep the server's plain forms:
// integers in decimal, numbers with ".", dates "yyyy-mm-dd", date-times
// "yyyy-mm-dd hh:mm:ss[.ffffff]", times "[-]h:mm:ss[.ffffff]", texts and bytes
// as stored. A date of all zeros reads as NULL. A FieldValue points into its
// query's result: it is valid until the query runs again or is closed.
class FieldValue {
 public:
  // data nullptr: NULL.
  FieldValue(const FieldInfo& info, const char* data, std::size_t size)
      : info_(&info), data_(data), size_(size) {}

  const FieldInfo& info() const { return *info_; }
  const std::string& name() const { return info_->name; }
  FieldType type() const { return info_->type; }

  // NULL, also when the query has no current row.
  bool IsNull() const { return data_ == nullptr; }
  // The text form: NULL gives the empty text; integers in decimal; other
  // numbers with the decimal comma (DECIMAL without trailing zeros);
  // DATETIME and TIMESTAMP "dd.mm.yyyy hh:nn:ss" (the date alone at
  // midnight), DATE "dd.mm.yyyy", TIME "hh:nn:ss"; a TINYINT(1) as its
  // number ("1", "0"); BIT as a number; texts and bytes as stored.
  std::string AsString() const;
  // AsString() appended to out (no text of its own made on the way).
  void AppendString(std::string& out) const {
    if (!data_) return;
    if (KeepsRawText(info_->type)) out.append(data_, size_);
    else AppendFormatted(out);
  }
  // Whole number; numbers with a fraction are rounded (half to even); texts
  // must be a whole number. NULL gives 0. Raises DbError otherwise.
  long long AsInteger() const;
  double AsFloat() const;       // NULL gives 0; texts with "," or "."
  bool AsBoolean() const;       // AsInteger() > 0
  // Date and time fields (and texts in German or ISO form); NULL gives a
  // zeroed std::tm. tm_isdst is -1.
  std::tm AsDateTime() const;
  // Fractional seconds of a date-time or time value (microseconds).
  int Microseconds() const;
  // The raw value (empty for NULL).
  std::string Raw() const { return std::string(RawView()); }
  std::string_view RawView() const { return data_ ? std::string_view(data_, size_) : std::string_view(); }

 private:
  // Whether the text form of a type is its raw value as stored.
  static bool KeepsRawText(FieldType t) {
    switch (t) {
      case FieldType::Decimal:
      case FieldType::Date:
      case FieldType::DateTime:
      case FieldType::TimeStamp:
      case FieldType::Single:
      case FieldType::Double:
      case FieldType::Bit:
      case FieldType::Time:
        return false;
      default:
        return true;
    }
  }
  // AppendString of the types whose text form is not their raw value.
  void AppendFormatted(std::string& out) const;

  const FieldInfo* info_;
  const char* data_;
  std::size_t size_;
};

class Query {
 public:
  explicit Query(Connection& con);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Connection& connection() const { return *con_; }

  // Sets the statement; closes the query and forgets earlier parameter values.
  void SetSQL(std::string_view sql);
  // Sets a statement whose bare "?" markers take the values in order (a
  // generated statement: ":name" is not read). Raises DbError when the
  // numbers of markers and values differ.
  void SetSQLPositional(std::string_view sql, const std::vector<DbValue>& values);
  const std::string& SQL() const;
  // Distinct parameter names of the statement, in order of first use.
  const std::vector<std::string>& ParamNames() const;
  bool HasParam(std::string_view name) const;
  // Binds a value to every place of the named parameter (ignoring case).
  // Raises DbError "Parameter "name" nicht gefunden" when the statement has
  // no such parameter.
  void SetParam(std::string_view name, DbValue value);
  // Binds values[i] to ":param<i+1>" (the value-list rule).
  void SetParamList(const std::vector<DbValue>& values);
  // Every line of the value list as text to ":param1", ":param2", ...
  void SetParamLines(std::string_view lines);
  void ClearParams();

  // Runs a statement that gives a result set (SELECT, ... RETURNING, CALL)
  // and stands on its first row. Raises when the statement fails or gives
  // no result set, or when a parameter has no value.
  void Open();
  // Runs a statement; rows of a result set it may give are kept as by Open.
  void ExecSQL();
  void Close();
  bool Active() const { return active_; }

  // Whether the statement may be kept on the connection and only executed
  // when it runs again (the default). A statement whose best plan depends
  // on its values, such as the next rows after a key that moves on with
  // every run, is better prepared anew each time: the server may run a kept
  // one on a plan that reads from the start of the index every time, once
  // another statement on the same table ran in between.
  void SetKeepStatement(bool keep) { keep_ = keep; }
  // Whether a statement without parameters goes to the server prepared too
  // (and is kept as any other): one that runs again and again is then only
  // executed, not read and planned anew each time. Off by default: such a
  // statement is sent as text.
  void SetPrepared(bool on) { prepared_ = on; }

  // Whether Open reads the rows from the server one at a time as Next()
  // moves on, holding only the current row whatever the size of the result
  // (off by default). While rows are left the connection serves no other
  // statement: walk them to the end, or Close, before the next statement on
  // it. RecordCount, IsEmpty and RecNo then tell only whether there is a
  // current row, and First does not go back. The values are the same as
  // with the rows read in full.
  void SetStreaming(bool on) { streaming_ = on; }

  std::uint64_t RowsAffected() const { return rowsAffected_; }
  std::uint64_t LastInsertId() const { return lastInsertId_; }

  // Rows.
  bool Eof() const { return !active_ || row_ >= rowCount_; }
  bool IsEmpty() const { return rowCount_ == 0; }
  void Next();
  void First() { row_ = 0; }
  std::size_t RecordCount() const { return rowCount_; }
  std::size_t RecNo() const { return row_; }

  // Fields.
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<FieldInfo>& Fields() const { return fields_; }
  // Index of a field by name (ignoring case), -1 when there is none.
  int FieldIndex(std::string_view name) const;
  // Raises DbError "Feld "name" nicht gefunden" for a name that is not a
  // field of the result.
  FieldValue Field(std::string_view name) const;
  FieldValue Field(int index) const;

 private:
  // Field(int) where the current row's cells are not at hand already (and
  // its errors).
  FieldValue FieldRead(int index) const;
  // A cell of the result: its bytes (nullptr for NULL) and their number.
  struct Cell {
    const char* data;
    std::size_t size;
  };

  void Run(bool needResult);
  void BindResults(st_mysql_stmt* st, st_mysql_field* fs, unsigned nf, detail::ResultBinds& b);
  // Reads the statement's next row off the connection: its values' text
  // forms added as one row (rows_, rowStarts_, cellEnds_); false at the end
  // of the rows.
  bool FetchRow(st_mysql_stmt* st, detail::ResultBinds& b);
  void NextStreamRow();
  // Ends a result read row by row (nothing without one).
  void EndStream();
  void RunText();
  // The cells of the current row into rowCells_ (either road).
  void ReadRow() const;
  void RunPrepared();
  void Reset();

  const ParsedStatement& Parsed() const;

  Connection* con_;
  // The statement and its parameters as read (shared with the
  // connection's texts read before); nullptr before SetSQL.
  std::shared_ptr<const detail::ParsedText> parsed_;
  std::vector<std::optional<DbValue>> values_;  // per distinct name
  bool active_ = false;
  bool keep_ = true;
  bool prepared_ = false;
  bool streaming_ = false;
  std::unique_ptr<detail::RowStream> stream_;
  std::vector<FieldInfo> fields_;
  // A prepared statement's rows, read off the connection as they come (the
  // client library stores none of them): their values' text forms one
  // after the other, a row in one piece (rows_), where each row begins,
  // and per cell the end of its value counted from its row's beginning
  // (kNullCell set for NULL). Eight bytes a row and four a cell beside
  // the values, less than the client library's own store of a text result.
  static constexpr std::uint32_t kNullCell = 0x80000000u;
  detail::RowStore rows_;
  std::vector<const char*> rowStarts_;
  std::vector<std::uint32_t> cellEnds_;
  // A text-protocol result stays in the client library's store (result_):
  // the place of each row there. The cells of the row last read (either
  // road) point into that store or into rows_. (A cell per value of the
  // whole result would cost a third as much again as the values themselves
  // on a list of thousands.)
  std::vector<st_mysql_rows*> textRows_;
  mutable std::size_t cellsRow_ = static_cast<std::size_t>(-1);
  mutable std::vector<Cell> rowCells_;
  std::size_t rowCount_ = 0;
  st_mysql_res* result_ = nullptr;
  std::size_t row_ = 0;
  std::uint64_t rowsAffected_ = 0;
  std::uint64_t lastInsertId_ = 0;
};

// The cells of the current row read already: one look, no call (a row
// template asks for every cell of every row).
inline FieldValue Query::Field(int index) const {
  const auto i = static_cast<std::size_t>(index);
  if (cellsRow_ == row_ && row_ < rowCount_ && i < fields_.size())
    return FieldValue(fields_[i], rowCells_[i].data, rowCells_[i].size);
  return FieldRead(index);
}

}  // namespace vek
