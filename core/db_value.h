// Values bound to statements, the database error and the field types of
// query results.
#pragma once

#include <concepts>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vek {

// Every failure of the database layer: connect, prepare, execute, binding,
// unknown field names, conversions of field values.
class DbError : public std::runtime_error {
 public:
  explicit DbError(const std::string& message, unsigned code = 0, std::string sqlState = {})
      : std::runtime_error(message), code_(code), sqlState_(std::move(sqlState)) {}
  // Server or client error number (0 for errors of our own).
  unsigned code() const { return code_; }
  const std::string& sqlState() const { return sqlState_; }

 private:
  unsigned code_;
  std::string sqlState_;
};

// One value bound to a statement parameter. Numbers are bound as numbers,
// texts as texts; a value is never written into the statement text.
class DbValue {
 public:
  enum class Kind { Null, Text, Integer, Unsigned, Double, Blob, DateTime, Date };

  DbValue() = default;  // NULL
  DbValue(std::nullptr_t) {}
  DbValue(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}
  DbValue(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}
  DbValue(std::string_view s) : kind_(Kind::Text), text_(s) {}
  DbValue(int v) : kind_(Kind::Integer), int_(v) {}
  DbValue(long v) : kind_(Kind::Integer), int_(v) {}
  DbValue(long long v) : kind_(Kind::Integer), int_(v) {}
  DbValue(unsigned v) : kind_(Kind::Unsigned), int_(static_cast<long long>(v)) {}
  DbValue(unsigned long v) : kind_(Kind::Unsigned), int_(static_cast<long long>(v)) {}
  DbValue(unsigned long long v) : kind_(Kind::Unsigned), int_(static_cast<long long>(v)) {}
  DbValue(double v) : kind_(Kind::Double), double_(v) {}
  // Only a real bool, so that pointers do not turn into flags.
  template <typename B>
    requires std::same_as<B, bool>
  DbValue(B v) : kind_(Kind::Integer), int_(v ? 1 : 0) {}

  static DbValue Null() { return DbValue(); }
  static DbValue Text(std::string_view s) { return DbValue(s); }
  static DbValue Int(long long v) { return DbValue(v); }
  static DbValue Real(double v) { return DbValue(v); }
  // Bytes bound as a binary value (BLOB).
  static DbValue Blob(std::string_view bytes);
  // Date and time from the fields tm_year..tm_sec (tm_isdst is not used).
  static DbValue DateTime(const std::tm& t);
  // Date only (tm_year, tm_mon, tm_mday).
  static DbValue Date(const std::tm& t);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  const std::string& text() const { return text_; }  // Text and Blob
  long long integer() const { return int_; }          // Integer (Unsigned: the bits)
  unsigned long long unsignedInteger() const { return static_cast<unsigned long long>(int_); }
  double real() const { return double_; }
  const std::tm& dateTime() const { return tm_; }     // DateTime and Date

 private:
  Kind kind_ = Kind::Null;
  std::string text_;
  long long int_ = 0;
  double double_ = 0;
  std::tm tm_{};
};

// Field types of a query result, by what the column holds. The JSON writer
// tells floating-point, date-time and 16/32-bit signed integers apart from
// all others (see FieldCategory).
enum class FieldType {
  Text,       // CHAR, VARCHAR, ENUM, SET
  Memo,       // TEXT types, JSON
  Bytes,      // BINARY, VARBINARY
  Blob,       // BLOB types, GEOMETRY
  Boolean,    // TINYINT(1)
  Int8,       // TINYINT
  UInt8,      // TINYINT UNSIGNED
  Int16,      // SMALLINT
  UInt16,     // SMALLINT UNSIGNED, YEAR
  Int32,      // MEDIUMINT, INT
  UInt32,     // MEDIUMINT UNSIGNED, INT UNSIGNED
  AutoInc,    // INT / MEDIUMINT with AUTO_INCREMENT
  Int64,      // BIGINT
  UInt64,     // BIGINT UNSIGNED
  Single,     // FLOAT
  Double,     // DOUBLE
  Decimal,    // DECIMAL
  Date,       // DATE
  Time,       // TIME
  DateTime,   // DATETIME
  TimeStamp,  // TIMESTAMP
  Bit,        // BIT(n)
  Null,       // a column that is always NULL (SELECT NULL)
};

enum class FieldCategory { Float, DateTime, Int16Or32, Other };

// Float: Single, Double. DateTime: DateTime only (TIMESTAMP, DATE and TIME
// are others). Int16Or32: Int16, Int32. Everything else: Other.
FieldCategory CategoryOf(FieldType t);
const char* FieldTypeName(FieldType t);

}  // namespace vek
