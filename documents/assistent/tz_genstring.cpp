/*
 * Composes a symbol's description as a single tag. makeGenString picks the page by the base-form
 * word; that page's function chooses the element, appends its attributes through a Composer in a
 * fixed order and closes the tag with done. List choices are translated through the tables, while
 * typed texts are escaped on the way in. No state outlives a call.
 */
#include "documents/assistent/tz_genstring.h"

#include <cstdio>

#include "documents/assistent/tz_assistent_tables.h"
#include "documents/tz_svgwriter.h"

namespace vek::tza {
namespace {

class Composer {
 public:
  explicit Composer(std::string_view element) : s_("<") { s_ += element; }

  // A ready attribute text (" name=\"value\"...") as it stands.
  void raw(std::string_view text) { s_ += text; }
  // Writes the value unescaped and even when it is empty; typed text has to go through text()
  // instead.
  void attr(std::string_view name, std::string_view value) {
    s_ += ' ';
    s_ += name;
    s_ += "=\"";
    s_ += value;
    s_ += '"';
  }
  // A keyword attribute; nothing for an empty keyword.
  void keyword(std::string_view name, std::string_view value) {
    if (!value.empty()) attr(name, value);
  }
  // A typed text, only when not empty, XML-escaped.
  void text(std::string_view name, std::string_view typed) {
    if (!typed.empty()) attr(name, tz::XmlEscape(typed));
  }
  // Both colours and the size are written for default choices too. A size item that is not in the
  // list gives an empty fontsize attribute.
  void style(const TzStyle& style) {
    attr("fgcolor", convert_color(style.fgcolor));
    attr("bgcolor", convert_color(style.bgcolor));
    attr("fontsize", getFontSizeFromString(style.fontSize));
  }
  std::string done() { return s_ + ">"; }

 private:
  std::string s_;
};

std::string Fahrzeug(const TzFahrzeugPage& p) {
  const bool container = p.art == kFzArtContainer;
  // Two kinds have an element of their own; every other text, the default included, becomes a
  // fahrzeug.
  Composer c(container ? "container" : p.art == kFzArtHubschrauber ? "hubschrauber" : "fahrzeug");
  c.keyword("iconbig", ValueOf(FzSymbolItems(), p.symbol));
  if (p.symbol == "Schlauchwagen (SW)" || p.symbol == "Brandbekämpfung + TH") c.attr("iconbig", "brandbekaempfung");
  c.keyword("fztyp", ValueOf(FzArtItems(), p.art));
  c.text("text_fzg", p.haupttext);
  c.text("text_funktion_fzg", p.funktion);
  // The same input field is stored under another attribute name when the element is a container.
  c.text(container ? "text_container" : "text_rufname", p.rufname);
  c.text("text_traeger", p.traeger);
  c.style(p.style);
  return c.done();
}

std::string Einheit(const TzEinheitPage& p) {
  Composer c("einheit");
  // Symbol and further property can each supply an iconbig, the symbol's first. For this one pair
  // the symbol's table value is replaced by a fixed keyword.
  if (p.symbol == kEinheitVerpflegung && p.sonstige == kEinheitBetreuung)
    c.attr("iconbig", "verpflegung");
  else
    c.keyword("iconbig", ValueOf(EinheitSymbolItems(), p.symbol));
  c.keyword("einheitstyp", ValueOf(EinheitETypItems(), p.etyp));
  c.keyword("iconbig", ValueOf(EinheitSonstigeItems(), p.sonstige));
  c.text("text", p.haupttext);
  c.text("text_dekon", p.nebentext);
  c.text("text_funktion", p.funktion);
  c.text("text_rufname", p.rufname);
  c.text("text_traeger", p.traeger);
  c.style(p.style);
  return c.done();
}

std::string Gefahr(const TzGefahrPage& p) {
  Composer c(HazardKindOf(p.art).element);
  // Searched among the items of all kinds, so the match does not depend on p.art. The table holds
  // ready attribute texts, hence raw and not keyword.
  c.raw(ValueOf(HazardSpecificItems(), p.actual));
  // Read also while the state list is disabled.
  c.raw(ValueOf(HazardStateItems(), p.status));
  c.text("text_gefahr", p.schrift);
  c.style(p.style);
  return c.done();
}

std::string Person(const TzPersonPage& p) {
  const bool transport = p.symbol == kPersonZuTransportieren || p.symbol == kPersonTransportiert;
  Composer c(transport ? "persontransport" : "person");
  c.keyword("schaden", ValueOf(PersonSymbolItems(), p.symbol));
  c.text("text_person", p.text);
  c.style(p.style);
  return c.done();
}

std::string Stelle(const TzStellePage& p, bool forPreview) {
  const bool ortsfest = p.art == kStelleOrtsfest;
  Composer c(ortsfest ? "stelledach" : "kreis");
  c.keyword("iconbig", ValueOf(StelleSymbolItems(), p.symbol));
  // The column has to match the element chosen above: ortsfest goes with stelledach, other with
  // kreis. An empty column adds nothing.
  for (const auto& eigen : StelleEigenItems())
    if (eigen.text == p.eigen) c.keyword("iconbig", ortsfest ? eigen.ortsfest : eigen.other);
  c.text(forPreview ? "text_stelle" : "text_person", p.text);
  c.style(p.style);
  return c.done();
}

std::string Gebaeude(const TzGebaeudePage& p) {
  Composer c("gebäude");
  c.raw(ValueOf(GebSymbolItems(), p.symbol));
  c.text("text", p.text);
  c.text("text_traeger", p.traeger);
  c.style(p.style);
  return c.done();
}

std::string OneText(std::string_view element, std::string_view textAttr, const TzTextPage& p) {
  Composer c(element);
  c.text(textAttr, p.text);
  c.style(p.style);
  return c.done();
}

}  // namespace

std::string convert_color(std::uint32_t rgb) {
  // Exactly "#", six digits and the closing zero. The masks keep each part at two digits, so bits
  // above the lower 24 are dropped: 0x01ff8000 gives "#ff8000".
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", (rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
  return buf;
}

std::string getFontSizeFromString(std::string_view item) { return std::string(ValueOf(FontSizeItems(), item)); }

std::string makeGenString(const TzAssistentState& s, bool forPreview) {
  // The words are compared exactly, umlauts included; an unknown word ends in "<>" just like an
  // empty one.
  const std::string& g = s.grundform;
  if (g == "Fahrzeug") return Fahrzeug(s.fahrzeug);
  if (g == "Einheit") return Einheit(s.einheit);
  if (g == "Gefahr") return Gefahr(s.gefahr);
  if (g == "Person") return Person(s.person);
  if (g == "Stelle") return Stelle(s.stelle, forPreview);
  if (g == "Gebäude") return Gebaeude(s.gebaeude);
  if (g == "Führungsstelle") return OneText("befehlsstelle", "text", s.fuehrungsstelle);
  if (g == "Wasserfahrzeug") return OneText("wasserfz", "text_wasserfz", s.wasserfz);
  if (g == "Maßnahme") return OneText("massnahme", "text_fzg", s.massnahme);
  return "<>";
}

}  // namespace vek::tza
