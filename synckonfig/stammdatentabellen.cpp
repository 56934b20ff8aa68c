/*
 * Holds the fixed list of releasable tables by group, looks up a table name in it, and builds a
 * table's default column list from its field descriptions.
 */
#include "synckonfig/stammdatentabellen.h"

namespace vek::synckonfig {

const std::vector<FreigabeGruppe>& FreigabeGruppen() {
  // Built once on the first call and kept until the program ends, so references to it stay valid.
  static const std::vector<FreigabeGruppe> groups = {
      {" &Benutzeraccounts", {"BENUTZER"}},
      {" &Funktionen", {"LF_FUNKTIONEN", "LF_BENUTZER_FUNKTIONEN"}},
      {" Straßen", {"STRASSEN"}},
      {" Objekte", {"OBJEKTE", "OBJEKT_KONTAKTE", "OBJEKTAUFGABEN"}},
      {" Einsatzmittel", {"EINSATZMITTEL"}},
      {" Tableaus", {"TABLEAUS", "TABLEAUS_EM"}},
      {" Stichworte", {"STICHWORTE"}},
      {" Meldebilder", {"MELDEBILDER"}},
      {" Hydranten", {"HYDRANTEN"}},
      {" Kontakte", {"KONTAKTE"}},
      {" &Ausrüstung", {"AUSRUESTUNG"}},
      {" Tetra-Geräte", {"TETRA_ENDGERAETE"}},
      {" Wachen", {"WACHEN"}},
      {" &Helfer", {"HELFER_STAMMDATEN"}},
      {" Einsatzabschnitte", {"STANDARD_ABSCHNITTE"}},
      {" Schnellzugriffe", {"QUICKLINKS"}},
      {" Kartensätze", {"MAP_SRC_MAPS"}},
      {" Overlays Karte", {"MAP_SRC_OVERLAYS"}},
      {" Taktische Zeichen", {"MAP_TZ"}},
  };
  return groups;
}

// Returns the list's own literal and not the caller's text, so the result outlives name.
const char* FesteTabelle(std::string_view name) {
  for (const auto& g : FreigabeGruppen())
    for (const char* t : g.tables)
      if (name == t) return t;
  return nullptr;
}

std::string FreigabeFelder(const std::vector<FieldInfo>& fields) {
  std::string out;
  for (const auto& f : fields) {
    if (f.type == FieldType::DateTime || f.type == FieldType::TimeStamp) continue;
    if (f.name == "EINSATZNUMMER" || f.name == "EINSATZ" || f.name == "SYNC_IMPORTED") continue;
    // The comma depends on out and not on the position, so skipped leading columns leave none
    // behind: EINSATZ, ID, NAME gives "ID,NAME".
    if (!out.empty()) out += ',';
    out += f.name;
  }
  return out;
}

}  // namespace vek::synckonfig
