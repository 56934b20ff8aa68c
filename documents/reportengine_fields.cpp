// Field templates of the protocol template engine: the columns of one result
// row written with their options.
#include <vector>

#include "core/db_helpers.h"
#include "core/wholenumber.h"
#include "documents/reportengine.h"
#include "documents/reportengine_scan.h"
#include "platform/text.h"

namespace vek {

namespace {

struct FieldOptions {
  long long length = 0;
  std::string defaultText;
  std::string trueText = "Ja";
  std::string falseText = "Nein";
  std::string format = "0,0";
  std::string formatDate = "DD.MM.YYYY HH:NN:SS";
  bool boolean = false;
};

// How a column is written, by the connector's field type.
enum class ValueKind { Boolean, Number, DateTime, Text };

ValueKind KindOf(FieldType t) {
  switch (t) {
    case FieldType::Boolean:  // TINYINT(1)
      return ValueKind::Boolean;
    case FieldType::Int8:     // TINYINT, SMALLINT, MEDIUMINT, INT, YEAR
    case FieldType::UInt8:
    case FieldType::Int16:
    case FieldType::UInt16:
    case FieldType::Int32:
    case FieldType::UInt32:
    case FieldType::AutoInc:
    case FieldType::Single:   // FLOAT, DOUBLE
    case FieldType::Double:
      return ValueKind::Number;
    case FieldType::Date:     // DATE, DATETIME, TIMESTAMP
    case FieldType::DateTime:
    case FieldType::TimeStamp:
      return ValueKind::DateTime;
    default:                  // BIGINT (COUNT(*)), DECIMAL, texts, TIME, BIT, ...
      return ValueKind::Text;
  }
}

// The option text without the first occurrence of its key.
std::string WithoutKey(const std::string& option, std::string_view key) {
  std::string value = option;
  const std::size_t at = text::FindNoCase(value, key);
  if (at != std::string::npos) value.erase(at, key.size());
  return value;
}

FieldOptions ReadOptions(std::vector<std::string> options) {
  FieldOptions o;
  std::vector<std::string> rest;  // the options not recognised, in their order
  for (std::size_t i = options.size(); i-- > 0;) {
    const std::string& option = options[i];
    const std::string upper = text::AsciiUpper(option);
    if (upper.find("LENGTH=") != std::string::npos) {
      o.length = WholeNumberOrRaise(WithoutKey(option, "LENGTH="));
    } else if (upper.find("DEFAULT=") != std::string::npos) {
      o.defaultText = WithoutKey(option, "DEFAULT=");
    } else if (upper.find("TRUE=") != std::string::npos) {
      o.trueText = WithoutKey(option, "TRUE=");
    } else if (upper.find("FALSE=") != std::string::npos) {
      o.falseText = WithoutKey(option, "FALSE=");
    } else if (upper.find("FORMAT=") != std::string::npos) {
      o.format = WithoutKey(option, "FORMAT=");
    } else if (upper.find("FORMATDATE=") != std::string::npos) {
      o.formatDate = WithoutKey(option, "FORMATDATE=");
    } else if (upper.find("BOOL") != std::string::npos) {
      o.boolean = true;
    } else {
      rest.insert(rest.begin(), option);
    }
  }
  if (rest.size() == 1) {
    o.defaultText = rest[0];
  } else if (rest.size() == 2) {
    o.trueText = rest[0];
    o.falseText = rest[1];
    o.boolean = true;
  }
  return o;
}

// A text cut to length characters and padded with blanks to exactly that.
std::string FitLength(std::string value, long long length) {
  if (length <= 0) return value;
  const auto n = static_cast<std::size_t>(length);
  const std::size_t have = text::Utf8Length(value);
  if (have > n) return text::Utf8Left(value, n);
  value.append(n - have, ' ');
  return value;
}

std::string FieldValueText(const std::string& tag, const Query& row) {
  const std::string inner = tag.substr(2, tag.size() - 4);
  const std::size_t bar = inner.find('|');
  const std::string column = inner.substr(0, bar);
  std::vector<std::string> options;
  if (bar != std::string::npos) {
    std::size_t from = bar + 1;
    for (;;) {
      const std::size_t next = inner.find('|', from);
      options.push_back(inner.substr(from, next == std::string::npos ? std::string::npos : next - from));
      if (next == std::string::npos) break;
      from = next + 1;
    }
  }
  const FieldOptions o = ReadOptions(std::move(options));
  const FieldValue field = row.Field(column);  // an unknown column raises
  if (field.IsNull()) return FitLength(o.defaultText, o.length);
  switch (KindOf(field.type())) {
    case ValueKind::Boolean:
      return FieldBoolText(row, column, o.trueText, o.falseText, false);
    case ValueKind::Number:
      if (o.boolean) return FieldBoolText(row, column, o.trueText, o.falseText, false);
      return FieldFormatFloat(row, column, o.format, o.defaultText);
    case ValueKind::DateTime:
      return FieldFormatDateTime(row, column, o.formatDate, o.defaultText);
    case ValueKind::Text:
      break;
  }
  return FitLength(field.AsString(), o.length);
}

}  // namespace

std::string TVEKReportEngineSimple::FormatFields(std::string_view felder, const Query& row) const {
  return protokoll::ScanTags(felder, [&](const std::string& tag) { return FieldValueText(tag, row); });
}

}  // namespace vek
