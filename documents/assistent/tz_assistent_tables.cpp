/*
 * Holds the fixed tables behind the assistant's lists and the lookups on them. The dialog fills
 * its boxes with the texts and reads the selected text back, so the text is the key: ValueOf turns
 * it into the value for the description, and HazardKindOf finds a hazard kind with its dependent
 * entries. Texts must therefore be unique within a table, and changing one changes the key as well
 * as the display. The accessors hand out views of these arrays without copying them.
 */
#include "documents/assistent/tz_assistent_tables.h"

#include <array>

namespace vek::tza {
namespace {

// The values are bare symbol names, unlike the building and hazard tables, whose values are
// finished attributes. The first entry stands for no symbol and has an empty value.
constexpr std::array kFzSymbol{
    TzItem{kKeinSymbol, ""},
    TzItem{"Brandbekämpfung", "brandbekaempfung"},
    TzItem{"Schlauchwagen (SW)", "schlauchwagen"},
    TzItem{"Rüstwagen/-Container", "th"},
    TzItem{"Brandbekämpfung + TH", "th-tlf"},
    TzItem{"Drehleiter / Korb", "leiter_korb"},
    TzItem{"Messen, Spüren", "messen-fzg"},
    TzItem{"Gerätewagen (A/S, Öl, Gefahren)", "gabc-fzg"},
    TzItem{"Rettung", "fzg_rettung"},
    TzItem{"Rettung mit Arzt", "fzg_rettungna"},
    TzItem{"Sprengmittelentschärfen", "entschaerfen"},
    TzItem{"Wasserrettung", "tauchen"},
    TzItem{"Such- / Rettungshunde", "suchhunde"},
    TzItem{"Information / Kommunikation (IUK)", "iuk"},
    TzItem{"Technik/Sicherheit (TeSi)", "tesi"},
    TzItem{"Verpflegung", "verpflegung"},
    TzItem{"Unterkunft", "unterkunft"},
    TzItem{"Bergrettung", "bergrettung"},
};

// Sorted as the list shows it.
constexpr std::array kFzArt{
    TzItem{kFzArtContainer, ""},
    TzItem{kFzArtHubschrauber, ""},
    TzItem{"Kettenfahrzeug", "kette"},
    TzItem{"Kfz. Geländefähig", "gelände"},
    TzItem{"Kraftfahrzeug", "land"},
    TzItem{kFzArtDefault, ""},
    TzItem{"Schienenfahrzeug", "schiene"},
};

// Sorted as the list shows it.
constexpr std::array kEinheitSymbol{
    TzItem{"(G)ABC", "gabc"},
    TzItem{"ABC-Dekontamination", "dekon"},
    TzItem{"ABC-Erkundung / Messen", "messen"},
    TzItem{"Bergrettung", "bergrettung"},
    TzItem{"Brandbekämpfung", "brandbekaempfung"},
    TzItem{"Höhenrettung", "rettunghoehe"},
    TzItem{"Information / Kommunikation (IUK)", "iuk"},
    TzItem{kKeinSymbol, ""},
    TzItem{"Krad", "krad"},
    TzItem{"Räumen", "raeumen"},
    TzItem{"Rettung", "rettung"},
    TzItem{"Rettung mit Arzt", "rettungna"},
    TzItem{"Rettungshunde", "suchhunde"},
    TzItem{"Sprengmittelentschärfen", "entschaerfen_small"},
    TzItem{"Technik/Sicherheit (TeSi)", "tesi"},
    TzItem{"Technische Hilfeleistung", "th"},
    TzItem{"Unterkunft", "unterkunft"},
    // "verpflegung" beside "Betreuung / Verpflegung / Unterkunft" (the composer decides).
    TzItem{kEinheitVerpflegung, "verpflegung_alleinstehend"},
    TzItem{"Wasserrettung", "tauchen"},
};

// Shown in this order, not sorted like the two tables above. The default entry has an empty value.
constexpr std::array kEinheitETyp{
    TzItem{kEinheitETypDefault, ""},
    TzItem{"Trupp", "trupp"},
    TzItem{"Gruppe", "gruppe"},
    TzItem{"Zug", "zug"},
    TzItem{"Staffel", "staffel"},
    TzItem{"Verband (I)", "verband1"},
    TzItem{"Verband (II)", "verband2"},
    TzItem{"Verband (III)", "verband3"},
};

constexpr std::array kEinheitSonstige{
    TzItem{kStandard, ""},
    TzItem{"Führungskraft / Führungseinheit", "fuehrung"},
    TzItem{kEinheitBetreuung, "betreuung"},
    TzItem{"Transport", "transport"},
};

// The values are whole attributes with a leading blank, which keeps them apart from an element
// name or attribute before them: gefahr followed by the second value reads gefahr
// schaden="elektro". In this and the following specific tables the first entry is the one selected
// after a change of kind.
constexpr std::array kGefahrGefahr{
    TzItem{kGefahrActualDefault, ""},
    TzItem{"Elektrische Energie", " schaden=\"elektro\""},
    TzItem{"Wassereinbruch", " schaden=\"wasser\""},
    TzItem{"Feuer / Brände", " iconbig=\"brand\""},
    TzItem{"Kampfmittel / Explosivstoffe", " iconbig=\"entschaerfen_small\""},
};
// Has no neutral entry, nor do the tables below for the other kinds: choosing such a kind at once
// selects a definite damage, here "Verletztes Tier".
constexpr std::array kGefahrTier{
    TzItem{"Verletztes Tier", " schaden=\"tierverletzt\""},
    TzItem{"Totes Tier", " schaden=\"tiertot\""},
};
constexpr std::array kGefahrZerstoerung{
    TzItem{"Angeschlagen / Beschädigt", " schaden=\"angeschlagen\""},
    TzItem{"Teilzerstört", " schaden=\"teilzerstört\""},
    TzItem{"Total zerstört", " schaden=\"zerstört\""},
};
constexpr std::array kGefahrBlockade{
    TzItem{"Teilblockiert", " schaden=\"teilblockiert\""},
    TzItem{"Blockiert", " schaden=\"blockiert\""},
};
// The only entry carries three attributes at once. Its list is disabled in the dialog, as there is
// nothing to choose, but the entry is still selected and read.
constexpr std::array kGefahrWasser{
    TzItem{"Überschwemmtes Gebiet", " schaden=\"gebiet_ueberschwemmt\" text_high=\"W\" fontsize=\"30\""},
};
constexpr std::array kGefahrBrand{
    TzItem{"Entstehungsbrand", " schaden=\"entstehungsbrand\""},
    TzItem{"Fortentwickelter Brand", " schaden=\"fortentwickelterbrand\""},
    TzItem{"Vollbrand", " schaden=\"vollbrand\""},
};

// Each kind joins its list text, the element to draw, its specific entries, and two flags that
// enable the specific list and the state list. Only the first kind lets the user choose a state.
// That kind must stay in front, because HazardKindOf falls back to it. An element may bring an
// attribute along, as "Brand" does with its width.
const std::array kHazardKinds{
    TzHazardKind{kGefahrArtDefault, "gefahr", kGefahrGefahr, true, true},
    TzHazardKind{"Veterinärschaden (Tier)", "cleared", kGefahrTier, true, false},
    TzHazardKind{"Beschädigung / Zerstörung", "cleared", kGefahrZerstoerung, true, false},
    TzHazardKind{"(Teil-) Blockade", "cleared", kGefahrBlockade, true, false},
    TzHazardKind{"Überschwemmung", "ellipse", kGefahrWasser, false, false},
    TzHazardKind{"Brand", "cleared width=\"120\"", kGefahrBrand, true, false},
};

// Every specific item once, in the order of the kinds.
const auto kHazardSpecific = [] {
  // The size is the sum of the six tables, 5 + 2 + 3 + 2 + 1 + 3 = 16. A table added to
  // kHazardKinds must be added here too, since the loop below writes without a bounds check. This
  // array also has to stay below kHazardKinds, which it reads while it is being initialised.
  std::array<TzItem, kGefahrGefahr.size() + kGefahrTier.size() + kGefahrZerstoerung.size() +
                         kGefahrBlockade.size() + kGefahrWasser.size() + kGefahrBrand.size()>
      all{};
  std::size_t n = 0;
  for (const auto& kind : kHazardKinds)
    for (const auto& item : kind.specific) all[n++] = item;
  return all;
}();

constexpr std::array kHazardState{
    TzItem{kGefahrStatusDefault, ""},
    TzItem{"Akute Gefahr", " text_gefahr_typ=\"!\""},
    TzItem{"Vermutete/Fragliche Gefahr", " text_gefahr_typ=\"?\""},
};

constexpr std::array kPersonSymbol{
    TzItem{kKeinSymbol, ""},
    TzItem{"Verletzt", "personverletzt"},
    TzItem{"Tot", "persontot"},
    TzItem{"Vermisst", "personvermisst"},
    TzItem{"Verschüttet", "personverschüttet"},
    TzItem{"Verschüttet + Verletzt", "personverschüttet_verletzt"},
    TzItem{"Gerettet", "persongerettet"},
    TzItem{kPersonZuTransportieren, "ptransport"},
    TzItem{kPersonTransportiert, "ptransportiert"},
    TzItem{"Fachberater", "personfachberater"},
    TzItem{"Führungskraft", "personfuehrung"},
};

// These values are elements, not symbol names, so there is no empty entry: one of the two shapes
// is always chosen.
constexpr std::array kStelleArt{
    TzItem{kStelleOrtsfest, "stelledach"},
    TzItem{kStelleNichtOrtsfest, "kreis"},
};

// The same word can stand for different symbols: "Verpflegung" is verpflegung_stelle here,
// verpflegung for vehicles and verpflegung_alleinstehend for buildings. The tables therefore
// cannot be merged by text.
constexpr std::array kStelleSymbol{
    TzItem{kKeinSymbol, ""},
    TzItem{"Verpflegung", "verpflegung_stelle"},
    TzItem{"Technik und Sicherheit (TeSi)", "tesi"},
    TzItem{"Information / Kommunikation (IUK)", "iuk"},
    TzItem{"Unterkunft", "unterkunft"},
    TzItem{"Bereitstellungsraum", "bereitstellung"},
};

// Each property has two values where a TzItem has one, so these entries need their own type and
// ValueOf cannot search them.
constexpr std::array kStelleEigen{
    TzStelleEigen{kStandard, "", ""},
    TzStelleEigen{"Halbkreis (Oben)", "stelledach_oben", "stelle_oben"},
    TzStelleEigen{"Halbkreis (Unten)", "stelledach_unten", "stelle_unten"},
};

// As in the hazard tables, the values are whole attributes with a leading blank; a bare name such
// as those for vehicles would not fit here.
constexpr std::array kGebSymbol{
    TzItem{kKeinSymbol, ""},
    TzItem{"Brandbekämpfung", " iconbig=\"brandbekaempfung\""},
    TzItem{"ABC", " iconbig=\"gabc\""},
    TzItem{"ABC-Dekontamination", " iconbig=\"dekon\""},
    TzItem{"Technik/Sicherheit (TeSi)", " iconbig=\"tesi\""},
    TzItem{"Verpflegung", " iconbig=\"verpflegung_alleinstehend\""},
    TzItem{"Unterkunft", " iconbig=\"unterkunft\""},
    TzItem{"Betreuung", " iconbig=\"betreuung\""},
    TzItem{"Rettung", " iconbig=\"rettung\""},
    TzItem{"Rettung mit Arzt", " iconbig=\"rettungna\""},
    TzItem{"Krankenhaus", " iconbig=\"krankenhaus\" iconbig=\"rettung\""},
    TzItem{"Bergrettung", " iconbig=\"bergrettung\""},
};

// Ordered by value in steps of ten, not by the sense of the words: "Klein" is 35 and "Kleiner" is
// 45.
constexpr std::array kFontSize{
    TzItem{"Sehr klein", "25"}, TzItem{"Klein", "35"}, TzItem{"Kleiner", "45"}, TzItem{kFontSizeDefault, "55"},
    TzItem{"Größer", "65"},     TzItem{"Groß", "75"},  TzItem{"Sehr groß", "85"},
};


// The position in this table is the index used for the start buttons, the dialog's pages array
// and, plus one, its tabs, so a reordering must be carried through the constructor and state() as
// well. Each entry holds the caption, the element drawn as icon, the page's object name and the
// word kept as the chosen form. The object name must begin with "tab_", because the dialog cuts
// off four characters to name its controls.
constexpr std::array kBaseForms{
    TzBaseForm{"Fahrzeug", "fahrzeug", "tab_fahrzeug", "Fahrzeug"},
    TzBaseForm{"Einheit", "einheit", "tab_einheit", "Einheit"},
    TzBaseForm{"Führungsstelle", "befehlsstelle", "tab_f_stelle", "Führungsstelle"},
    TzBaseForm{"Stelle", "stelledach", "tab_stelle", "Stelle"},
    TzBaseForm{"Gebäude", "gebäude", "tab_gebaeude", "Gebäude"},
    TzBaseForm{"Gefahr / Schaden", "gefahr", "tab_gefahr", "Gefahr"},
    TzBaseForm{"Maßnahme", "massnahme", "tab_massnahme", "Maßnahme"},
    TzBaseForm{"Wasserfahrzeug", "wasserfz", "tab_wasserfz", "Wasserfahrzeug"},
    TzBaseForm{"Person", "person", "tab_person", "Person"},
};

}  // namespace

// Compares the exact text from the front and returns the first match: "Groß" in the font sizes
// gives "75". An unknown text gives an empty view, the same answer as an entry whose value is
// empty, so a caller cannot tell the two apart.
std::string_view ValueOf(TzItems items, std::string_view text) {
  for (const auto& item : items)
    if (item.text == text) return item.value;
  return {};
}

TzItems FzSymbolItems() { return kFzSymbol; }
TzItems FzArtItems() { return kFzArt; }
TzItems EinheitSymbolItems() { return kEinheitSymbol; }
TzItems EinheitETypItems() { return kEinheitETyp; }
TzItems EinheitSonstigeItems() { return kEinheitSonstige; }
std::span<const TzHazardKind> HazardKinds() { return kHazardKinds; }
// With all kinds in one list, ValueOf finds a specific text without knowing its kind. A text used
// under two kinds would always give the value of the earlier one.
TzItems HazardSpecificItems() { return kHazardSpecific; }
TzItems HazardStateItems() { return kHazardState; }
TzItems PersonSymbolItems() { return kPersonSymbol; }
TzItems StelleArtItems() { return kStelleArt; }
TzItems StelleSymbolItems() { return kStelleSymbol; }
std::span<const TzStelleEigen> StelleEigenItems() { return kStelleEigen; }
TzItems GebSymbolItems() { return kGebSymbol; }
TzItems FontSizeItems() { return kFontSize; }
std::span<const TzBaseForm> BaseForms() { return kBaseForms; }

// Always returns a valid reference into the table, so callers need no check.
const TzHazardKind& HazardKindOf(std::string_view text) {
  for (const auto& kind : kHazardKinds)
    if (kind.text == text) return kind;
  // An unknown or empty text counts as the first kind, the general hazard with both lists enabled.
  return kHazardKinds.front();
}

}  // namespace vek::tza
