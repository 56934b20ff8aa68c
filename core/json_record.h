// JSON from and to database rows: RecordToJSON writes the current row of a
// query as one JSON object, JSONArrayToRecords turns an incoming JSON array
// into text records for the columns of a table.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_query.h"

namespace vek {

// One object of the row's fields in field order, NULL fields left out:
// floating-point fields through JSONPairFloat, DATETIME fields through
// JSONPairDateTime (Unix seconds), 16/32-bit signed integers through
// JSONPairInt, every other field as JSONPairString of its text form
// (64-bit and unsigned integers, auto-increment keys, decimals, dates,
// times, time stamps, flags, texts). Pairs are joined by "," without blanks.
// An empty text, not "{}", when no field was written (every field NULL, no
// fields, no current row).
std::string RecordToJSON(const Query& query);

// A text record: column name -> value text.
using JsonRecord = std::map<std::string, std::string>;
using JsonRecordList = std::vector<JsonRecord>;

// The failure of JSONArrayToRecords; its message begins
// "Fehler beim Auslesen der JSON: ".
class JsonRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text as a JSON array of objects and appends one record per
// element: the members whose names are exactly (same case) field names of
// the probe query, which the caller has opened on the target table only to
// have its field list. A DATETIME field's value is read as whole Unix
// seconds and written "yyyy-mm-dd hh:nn:ss"; any other value is its value
// text through JSONUnescape (so null becomes the text "null"). Members of
// other names are left out. Raises JsonRecordError when the text is not a
// JSON array, an element is not an object, a date-time value is not a whole
// number or a field name stands twice in one element; records appended
// before the failure stay in the list.
void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const Query& probe);
// The same on a field list.
void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const std::vector<FieldInfo>& fields);

}  // namespace vek
