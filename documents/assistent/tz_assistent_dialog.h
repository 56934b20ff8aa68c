// The symbol assistant: a dialog in which a user composes a tactical-symbol
// description step by step (base form, then on the base form's page its
// inner symbol, kind, texts, colours and font size) with a live preview.
// Its controls carry the names used below as object names.
#pragma once

#include <QDialog>

#include <array>
#include <string>

#include "documents/assistent/tz_genstring.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace vek::tza {

class ColorButton;
class DropDownListStyle;
class SvgImage;

// The controls every base-form page has.
struct TzPageControls {
  QWidget* tab = nullptr;
  ColorButton* hintergrund = nullptr;  // "Hintergrundfarbe"
  ColorButton* textfarbe = nullptr;    // "Textfarbe"
  QComboBox* schrift = nullptr;        // "Schriftgröße"
  QPushButton* fertig = nullptr;       // "Fertig stellen"
  QPushButton* abbrechen = nullptr;    // "Abbrechen"
};

class TfrmTZAssistent : public QDialog {
 public:
  explicit TfrmTZAssistent(QWidget* parent = nullptr);

  // The description the user chose; empty when the user cancelled.
  std::string rvalue;

  // The description of the dialog's state (refresh: first refill the
  // hazard lists for the chosen hazard kind).
  std::string makeGenString(bool forPreview, bool refresh);
  // Shows the preview; only the second flag counts (refresh the hazard lists).
  void makeVorschau(bool unused, bool refresh);
  // What the lists, edits and colour buttons hold.
  TzAssistentState state() const;

  // The fixed client size.
  static constexpr int kClientWidth = 521;
  static constexpr int kClientHeight = 725;

 private:
  void buildStartPage();
  QWidget* addPage(int index, const TzStyle& style);
  void buildFahrzeug(QWidget* page);
  void buildEinheit(QWidget* page);
  void buildFuehrungsstelle(QWidget* page);
  void buildStelle(QWidget* page);
  void buildGebaeude(QWidget* page);
  void buildGefahr(QWidget* page);
  void buildMassnahme(QWidget* page);
  void buildWasserfz(QWidget* page);
  void buildPerson(QWidget* page);

  void chooseBaseForm(int index);
  void vorschau();
  void vorschau_gefahr_akt();
  void refreshGefahrListen();
  void bsSkinButton10Click();
  void bFzAbbrechenClick();

  // A list in a page's row; its changes show the preview unless the caller
  // wires them itself.
  QComboBox* combo(QWidget* page, int row, const char* name, const QString& label, TzItems items,
                   std::string_view current, bool showsPreview = true);
  QLineEdit* edit(QWidget* page, int row, const char* name, const QString& label);

  DropDownListStyle* listStyle = nullptr;
  QTabWidget* pc = nullptr;
  QLabel* lGrundformInvis = nullptr;
  SvgImage* svgimage = nullptr;
  SvgImage* svgsmall = nullptr;
  std::array<TzPageControls, 9> pages{};

  QComboBox *cbFzSymbol = nullptr, *cbFzArt = nullptr;
  QLineEdit *eFzHaupttext = nullptr, *eFzFunktion = nullptr, *eFzRufname = nullptr, *eFzTraeger = nullptr;
  QComboBox *cbEinheitSymbol = nullptr, *cbEinheitETyp = nullptr, *cbEinheitSonstige = nullptr;
  QLineEdit *eEinheitHaupttext = nullptr, *eEinheitNebentext = nullptr, *eEinheitFunktion = nullptr,
            *eEinheitRufname = nullptr, *eEinheitTraeger = nullptr;
  QLineEdit* eFuehText = nullptr;
  QComboBox *cbStelleArt = nullptr, *cbStelleSymbol = nullptr, *cbStelleEigen = nullptr;
  QLineEdit* eStelleText = nullptr;
  QComboBox* cbGebSymbol = nullptr;
  QLineEdit *eGebText = nullptr, *eGebTraeger = nullptr;
  QComboBox *cbGefahrArt = nullptr, *cbGefahrActual = nullptr, *cbGefahrStatus = nullptr;
  QLineEdit* eGefahrSchrift = nullptr;
  QLineEdit* eMassText = nullptr;
  QLineEdit* eWasserfzText = nullptr;
  QComboBox* cbPersonenSymbol = nullptr;
  QLineEdit* ePersonenText = nullptr;
};

}  // namespace vek::tza
