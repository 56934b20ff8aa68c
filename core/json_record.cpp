#include "core/json_record.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "core/db_helpers.h"
#include "core/json.h"
#include "platform/text.h"

namespace vek {

std::string RecordToJSON(const Query& query) {
  std::string out;
  AppendRecordJSON(query, out);
  return out;
}

void AppendRecordJSON(const Query& query, std::string& out) {
  const std::size_t start = out.size();
  out += '{';
  bool any = false;
  std::string value;  // a text field's value, its room used again by the next one
  for (int i = 0; i < query.FieldCount(); ++i) {
    const FieldValue f = query.Field(i);
    if (f.IsNull()) continue;
    switch (CategoryOf(f.type())) {
      case FieldCategory::Float:
        AppendJSONPairFloat(out, f.name(), f.AsFloat());
        break;
      case FieldCategory::DateTime:
        AppendJSONPairDateTime(out, f.name(), f.AsDateTime());
        break;
      case FieldCategory::Int16Or32:
        AppendJSONPairInt(out, f.name(), static_cast<std::int32_t>(f.AsInteger()));
        break;
      case FieldCategory::Other:
        // Binary columns may hold bytes that are no UTF-8; they are read as
        // Windows-1252 so that the JSON stays valid UTF-8.
        value.clear();
        f.AppendString(value);
        if (text::IsValidUtf8(value))
          AppendJSONPairString(out, f.name(), value);
        else
          AppendJSONPairString(out, f.name(), text::DecodeBytes(value));
        break;
    }
    out += ',';
    any = true;
  }
  if (!any) {
    out.resize(start);
    return;
  }
  out.back() = '}';
}

namespace {

[[noreturn]] void Fail(const std::string& why) {
  throw JsonRecordError("Fehler beim Auslesen der JSON: " + why);
}

}  // namespace

namespace {

// One element of the array as a record of the fields' members; their texts
// are moved out of the element, not copied.
JsonRecord ElementToRecord(JsonValue& element, const std::vector<FieldInfo>& fields,
                           const std::function<void(const std::string& member)>* onUnknown = nullptr) {
  if (!element.IsObject()) Fail("Ein Element des Arrays ist kein Objekt: " + element.ToJson());
  JsonRecord record;
  for (JsonMember& member : element.members()) {
    const FieldInfo* field = nullptr;
    for (const FieldInfo& f : fields)
      if (f.name == member.name) {
        field = &f;
        break;
      }
    if (!field) {
      if (onUnknown && *onUnknown) (*onUnknown)(member.name);
      continue;
    }
    std::string value;
    const bool isNull = member.value.IsNull();
    if (isNull) {
      value = "null";
    } else if (CategoryOf(field->type) == FieldCategory::DateTime) {
      const std::string seconds = member.value.ValueText();
      std::optional<std::int64_t> n = ParseWholeNumber(seconds);
      if (!n) Fail("'" + seconds + "' ist kein gültiger Integerwert (Feld " + member.name + ")");
      std::optional<std::tm> t = UnixToDateTime(*n);
      if (!t) Fail("'" + seconds + "' liegt außerhalb des Datumsbereichs (Feld " + member.name + ")");
      value = DateTimeToSQL(*t);
    } else {
      // The reader has resolved the JSON escapes; a second pass would
      // turn a text's own "\\n" into a line feed.
      value = member.value.TakeValueText();
      if (value.find('&') != std::string::npos) value = JSONAnglesBack(value);
    }
    if (!record.emplace(member.name, std::move(value)).second)
      Fail("Doppelter Feldname " + member.name);
    if (isNull) record.MarkNull(member.name);
  }
  return record;
}

}  // namespace

void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const std::vector<FieldInfo>& fields) {
  std::string error;
  std::optional<JsonValue> doc = ParseJson(json, &error);
  if (!doc) Fail(error);
  if (!doc->IsArray()) Fail("Die JSON ist kein Array");
  for (JsonValue& element : doc->elements()) records.push_back(ElementToRecord(element, fields));
}

void ForEachJSONRecord(std::string_view json, const std::vector<FieldInfo>& fields,
                       const std::function<void(JsonRecord& record)>& onRecord) {
  ForEachJSONRecord(json, fields, onRecord, nullptr);
}

void ForEachJSONRecord(std::string_view json, const std::vector<FieldInfo>& fields,
                       const std::function<void(JsonRecord& record)>& onRecord,
                       const std::function<void(const std::string& member)>& onUnknown) {
  std::string error;
  std::optional<JsonValue> doc = ParseJsonArrayElements(
      json,
      [&](JsonValue& element) {
        JsonRecord record = ElementToRecord(element, fields, &onUnknown);
        element = JsonValue();  // what is left of it
        onRecord(record);
      },
      &error);
  if (!doc) Fail(error);
  if (!doc->IsArray()) Fail("Die JSON ist kein Array");
}

void JSONArrayToRecords(std::string_view json, JsonRecordList& records, const Query& probe) {
  JSONArrayToRecords(json, records, probe.Fields());
}

void MakeRoomForRows(std::string& out) {
  constexpr std::size_t kStep = 64u << 10;
  // Below 1 MiB the library's doubling serves: a small answer takes no
  // block larger than itself.
  if (out.capacity() < (1u << 20)) return;
  if (out.capacity() - out.size() >= kStep) return;
  std::string larger;
  larger.reserve(out.capacity() + out.capacity() / 2);
  larger.append(out);
  out.swap(larger);
}

}  // namespace vek
