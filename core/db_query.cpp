#include "core/db_query.h"

#include <mysql.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/db_pool.h"
#include "platform/germanformat.h"
#include "platform/text.h"

namespace vek {
namespace {

constexpr unsigned kBinaryCharset = 63;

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

std::string TimeToRaw(const MYSQL_TIME& t, FieldType type) {
  char buf[64];
  int n = 0;
  if (type == FieldType::Time) {
    unsigned long hours = t.hour + 24ul * t.day;
    n = std::snprintf(buf, sizeof buf, "%s%02lu:%02u:%02u", t.neg ? "-" : "", hours, t.minute,
                      t.second);
  } else if (type == FieldType::Date) {
    n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.year, t.month, t.day);
  } else {
    n = std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
  }
  std::string s(buf, static_cast<std::size_t>(n));
  if (t.second_part) {
    std::snprintf(buf, sizeof buf, ".%06lu", t.second_part);
    s += buf;
  }
  return s;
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
bool ReadPlainIso(std::string_view s, unsigned& y, unsigned& mo, unsigned& d, unsigned& h,
                  unsigned& mi, unsigned& se) {
  static constexpr std::string_view kForm = "0000-00-00 00:00:00";
  if (s.size() != 10 && s.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (kForm[i] == '0' ? (s[i] < '0' || s[i] > '9') : s[i] != kForm[i]) return false;
  }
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

const std::string kEmpty;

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

const std::string& FieldValue::Raw() const { return IsNull() ? kEmpty : **cell_; }

std::string FieldValue::AsString() const {
  if (IsNull()) return {};
  const std::string& raw = **cell_;
  switch (info_->type) {
    case FieldType::Single:
    case FieldType::Double: {
      double d = 0;
      if (ParseDouble(raw, d)) return german::FormatFloat(d);
      return raw;
    }
    case FieldType::Decimal: {
      // As a number: no trailing zeros after the decimal comma.
      std::string s = raw;
      if (auto dot = s.find('.'); dot != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        else s[dot] = ',';
      }
      if (s == "-0") s = "0";
      return s;
    }
    case FieldType::Bit:
      return std::to_string(BitValue(raw));
    case FieldType::Date: {
      std::tm tm{};
      if (ParseIsoDateTime(raw, tm)) return german::FormatDate(tm);
      return raw;
    }
    case FieldType::DateTime:
    case FieldType::TimeStamp: {
      std::tm tm{};
      if (ParseIsoDateTime(raw, tm)) return german::FormatDateTime(tm);
      return raw;
    }
    case FieldType::Time: {
      auto dot = raw.find('.');
      return dot == std::string::npos ? raw : raw.substr(0, dot);
    }
    default:
      return raw;
  }
}

long long FieldValue::AsInteger() const {
  if (IsNull()) return 0;
  const std::string& raw = **cell_;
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
  const std::string& raw = **cell_;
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
  const std::string& raw = **cell_;
  if (info_->type == FieldType::Time) {
    int h = 0, m = 0, s = 0;
    if (std::sscanf(raw.c_str(), "%d:%d:%d", &h, &m, &s) == 3) {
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
  const std::string& raw = **cell_;
  auto dot = raw.find('.');
  if (dot == std::string::npos || !(IsDateKind(info_->type) || info_->type == FieldType::Time))
    return 0;
  std::string f = raw.substr(dot + 1);
  f.resize(6, '0');
  return std::atoi(f.c_str());
}

// ---- Query ----

Query::Query(Connection& con) : con_(&con) {}
Query::~Query() = default;

void Query::Reset() {
  active_ = false;
  fields_.clear();
  rows_.clear();
  row_ = 0;
}

void Query::SetSQL(std::string_view sql) {
  Close();
  sql_.assign(sql);
  parsedWithBackslash_ = (con_->handle()->server_status & SERVER_STATUS_NO_BACKSLASH_ESCAPES) == 0;
  parsed_ = ParseNamedParams(sql_, parsedWithBackslash_);
  values_.assign(parsed_.names.size(), std::nullopt);
}

const std::vector<std::string>& Query::ParamNames() const { return parsed_.names; }

bool Query::HasParam(std::string_view name) const {
  for (const auto& n : parsed_.names)
    if (text::SameTextAscii(n, name)) return true;
  return false;
}

void Query::SetParam(std::string_view name, DbValue value) {
  for (std::size_t i = 0; i < parsed_.names.size(); ++i) {
    if (text::SameTextAscii(parsed_.names[i], name)) {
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

void Query::ClearParams() { values_.assign(parsed_.names.size(), std::nullopt); }

void Query::Close() { Reset(); }

void Query::Next() {
  if (row_ < rows_.size()) ++row_;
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

FieldValue Query::Field(int index) const {
  if (index < 0 || index >= FieldCount())
    throw DbError("Feldindex " + std::to_string(index) + " außerhalb des Bereichs");
  const auto& info = fields_[static_cast<std::size_t>(index)];
  if (row_ >= rows_.size()) return FieldValue(info, nullptr);
  return FieldValue(info, &rows_[row_][static_cast<std::size_t>(index)]);
}

void Query::Open() { Run(true); }
void Query::ExecSQL() { Run(false); }

void Query::Run(bool needResult) {
  Reset();
  if (sql_.empty()) throw DbError("Keine SQL-Anweisung angegeben");
  if (con_->IsBroken()) throw DbError("Die Datenbankverbindung ist unterbrochen");
  if (parsed_.bareMarkers > 0)
    throw DbError("Unbenannte Parameter (?) werden nicht unterstützt; Parameter als :name angeben");
  for (std::size_t i = 0; i < values_.size(); ++i) {
    if (!values_[i])
      throw DbError("Dem Parameter \"" + parsed_.names[i] + "\" wurde kein Wert zugewiesen");
  }
  if (parsed_.markers.empty())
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

void Query::RunText() {
  MYSQL* m = con_->handle();
  if (mysql_real_query(m, sql_.data(), sql_.size()) != 0) con_->RaiseLastError();
  bool first = true;
  for (;;) {
    MYSQL_RES* res = mysql_store_result(m);
    if (!res && mysql_field_count(m) != 0) con_->RaiseLastError();
    if (first) {
      rowsAffected_ = mysql_affected_rows(m);
      lastInsertId_ = mysql_insert_id(m);
    }
    if (res && first) {
      unsigned nf = mysql_num_fields(res);
      MYSQL_FIELD* fs = mysql_fetch_fields(res);
      fields_ = FieldInfos(fs, nf);
      rows_.reserve(mysql_num_rows(res));
      while (MYSQL_ROW r = mysql_fetch_row(res)) {
        unsigned long* len = mysql_fetch_lengths(res);
        std::vector<std::optional<std::string>> row(nf);
        for (unsigned i = 0; i < nf; ++i) {
          if (!r[i]) continue;
          std::string_view v(r[i], len[i]);
          if (IsDateKind(fields_[i].type) && IsZeroDate(v)) continue;
          row[i].emplace(v);
        }
        rows_.push_back(std::move(row));
      }
      rowsAffected_ = rows_.size();
    }
    if (res) mysql_free_result(res);
    first = false;
    int next = mysql_next_result(m);
    if (next < 0) break;
    if (next > 0) con_->RaiseLastError();
  }
}

namespace {

struct StmtGuard {
  MYSQL_STMT* st;
  ~StmtGuard() {
    if (st) mysql_stmt_close(st);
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

[[noreturn]] void RaiseStmt(Connection& con, MYSQL_STMT* st) {
  unsigned code = mysql_stmt_errno(st);
  if (code == 0) con.RaiseLastError();
  if (IsConnectionLostError(code)) con.MarkBroken();
  throw DbError(mysql_stmt_error(st), code, mysql_stmt_sqlstate(st));
}

}  // namespace

void Query::RunPrepared() {
  MYSQL* m = con_->handle();
  StmtGuard g{mysql_stmt_init(m)};
  if (!g.st) con_->RaiseLastError();
  MYSQL_STMT* st = g.st;

  // Parameters: one bind per marker, each pointing at the value of its name.
  const std::size_t n = parsed_.markers.size();
  std::vector<MYSQL_BIND> binds(n);
  std::vector<MYSQL_TIME> times(n);
  std::vector<unsigned long> lengths(n);
  std::vector<long long> ints(n);
  std::vector<double> doubles(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t vi = 0;
    while (!text::SameTextAscii(parsed_.names[vi], parsed_.markers[k])) ++vi;
    const DbValue& v = *values_[vi];
    MYSQL_BIND& b = binds[k];
    std::memset(&b, 0, sizeof b);
    switch (v.kind()) {
      case DbValue::Kind::Null:
        b.buffer_type = MYSQL_TYPE_NULL;
        break;
      case DbValue::Kind::Text:
      case DbValue::Kind::Blob:
        b.buffer_type = v.kind() == DbValue::Kind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
        b.buffer = const_cast<char*>(v.text().data());
        lengths[k] = v.text().size();
        b.buffer_length = lengths[k];
        b.length = &lengths[k];
        break;
      case DbValue::Kind::Integer:
      case DbValue::Kind::Unsigned:
        ints[k] = v.integer();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &ints[k];
        b.is_unsigned = v.kind() == DbValue::Kind::Unsigned;
        break;
      case DbValue::Kind::Double:
        doubles[k] = v.real();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &doubles[k];
        break;
      case DbValue::Kind::DateTime:
      case DbValue::Kind::Date:
        FillTime(times[k], v.dateTime(), v.kind() == DbValue::Kind::DateTime);
        b.buffer_type = v.kind() == DbValue::Kind::DateTime ? MYSQL_TYPE_DATETIME : MYSQL_TYPE_DATE;
        b.buffer = &times[k];
        break;
    }
  }
  unsigned int count = static_cast<unsigned int>(n);
  mysql_stmt_attr_set(st, STMT_ATTR_PREBIND_PARAMS, &count);
  my_bool updateMax = 1;
  mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
  if (mysql_stmt_bind_param(st, binds.data())) RaiseStmt(*con_, st);
  // Prepare and execute in one round trip.
  if (mariadb_stmt_execute_direct(st, parsed_.text.data(), parsed_.text.size()) != 0)
    RaiseStmt(*con_, st);

  bool first = true;
  for (;;) {
    unsigned nf = mysql_stmt_field_count(st);
    if (nf > 0) {
      if (mysql_stmt_store_result(st) != 0) RaiseStmt(*con_, st);
      if (first) {
        MYSQL_FIELD* fs = mariadb_stmt_fetch_fields(st);
        if (!fs) RaiseStmt(*con_, st);
        fields_ = FieldInfos(fs, nf);
        // Result buffers by kind: integers, floats, date/time, bytes.
        std::vector<MYSQL_BIND> rb(nf);
        std::vector<unsigned long long> rint(nf);
        std::vector<float> rflt(nf);
        std::vector<double> rdbl(nf);
        std::vector<MYSQL_TIME> rtime(nf);
        std::vector<std::string> rbuf(nf);
        std::vector<unsigned long> rlen(nf);
        std::vector<my_bool> rnull(nf), rerr(nf);
        for (unsigned i = 0; i < nf; ++i) {
          MYSQL_BIND& b = rb[i];
          std::memset(&b, 0, sizeof b);
          b.is_null = &rnull[i];
          b.length = &rlen[i];
          b.error = &rerr[i];
          switch (fs[i].type) {
            case MYSQL_TYPE_TINY:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_YEAR:
              b.buffer_type = MYSQL_TYPE_LONGLONG;
              b.buffer = &rint[i];
              b.is_unsigned = (fs[i].flags & UNSIGNED_FLAG) != 0;
              break;
            case MYSQL_TYPE_FLOAT:
              b.buffer_type = MYSQL_TYPE_FLOAT;
              b.buffer = &rflt[i];
              break;
            case MYSQL_TYPE_DOUBLE:
              b.buffer_type = MYSQL_TYPE_DOUBLE;
              b.buffer = &rdbl[i];
              break;
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_NEWDATE:
            case MYSQL_TYPE_TIME:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_TIMESTAMP:
              b.buffer_type = fs[i].type == MYSQL_TYPE_NEWDATE ? MYSQL_TYPE_DATE : fs[i].type;
              b.buffer = &rtime[i];
              break;
            default:
              b.buffer_type = MYSQL_TYPE_BLOB;
              rbuf[i].resize(std::max<unsigned long>(fs[i].max_length, 1));
              b.buffer = rbuf[i].data();
              b.buffer_length = rbuf[i].size();
              break;
          }
        }
        if (mysql_stmt_bind_result(st, rb.data())) RaiseStmt(*con_, st);
        rows_.reserve(mysql_stmt_num_rows(st));
        for (;;) {
          int rc = mysql_stmt_fetch(st);
          if (rc == MYSQL_NO_DATA) break;
          if (rc == 1) RaiseStmt(*con_, st);
          std::vector<std::optional<std::string>> row(nf);
          for (unsigned i = 0; i < nf; ++i) {
            if (rnull[i]) continue;
            const FieldType t = fields_[i].type;
            switch (rb[i].buffer_type) {
              case MYSQL_TYPE_LONGLONG:
                row[i] = rb[i].is_unsigned ? std::to_string(rint[i])
                                           : std::to_string(static_cast<long long>(rint[i]));
                break;
              case MYSQL_TYPE_FLOAT:
                row[i] = ShortestNumber(rflt[i]);
                break;
              case MYSQL_TYPE_DOUBLE:
                row[i] = ShortestNumber(rdbl[i]);
                break;
              case MYSQL_TYPE_DATE:
              case MYSQL_TYPE_TIME:
              case MYSQL_TYPE_DATETIME:
              case MYSQL_TYPE_TIMESTAMP: {
                const MYSQL_TIME& tt = rtime[i];
                if (t != FieldType::Time && tt.year == 0 && tt.month == 0 && tt.day == 0) break;
                row[i] = TimeToRaw(tt, t);
                break;
              }
              default:
                if (rlen[i] > rbuf[i].size()) {
                  // Longer than the longest the server announced: fetch it whole.
                  std::string big(rlen[i], '\0');
                  MYSQL_BIND one;
                  std::memset(&one, 0, sizeof one);
                  unsigned long l = 0;
                  one.buffer_type = MYSQL_TYPE_BLOB;
                  one.buffer = big.data();
                  one.buffer_length = big.size();
                  one.length = &l;
                  if (mysql_stmt_fetch_column(st, &one, i, 0)) RaiseStmt(*con_, st);
                  row[i] = std::move(big);
                } else {
                  row[i] = std::string(rbuf[i].data(), rlen[i]);
                }
                break;
            }
          }
          rows_.push_back(std::move(row));
        }
        rowsAffected_ = rows_.size();
        lastInsertId_ = mysql_stmt_insert_id(st);
      }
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
}

}  // namespace vek
