#include "api/freigabecheck.h"

#include <stdexcept>

#include "core/db_query.h"
#include "core/json.h"

namespace vek {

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

void CollectRufnamen(std::string_view json, std::vector<std::string>& list) {
  std::string error;
  std::optional<JsonValue> doc = ParseJson(json, &error);
  if (!doc) throw std::runtime_error("Fehler beim Auslesen der JSON: " + error);
  if (!doc->IsArray()) throw std::runtime_error("Fehler beim Auslesen der JSON: Die JSON ist kein Array");
  for (const JsonValue& element : doc->elements()) {
    if (!element.IsObject())
      throw std::runtime_error("Fehler beim Auslesen der JSON: Ein Element des Arrays ist kein Objekt");
    list.push_back(JSONValueText(&element, "RUFNAME", ""));
  }
}

}  // namespace vek
