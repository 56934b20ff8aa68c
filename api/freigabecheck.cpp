/*
 * Tells whether a role holds a release of an operation, and gathers call signs from JSON arrays.
 * Both public CollectRufnamen overloads run through one parser in the unnamed namespace; they
 * differ in the callback for elements without a name, which is empty in one and a database lookup
 * in the other.
 */
#include "api/freigabecheck.h"

#include <functional>
#include <stdexcept>
#include <utility>

#include "core/db_helpers.h"
#include "core/db_query.h"
#include "core/json.h"

namespace vek {

// Closes the query before returning, so the caller can go on using it; its SQL and parameters are
// replaced.
bool CheckFreigabe(Query& query, std::string_view role, long long operation, bool mainPlaceOnly) {
  if (role == "*") return true;
  std::string sql = "SELECT ID FROM einsatz_freigabe WHERE EINSATZNUMMER=:enr AND BENUTZERROLLE=:ort";
  if (mainPlaceOnly) sql += " AND FREIGABE_HAUPTORT=1";
  query.SetSQL(sql);
  query.SetParam("enr", DbValue(operation));
  query.SetParam("ort", DbValue(role));
  query.Open();
  const bool found = !query.Eof();
  query.Close();
  return found;
}

namespace {

// Each element's RUFNAME (empty when missing), or what named gives for an
// element without one (or with an empty one).
void CollectRufnamen(std::string_view json, std::vector<std::string>& list,
                     const std::function<std::string(const JsonValue&)>& named) {
  std::string error;
  std::optional<JsonValue> doc = ParseJson(json, &error);
  if (!doc) throw std::runtime_error("Fehler beim Auslesen der JSON: " + error);
  if (!doc->IsArray()) throw std::runtime_error("Fehler beim Auslesen der JSON: Die JSON ist kein Array");
  // Names are appended as the loop goes: if the third element is not an object, the first two are
  // already in the list when the exception leaves.
  for (const JsonValue& element : doc->elements()) {
    if (!element.IsObject())
      throw std::runtime_error("Fehler beim Auslesen der JSON: Ein Element des Arrays ist kein Objekt");
    std::string rufname = JSONValueText(&element, "RUFNAME", "");
    if (rufname.empty() && named) rufname = named(element);
    list.push_back(std::move(rufname));
  }
}

}  // namespace

void CollectRufnamen(std::string_view json, std::vector<std::string>& list) { CollectRufnamen(json, list, {}); }

void CollectRufnamen(Connection& con, std::string_view json, std::vector<std::string>& list) {
  CollectRufnamen(json, list, [&con](const JsonValue& element) -> std::string {
    const JsonValue* uniqueId = element.Member("UNIQUE_ID");
    // Without a usable UNIQUE_ID no query is run, but the empty name is still appended, so entries
    // stay aligned with the elements.
    if (!uniqueId || uniqueId->IsNull()) return {};
    // The key as the writer matched it (JSONArrayToRecords).
    auto unit = OpenQuery(con, "SELECT RUFNAME FROM EINSATZMITTEL WHERE UNIQUE_ID = :param1",
                          {DbValue(JSONAnglesBack(uniqueId->ValueText()))});
    return unit->Eof() ? std::string() : FieldAsStringDef(*unit, "RUFNAME", "");
  });
}

}  // namespace vek
