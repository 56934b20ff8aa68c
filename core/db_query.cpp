#include "core/db_query.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/db_pool.h"
#include "core/db_stmtcache.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {
namespace {

constexpr unsigned kBinaryCharset = 63;
// Room per text or bytes column for the rows of a prepared statement, read
// off the connection one at a time (a longer value is fetched on its own).
constexpr unsigned long kBytesPerColumn = 4096;

FieldType TypeOf(const MYSQL_FIELD& f) {
  const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
  const bool autoInc = (f.flags & AUTO_INCREMENT_FLAG) != 0;
  switch (f.type) {
    case MYSQL_TYPE_TINY:
      if (f.length == 1) return FieldType::Boolean;
      return isUnsigned ? FieldType::UInt8 : FieldType::Int8;
    case MYSQL_TYPE_SHORT:
      return isUnsigned ? FieldType::UInt16 : FieldType::Int16;
    case MYSQL_TYPE_YEAR:
      return FieldType::UInt16;
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
      if (isUnsigned) return FieldType::UInt32;
      return autoInc ? FieldType::AutoInc : FieldType::Int32;
    case MYSQL_TYPE_LONGLONG:
      return isUnsigned ? FieldType::UInt64 : FieldType::Int64;
    case MYSQL_TYPE_FLOAT:
      return FieldType::Single;
    case MYSQL_TYPE_DOUBLE:
      return FieldType::Double;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      return FieldType::Decimal;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
      return FieldType::Date;
    case MYSQL_TYPE_TIME:
      return FieldType::Time;
    case MYSQL_TYPE_DATETIME:
      return FieldType::DateTime;
    case MYSQL_TYPE_TIMESTAMP:
      return FieldType::TimeStamp;
    case MYSQL_TYPE_BIT:
      return FieldType::Bit;
    case MYSQL_TYPE_NULL:
      return FieldType::Null;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
      return f.charsetnr == kBinaryCharset ? FieldType::Blob : FieldType::Memo;
    case MYSQL_TYPE_JSON:
      return FieldType::Memo;
    case MYSQL_TYPE_GEOMETRY:
      return FieldType::Blob;
    default:  // CHAR, VARCHAR, ENUM, SET
      return f.charsetnr == kBinaryCharset ? FieldType::Bytes : FieldType::Text;
  }
}

bool IsDateKind(FieldType t) {
  return t == FieldType::Date || t == FieldType::DateTime || t == FieldType::TimeStamp;
}

bool IsIntegerKind(FieldType t) {
  switch (t) {
    case FieldType::Boolean:
    case FieldType::Int8:
    case FieldType::UInt8:
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
    case FieldType::UInt32:
    case FieldType::AutoInc:
    case FieldType::Int64:
    case FieldType::UInt64:
      return true;
    default:
      return false;
  }
}

bool IsZeroDate(std::string_view raw) { return raw.substr(0, 10) == "0000-00-00"; }

// Room for the text form of a value that is neither text nor bytes.
constexpr std::size_t kValueRoom = 64;

// The server's plain text form of a date, time or date-time value, written
// to out (at most kValueRoom bytes); its length.
std::size_t WriteTimeRaw(char* out, const MYSQL_TIME& t, FieldType type) {
  // v in decimal, zeros before it up to width digits. (The binary
  // protocol's parts are at most a few digits each: the whole stays well
  // inside kValueRoom.)
  auto put = [](char* w, unsigned long long v, int width) {
    if (v < 100 && width == 2) {
      w[0] = static_cast<char>('0' + v / 10);
      w[1] = static_cast<char>('0' + v % 10);
      return w + 2;
    }
    char digits[24];
    char* e = std::to_chars(digits, digits + sizeof digits, v).ptr;
    for (auto n = e - digits; n < width; ++n) *w++ = '0';
    std::memcpy(w, digits, static_cast<std::size_t>(e - digits));
    return w + (e - digits);
  };
  char* w = out;
  if (type == FieldType::Time) {
    if (t.neg) *w++ = '-';
    w = put(w, t.hour + 24ull * t.day, 2);
  } else {
    w = put(w, t.year, 4);
    *w++ = '-';
    w = put(w, t.month, 2);
    *w++ = '-';
    w = put(w, t.day, 2);
    if (type == FieldType::Date) return static_cast<std::size_t>(w - out);
    *w++ = ' ';
    w = put(w, t.hour, 2);
  }
  *w++ = ':';
  w = put(w, t.minute, 2);
  *w++ = ':';
  w = put(w, t.second, 2);
  if (t.second_part) {
    *w++ = '.';
    w = put(w, t.second_part, 6);
  }
  return static_cast<std::size_t>(w - out);
}

template <typename T>
std::string ShortestNumber(T v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

bool ParseLong(std::string_view s, long long& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  if (r.ec == std::errc() && r.ptr == s.data() + s.size()) return true;
  unsigned long long u = 0;
  auto ru = std::from_chars(s.data(), s.data() + s.size(), u);
  if (ru.ec == std::errc() && ru.ptr == s.data() + s.size()) {
    out = static_cast<long long>(u);
    return true;
  }
  return false;
}

bool ParseDouble(std::string_view s, double& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

unsigned long long BitValue(std::string_view bytes) {
  unsigned long long v = 0;
  for (unsigned char c : bytes) v = (v << 8) | c;
  return v;
}

long long RoundHalfEven(double d) {
  double r = std::nearbyint(d);
  if (!(r >= -9.2e18 && r <= 9.2e18)) throw DbError("Zahl außerhalb des Bereichs: " + ShortestNumber(d));
  return static_cast<long long>(r);
}

// The two forms the server sends for DATE and DATETIME, "yyyy-mm-dd" and
// "yyyy-mm-dd hh:mm:ss", read digit by digit (what sscanf below reads from
// them); false for every other text.
// s is "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss", digits where the form has them
// (every place looked at, no branch per place).
bool IsPlainIsoForm(std::string_view s) {
  if (s.size() != 10 && s.size() != 19) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto digit = [p](std::size_t i) { return static_cast<unsigned>(p[i] - '0') <= 9; };
  const bool date = digit(0) & digit(1) & digit(2) & digit(3) & (p[4] == '-') & digit(5) &
                    digit(6) & (p[7] == '-') & digit(8) & digit(9);
  if (!date || s.size() == 10) return date;
  return (p[10] == ' ') & digit(11) & digit(12) & (p[13] == ':') & digit(14) & digit(15) &
         (p[16] == ':') & digit(17) & digit(18);
}

bool ReadPlainIso(std::string_view s, unsigned& y, unsigned& mo, unsigned& d, unsigned& h,
                  unsigned& mi, unsigned& se) {
  if (!IsPlainIsoForm(s)) return false;
  auto number = [&](std::size_t at, std::size_t digits) {
    unsigned v = 0;
    for (std::size_t i = at; i < at + digits; ++i) v = v * 10 + static_cast<unsigned>(s[i] - '0');
    return v;
  };
  y = number(0, 4);
  mo = number(5, 2);
  d = number(8, 2);
  if (s.size() > 10) {
    h = number(11, 2);
    mi = number(14, 2);
    se = number(17, 2);
  }
  return true;
}

// "yyyy-mm-dd[ hh:mm:ss[.ffffff]]" -> tm (fractions dropped).
bool ParseIsoDateTime(std::string_view s, std::tm& tm, int* micros = nullptr) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  if (!ReadPlainIso(s, y, mo, d, h, mi, se)) {
    unsigned long frac = 0;
    std::string z(s);
    int n = std::sscanf(z.c_str(), "%4u-%2u-%2u %2u:%2u:%2u.%6lu", &y, &mo, &d, &h, &mi, &se, &frac);
    if (n != 3 && n < 5) return false;
  }
  tm = std::tm{};
  tm.tm_year = static_cast<int>(y) - 1900;
  tm.tm_mon = static_cast<int>(mo) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(h);
  tm.tm_min = static_cast<int>(mi);
  tm.tm_sec = static_cast<int>(se);
  tm.tm_isdst = -1;
  if (micros) {
    auto dot = s.find('.');
    if (dot != std::string_view::npos) {
      std::string f(s.substr(dot + 1));
      f.resize(6, '0');
      *micros = std::atoi(f.c_str());
    } else {
      *micros = 0;
    }
  }
  return true;
}

// The descriptions of a result's columns.
std::vector<FieldInfo> FieldInfos(const MYSQL_FIELD* fs, unsigned nf) {
  std::vector<FieldInfo> out;
  out.reserve(nf);
  for (unsigned i = 0; i < nf; ++i) {
    FieldInfo fi;
    fi.name.assign(fs[i].name, fs[i].name_length);
    fi.orgName.assign(fs[i].org_name, fs[i].org_name_length);
    fi.table.assign(fs[i].table, fs[i].table_length);
    fi.type = TypeOf(fs[i]);
    fi.length = fs[i].length;
    fi.decimals = fs[i].decimals;
    out.push_back(std::move(fi));
  }
  return out;
}

}  // namespace

FieldCategory CategoryOf(FieldType t) {
  switch (t) {
    case FieldType::Single:
    case FieldType::Double:
      return FieldCategory::Float;
    case FieldType::DateTime:
      return FieldCategory::DateTime;
    case FieldType::Int16:
    case FieldType::Int32:
      return FieldCategory::Int16Or32;
    default:
      return FieldCategory::Other;
  }
}

const char* FieldTypeName(FieldType t) {
  switch (t) {
    case FieldType::Text: return "Text";
    case FieldType::Memo: return "Memo";
    case FieldType::Bytes: return "Bytes";
    case FieldType::Blob: return "Blob";
    case FieldType::Boolean: return "Boolean";
    case FieldType::Int8: return "Int8";
    case FieldType::UInt8: return "UInt8";
    case FieldType::Int16: return "Int16";
    case FieldType::UInt16: return "UInt16";
    case FieldType::Int32: return "Int32";
    case FieldType::UInt32: return "UInt32";
    case FieldType::AutoInc: return "AutoInc";
    case FieldType::Int64: return "Int64";
    case FieldType::UInt64: return "UInt64";
    case FieldType::Single: return "Single";
    case FieldType::Double: return "Double";
    case FieldType::Decimal: return "Decimal";
    case FieldType::Date: return "Date";
    case FieldType::Time: return "Time";
    case FieldType::DateTime: return "DateTime";
    case FieldType::TimeStamp: return "TimeStamp";
    case FieldType::Bit: return "Bit";
    case FieldType::Null: return "Null";
  }
  return "?";
}

DbValue DbValue::Blob(std::string_view bytes) {
  DbValue v(bytes);
  v.kind_ = Kind::Blob;
  return v;
}

DbValue DbValue::DateTime(const std::tm& t) {
  DbValue v;
  v.kind_ = Kind::DateTime;
  v.tm_ = t;
  return v;
}

DbValue DbValue::Date(const std::tm& t) {
  DbValue v;
  v.kind_ = Kind::Date;
  v.tm_ = t;
  return v;
}

// ---- FieldValue ----

namespace {

// A DECIMAL as a number: no trailing zeros after the decimal comma.
void AppendDecimal(std::string& out, std::string_view raw) {
  const std::size_t start = out.size();
  out.append(raw);
  if (auto dot = raw.find('.'); dot != std::string_view::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    else out[start + dot] = ',';
  }
  if (std::string_view(out).substr(start) == "-0") out.replace(start, std::string::npos, "0");
}

// "yyyy-mm-dd[ hh:mm:ss]" as german::FormatDate / FormatDateTime write the
// value it reads: "dd.mm.yyyy[ hh:nn:ss]", the time left out at midnight
// (and for a date alone). False, with nothing written, for other forms.
bool AppendGermanFromPlainIso(std::string& out, std::string_view raw, bool dateOnly) {
  if (!IsPlainIsoForm(raw)) return false;
  const char* r = raw.data();
  // (the time's digits, all of '0'..'9', or together to '0' only at midnight)
  const bool withTime =
      !dateOnly && raw.size() > 10 && (r[11] | r[12] | r[14] | r[15] | r[17] | r[18]) != '0';
  char buf[19];
  buf[0] = r[8];
  buf[1] = r[9];
  buf[2] = '.';
  buf[3] = r[5];
  buf[4] = r[6];
  buf[5] = '.';
  std::memcpy(buf + 6, r, 4);
  std::size_t n = 10;
  if (withTime) {
    std::memcpy(buf + 10, r + 10, 9);
    n = 19;
  }
  out.append(buf, n);
  return true;
}

}  // namespace

void FieldValue::AppendFormatted(std::string& out) const {
  const std::string_view raw = RawView();
  switch (info_->type) {
    case FieldType::Decimal:
      AppendDecimal(out, raw);
      return;
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::TimeStamp:
      if (AppendGermanFromPlainIso(out, raw, info_->type == FieldType::Date)) return;
      out += AsString();
      return;
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Bit:
    case FieldType::Time:
      out += AsString();
      return;
    default:
      out.append(raw);
      return;
  }
}

std::string FieldValue::AsString() const {
  if (IsNull()) return {};
  const std::string_view raw = RawView();
  switch (info_->type) {
    case FieldType::Single:
    case FieldType::Double: {
      double d = 0;
      if (ParseDouble(raw, d)) return german::FormatFloat(d);
      return std::string(raw);
    }
    case FieldType::Decimal: {
      std::string s;
      AppendDecimal(s, raw);
      return s;
    }
    case FieldType::Bit:
      return std::to_string(BitValue(raw));
    case FieldType::Date: {
      std::string s;
      if (AppendGermanFromPlainIso(s, raw, true)) return s;
      std::tm tm{};
      if (ParseIsoDateTime(raw, tm)) return german::FormatDate(tm);
      return std::string(raw);
    }
    case FieldType::DateTime:
    case FieldType::TimeStamp: {
      std::string s;
      if (AppendGermanFromPlainIso(s, raw, false)) return s;
      std::tm tm{};
      if (ParseIsoDateTime(raw, tm)) return german::FormatDateTime(tm);
      return std::string(raw);
    }
    case FieldType::Time: {
      auto dot = raw.find('.');
      return std::string(dot == std::string_view::npos ? raw : raw.substr(0, dot));
    }
    default:
      return std::string(raw);
  }
}

long long FieldValue::AsInteger() const {
  if (IsNull()) return 0;
  const std::string_view raw = RawView();
  long long v = 0;
  double d = 0;
  switch (info_->type) {
    case FieldType::Single:
    case FieldType::Double:
    case FieldType::Decimal:
      if (ParseDouble(raw, d)) return RoundHalfEven(d);
      break;
    case FieldType::Bit:
      return static_cast<long long>(BitValue(raw));
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::TimeStamp:
      break;
    default:
      if (ParseLong(raw, v)) return v;
      if (!IsIntegerKind(info_->type)) {
        std::string_view s = raw;
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
        if (ParseLong(s, v)) return v;
      }
      break;
  }
  throw DbError("'" + AsString() + "' ist kein gültiger Integerwert");
}

double FieldValue::AsFloat() const {
  if (IsNull()) return 0;
  const std::string_view raw = RawView();
  double d = 0;
  if (info_->type == FieldType::Bit) return static_cast<double>(BitValue(raw));
  if (!IsDateKind(info_->type) && info_->type != FieldType::Time) {
    if (ParseDouble(raw, d)) return d;
    if (auto p = german::ParseFloat(raw)) return *p;
  }
  throw DbError("'" + AsString() + "' ist kein gültiger Gleitkommawert");
}

bool FieldValue::AsBoolean() const { return AsInteger() > 0; }

std::tm FieldValue::AsDateTime() const {
  std::tm tm{};
  tm.tm_isdst = -1;
  if (IsNull()) return tm;
  const std::string_view raw = RawView();
  if (info_->type == FieldType::Time) {
    int h = 0, m = 0, s = 0;
    const std::string z(raw);
    if (std::sscanf(z.c_str(), "%d:%d:%d", &h, &m, &s) == 3) {
      // A time alone lies on the zero day of the date-time scale, 30.12.1899.
      tm.tm_year = -1;
      tm.tm_mon = 11;
      tm.tm_mday = 30;
      tm.tm_hour = h;
      tm.tm_min = m;
      tm.tm_sec = s;
      return tm;
    }
  } else if (IsDateKind(info_->type)) {
    if (ParseIsoDateTime(raw, tm)) return tm;
  } else if (!IsIntegerKind(info_->type)) {
    if (auto g = german::ParseDateTime(raw)) {
      tm = *g;
      tm.tm_isdst = -1;
      return tm;
    }
    if (ParseIsoDateTime(raw, tm)) return tm;
  }
  throw DbError("'" + AsString() + "' ist kein gültiges Datum");
}

int FieldValue::Microseconds() const {
  if (IsNull()) return 0;
  const std::string_view raw = RawView();
  auto dot = raw.find('.');
  if (dot == std::string_view::npos || !(IsDateKind(info_->type) || info_->type == FieldType::Time))
    return 0;
  std::string f(raw.substr(dot + 1));
  f.resize(6, '0');
  return std::atoi(f.c_str());
}

namespace {

// The buffers of one result column; texts and bytes go to a buffer shared
// by all columns.
struct ResultSlot {
  unsigned long long integer;
  float single;
  double real;
  MYSQL_TIME time;
  unsigned long length;
  my_bool isNull;
  my_bool error;
  std::size_t bytesAt;
  std::size_t bytesSize;
};

}  // namespace

// The result buffers of a prepared statement: one bind per column by kind
// (integers, floats, date/time, bytes), texts and bytes in one buffer
// shared by all columns.
struct detail::ResultBinds {
  std::vector<MYSQL_BIND> results;
  std::vector<ResultSlot> resultSlots;
  std::string bytes;
};

// A result read row by row (Query::SetStreaming): the statement it comes
// from (prepared road) and its own result buffers.
struct detail::RowStream {
  MYSQL_STMT* st = nullptr;
  ResultBinds binds;
  // Where the statement goes back after its rows (nullptr: closed), its
  // text, and whether it was kept before or goes on trial.
  StatementCache* keepIn = nullptr;
  std::shared_ptr<const ParsedText> text;
  bool wasKept = false;
};

// ---- Query ----

Query::Query(Connection& con) : con_(&con) {}
Query::~Query() { Reset(); }

void Query::Reset() {
  EndStream();
  active_ = false;
  fields_.clear();
  rowStarts_.clear();
  cellEnds_.clear();
  rows_.Clear(false);
  textRows_.clear();
  cellsRow_ = static_cast<std::size_t>(-1);
  rowCount_ = 0;
  if (result_) {
    mysql_free_result(result_);
    result_ = nullptr;
  }
  row_ = 0;
}

void Query::SetSQL(std::string_view sql) {
  Close();
  const bool backslashEscapes = (con_->handle()->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
  parsed_ = con_->Statements().Parse(sql, backslashEscapes);
  values_.assign(parsed_->parsed.names.size(), std::nullopt);
}

void Query::SetSQLPositional(std::string_view sql, const std::vector<DbValue>& values) {
  Close();
  const bool backslashEscapes = (con_->handle()->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
  parsed_ = con_->Statements().Parse(sql, backslashEscapes, true);
  const std::size_t markers = parsed_->parsed.markers.size();
  if (markers != values.size()) {
    parsed_.reset();
    values_.clear();
    throw DbError("Die SQL-Anweisung hat " + std::to_string(markers) + " Parameter (?), " +
                  std::to_string(values.size()) + " Werte angegeben");
  }
  values_.assign(values.begin(), values.end());
}

const ParsedStatement& Query::Parsed() const {
  static const ParsedStatement kNone;
  return parsed_ ? parsed_->parsed : kNone;
}

const std::string& Query::SQL() const {
  static const std::string kNone;
  return parsed_ ? parsed_->sql : kNone;
}

const std::vector<std::string>& Query::ParamNames() const { return Parsed().names; }

bool Query::HasParam(std::string_view name) const {
  for (const auto& n : Parsed().names)
    if (text::SameTextAscii(n, name)) return true;
  return false;
}

void Query::SetParam(std::string_view name, DbValue value) {
  for (std::size_t i = 0; i < Parsed().names.size(); ++i) {
    if (text::SameTextAscii(Parsed().names[i], name)) {
      values_[i] = std::move(value);
      return;
    }
  }
  throw DbError("Parameter \"" + std::string(name) + "\" nicht gefunden");
}

void Query::SetParamList(const std::vector<DbValue>& values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    SetParam("param" + std::to_string(i + 1), values[i]);
}

void Query::SetParamLines(std::string_view lines) {
  auto list = SplitValueLines(lines);
  for (std::size_t i = 0; i < list.size(); ++i)
    SetParam("param" + std::to_string(i + 1), DbValue(std::move(list[i])));
}

void Query::ClearParams() { values_.assign(Parsed().names.size(), std::nullopt); }

void Query::Close() { Reset(); }

void Query::Next() {
  if (stream_) {
    NextStreamRow();
    return;
  }
  if (row_ < rowCount_) ++row_;
}

void Query::NextStreamRow() {
  rows_.Clear(true);
  rowStarts_.clear();
  cellEnds_.clear();
  cellsRow_ = static_cast<std::size_t>(-1);
  if (stream_->st) {
    bool more = false;
    try {
      more = FetchRow(stream_->st, stream_->binds);
    } catch (...) {
      stream_->keepIn = nullptr;  // a statement that failed is not used again
      throw;
    }
    if (!more) {
      rowCount_ = 0;
      EndStream();
      return;
    }
  } else {
    MYSQL_ROW r = mysql_fetch_row(result_);
    if (!r) {
      if (mysql_errno(con_->handle()) != 0) con_->RaiseLastError();
      rowCount_ = 0;
      EndStream();
      return;
    }
    unsigned long* len = mysql_fetch_lengths(result_);
    const std::size_t nf = fields_.size();
    rowCells_.resize(nf);
    for (std::size_t i = 0; i < nf; ++i) {
      Cell c{r[i], r[i] ? len[i] : 0};
      if (c.data && IsDateKind(fields_[i].type) && IsZeroDate({c.data, c.size})) c.data = nullptr;
      rowCells_[i] = c;
    }
    cellsRow_ = 0;
  }
  row_ = 0;
  rowCount_ = 1;
}

void Query::EndStream() {
  if (!stream_) return;
  std::unique_ptr<detail::RowStream> stream = std::move(stream_);
  MYSQL* m = con_->handle();
  // The rows not read yet and any further results are read off the
  // connection, so that it serves the next statement.
  bool clean = true;
  if (stream->st) {
    MYSQL_STMT* st = stream->st;
    mysql_stmt_free_result(st);
    while (clean && mysql_stmt_more_results(st)) {
      if (mysql_stmt_next_result(st) > 0) clean = false;
      mysql_stmt_free_result(st);
    }
    if (clean && stream->keepIn && !con_->IsBroken()) {
      if (stream->wasKept)
        stream->keepIn->Keep(stream->text->parsed.text, st);
      else
        stream->keepIn->Trial(stream->text->parsed.text, st);
    } else {
      mysql_stmt_close(st);
    }
  } else {
    if (result_) {
      mysql_free_result(result_);
      result_ = nullptr;
    }
    while (clean && mysql_more_results(m)) {
      if (mysql_next_result(m) > 0) {
        clean = false;
      } else if (MYSQL_RES* rest = mysql_use_result(m)) {
        mysql_free_result(rest);
      }
    }
  }
  if (!clean) con_->MarkBroken();
}

int Query::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (text::SameTextAscii(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

FieldValue Query::Field(std::string_view name) const {
  int i = FieldIndex(name);
  if (i < 0) throw DbError("Feld \"" + std::string(name) + "\" nicht gefunden");
  return Field(i);
}

FieldValue Query::FieldRead(int index) const {
  if (index < 0 || index >= FieldCount())
    throw DbError("Feldindex " + std::to_string(index) + " außerhalb des Bereichs");
  const auto& info = fields_[static_cast<std::size_t>(index)];
  if (row_ >= rowCount_) return FieldValue(info, nullptr, 0);
  if (cellsRow_ != row_) ReadRow();
  const Cell& c = rowCells_[static_cast<std::size_t>(index)];
  return FieldValue(info, c.data, c.size);
}

void Query::Open() { Run(true); }
void Query::ExecSQL() { Run(false); }

void Query::Run(bool needResult) {
  Reset();
  if (SQL().empty()) throw DbError("Keine SQL-Anweisung angegeben");
  const ParsedStatement& parsed = Parsed();
  if (con_->IsBroken()) throw DbError("Die Datenbankverbindung ist unterbrochen");
  if (parsed.bareMarkers > 0)
    throw DbError("Unbenannte Parameter (?) werden nicht unterstützt; Parameter als :name angeben");
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i])
      throw DbError("Dem Parameter \"" + parsed.names[i] + "\" wurde kein Wert zugewiesen");
  }
  if (parsed.markers.empty() && !prepared_)
    RunText();
  else
    RunPrepared();
  if (needResult && fields_.empty()) {
    Reset();
    throw DbError("Die SQL-Anweisung liefert keine Ergebnismenge");
  }
  active_ = !fields_.empty();
  row_ = 0;
}

void Query::ReadRow() const {
  const std::size_t nf = fields_.size();
  rowCells_.resize(nf);
  if (!result_) {
    const char* base = rowStarts_[row_];
    const std::uint32_t* ends = cellEnds_.data() + row_ * nf;
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < nf; ++i) {
      const std::uint32_t end = ends[i];
      if (end & kNullCell) {
        rowCells_[i] = Cell{nullptr, 0};
      } else {
        rowCells_[i] = Cell{base + begin, end - begin};
        begin = end;
      }
    }
    cellsRow_ = row_;
    return;
  }
  mysql_row_seek(result_, textRows_[row_]);
  MYSQL_ROW r = mysql_fetch_row(result_);
  unsigned long* len = mysql_fetch_lengths(result_);
  for (std::size_t i = 0; i < nf; ++i) {
    Cell c{r ? r[i] : nullptr, r && r[i] ? len[i] : 0};
    if (c.data && IsDateKind(fields_[i].type) && IsZeroDate({c.data, c.size})) c.data = nullptr;
    rowCells_[i] = c;
  }
  cellsRow_ = row_;
}

void Query::RunText() {
  MYSQL* m = con_->handle();
  const std::string& sql = SQL();
  if (mysql_real_query(m, sql.data(), sql.size()) != 0) con_->RaiseLastError();
  if (streaming_) {
    MYSQL_RES* res = mysql_use_result(m);
    if (!res && mysql_field_count(m) != 0) con_->RaiseLastError();
    if (res) {
      result_ = res;
      stream_ = std::make_unique<detail::RowStream>();
      fields_ = FieldInfos(mysql_fetch_fields(res), mysql_num_fields(res));
      NextStreamRow();
      return;
    }
    rowsAffected_ = mysql_affected_rows(m);
    lastInsertId_ = mysql_insert_id(m);
    stream_ = std::make_unique<detail::RowStream>();
    EndStream();  // the results after it
    return;
  }
  bool first = true;
  for (;;) {
    MYSQL_RES* res = mysql_store_result(m);
    if (!res && mysql_field_count(m) != 0) con_->RaiseLastError();
    if (first) {
      rowsAffected_ = mysql_affected_rows(m);
      lastInsertId_ = mysql_insert_id(m);
    }
    if (res && first) {
      // The stored result stays with the query; the cells point into it.
      result_ = res;
      unsigned nf = mysql_num_fields(res);
      MYSQL_FIELD* fs = mysql_fetch_fields(res);
      fields_ = FieldInfos(fs, nf);
      textRows_.reserve(static_cast<std::size_t>(mysql_num_rows(res)));
      for (;;) {
        MYSQL_ROW_OFFSET at = mysql_row_tell(res);
        if (!mysql_fetch_row(res)) break;
        textRows_.push_back(at);
        ++rowCount_;
      }
      rowsAffected_ = rowCount_;
    } else if (res) {
      mysql_free_result(res);
    }
    first = false;
    int next = mysql_next_result(m);
    if (next < 0) break;
    if (next > 0) con_->RaiseLastError();
  }
}

namespace {

// Closes a statement on every road out unless it was handed on (st set to
// nullptr); a kept one (owner set) is also forgotten by its cache.
struct StmtGuard {
  MYSQL_STMT* st;
  detail::StatementCache* owner;
  ~StmtGuard() {
    if (!st) return;
    if (owner)
      owner->Drop(st);
    else
      mysql_stmt_close(st);
  }
};

void FillTime(MYSQL_TIME& t, const std::tm& tm, bool withTime) {
  std::memset(&t, 0, sizeof t);
  t.year = static_cast<unsigned>(tm.tm_year + 1900);
  t.month = static_cast<unsigned>(tm.tm_mon + 1);
  t.day = static_cast<unsigned>(tm.tm_mday);
  if (withTime) {
    t.hour = static_cast<unsigned>(tm.tm_hour);
    t.minute = static_cast<unsigned>(tm.tm_min);
    t.second = static_cast<unsigned>(tm.tm_sec);
    t.time_type = MYSQL_TIMESTAMP_DATETIME;
  } else {
    t.time_type = MYSQL_TIMESTAMP_DATE;
  }
}

// The server has no (valid) statement of that handle: prepared anew, the
// statement runs.
bool IsStatementLostError(unsigned code) { return code == ER_UNKNOWN_STMT_HANDLER || code == ER_NEED_REPREPARE; }

[[noreturn]] void RaiseStmt(Connection& con, MYSQL_STMT* st) {
  unsigned code = mysql_stmt_errno(st);
  if (code == 0) con.RaiseLastError();
  if (IsConnectionLostError(code)) con.MarkLost();
  con.NoteError(code);
  throw DbError(mysql_stmt_error(st), code, mysql_stmt_sqlstate(st));
}

}  // namespace

namespace {

// Statements that may be kept on the connection: reading ones (SELECT,
// WITH), whose result the client library may refuse after their table
// changed and which can then be run once more, and writing ones without a
// result (INSERT, UPDATE, DELETE, REPLACE without RETURNING). Others (CALL,
// RETURNING, SET, ...) are prepared and closed each time.
bool KeepableStatement(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) <= ' ' || text[i] == '(')) ++i;
  std::size_t e = i;
  while (e < text.size() && std::isalpha(static_cast<unsigned char>(text[e]))) ++e;
  const std::string_view word = text.substr(i, e - i);
  auto is = [&](std::string_view w) { return text::SameTextAscii(word, w); };
  if (text::FindNoCase(text, "RETURNING") != std::string_view::npos) return false;
  return is("SELECT") || is("WITH") || is("INSERT") || is("UPDATE") || is("DELETE") || is("REPLACE");
}

// The buffers of one parameter.
struct ParamSlot {
  MYSQL_TIME time;
  unsigned long length;
  long long integer;
  double real;
};

// The buffers of a run, kept by each thread from one run to the next so
// that a run allocates none of them anew.
struct RunBuffers {
  std::vector<MYSQL_BIND> binds;
  std::vector<ParamSlot> slots;
  detail::ResultBinds result;
  // Large values are not kept for the thread's next run.
  void Trim() {
    constexpr std::size_t kKeep = 64 * 1024;
    if (result.bytes.capacity() > kKeep) std::string().swap(result.bytes);
  }
};

RunBuffers& ThreadRunBuffers() {
  thread_local RunBuffers buffers;
  return buffers;
}

}  // namespace

void Query::BindResults(MYSQL_STMT* st, MYSQL_FIELD* fs, unsigned nf, detail::ResultBinds& b) {
  std::vector<MYSQL_BIND>& rb = b.results;
  std::vector<ResultSlot>& rs = b.resultSlots;
  rb.assign(nf, MYSQL_BIND{});
  rs.assign(nf, ResultSlot{});
  std::size_t bytesTotal = 0;
  for (unsigned i = 0; i < nf; ++i) {
    MYSQL_BIND& c = rb[i];
    ResultSlot& r = rs[i];
    c.is_null = &r.isNull;
    c.length = &r.length;
    c.error = &r.error;
    switch (fs[i].type) {
      case MYSQL_TYPE_TINY:
      case MYSQL_TYPE_SHORT:
      case MYSQL_TYPE_INT24:
      case MYSQL_TYPE_LONG:
      case MYSQL_TYPE_LONGLONG:
      case MYSQL_TYPE_YEAR:
        c.buffer_type = MYSQL_TYPE_LONGLONG;
        c.buffer = &r.integer;
        c.is_unsigned = (fs[i].flags & UNSIGNED_FLAG) != 0;
        break;
      case MYSQL_TYPE_FLOAT:
        c.buffer_type = MYSQL_TYPE_FLOAT;
        c.buffer = &r.single;
        break;
      case MYSQL_TYPE_DOUBLE:
        c.buffer_type = MYSQL_TYPE_DOUBLE;
        c.buffer = &r.real;
        break;
      case MYSQL_TYPE_DATE:
      case MYSQL_TYPE_NEWDATE:
      case MYSQL_TYPE_TIME:
      case MYSQL_TYPE_DATETIME:
      case MYSQL_TYPE_TIMESTAMP:
        c.buffer_type = fs[i].type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : fs[i].type;
        c.buffer = &r.time;
        break;
      default:
        c.buffer_type = MYSQL_TYPE_BLOB;
        r.bytesAt = bytesTotal;
        // Read row by row the longest value is not known: room for the
        // column's length up to a limit; a longer value is fetched whole.
        r.bytesSize = std::clamp<unsigned long>(fs[i].length, 1, kBytesPerColumn);
        bytesTotal += r.bytesSize;
        break;
    }
  }
  std::string& bytes = b.bytes;
  if (bytes.size() < bytesTotal) bytes.resize(bytesTotal);  // room only: fetches write it
  for (unsigned i = 0; i < nf; ++i) {
    if (rb[i].buffer_type != MYSQL_TYPE_BLOB) continue;
    rb[i].buffer = bytes.data() + rs[i].bytesAt;
    rb[i].buffer_length = rs[i].bytesSize;
  }
  if (mysql_stmt_bind_result(st, rb.data())) RaiseStmt(*con_, st);
}

bool Query::FetchRow(MYSQL_STMT* st, detail::ResultBinds& b) {
  int rc = mysql_stmt_fetch(st);
  if (rc == MYSQL_NO_DATA) return false;
  if (rc == 1) RaiseStmt(*con_, st);
  const std::vector<MYSQL_BIND>& rb = b.results;
  const std::vector<ResultSlot>& rs = b.resultSlots;
  const std::string& bytes = b.bytes;
  const unsigned nf = static_cast<unsigned>(fields_.size());
  // The row's text in one piece: room for its texts and bytes as long as
  // they are and for each other value its longest text form.
  std::size_t most = 0;
  for (unsigned i = 0; i < nf; ++i) {
    if (rs[i].isNull) continue;
    most += rb[i].buffer_type == MYSQL_TYPE_BLOB ? rs[i].length : kValueRoom;
  }
  char* const row = rows_.Room(most);
  char* w = row;
  rowStarts_.push_back(row);
  for (unsigned i = 0; i < nf; ++i) {
    const ResultSlot& r = rs[i];
    bool isNull = r.isNull != 0;
    if (!isNull) {
      const FieldType t = fields_[i].type;
      switch (rb[i].buffer_type) {
        case MYSQL_TYPE_LONGLONG:
          w = (rb[i].is_unsigned ? std::to_chars(w, w + kValueRoom, r.integer)
                                 : std::to_chars(w, w + kValueRoom, static_cast<long long>(r.integer)))
                  .ptr;
          break;
        case MYSQL_TYPE_FLOAT:
          w = std::to_chars(w, w + kValueRoom, r.single).ptr;
          break;
        case MYSQL_TYPE_DOUBLE:
          w = std::to_chars(w, w + kValueRoom, r.real).ptr;
          break;
        case MYSQL_TYPE_DATE:
        case MYSQL_TYPE_TIME:
        case MYSQL_TYPE_DATETIME:
        case MYSQL_TYPE_TIMESTAMP: {
          const MYSQL_TIME& tt = r.time;
          if (t != FieldType::Time && tt.year == 0 && tt.month == 0 && tt.day == 0) {
            isNull = true;
            break;
          }
          w += WriteTimeRaw(w, tt, t);
          break;
        }
        default:
          if (r.length > r.bytesSize) {
            // Longer than the room of its column: fetched whole, in place.
            MYSQL_BIND one;
            std::memset(&one, 0, sizeof one);
            unsigned long l = 0;
            one.buffer_type = MYSQL_TYPE_BLOB;
            one.buffer = w;
            one.buffer_length = r.length;
            one.length = &l;
            if (mysql_stmt_fetch_column(st, &one, i, 0)) RaiseStmt(*con_, st);
          } else {
            std::memcpy(w, bytes.data() + r.bytesAt, r.length);
          }
          w += r.length;
          break;
      }
    }
    const auto end = static_cast<std::size_t>(w - row);
    if (end >= kNullCell) throw DbError("Eine Zeile des Ergebnisses ist zu lang");
    cellEnds_.push_back(static_cast<std::uint32_t>(end) | (isNull ? kNullCell : 0u));
  }
  rows_.Take(static_cast<std::size_t>(w - row));
  return true;
}

void Query::RunPrepared() {
  MYSQL* m = con_->handle();
  detail::StatementCache& cache = con_->Statements();
  const std::string& text = Parsed().text;
  const std::size_t n = Parsed().markers.size();

  // A statement kept (or on trial) on the connection is only executed; any
  // other is prepared and executed in one round trip and then put on trial,
  // unless it may not be kept.
  StmtGuard g{keep_ ? cache.Find(text) : nullptr, &cache};
  if (!g.st && keep_) g.st = cache.Promote(text);
  bool kept = g.st != nullptr;
  const bool mayKeep = keep_ && (kept || KeepableStatement(text));
  if (!kept) {
    g.owner = nullptr;
    g.st = mysql_stmt_init(m);
    if (!g.st) con_->RaiseLastError();
  }
  MYSQL_STMT* st = g.st;

  RunBuffers& buffers = ThreadRunBuffers();
  struct TrimAtEnd {
    RunBuffers& b;
    ~TrimAtEnd() { b.Trim(); }
  } trim{buffers};

  // Parameters: one bind per marker, each pointing at the value of its name.
  std::vector<MYSQL_BIND>& binds = buffers.binds;
  std::vector<ParamSlot>& slots = buffers.slots;
  binds.assign(n, MYSQL_BIND{});
  slots.assign(n, ParamSlot{});
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t vi = Parsed().positional ? k : 0;
    while (!text::SameTextAscii(Parsed().names[vi], Parsed().markers[k])) ++vi;
    const DbValue& v = *values_[vi];
    MYSQL_BIND& b = binds[k];
    ParamSlot& slot = slots[k];
    switch (v.kind()) {
      case DbValue::Kind::Null:
        b.buffer_type = MYSQL_TYPE_NULL;
        break;
      case DbValue::Kind::Text:
      case DbValue::Kind::Blob:
        b.buffer_type = v.kind() == DbValue::Kind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
        b.buffer = const_cast<char*>(v.text().data());
        slot.length = v.text().size();
        b.buffer_length = slot.length;
        b.length = &slot.length;
        break;
      case DbValue::Kind::Integer:
      case DbValue::Kind::Unsigned:
        slot.integer = v.integer();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &slot.integer;
        b.is_unsigned = v.kind() == DbValue::Kind::Unsigned;
        break;
      case DbValue::Kind::Double:
        slot.real = v.real();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &slot.real;
        break;
      case DbValue::Kind::DateTime:
      case DbValue::Kind::Date:
        FillTime(slot.time, v.dateTime(), v.kind() == DbValue::Kind::DateTime);
        b.buffer_type = v.kind() == DbValue::Kind::DateTime ? MYSQL_TYPE_DATETIME : MYSQL_TYPE_DATE;
        b.buffer = &slot.time;
        break;
    }
  }
  // The columns as this execution's answer describes them. A kept
  // statement's own description keeps the names of its first run when its
  // table changed to as many columns as before, so a kept one is read from
  // the answer on the connection.
  std::vector<FieldInfo> freshFields;
  if (kept) {
    if (n > 0 && mysql_stmt_bind_param(st, binds.data())) RaiseStmt(*con_, st);
    if (mysql_stmt_execute(st) == 0) {
      if (m->fields && m->field_count == mysql_stmt_field_count(st))
        freshFields = FieldInfos(m->fields, m->field_count);
    } else if (mysql_stmt_errno(st) == CR_NEW_STMT_METADATA || IsStatementLostError(mysql_stmt_errno(st))) {
      // Its table changed to another number of columns: the server ran the
      // query (only reading statements are kept with a result, see
      // KeepableStatement), the client cannot read it on this statement.
      // Or the server no longer knows the statement (it ran nothing): a
      // cluster node that took the connection over, a statement closed on
      // the server. Closing it reads any answer off the connection; the
      // query is prepared anew and runs once more on the one-time road.
      cache.Drop(g.st);
      g.owner = nullptr;
      g.st = mysql_stmt_init(m);
      if (!g.st) con_->RaiseLastError();
      st = g.st;
      kept = false;
    } else {
      RaiseStmt(*con_, st);
    }
  }
  if (!kept) {
    // Without parameters (Query::SetPrepared) nothing is bound.
    if (n > 0) {
      unsigned int count = static_cast<unsigned int>(n);
      mysql_stmt_attr_set(st, STMT_ATTR_PREBIND_PARAMS, &count);
      if (mysql_stmt_bind_param(st, binds.data())) RaiseStmt(*con_, st);
    }
    // Prepare and execute in one round trip.
    if (mariadb_stmt_execute_direct(st, text.data(), text.size()) != 0) RaiseStmt(*con_, st);
  }

  bool first = true;
  for (;;) {
    unsigned nf = mysql_stmt_field_count(st);
    if (nf > 0 && first && streaming_) {
      MYSQL_FIELD* fs = mariadb_stmt_fetch_fields(st);
      if (!fs) RaiseStmt(*con_, st);
      fields_ = freshFields.size() == nf ? std::move(freshFields) : FieldInfos(fs, nf);
      stream_ = std::make_unique<detail::RowStream>();
      stream_->st = st;
      // The stream holds the statement with its rows and gives it back to
      // the connection's statements after the last one (or closes it).
      if (mayKeep) {
        stream_->keepIn = &cache;
        stream_->text = parsed_;
        stream_->wasKept = kept;
      }
      if (kept) cache.Release(st);
      g.st = nullptr;
      BindResults(st, fs, nf, stream_->binds);
      NextStreamRow();
      return;
    }
    if (nf > 0 && first) {
      // The rows are read off the connection one after the other, each
      // written as text at once (rows_): the client library stores
      // none of them (a stored binary row and its text would hold the
      // result twice), and nothing else runs on the connection meanwhile.
      MYSQL_FIELD* fs = mariadb_stmt_fetch_fields(st);
      if (!fs) RaiseStmt(*con_, st);
      if (freshFields.size() == nf) {
        fields_ = std::move(freshFields);
      } else {
        fields_ = FieldInfos(fs, nf);
      }
      BindResults(st, fs, nf, buffers.result);
      while (FetchRow(st, buffers.result)) ++rowCount_;
      rowsAffected_ = rowCount_;
      lastInsertId_ = mysql_stmt_insert_id(st);
      mysql_stmt_free_result(st);
    } else if (nf > 0) {
      if (mysql_stmt_store_result(st) != 0) RaiseStmt(*con_, st);
      mysql_stmt_free_result(st);
    } else if (first) {
      rowsAffected_ = mysql_stmt_affected_rows(st);
      lastInsertId_ = mysql_stmt_insert_id(st);
    }
    first = false;
    if (!mysql_stmt_more_results(st)) break;
    int next = mysql_stmt_next_result(st);
    if (next < 0) break;
    if (next > 0) RaiseStmt(*con_, st);
  }
  // A run without error: a kept statement stays on the connection, one
  // prepared for this run is put on trial.
  if (!kept && mayKeep) cache.Trial(text, st);
  if (kept || mayKeep) g.st = nullptr;
}

}  // namespace vek
