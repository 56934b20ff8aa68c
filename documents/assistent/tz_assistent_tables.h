// The vocabulary of the symbol assistant: the items of its lists (in the
// order the lists show them, the default first where a list has one) and the
// keywords or attribute texts they map to.
#pragma once

#include <span>
#include <string_view>

namespace vek::tza {

// One list item and what it adds to the description (empty: nothing).
struct TzItem {
  std::string_view text;
  std::string_view value;
};
using TzItems = std::span<const TzItem>;

// The value of the item with that text; empty for an unknown item.
std::string_view ValueOf(TzItems items, std::string_view text);

// The first entries of lists whose choice may add nothing.
inline constexpr std::string_view kKeinSymbol = "Kein Symbol";
inline constexpr std::string_view kStandard = "Standard";

// Vehicle: the symbol list (value: iconbig) and the kinds (value: fztyp;
// sorted, default "Ohne Fahrzeugart").
TzItems FzSymbolItems();
TzItems FzArtItems();
inline constexpr std::string_view kFzArtDefault = "Ohne Fahrzeugart";
inline constexpr std::string_view kFzArtContainer = "Abrollbehälter, Container";
inline constexpr std::string_view kFzArtHubschrauber = "Hubschrauber";

// Unit: symbol (value: iconbig; sorted), size (value: einheitstyp) and the
// further properties (value: iconbig).
TzItems EinheitSymbolItems();
TzItems EinheitETypItems();
TzItems EinheitSonstigeItems();
inline constexpr std::string_view kEinheitETypDefault = "Kein Einheitstyp";
inline constexpr std::string_view kEinheitVerpflegung = "Verpflegung";
inline constexpr std::string_view kEinheitBetreuung = "Betreuung / Verpflegung / Unterkunft";

// Hazard: the kinds with their element text, specific items and which of
// the two dependent lists is enabled; the states (value: the attribute text).
struct TzHazardKind {
  std::string_view text;
  std::string_view element;  // written as it stands after "<"
  TzItems specific;          // value: the attribute text
  bool specificEnabled;
  bool stateEnabled;
};
std::span<const TzHazardKind> HazardKinds();
// The row of a kind; the first row for an unknown text.
const TzHazardKind& HazardKindOf(std::string_view text);
// Every specific item of every kind (value: the attribute text).
TzItems HazardSpecificItems();
TzItems HazardStateItems();

// Person: symbol (value: schaden).
TzItems PersonSymbolItems();
inline constexpr std::string_view kPersonZuTransportieren = "Zu Transportieren";
inline constexpr std::string_view kPersonTransportiert = "Bereits Transportiert";

// Station: kind, symbol (value: iconbig) and the extra property, whose
// iconbig depends on the kind.
inline constexpr std::string_view kStelleOrtsfest = "Ortsfest";
inline constexpr std::string_view kStelleNichtOrtsfest = "Nicht ortsfest";
TzItems StelleArtItems();
TzItems StelleSymbolItems();
struct TzStelleEigen {
  std::string_view text;
  std::string_view ortsfest;  // iconbig for "Ortsfest"
  std::string_view other;     // iconbig for the other kind
};
std::span<const TzStelleEigen> StelleEigenItems();

// Building: symbol (value: the attribute text).
TzItems GebSymbolItems();

// Font sizes (value: fontsize), default "Normal".
TzItems FontSizeItems();
inline constexpr std::string_view kFontSizeDefault = "Normal";
inline constexpr std::string_view kGefahrArtDefault = "Gefahr";
inline constexpr std::string_view kGefahrActualDefault = "Leer";
inline constexpr std::string_view kGefahrStatusDefault = "Bekannte Gefahr";

// The nine base forms in the order of the start page: button caption, the
// type element its icon is drawn from, the name of its page and the
// base-form word stored when it is chosen.
struct TzBaseForm {
  std::string_view caption;
  std::string_view iconElement;
  std::string_view tab;
  std::string_view word;
};
std::span<const TzBaseForm> BaseForms();

}  // namespace vek::tza
