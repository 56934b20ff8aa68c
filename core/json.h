// JSON helpers: pair builders that write JSON member by member, escaping,
// and getters that read single values out of JSON text by a dotted path.
// Nothing keeps state: every getter parses the text it is given anew.
// Builders of whole rows (RecordToJSON, JSONArrayToRecords) live in
// core/json_record.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_time.h"
#include "core/json_value.h"
#include "core/wholenumber.h"

namespace vek {

// Ten replacements in order: \ -> \\, / -> \/, " -> \", backspace -> \b,
// form feed -> \f, LF -> \n, CR -> \r, tab -> \t, < -> &lt;, > -> &gt;.
// Other characters stay as they are.
std::string JSONEscape(std::string_view text);
// JSONEscape(text) appended to out.
void AppendJSONEscape(std::string& out, std::string_view text);
// The escaping of the template export data.json: the same without the
// slash and the double quote (eight replacements; the JSON writer escapes
// the result once more).
std::string JSONExportEscape(std::string_view text);
// The reverse replacements, each on the result of the one before: \\ -> \,
// \/ -> /, \" -> ", \b, \f, \n, \r, \t -> their characters, &lt; -> <,
// &gt; -> >. (A text holding \\n therefore comes out with a line feed.)
std::string JSONUnescape(std::string_view text);
// The last two of them alone: &lt; -> <, &gt; -> >. For a text that the
// JSON reader has decoded already (its escapes resolved once), whose angle
// brackets came as the entities JSONEscape writes for them.
std::string JSONAnglesBack(std::string_view text);

// "\"name\": \"" + JSONEscape(value) + "\"". Names are written as given.
std::string JSONPairString(std::string_view name, std::string_view value);
// "\"name\": " + the date-time as Unix seconds.
std::string JSONPairDateTime(std::string_view name, const std::tm& dateTime);
// "\"name\": " + the number: shortest form with up to 15 significant
// digits, "." as decimal point, no grouping. A value that is not finite
// (no JSON number exists for it) is written as null.
std::string JSONPairFloat(std::string_view name, double value);
// "\"name\": " + the integer in decimal.
std::string JSONPairInt(std::string_view name, std::int32_t value);
// The same pairs appended to out (no text of their own made on the way).
void AppendJSONPairString(std::string& out, std::string_view name, std::string_view value);
void AppendJSONPairDateTime(std::string& out, std::string_view name, const std::tm& dateTime);
void AppendJSONPairFloat(std::string& out, std::string_view name, double value);
void AppendJSONPairInt(std::string& out, std::string_view name, std::int32_t value);

// The JSON text of the value at a dotted path ("basicData.name",
// "units.0.callsign"); an empty text when the text is not JSON or the path
// finds nothing. A plain value met on the way is the result, its quotation
// marks removed, whatever the rest of the path.
std::string JSONPath(std::string_view json, std::string_view path);

// The value at the path as text: a string without its quotes, with \/ -> /
// and \\ -> \ (other escapes stay as written); a number as written; true or
// false; an object or array as its compact JSON; null, a missing value and
// every failure give "".
std::string JSONGetString(std::string_view json, std::string_view path);
// JSONGetString read as a whole (32-bit) number; 0 on any failure.
int JSONGetInt(std::string_view json, std::string_view path);
// JSONGetString read as a decimal number with "." as decimal point; 0 on any failure.
double JSONGetFloat(std::string_view json, std::string_view path);
// JSONGetString read as whole Unix seconds (UTC, no conversion); the
// current local date and time on any failure.
std::tm JSONGetDateTime(std::string_view json, std::string_view path);
// Number of elements of the array at the path; 0 when there is none.
int JSONGetArrayCount(std::string_view json, std::string_view path);

// The same readers on a document parsed once, for callers that read many
// members of one text (JSONGetString parses the whole text anew for every
// value): the dotted paths, the walk and the fallbacks of the getters above,
// except that strings come fully decoded, every escape (\uXXXX included)
// resolved, where JSONGetString keeps \n, \" and \u00e4 as written.
// JSONTreeText: a string's content, a number as written, true or false, an
// object or array as its compact JSON; null, the text "null" and a missing
// value give "".
std::string JSONTreeText(const JsonValue& doc, std::string_view path);
int JSONTreeInt(const JsonValue& doc, std::string_view path);
double JSONTreeFloat(const JsonValue& doc, std::string_view path);
std::tm JSONTreeDateTime(const JsonValue& doc, std::string_view path);

// On an already parsed value (the caller's): the path names members joined
// by "." and array elements as "[n]" ("a.b[0]"); an empty path is the value
// itself. JSONValueText gives the value text at the path, an array the value
// texts of its elements joined by ", "; the default when value is nullptr or
// the path finds nothing.
std::string JSONValueText(const JsonValue* value, std::string_view path, std::string_view def);
// The value text at the path read as a whole number; -1 when absent or not
// a whole number.
int JSONValueInt(const JsonValue* value, std::string_view path);

// JSON text with the whitespace outside string literals removed.
std::string StripJSONWhitespace(std::string_view json);

}  // namespace vek
