// Field templates of the protocol template engine: the columns of one result
// row written with their options.
#include "core/db_helpers.h"
#include "documents/reportengine.h"
#include "documents/reportengine_fieldtag.h"
#include "documents/reportengine_scan.h"
#include "platform/text.h"

namespace vek {

namespace {

using protokoll::FieldOptions;
using protokoll::FieldTag;
using protokoll::FitLength;
using protokoll::ReadFieldTag;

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

std::string FieldValueText(const std::string& tag, const Query& row) {
  const FieldTag fieldTag = ReadFieldTag(tag);
  const std::string& column = fieldTag.column;
  const FieldOptions& o = fieldTag.options;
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
