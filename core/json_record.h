// JSON from and to database rows: RecordToJSON writes the current row of a
// query as one JSON object, JSONArrayToRecords (or ForEachJSONRecord, one
// record at a time) turns an incoming JSON array into text records for the
// columns of a table.
#pragma once

#include <functional>
#include <map>
#include <set>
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
// The same appended to out (nothing when no field was written).
void AppendRecordJSON(const Query& query, std::string& out);
// Room for the next rows of an answer built row by row: from 1 MiB on half
// as much again rather than twice (the C++ library doubles), so that an
// answer holds at most half its size spare, and at its last step a third,
// not all, of the old block beside it.
void MakeRoomForRows(std::string& out);

// A text record: column name -> value text. A member whose JSON value was
// null keeps the text "null" in the map and is marked null, so that a
// writer binds SQL NULL for it and a text "null" stays a text.
class JsonRecord : public std::map<std::string, std::string> {
 public:
  using std::map<std::string, std::string>::map;

  // The member is present and came as JSON null.
  bool IsNull(std::string_view name) const { return contains(std::string(name)) && nulls_.contains(name); }
  void MarkNull(const std::string& name) { nulls_.insert(name); }
  // Sets the member to a text (no longer null).
  void Set(const std::string& name, std::string value) {
    nulls_.erase(name);
    (*this)[name] = std::move(value);
  }
  // Removes the member (and its null mark).
  void Remove(const std::string& name) {
    nulls_.erase(name);
    erase(name);
  }

 private:
  std::set<std::string, std::less<>> nulls_;
};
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
// text (its JSON escapes resolved once, by the reader) with "&lt;" and "&gt;"
// turned back (JSONAnglesBack; null becomes the text "null", marked null). Members of
// other names are left out. Raises JsonRecordError when the text is not a
// JSON array, an element is not an object, a date-time value is not a whole
// number or a field name stands twice in one element; records appended
// before the failure stay in the list.
void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const Query& probe);
// The same on a field list.
void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const std::vector<FieldInfo>& fields);
// The same record by record: each record goes to onRecord as soon as its
// element is read, and neither the array nor the records are kept, so a
// large body costs little beside its own text. Raises as above; records
// handed over before a fault (also a fault of the text further on) stay
// handed over, so a caller that needs all or nothing runs it inside its
// transaction. What onRecord raises passes on unchanged.
void ForEachJSONRecord(std::string_view json, const std::vector<FieldInfo>& fields,
                       const std::function<void(JsonRecord& record)>& onRecord);
// The same; onUnknown gets the name of each member that is no field of the
// list, before its record goes to onRecord (a caller that keeps a table's
// field list tells a column added since from a member of no column).
void ForEachJSONRecord(std::string_view json, const std::vector<FieldInfo>& fields,
                       const std::function<void(JsonRecord& record)>& onRecord,
                       const std::function<void(const std::string& member)>& onUnknown);

}  // namespace vek
