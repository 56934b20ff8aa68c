// The nine base-form pages of the symbol assistant, its events and the
// reading of its state.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "documents/assistent/tz_assistent_dialog.h"
#include "documents/assistent/tz_colorbutton.h"
#include "documents/assistent/tz_svgimage.h"
#include "documents/tz_description.h"
#include "documents/tz_numbers.h"

namespace vek::tza {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string S(const QComboBox* box) { return box->currentText().toStdString(); }
std::string S(const QLineEdit* line) { return line->text().toStdString(); }

// QColor::rgb() sets the top byte to the opaque alpha value, so white comes as 0xffffffff; the
// mask reduces it to 0xffffff, the form TzStyle's defaults are read in.
std::uint32_t ToRgb(const QColor& c) { return static_cast<std::uint32_t>(c.rgb()) & 0xffffffu; }

// Reads a page's shared controls back into a style. The font size stays the text shown in the
// list, such as "Groß", not its number.
TzStyle StyleFrom(const TzPageControls& c) {
  TzStyle style;
  style.bgcolor = ToRgb(c.hintergrund->color());
  style.fgcolor = ToRgb(c.textfarbe->color());
  style.fontSize = S(c.schrift);
  return style;
}

// The texts of a list of station properties, for filling its box.
std::vector<TzItem> EigenTexts() {
  // The station properties have a type of their own, so their texts are copied into TzItem entries
  // for combo. The value stays empty because the box takes only the text.
  std::vector<TzItem> items;
  for (const auto& eigen : StelleEigenItems()) items.push_back({eigen.text, {}});
  return items;
}

}  // namespace

void TfrmTZAssistent::buildFahrzeug(QWidget* page) {
  // A default-built page names the entries the lists open on, so the start selection and the
  // default state cannot drift apart. The other build methods with lists do the same.
  const TzFahrzeugPage d;
  cbFzSymbol = combo(page, 0, "cbFzSymbol", "Symbol:", FzSymbolItems(), d.symbol);
  cbFzArt = combo(page, 1, "cbFzArt", "Fahrzeugart:", FzArtItems(), d.art);
  eFzHaupttext = edit(page, 2, "eFzHaupttext", "Haupttext:");
  eFzFunktion = edit(page, 3, "eFzFunktion", "Funktion:");
  eFzRufname = edit(page, 4, "eFzRufname", "Rufname:");
  eFzTraeger = edit(page, 5, "eFzTraeger", "Träger:");
}

// Uses all eight rows that fit above the style row; a further field needs a new layout.
void TfrmTZAssistent::buildEinheit(QWidget* page) {
  const TzEinheitPage d;
  cbEinheitSymbol = combo(page, 0, "cbEinheitSymbol", "Symbol:", EinheitSymbolItems(), d.symbol);
  cbEinheitETyp = combo(page, 1, "cbEinheitETyp", "Einheitstyp:", EinheitETypItems(), d.etyp);
  cbEinheitSonstige = combo(page, 2, "cbEinheitSonstige", "Weitere Eigenschaften:", EinheitSonstigeItems(), d.sonstige);
  eEinheitHaupttext = edit(page, 3, "eEinheitHaupttext", "Haupttext:");
  eEinheitNebentext = edit(page, 4, "eEinheitNebentext", "Bodentext:");
  eEinheitFunktion = edit(page, 5, "eEinheitFunktion", "Funktion:");
  eEinheitRufname = edit(page, 6, "eEinheitRufname", "Rufname:");
  eEinheitTraeger = edit(page, 7, "eEinheitTraeger", "Träger:");
}

void TfrmTZAssistent::buildFuehrungsstelle(QWidget* page) {
  eFuehText = edit(page, 0, "eFuehText", "Aufschrift der Führungsstelle:");
}

void TfrmTZAssistent::buildStelle(QWidget* page) {
  const TzStellePage d;
  cbStelleArt = combo(page, 0, "cbStelleArt", "Art der Stelle:", StelleArtItems(), d.art);
  cbStelleSymbol = combo(page, 1, "cbStelleSymbol", "Symbol:", StelleSymbolItems(), d.symbol);
  // Kept in a local variable because combo takes a view of the items; once the box has its own
  // copies of the texts the vector may go.
  const std::vector<TzItem> eigen = EigenTexts();
  cbStelleEigen = combo(page, 2, "cbStelleEigen", "Weitere Eigenschaft:", eigen, d.eigen);
  eStelleText = edit(page, 3, "eStelleText", "Aufschrift:");
}

void TfrmTZAssistent::buildGebaeude(QWidget* page) {
  const TzGebaeudePage d;
  cbGebSymbol = combo(page, 0, "cbGebSymbol", "Symbol:", GebSymbolItems(), d.symbol);
  eGebText = edit(page, 1, "eGebText", "Haupttext:");
  eGebTraeger = edit(page, 2, "eGebTraeger", "Träger:");
}

void TfrmTZAssistent::buildGefahr(QWidget* page) {
  const TzGefahrPage d;
  std::vector<TzItem> kinds;
  for (const auto& kind : HazardKinds()) kinds.push_back({kind.text, kind.element});
  // The false keeps combo from connecting the plain preview, which would draw the new kind with
  // the specific entry of the old one.
  cbGefahrArt = combo(page, 0, "cbGefahrArt", "Art der Gefahr / des Schadens:", kinds, d.art, false);
  // A change of the kind refills the dependent lists first.
  connect(cbGefahrArt, &QComboBox::currentIndexChanged, this, [this] { vorschau_gefahr_akt(); });
  cbGefahrActual = combo(page, 1, "cbGefahrActual", "Gefahr / Schaden:", HazardKindOf(d.art).specific, d.actual);
  cbGefahrStatus = combo(page, 2, "cbGefahrStatus", "Status der Gefahr:", HazardStateItems(), d.status);
  eGefahrSchrift = edit(page, 3, "eGefahrSchrift", "Schrift:");
  // Needs all three lists, so it runs after they are built. It selects the first specific entry
  // and enables or disables the two dependent lists to suit the starting kind.
  refreshGefahrListen();
}

void TfrmTZAssistent::buildMassnahme(QWidget* page) {
  eMassText = edit(page, 0, "eMassText", "Aufschrift der Maßnahme:");
}

void TfrmTZAssistent::buildWasserfz(QWidget* page) {
  eWasserfzText = edit(page, 0, "eWasserfzText", "Haupttext / Träger");
}

void TfrmTZAssistent::buildPerson(QWidget* page) {
  const TzPersonPage d;
  cbPersonenSymbol = combo(page, 0, "cbPersonenSymbol", "Symbol:", PersonSymbolItems(), d.symbol);
  ePersonenText = edit(page, 1, "ePersonenText", "Aufschrift:");
}

// Gathers all nine pages, not just the visible one, so every build method must have run before.
// The braces fill the page structs by position: two texts swapped here would still compile and end
// up in the wrong field. The pages index must match the one given to addPage.
TzAssistentState TfrmTZAssistent::state() const {
  TzAssistentState s;
  s.grundform = lGrundformInvis->text().toStdString();
  s.fahrzeug = {S(cbFzSymbol), S(cbFzArt), S(eFzHaupttext), S(eFzFunktion), S(eFzRufname), S(eFzTraeger),
                StyleFrom(pages[0])};
  s.einheit = {S(cbEinheitSymbol), S(cbEinheitETyp), S(cbEinheitSonstige), S(eEinheitHaupttext),
               S(eEinheitNebentext), S(eEinheitFunktion), S(eEinheitRufname), S(eEinheitTraeger),
               StyleFrom(pages[1])};
  s.fuehrungsstelle = {S(eFuehText), StyleFrom(pages[2])};
  s.stelle = {S(cbStelleArt), S(cbStelleSymbol), S(cbStelleEigen), S(eStelleText), StyleFrom(pages[3])};
  s.gebaeude = {S(cbGebSymbol), S(eGebText), S(eGebTraeger), StyleFrom(pages[4])};
  // The state is read also while its list is disabled.
  s.gefahr = {S(cbGefahrArt), S(cbGefahrActual), S(cbGefahrStatus), S(eGefahrSchrift), StyleFrom(pages[5])};
  s.massnahme = {S(eMassText), StyleFrom(pages[6])};
  s.wasserfz = {S(eWasserfzText), StyleFrom(pages[7])};
  s.person = {S(cbPersonenSymbol), S(ePersonenText), StyleFrom(pages[8])};
  return s;
}

std::string TfrmTZAssistent::makeGenString(bool forPreview, bool refresh) {
  // The refill comes before state() is read; otherwise the description would join the new hazard
  // kind with an entry of the old one.
  if (refresh) refreshGefahrListen();
  return tza::makeGenString(state(), forPreview);
}

void TfrmTZAssistent::makeVorschau(bool, bool refresh) {
  const std::string description = makeGenString(true, refresh);
  // Stays empty when the generator throws, so both images are then given an empty text instead of
  // keeping the previous symbol's.
  std::string svg;
  try {
    TVekTaktZeichen sign(description, 100);
    svg = sign.getSVGText();
  } catch (const tz::TzError&) {
    // Nothing to show for a description the generator cannot draw.
  }
  svgimage->setSvgText(svg);
  svgsmall->setSvgText(svg);
}

// Fills the specific list for the chosen kind and selects its first entry, so an earlier choice
// there is lost. For "Brand" the list gets three entries and opens on "Entstehungsbrand".
void TfrmTZAssistent::refreshGefahrListen() {
  const TzHazardKind& kind = HazardKindOf(S(cbGefahrArt));
  {
    // clear and addItem change the current index, and each change would start a preview from a
    // half-filled list. The caller draws once the refill is done.
    const QSignalBlocker block(cbGefahrActual);
    cbGefahrActual->clear();
    for (const auto& item : kind.specific) cbGefahrActual->addItem(Q(item.text));
    cbGefahrActual->setCurrentIndex(0);
  }
  // Disabling only stops the user from changing a list. "Überschwemmung" disables both, yet its
  // single specific entry still reaches the description.
  cbGefahrActual->setEnabled(kind.specificEnabled);
  cbGefahrStatus->setEnabled(kind.stateEnabled);
}

// Called with the index of the clicked start button. Form 5 reveals tab 6 and hides the other form
// tabs; tab 0 is left out of the loop, so the user can go back and choose another form.
void TfrmTZAssistent::chooseBaseForm(int index) {
  const TzBaseForm& form = BaseForms()[static_cast<std::size_t>(index)];
  // One base-form page at a time: the page shown is the one that decides.
  for (int i = 1; i <= 9; ++i) pc->setTabVisible(i, i == index + 1);
  pc->setCurrentIndex(index + 1);
  // Must be set before the preview, which takes the base form from this label.
  lGrundformInvis->setText(Q(form.word));
  // Only the hazard page has dependent lists to refill. Choosing that form again therefore puts
  // its specific list back on the first entry, while the kind stays as it was. The literal has to
  // equal the form's word in the base-form table.
  makeVorschau(false, form.word == "Gefahr");
}

void TfrmTZAssistent::vorschau() { makeVorschau(false, false); }

// Used for a change of hazard kind alone; the other controls go through vorschau, which must not
// refill, or it would undo the user's specific choice.
void TfrmTZAssistent::vorschau_gefahr_akt() { makeVorschau(false, true); }

void TfrmTZAssistent::bsSkinButton10Click() {
  // No refresh here: a refill would replace the chosen hazard with the first entry just before it
  // is stored. rvalue is set before accept so that it is ready when the dialog ends.
  rvalue = makeGenString(false, false);
  accept();
}

void TfrmTZAssistent::bFzAbbrechenClick() {
  // The caller tells a cancel by the empty text, so any earlier result is removed first.
  rvalue.clear();
  reject();
}

}  // namespace vek::tza
