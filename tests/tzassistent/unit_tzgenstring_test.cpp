// The descriptions the symbol assistant composes from its state: every item
// of every list with what it must add, the texts, colours and font sizes,
// and the differences between the preview and the finished description.
#include <gtest/gtest.h>

#include <QCollator>
#include <QLocale>
#include <QString>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "documents/assistent/tz_assistent_tables.h"
#include "documents/assistent/tz_genstring.h"
#include "documents/tz_description.h"

namespace {

using vek::tza::TzAssistentState;
using vek::tza::makeGenString;

// Each style string starts with a blank and ends with the ">" that closes the element, so an
// expected description is plain concatenation: element, attributes, style. The three differ only
// in the background. Red is expected here for vehicles, units and water vehicles, white for
// hazards, persons, stations and buildings, yellow for command posts and measures. They hold only
// while a test leaves the style of the state at its defaults.
const std::string kRedStyle = " fgcolor=\"#000000\" bgcolor=\"#ff0000\" fontsize=\"55\">";
const std::string kWhiteStyle = " fgcolor=\"#000000\" bgcolor=\"#ffffff\" fontsize=\"55\">";
const std::string kYellowStyle = " fgcolor=\"#000000\" bgcolor=\"#ffff00\" fontsize=\"55\">";

// One list item and the attributes it must add between the element and the
// rest of the description.
struct ItemCase {
  // The text goes into the state exactly as written here, umlauts and punctuation included, and is
  // also compared with the dialog's list.
  std::string item;
  // Carries its own leading blank, or is empty when the item adds nothing. Where the list's head
  // is empty, the item picks the element, so this string then begins with "<".
  std::string adds;
};

// A list of the assistant: which base form, which field the item goes to,
// the description's head and tail around the item's attributes, its items.
struct ListCase {
  std::string name;
  std::string grundform;
  // Writes the item into the one field under test, so a single loop can serve lists that live on
  // different pages of the state.
  std::function<void(TzAssistentState&, const std::string&)> set;
  // Everything before the item's attributes. It is empty for lists whose item decides the element
  // name, such as cbFzArt with "<fahrzeug", "<hubschrauber" or "<container".
  std::string head;
  // Everything after the item's attributes. Normally this is a whole style string; for cbSchrift
  // it is just ">", because there the item itself supplies the font size, the last attribute.
  std::string tail;
  std::vector<ItemCase> items;
  vek::tza::TzItems listed;  // what the dialog's list shows
};

// The attributes are written out by hand while the listed items come from the assistant's own
// tables, so a change on either side alone makes the test fail. A new item in a table therefore
// needs a row here as well.
std::vector<ListCase> Lists() {
  using S = TzAssistentState;
  // The expected attributes rely on the other fields being at their defaults. "Verpflegung" for a
  // unit gives verpflegung_alleinstehend only while the further property is not the catering one,
  // and the cbStelleSymbol rows expect "<stelledach" because the default kind is the fixed
  // station. Some items add two iconbig attributes; their order counts, since descriptions are
  // compared as whole strings.
  return {
      {"cbFzSymbol", "Fahrzeug", [](S& s, const std::string& v) { s.fahrzeug.symbol = v; }, "<fahrzeug", kRedStyle,
       {{"Kein Symbol", ""},
        {"Brandbekämpfung", " iconbig=\"brandbekaempfung\""},
        {"Schlauchwagen (SW)", " iconbig=\"schlauchwagen\" iconbig=\"brandbekaempfung\""},
        {"Rüstwagen/-Container", " iconbig=\"th\""},
        {"Brandbekämpfung + TH", " iconbig=\"th-tlf\" iconbig=\"brandbekaempfung\""},
        {"Drehleiter / Korb", " iconbig=\"leiter_korb\""},
        {"Messen, Spüren", " iconbig=\"messen-fzg\""},
        {"Gerätewagen (A/S, Öl, Gefahren)", " iconbig=\"gabc-fzg\""},
        {"Rettung", " iconbig=\"fzg_rettung\""},
        {"Rettung mit Arzt", " iconbig=\"fzg_rettungna\""},
        {"Sprengmittelentschärfen", " iconbig=\"entschaerfen\""},
        {"Wasserrettung", " iconbig=\"tauchen\""},
        {"Such- / Rettungshunde", " iconbig=\"suchhunde\""},
        {"Information / Kommunikation (IUK)", " iconbig=\"iuk\""},
        {"Technik/Sicherheit (TeSi)", " iconbig=\"tesi\""},
        {"Verpflegung", " iconbig=\"verpflegung\""},
        {"Unterkunft", " iconbig=\"unterkunft\""},
        {"Bergrettung", " iconbig=\"bergrettung\""}},
       vek::tza::FzSymbolItems()},
      {"cbFzArt", "Fahrzeug", [](S& s, const std::string& v) { s.fahrzeug.art = v; }, "", kRedStyle,
       {{"Ohne Fahrzeugart", "<fahrzeug"},
        {"Kraftfahrzeug", "<fahrzeug fztyp=\"land\""},
        {"Kfz. Geländefähig", "<fahrzeug fztyp=\"gelände\""},
        {"Kettenfahrzeug", "<fahrzeug fztyp=\"kette\""},
        {"Schienenfahrzeug", "<fahrzeug fztyp=\"schiene\""},
        {"Hubschrauber", "<hubschrauber"},
        {"Abrollbehälter, Container", "<container"}},
       vek::tza::FzArtItems()},
      {"cbEinheitSymbol", "Einheit", [](S& s, const std::string& v) { s.einheit.symbol = v; }, "<einheit",
       kRedStyle,
       {{"Kein Symbol", ""},
        {"(G)ABC", " iconbig=\"gabc\""},
        {"ABC-Dekontamination", " iconbig=\"dekon\""},
        {"ABC-Erkundung / Messen", " iconbig=\"messen\""},
        {"Bergrettung", " iconbig=\"bergrettung\""},
        {"Brandbekämpfung", " iconbig=\"brandbekaempfung\""},
        {"Höhenrettung", " iconbig=\"rettunghoehe\""},
        {"Information / Kommunikation (IUK)", " iconbig=\"iuk\""},
        {"Krad", " iconbig=\"krad\""},
        {"Räumen", " iconbig=\"raeumen\""},
        {"Rettung", " iconbig=\"rettung\""},
        {"Rettung mit Arzt", " iconbig=\"rettungna\""},
        {"Rettungshunde", " iconbig=\"suchhunde\""},
        {"Sprengmittelentschärfen", " iconbig=\"entschaerfen_small\""},
        {"Technik/Sicherheit (TeSi)", " iconbig=\"tesi\""},
        {"Technische Hilfeleistung", " iconbig=\"th\""},
        {"Unterkunft", " iconbig=\"unterkunft\""},
        {"Verpflegung", " iconbig=\"verpflegung_alleinstehend\""},
        {"Wasserrettung", " iconbig=\"tauchen\""}},
       vek::tza::EinheitSymbolItems()},
      {"cbEinheitETyp", "Einheit", [](S& s, const std::string& v) { s.einheit.etyp = v; }, "<einheit", kRedStyle,
       {{"Kein Einheitstyp", ""},
        {"Trupp", " einheitstyp=\"trupp\""},
        {"Gruppe", " einheitstyp=\"gruppe\""},
        {"Zug", " einheitstyp=\"zug\""},
        {"Staffel", " einheitstyp=\"staffel\""},
        {"Verband (I)", " einheitstyp=\"verband1\""},
        {"Verband (II)", " einheitstyp=\"verband2\""},
        {"Verband (III)", " einheitstyp=\"verband3\""}},
       vek::tza::EinheitETypItems()},
      {"cbEinheitSonstige", "Einheit", [](S& s, const std::string& v) { s.einheit.sonstige = v; }, "<einheit",
       kRedStyle,
       {{"Standard", ""},
        {"Führungskraft / Führungseinheit", " iconbig=\"fuehrung\""},
        {"Betreuung / Verpflegung / Unterkunft", " iconbig=\"betreuung\""},
        {"Transport", " iconbig=\"transport\""}},
       vek::tza::EinheitSonstigeItems()},
      {"cbGefahrStatus", "Gefahr", [](S& s, const std::string& v) { s.gefahr.status = v; }, "<gefahr", kWhiteStyle,
       {{"Bekannte Gefahr", ""},
        {"Akute Gefahr", " text_gefahr_typ=\"!\""},
        {"Vermutete/Fragliche Gefahr", " text_gefahr_typ=\"?\""}},
       vek::tza::HazardStateItems()},
      {"cbPersonenSymbol", "Person", [](S& s, const std::string& v) { s.person.symbol = v; }, "", kWhiteStyle,
       {{"Kein Symbol", "<person"},
        {"Verletzt", "<person schaden=\"personverletzt\""},
        {"Tot", "<person schaden=\"persontot\""},
        {"Vermisst", "<person schaden=\"personvermisst\""},
        {"Verschüttet", "<person schaden=\"personverschüttet\""},
        {"Verschüttet + Verletzt", "<person schaden=\"personverschüttet_verletzt\""},
        {"Gerettet", "<person schaden=\"persongerettet\""},
        {"Zu Transportieren", "<persontransport schaden=\"ptransport\""},
        {"Bereits Transportiert", "<persontransport schaden=\"ptransportiert\""},
        {"Fachberater", "<person schaden=\"personfachberater\""},
        {"Führungskraft", "<person schaden=\"personfuehrung\""}},
       vek::tza::PersonSymbolItems()},
      {"cbStelleArt", "Stelle", [](S& s, const std::string& v) { s.stelle.art = v; }, "", kWhiteStyle,
       {{"Ortsfest", "<stelledach"}, {"Nicht ortsfest", "<kreis"}},
       vek::tza::StelleArtItems()},
      {"cbStelleSymbol", "Stelle", [](S& s, const std::string& v) { s.stelle.symbol = v; }, "<stelledach",
       kWhiteStyle,
       {{"Kein Symbol", ""},
        {"Verpflegung", " iconbig=\"verpflegung_stelle\""},
        {"Technik und Sicherheit (TeSi)", " iconbig=\"tesi\""},
        {"Information / Kommunikation (IUK)", " iconbig=\"iuk\""},
        {"Unterkunft", " iconbig=\"unterkunft\""},
        {"Bereitstellungsraum", " iconbig=\"bereitstellung\""}},
       vek::tza::StelleSymbolItems()},
      {"cbGebSymbol", "Gebäude", [](S& s, const std::string& v) { s.gebaeude.symbol = v; }, "<gebäude", kWhiteStyle,
       {{"Kein Symbol", ""},
        {"Brandbekämpfung", " iconbig=\"brandbekaempfung\""},
        {"ABC", " iconbig=\"gabc\""},
        {"ABC-Dekontamination", " iconbig=\"dekon\""},
        {"Technik/Sicherheit (TeSi)", " iconbig=\"tesi\""},
        {"Verpflegung", " iconbig=\"verpflegung_alleinstehend\""},
        {"Unterkunft", " iconbig=\"unterkunft\""},
        {"Betreuung", " iconbig=\"betreuung\""},
        {"Rettung", " iconbig=\"rettung\""},
        {"Rettung mit Arzt", " iconbig=\"rettungna\""},
        {"Krankenhaus", " iconbig=\"krankenhaus\" iconbig=\"rettung\""},
        {"Bergrettung", " iconbig=\"bergrettung\""}},
       vek::tza::GebSymbolItems()},
      {"cbSchrift", "Maßnahme", [](S& s, const std::string& v) { s.massnahme.style.fontSize = v; },
       "<massnahme fgcolor=\"#000000\" bgcolor=\"#ffff00\"", ">",
       {{"Sehr klein", " fontsize=\"25\""},
        {"Klein", " fontsize=\"35\""},
        {"Kleiner", " fontsize=\"45\""},
        {"Normal", " fontsize=\"55\""},
        {"Größer", " fontsize=\"65\""},
        {"Groß", " fontsize=\"75\""},
        {"Sehr groß", " fontsize=\"85\""}},
       vek::tza::FontSizeItems()},
  };
}

// Copies the texts in list order into strings of their own, so that they can be compared with the
// hand-written ones.
std::vector<std::string> Texts(vek::tza::TzItems items) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.emplace_back(item.text);
  return texts;
}

TEST(TzGenString, EveryItemOfEveryListAddsItsAttributes) {
  for (const ListCase& list : Lists()) {
    std::vector<std::string> expectedTexts;
    for (const ItemCase& c : list.items) {
      expectedTexts.push_back(c.item);
      // A fresh state for each item keeps a choice from the previous round out of the description;
      // only the base form and the tested field differ from the defaults.
      TzAssistentState state;
      state.grundform = list.grundform;
      list.set(state, c.item);
      // For "Drehleiter / Korb" this joins "<fahrzeug", " iconbig=\"leiter_korb\"" and the red
      // style into one complete element.
      const std::string expected = list.head + c.adds + list.tail;
      EXPECT_EQ(makeGenString(state, false), expected) << list.name << " / " << c.item;
      // Preview and finished description must agree for all these items, since no text is set.
      // They differ where a station has a text, which StationTextInPreviewAndResult covers.
      EXPECT_EQ(makeGenString(state, true), expected) << list.name << " / " << c.item << " (preview)";
      // Every description is one the symbol generator reads.
      EXPECT_NO_THROW(vek::TVekTaktZeichen(expected, 100).getSVG()) << expected;
    }
    // The list shows exactly these items (order checked for unsorted lists
    // below, by collation for the sorted ones).
    std::vector<std::string> listed = Texts(list.listed);
    // A multiset ignores the order but still counts duplicates, so an item listed twice fails just
    // as a missing or an additional one does.
    EXPECT_EQ(std::multiset<std::string>(listed.begin(), listed.end()),
              std::multiset<std::string>(expectedTexts.begin(), expectedTexts.end()))
        << list.name;
  }
}

// The specific hazards of each kind: the element text, the items (first
// selected after a refill) and what each adds; the state list is read
// whatever the kind.
TEST(TzGenString, HazardKindsAndTheirSpecificItems) {
  struct KindCase {
    std::string kind;
    std::string element;
    std::vector<ItemCase> items;
    // Compared with the flag in the table. A disabled list still contributes its item:
    // "Überschwemmung" has false here, yet its only entry adds three attributes.
    bool specificEnabled;
    // True for the kind "Gefahr" alone. The flag does not affect the description, as the loop
    // below shows by expecting the state in every kind.
    bool stateEnabled;
  };
  // The order must match HazardKinds(), because the loop pairs both tables by index.
  const std::vector<KindCase> kinds = {
      {"Gefahr", "<gefahr",
       {{"Leer", ""},
        {"Elektrische Energie", " schaden=\"elektro\""},
        {"Wassereinbruch", " schaden=\"wasser\""},
        {"Feuer / Brände", " iconbig=\"brand\""},
        {"Kampfmittel / Explosivstoffe", " iconbig=\"entschaerfen_small\""}},
       true, true},
      {"Veterinärschaden (Tier)", "<cleared",
       {{"Verletztes Tier", " schaden=\"tierverletzt\""}, {"Totes Tier", " schaden=\"tiertot\""}}, true, false},
      {"Beschädigung / Zerstörung", "<cleared",
       {{"Angeschlagen / Beschädigt", " schaden=\"angeschlagen\""},
        {"Teilzerstört", " schaden=\"teilzerstört\""},
        {"Total zerstört", " schaden=\"zerstört\""}},
       true, false},
      {"(Teil-) Blockade", "<cleared",
       {{"Teilblockiert", " schaden=\"teilblockiert\""}, {"Blockiert", " schaden=\"blockiert\""}}, true, false},
      {"Überschwemmung", "<ellipse",
       {{"Überschwemmtes Gebiet", " schaden=\"gebiet_ueberschwemmt\" text_high=\"W\" fontsize=\"30\""}}, false,
       false},
      {"Brand", "<cleared width=\"120\"",
       {{"Entstehungsbrand", " schaden=\"entstehungsbrand\""},
        {"Fortentwickelter Brand", " schaden=\"fortentwickelterbrand\""},
        {"Vollbrand", " schaden=\"vollbrand\""}},
       true, false},
  };
  // An assertion that ends the test, because the loop below indexes HazardKinds() with the
  // positions of this table and would run past its end if it were shorter.
  ASSERT_EQ(vek::tza::HazardKinds().size(), kinds.size());
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const KindCase& kc = kinds[k];
    const auto& row = vek::tza::HazardKinds()[k];
    EXPECT_EQ(row.text, kc.kind);
    EXPECT_EQ(row.specificEnabled, kc.specificEnabled) << kc.kind;
    EXPECT_EQ(row.stateEnabled, kc.stateEnabled) << kc.kind;
    std::vector<std::string> expectedTexts;
    for (const ItemCase& c : kc.items) {
      expectedTexts.push_back(c.item);
      TzAssistentState state;
      state.grundform = "Gefahr";
      state.gefahr.art = kc.kind;
      state.gefahr.actual = c.item;
      // Set for every kind, including those whose state list is disabled, so each expected
      // description has to contain the question mark.
      state.gefahr.status = "Vermutete/Fragliche Gefahr";
      // The order is element, specific item, state, style. For "Überschwemmung" this puts
      // fontsize=\"30\" from the item ahead of fontsize=\"55\" from the style, so the attribute
      // occurs twice and the item's value comes first.
      const std::string expected = kc.element + c.adds + " text_gefahr_typ=\"?\"" + kWhiteStyle;
      EXPECT_EQ(makeGenString(state, false), expected) << kc.kind << " / " << c.item;
      // Feeds the hand-written string to the generator, not the composed one, so a wrong table
      // entry shows up here even when the comparison above has failed too.
      EXPECT_NO_THROW(vek::TVekTaktZeichen(expected, 100).getSVG()) << expected;
    }
    // Compared as vectors, so the order counts here, unlike in the test of the general lists. The
    // first entry matters most, being the one selected after a refill.
    EXPECT_EQ(Texts(row.specific), expectedTexts) << kc.kind;
  }
}

TEST(TzGenString, VehicleOfTheExampleInItsExactForm) {
  TzAssistentState state;
  state.grundform = "Fahrzeug";
  state.fahrzeug.symbol = "Schlauchwagen (SW)";
  state.fahrzeug.art = "Kraftfahrzeug";
  // The vehicle kind acts in two places: it chooses the element name at the front, while its fztyp
  // follows the icons of the symbol. Testing either list alone cannot show that order.
  EXPECT_EQ(makeGenString(state, false),
            "<fahrzeug iconbig=\"schlauchwagen\" iconbig=\"brandbekaempfung\" fztyp=\"land\" fgcolor=\"#000000\" "
            "bgcolor=\"#ff0000\" fontsize=\"55\">");
}

TEST(TzGenString, CallSignOfAContainerAndOfOtherVehicles) {
  const struct {
    std::string art;
    std::string expected;
  } cases[] = {
      {"Abrollbehälter, Container",
       "<container text_fzg=\"AB-G\" text_funktion_fzg=\"Gefahrgut\" text_container=\"Florian 1\" "
       "text_traeger=\"FF Nord\""},
      {"Hubschrauber",
       "<hubschrauber text_fzg=\"AB-G\" text_funktion_fzg=\"Gefahrgut\" text_rufname=\"Florian 1\" "
       "text_traeger=\"FF Nord\""},
      {"Kettenfahrzeug",
       "<fahrzeug fztyp=\"kette\" text_fzg=\"AB-G\" text_funktion_fzg=\"Gefahrgut\" text_rufname=\"Florian 1\" "
       "text_traeger=\"FF Nord\""},
  };
  // The same four texts go through three vehicle kinds. Only the call sign changes its attribute,
  // to text_container for the container and text_rufname for the others; the order of the texts
  // stays the same, after any fztyp.
  for (const auto& c : cases) {
    TzAssistentState state;
    state.grundform = "Fahrzeug";
    state.fahrzeug.art = c.art;
    state.fahrzeug.haupttext = "AB-G";
    state.fahrzeug.funktion = "Gefahrgut";
    state.fahrzeug.rufname = "Florian 1";
    state.fahrzeug.traeger = "FF Nord";
    EXPECT_EQ(makeGenString(state, false), c.expected + kRedStyle) << c.art;
  }
}

TEST(TzGenString, TextsOfEveryPageInOrderAndOnlyWhenTyped) {
  const struct {
    std::string name;
    std::function<void(TzAssistentState&)> fill;
    std::string expected;
  } cases[] = {
      {"Einheit",
       [](TzAssistentState& s) {
         s.grundform = "Einheit";
         // The digits follow the expected order of the attributes, so two swapped fields would
         // show at once. The main text becomes text and the secondary text becomes text_dekon.
         s.einheit.haupttext = "1";
         s.einheit.nebentext = "2";
         s.einheit.funktion = "3";
         s.einheit.rufname = "4";
         s.einheit.traeger = "5";
       },
       "<einheit text=\"1\" text_dekon=\"2\" text_funktion=\"3\" text_rufname=\"4\" text_traeger=\"5\"" + kRedStyle},
      {"Einheit, one text",
       [](TzAssistentState& s) {
         s.grundform = "Einheit";
         // Only the fourth of the five texts is filled; the empty ones must leave no attribute
         // behind, not even one with an empty value.
         s.einheit.rufname = "Florian";
       },
       "<einheit text_rufname=\"Florian\"" + kRedStyle},
      {"Gebäude",
       [](TzAssistentState& s) {
         s.grundform = "Gebäude";
         s.gebaeude.text = "Halle";
         s.gebaeude.traeger = "Stadt";
       },
       "<gebäude text=\"Halle\" text_traeger=\"Stadt\"" + kWhiteStyle},
      {"Führungsstelle",
       [](TzAssistentState& s) {
         s.grundform = "Führungsstelle";
         s.fuehrungsstelle.text = "ELW";
       },
       "<befehlsstelle text=\"ELW\"" + kYellowStyle},
      {"Wasserfahrzeug",
       [](TzAssistentState& s) {
         s.grundform = "Wasserfahrzeug";
         s.wasserfz.text = "DLRG";
       },
       "<wasserfz text_wasserfz=\"DLRG\"" + kRedStyle},
      {"Maßnahme",
       [](TzAssistentState& s) {
         s.grundform = "Maßnahme";
         // The text of a measure goes into text_fzg, the same attribute that carries a vehicle's
         // main text.
         s.massnahme.text = "Sperre";
       },
       "<massnahme text_fzg=\"Sperre\"" + kYellowStyle},
      {"Person",
       [](TzAssistentState& s) {
         s.grundform = "Person";
         s.person.text = "3";
       },
       "<person text_person=\"3\"" + kWhiteStyle},
      {"Gefahr",
       [](TzAssistentState& s) {
         s.grundform = "Gefahr";
         s.gefahr.schrift = "Gas";
       },
       "<gefahr text_gefahr=\"Gas\"" + kWhiteStyle},
      {"escaped",
       [](TzAssistentState& s) {
         s.grundform = "Führungsstelle";
         // Ampersand, angle brackets and double quotes become entities, as the value stands
         // between double quotes inside a tag. The apostrophe stays as it is.
         s.fuehrungsstelle.text = "A&B <\"x\"> 'y'";
       },
       "<befehlsstelle text=\"A&amp;B &lt;&quot;x&quot;&gt; 'y'\"" + kYellowStyle},
  };
  for (const auto& c : cases) {
    TzAssistentState state;
    c.fill(state);
    EXPECT_EQ(makeGenString(state, false), c.expected) << c.name;
  }
  // The escaped text comes back as typed when the generator reads it.
  TzAssistentState state;
  // Index 8 is the "escaped" entry, the ninth and last. An entry inserted before it shifts the
  // index, and the check below would then read another page's text.
  cases[8].fill(state);
  vek::TVekTaktZeichen sign(makeGenString(state, false), 100);
  // Ends the test when the attribute is absent, since the next line dereferences the pointer.
  ASSERT_NE(sign.getXml().Find("text"), nullptr);
  EXPECT_EQ(*sign.getXml().Find("text"), "A&B <\"x\"> 'y'");
}

TEST(TzGenString, UnitCateringDependsOnTheFurtherProperty) {
  TzAssistentState state;
  state.grundform = "Einheit";
  // One and the same symbol item leads to two different icons, depending on the further property
  // chosen with it.
  state.einheit.symbol = "Verpflegung";
  state.einheit.sonstige = "Betreuung / Verpflegung / Unterkunft";
  // With the catering property the symbol gives the plain verpflegung icon, followed by the
  // betreuung icon of the property itself.
  EXPECT_EQ(makeGenString(state, false), "<einheit iconbig=\"verpflegung\" iconbig=\"betreuung\"" + kRedStyle);
  // The state is reused on purpose: the symbol is still "Verpflegung", and changing the property
  // is enough to switch its icon to verpflegung_alleinstehend. Setting the unit type as well shows
  // its place, between the icon of the symbol and that of the property.
  state.einheit.sonstige = "Transport";
  state.einheit.etyp = "Zug";
  EXPECT_EQ(makeGenString(state, false),
            "<einheit iconbig=\"verpflegung_alleinstehend\" einheitstyp=\"zug\" iconbig=\"transport\"" + kRedStyle);
}

TEST(TzGenString, StationPropertyDependsOnTheKind) {
  const struct {
    std::string art, eigen, element, adds;
  } cases[] = {
      {"Ortsfest", "Halbkreis (Oben)", "<stelledach", " iconbig=\"stelledach_oben\""},
      {"Ortsfest", "Halbkreis (Unten)", "<stelledach", " iconbig=\"stelledach_unten\""},
      {"Nicht ortsfest", "Halbkreis (Oben)", "<kreis", " iconbig=\"stelle_oben\""},
      {"Nicht ortsfest", "Halbkreis (Unten)", "<kreis", " iconbig=\"stelle_unten\""},
      {"Nicht ortsfest", "Standard", "<kreis", ""},
  };
  // Both the kind and the property vary while the symbol stays "Unterkunft". The upper half circle
  // becomes stelledach_oben on a fixed station and stelle_oben on a mobile one, and its icon comes
  // after the symbol's. "Standard" adds nothing.
  for (const auto& c : cases) {
    TzAssistentState state;
    state.grundform = "Stelle";
    state.stelle.art = c.art;
    state.stelle.symbol = "Unterkunft";
    state.stelle.eigen = c.eigen;
    EXPECT_EQ(makeGenString(state, false), c.element + " iconbig=\"unterkunft\"" + c.adds + kWhiteStyle)
        << c.art << " / " << c.eigen;
  }
  std::vector<std::string> eigen;
  for (const auto& e : vek::tza::StelleEigenItems()) eigen.emplace_back(e.text);
  // Checks the property list including its order, which the table in Lists() does not cover.
  EXPECT_EQ(eigen, (std::vector<std::string>{"Standard", "Halbkreis (Oben)", "Halbkreis (Unten)"}));
}

// The control-centre symbol: the preview draws the text as text_stelle, the
// result carries it as text_person.
TEST(TzGenString, StationTextInPreviewAndResult) {
  TzAssistentState state;
  state.grundform = "Stelle";
  state.stelle.eigen = "Halbkreis (Oben)";
  state.stelle.text = "LtS";
  // Overrides the white default of stations. The foreground is not touched, so black is still
  // expected.
  state.stelle.style.bgcolor = 0xffff00;
  state.stelle.style.fontSize = "Sehr groß";
  EXPECT_EQ(makeGenString(state, false),
            "<stelledach iconbig=\"stelledach_oben\" text_person=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" "
            "fontsize=\"85\">");
  EXPECT_EQ(makeGenString(state, true),
            "<stelledach iconbig=\"stelledach_oben\" text_stelle=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" "
            "fontsize=\"85\">");
  // Only the kind changes. The element and the half-circle icon both follow it, while text, colour
  // and font size are carried over from the same state.
  state.stelle.art = "Nicht ortsfest";
  EXPECT_EQ(makeGenString(state, true),
            "<kreis iconbig=\"stelle_oben\" text_stelle=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" "
            "fontsize=\"85\">");
}

TEST(TzGenString, HazardStateReadFromTheDisabledList) {
  TzAssistentState state;
  state.grundform = "Gefahr";
  state.gefahr.art = "Brand";
  state.gefahr.actual = "Entstehungsbrand";
  // For "Brand" the state list is disabled, but its value still reaches the description as
  // text_gefahr_typ=\"!\". Dropping the state of disabled lists would change the descriptions
  // composed for such hazards.
  state.gefahr.status = "Akute Gefahr";  // left from the kind "Gefahr"
  EXPECT_EQ(makeGenString(state, false),
            "<cleared width=\"120\" schaden=\"entstehungsbrand\" text_gefahr_typ=\"!\"" + kWhiteStyle);
}

TEST(TzGenString, NoBaseFormGivesAnEmptyElement) {
  // An empty base form, an unknown one and a wrongly capitalised one are treated alike, so
  // "fahrzeug" does not match "Fahrzeug". The result is "<>" without colours or font size, because
  // no page supplies a style.
  for (const std::string g : {"", "Grundform", "fahrzeug"}) {
    TzAssistentState state;
    state.grundform = g;
    EXPECT_EQ(makeGenString(state, false), "<>") << g;
    EXPECT_EQ(makeGenString(state, true), "<>") << g;
  }
}

TEST(TzGenString, ColoursAndFontSizes) {
  const struct {
    std::uint32_t rgb;
    std::string text;
  } colours[] = {{0x000000, "#000000"}, {0xffffff, "#ffffff"}, {0xff0000, "#ff0000"},
                 {0x0a0b0c, "#0a0b0c"}, {0xabcdef, "#abcdef"}, {0x00ff00, "#00ff00"}};
  // Six lower-case hex digits after the "#", padded with zeros: 0x0a0b0c has to keep its leading
  // zero, and 0x000000 must not shrink to a single digit.
  for (const auto& c : colours) EXPECT_EQ(vek::tza::convert_color(c.rgb), c.text);
  EXPECT_EQ(vek::tza::getFontSizeFromString("Normal"), "55");
  // The lookup is exact, including capitals; an unknown or empty name gives an empty string and
  // not the default size.
  EXPECT_EQ(vek::tza::getFontSizeFromString("normal"), "");
  EXPECT_EQ(vek::tza::getFontSizeFromString(""), "");

  TzAssistentState state;
  state.grundform = "Person";
  // The background comes first in this initialiser and the foreground second, whereas the
  // description names the foreground first. 0x123456 therefore appears as bgcolor.
  state.person.style = {0x123456, 0xfedcba, "Klein"};
  EXPECT_EQ(makeGenString(state, false), "<person fgcolor=\"#fedcba\" bgcolor=\"#123456\" fontsize=\"35\">");
}

// The two sorted lists, as a German user expects them sorted.
TEST(TzGenString, SortedListsAreSorted) {
  // The German collation sorts an umlaut with its base letter. "Räumen" comes before "Rettung"
  // here, whereas a comparison of the UTF-8 bytes would put it after, so a plain string sort is no
  // substitute.
  QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (const auto items : {vek::tza::FzArtItems(), vek::tza::EinheitSymbolItems()}) {
    // Starts at 1 because each item is compared with the one before it; if all neighbours are in
    // order, the whole list is.
    for (std::size_t i = 1; i < items.size(); ++i) {
      // The length is passed explicitly, so the text need not end in a null character. It counts
      // bytes, not letters: "Räumen" has seven.
      const QString a = QString::fromUtf8(items[i - 1].text.data(), static_cast<qsizetype>(items[i - 1].text.size()));
      const QString b = QString::fromUtf8(items[i].text.data(), static_cast<qsizetype>(items[i].text.size()));
      // Strictly smaller, so two neighbouring items that the collation regards as equal, for
      // instance texts differing only in case, fail as well.
      EXPECT_LT(collator.compare(a, b), 0) << a.toStdString() << " / " << b.toStdString();
    }
  }
}

}  // namespace
