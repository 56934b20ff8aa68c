// The symbol assistant dialog on the offscreen platform: base-form buttons,
// lists, typed texts, colours, the preview and the two ways out, driven with
// QtTest's mouse and keyboard events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

#include "documents/assistent/tz_assistent_dialog.h"
#include "documents/assistent/tz_generator_dialog.h"
#include "documents/assistent/tz_svgimage.h"
#include "documents/tz_description.h"
#include "documents/tz_reference.h"
#include "documents/tz_test_support.h"

namespace {

using vek::tza::TfrmTZAssistent;

// The widget application, made once before anything draws.
QApplication& App() {
  // Function-local statics are initialised once, in the order written, on the first call. Later
  // calls only return the application, so each test can call this without knowing whether another
  // ran before it.
  static const bool prepared = tztest::PrepareEnvironment();
  // QApplication keeps a reference to argc and uses argv for as long as it lives, so both must be
  // static and not locals of the first call.
  static int argc = 1;
  static char name[] = "gui_tzassistent";
  static char* argv[] = {name, nullptr};
  // Reading prepared in the comma expression ties the construction to the prepared environment,
  // which has to be in place before QApplication is built. The object is not deleted, so it
  // outlives the dialogs of all tests.
  static QApplication* app = (static_cast<void>(prepared), new QApplication(argc, argv));
  return *app;
}

// The generator's SVG of a description at size 100.
std::string SvgOf(const std::string& description) { return vek::TVekTaktZeichen(description, 100).getSVGText(); }

// Number of different colours in a picture.
int Colours(const QImage& image) {
  // Transparent pixels count as a colour of their own, so an icon in which nothing was drawn gives
  // 1 and a null image gives 0.
  QSet<QRgb> seen;
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  // Every second pixel in both directions is enough, 32 x 32 samples for a 64-pixel icon. A colour
  // found only at odd coordinates is missed, so the result is a lower bound, good for "more than
  // n" but not for an exact count.
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y));
  return static_cast<int>(seen.size());
}

class TzAssistentDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application must exist before the first widget is built.
    App();
    dialog = std::make_unique<TfrmTZAssistent>();
    dialog->show();
    // The clicks below need a shown window. A failed ASSERT in SetUp makes gtest skip the test
    // body, so no test drives a dialog that did not come up.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }

  // Looks up a child by type and object name, at any depth. It returns a value, so it cannot use
  // ASSERT: a missing child is recorded as a failure and null comes back, which callers must check
  // before they go on if they want to avoid a crash.
  template <typename W>
  W* Find(const char* name) {
    W* w = dialog->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  QTabWidget* Tabs() { return Find<QTabWidget>("pc"); }

  void Click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    // A widget on a tab page that is not the current one is not visible, so this also catches a
    // click meant for the wrong page. The ASSERT leaves only Click; the calling test goes on.
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  }
  // Back to the start page through its tab, then the base form's button.
  void ChooseBaseForm(const char* button) {
    QTabBar* bar = Tabs()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    // The base-form buttons can be clicked only while page 0 is in front, so a tab click that had
    // no effect is reported here and not as a hidden button.
    ASSERT_EQ(Tabs()->currentIndex(), 0);
    Click(Find<QToolButton>(button));
  }

  // Chooses an item of a list with the keyboard, as a user does when the
  // list has the focus; fails when the list does not hold the item.
  void Choose(const char* list, const QString& item) {
    // The keyboard walks from the first item to the wanted one: for index 2 it sends Home, Down,
    // Down. The items in between become current on the way, so whatever the dialog does on a
    // change also runs for them.
    QComboBox* box = Find<QComboBox>(list);
    ASSERT_NE(box, nullptr);
    const int index = box->findText(item);
    ASSERT_GE(index, 0) << list << ": " << item.toStdString();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(box, Qt::Key_Down);
    // Catches keys that did not move the list, for example because it was disabled.
    ASSERT_EQ(box->currentText(), item);
  }

  // Types at the cursor and does not clear the field first, so a second call for the same field
  // would add to its text.
  void Type(const char* edit, const QString& text) {
    QLineEdit* line = Find<QLineEdit>(edit);
    ASSERT_NE(line, nullptr);
    line->setFocus();
    QTest::keyClicks(line, text);
  }

  // Returns the text the picture widget holds, not what it paints, so a comparison with SvgOf is
  // exact to the character.
  std::string PreviewSvg() { return Find<vek::tza::SvgImage>("svgimage")->svgText(); }

  // gtest builds a new fixture for each test, so no choice, text or result carries over from one
  // test to the next.
  std::unique_ptr<TfrmTZAssistent> dialog;
};

TEST_F(TzAssistentDialog, OpensWithTheStartPageOnly) {
  EXPECT_EQ(dialog->size(), QSize(521, 725));
  // Equal minimum and maximum mean that the user cannot resize the dialog.
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(Find<QLabel>("lUeberschrift")->text(), "Taktisches Zeichen erstellen ");
  EXPECT_EQ(Find<QLabel>("lUnterzeile")->text(),
            "Mit diesem Assistenten erstellen Sie ein taktisches Zeichen nach Ihren Vorgaben.");
  QTabWidget* tabs = Tabs();
  ASSERT_EQ(tabs->count(), 10);
  EXPECT_EQ(tabs->tabText(0), "Grundzeichen");
  EXPECT_TRUE(tabs->isTabVisible(0));
  // The pages of the nine base forms exist from the start and are only hidden; choosing a form
  // makes its tab visible.
  for (int i = 1; i < 10; ++i) EXPECT_FALSE(tabs->isTabVisible(i)) << i;
  EXPECT_EQ(Find<vek::tza::SvgImage>("svgimage")->size(), QSize(306, 96));
  EXPECT_EQ(Find<vek::tza::SvgImage>("svgsmall")->size(), QSize(84, 39));
  EXPECT_EQ(Find<QLabel>("lKlein")->text(), "Klein");
  // Nine buttons, each with a 64-pixel icon drawn from its type element.
  const QStringList buttons = {"bfahrzeug", "beinheit", "bf_stelle",    "bstelle", "bgebaeude",
                               "bgefahr",   "bmassnahme", "bwasserfz", "bperson"};
  const QStringList captions = {"Fahrzeug",         "Einheit",  "Führungsstelle", "Stelle", "Gebäude",
                                "Gefahr / Schaden", "Maßnahme", "Wasserfahrzeug", "Person"};
  for (int i = 0; i < buttons.size(); ++i) {
    auto* button = Find<QToolButton>(buttons[i].toLatin1().constData());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), captions[i]);
    EXPECT_EQ(button->iconSize(), QSize(64, 64));
    const QImage icon = button->icon().pixmap(64, 64).toImage();
    // A plain background with a shape in a single colour would give 2, so the icon must show more
    // than that.
    EXPECT_GT(Colours(icon), 2) << buttons[i].toStdString();
  }
}

TEST_F(TzAssistentDialog, VehicleChosenTypedAndFinished) {
  ChooseBaseForm("bfahrzeug");
  QTabWidget* tabs = Tabs();
  EXPECT_EQ(tabs->currentWidget()->objectName(), "tab_fahrzeug");
  EXPECT_TRUE(tabs->isTabVisible(0));
  EXPECT_TRUE(tabs->isTabVisible(1));
  // Defaults of the page.
  EXPECT_EQ(Find<QComboBox>("cbFzSymbol")->currentText(), "Kein Symbol");
  EXPECT_EQ(Find<QComboBox>("cbFzArt")->currentText(), "Ohne Fahrzeugart");
  EXPECT_EQ(Find<QComboBox>("cbSchrift_fahrzeug")->currentText(), "Normal");
  EXPECT_FALSE(Find<QComboBox>("cbFzArt")->isEditable());
  // The entries "Kein Symbol" and "Ohne Fahrzeugart" and the empty text fields add no attribute;
  // only the colours and the font size remain, 55 for "Normal".
  EXPECT_EQ(PreviewSvg(), SvgOf("<fahrzeug fgcolor=\"#000000\" bgcolor=\"#ff0000\" fontsize=\"55\">"));

  Choose("cbFzSymbol", "Schlauchwagen (SW)");
  Choose("cbFzArt", "Kraftfahrzeug");
  Type("eFzRufname", "Florian 1 & <2>");
  Choose("cbSchrift_fahrzeug", "Größer");
  // The symbol alone yields two iconbig attributes, the vehicle kind yields fztyp, and "Größer"
  // raises the font size from 55 to 65. The typed &, < and > must arrive escaped, since they stand
  // inside an attribute value. The comparison is of whole strings, so the order of the attributes
  // counts too.
  const std::string expected =
      "<fahrzeug iconbig=\"schlauchwagen\" iconbig=\"brandbekaempfung\" fztyp=\"land\" "
      "text_rufname=\"Florian 1 &amp; &lt;2&gt;\" fgcolor=\"#000000\" bgcolor=\"#ff0000\" fontsize=\"65\">";
  // Both pictures show the generator's SVG of the preview description.
  EXPECT_EQ(PreviewSvg(), SvgOf(expected));
  EXPECT_EQ(Find<vek::tza::SvgImage>("svgsmall")->svgText(), SvgOf(expected));
  EXPECT_TRUE(Find<vek::tza::SvgImage>("svgimage")->isValid());

  Click(Find<QPushButton>("bFertig_fahrzeug"));
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->rvalue, expected);
}

TEST_F(TzAssistentDialog, CancelAndEscapeLeaveTheResultEmpty) {
  ChooseBaseForm("beinheit");
  Type("eEinheitHaupttext", "GW");
  Click(Find<QPushButton>("bAbbrechen_einheit"));
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  // The text typed before must not leak into the result of a cancelled dialog.
  EXPECT_EQ(dialog->rvalue, "");
  EXPECT_TRUE(Find<QPushButton>("bAbbrechen_einheit")->isFlat());

  // Cancelling only hides the dialog, so the same object is shown again for the next way out.
  dialog->show();
  ChooseBaseForm("bperson");
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(dialog->rvalue, "");

  // Closing the window counts as cancelling.
  dialog->show();
  ChooseBaseForm("bwasserfz");
  // The steps before left the result at Rejected. Setting it to Accepted first makes sure that the
  // check below sees what close() did and not the old value.
  dialog->setResult(QDialog::Accepted);
  EXPECT_TRUE(dialog->close());
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(dialog->rvalue, "");
}

// Back on the start page through its tab, another base form replaces the
// first: its page is the one shown, and it decides the result.
TEST_F(TzAssistentDialog, TheLastBaseFormChosenDecides) {
  ChooseBaseForm("bfahrzeug");
  // This text belongs to the page that is given up next; neither the preview nor the result below
  // may contain "LF".
  Type("eFzHaupttext", "LF");
  ChooseBaseForm("bmassnahme");
  EXPECT_EQ(Tabs()->currentWidget()->objectName(), "tab_massnahme");
  // The vehicle page's tab, visible since the first choice, must be hidden again.
  EXPECT_FALSE(Tabs()->isTabVisible(1));
  Type("eMassText", "Sperre");
  EXPECT_EQ(PreviewSvg(), SvgOf("<massnahme text_fzg=\"Sperre\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" fontsize=\"55\">"));
  Click(Find<QPushButton>("bFertig_massnahme"));
  EXPECT_EQ(dialog->rvalue, "<massnahme text_fzg=\"Sperre\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" fontsize=\"55\">");
}

// The hazard lists follow the kind; other changes leave them alone, and a
// state chosen before stays in the description though its list is disabled.
TEST_F(TzAssistentDialog, HazardListsFollowTheKind) {
  ChooseBaseForm("bgefahr");
  QComboBox* actual = Find<QComboBox>("cbGefahrActual");
  QComboBox* status = Find<QComboBox>("cbGefahrStatus");
  EXPECT_EQ(actual->count(), 5);
  EXPECT_EQ(actual->currentText(), "Leer");
  EXPECT_TRUE(actual->isEnabled());
  EXPECT_TRUE(status->isEnabled());
  EXPECT_EQ(status->currentText(), "Bekannte Gefahr");
  // Must come before the choice of "Brand", which disables this list. It is the source of
  // text_gefahr_typ="!" in the descriptions below.
  Choose("cbGefahrStatus", "Akute Gefahr");
  // The new kind refills the second list, from five entries to three, and selects the first of
  // them.
  Choose("cbGefahrArt", "Brand");
  ASSERT_EQ(actual->count(), 3);
  EXPECT_EQ(actual->itemText(0), "Entstehungsbrand");
  EXPECT_EQ(actual->itemText(2), "Vollbrand");
  EXPECT_EQ(actual->currentText(), "Entstehungsbrand");
  EXPECT_TRUE(actual->isEnabled());
  EXPECT_FALSE(status->isEnabled());
  EXPECT_EQ(status->currentText(), "Akute Gefahr");
  Choose("cbGefahrActual", "Vollbrand");
  Choose("cbSchrift_gefahr", "Klein");
  Type("eGefahrSchrift", "F3");
  // "Vollbrand" is not the first entry, so it would be lost if the change of font size or text
  // refilled the list.
  EXPECT_EQ(actual->currentText(), "Vollbrand");
  const std::string expected =
      "<cleared width=\"120\" schaden=\"vollbrand\" text_gefahr_typ=\"!\" text_gefahr=\"F3\" fgcolor=\"#000000\" "
      "bgcolor=\"#ffffff\" fontsize=\"35\">";
  EXPECT_EQ(PreviewSvg(), SvgOf(expected));
  Choose("cbGefahrArt", "Überschwemmung");
  EXPECT_FALSE(actual->isEnabled());
  EXPECT_EQ(actual->currentText(), "Überschwemmtes Gebiet");
  // Returning to "Brand" fills the list anew and starts at its first entry; the earlier
  // "Vollbrand" is not remembered. The result below therefore says entstehungsbrand, while font
  // size 35 and "F3" have stayed.
  Choose("cbGefahrArt", "Brand");
  EXPECT_EQ(actual->currentText(), "Entstehungsbrand");
  Click(Find<QPushButton>("bFertig_gefahr"));
  EXPECT_EQ(dialog->rvalue,
            "<cleared width=\"120\" schaden=\"entstehungsbrand\" text_gefahr_typ=\"!\" text_gefahr=\"F3\" "
            "fgcolor=\"#000000\" bgcolor=\"#ffffff\" fontsize=\"35\">");
}

TEST_F(TzAssistentDialog, StationPreviewDrawsTextStelleResultCarriesTextPerson) {
  ChooseBaseForm("bstelle");
  EXPECT_EQ(Find<QComboBox>("cbStelleArt")->currentText(), "Ortsfest");
  EXPECT_EQ(Find<QComboBox>("cbStelleEigen")->currentText(), "Standard");
  Choose("cbStelleEigen", "Halbkreis (Oben)");
  Type("eStelleText", "LtS");
  EXPECT_EQ(PreviewSvg(), SvgOf("<stelledach iconbig=\"stelledach_oben\" text_stelle=\"LtS\" fgcolor=\"#000000\" "
                                "bgcolor=\"#ffffff\" fontsize=\"55\">"));
  Click(Find<QPushButton>("bFertig_stelle"));
  // Only the name of the text attribute differs from the preview: "LtS" stands in text_person here
  // and in text_stelle there. One shared expected string, as in the other tests, would not do.
  EXPECT_EQ(dialog->rvalue,
            "<stelledach iconbig=\"stelledach_oben\" text_person=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffffff\" "
            "fontsize=\"55\">");
}

// The colour buttons open the colour dialog; the colour chosen there goes
// into the preview and the result.
TEST_F(TzAssistentDialog, ColourButtonsOpenTheColourDialog) {
  ChooseBaseForm("bf_stelle");
  bool seenDialog = false;
  // The click on a colour button returns only after the colour dialog has closed, so the answer
  // must be scheduled before it; the timer then fires inside the dialog's own event loop. The
  // colour is captured by value because the inner lambda runs after this call has returned.
  auto pickWhenOpen = [&seenDialog](QColor colour) {
    QTimer::singleShot(50, [&seenDialog, colour] {
      auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      // The assistant is modal itself, so without a colour dialog the cast meets the assistant and
      // gives null. seenDialog then stays false and the test reports it.
      if (picker == nullptr) return;
      seenDialog = true;
      picker->setCurrentColor(colour);
      picker->accept();
    });
  };
  pickWhenOpen(QColor(0x12, 0x34, 0x56));
  Click(Find<QPushButton>("bHintergrund_f_stelle"));
  EXPECT_TRUE(seenDialog);
  // Reset, so that the second check proves the second button and does not pass on the first one's
  // dialog.
  seenDialog = false;
  pickWhenOpen(QColor(0xfe, 0xdc, 0xba));
  Click(Find<QPushButton>("bTextfarbe_f_stelle"));
  EXPECT_TRUE(seenDialog);
  // The background button sets bgcolor, 0x12, 0x34, 0x56 becoming #123456, and the text button
  // sets fgcolor. Two different colours show up a mix-up of the two.
  const std::string expected = "<befehlsstelle fgcolor=\"#fedcba\" bgcolor=\"#123456\" fontsize=\"55\">";
  EXPECT_EQ(PreviewSvg(), SvgOf(expected));
  Click(Find<QPushButton>("bFertig_f_stelle"));
  EXPECT_EQ(dialog->rvalue, expected);
}

// Every page, drawn as the user sees it, and the preview with a symbol in it.
TEST_F(TzAssistentDialog, PagesAndPreviewDrawSomething) {
  const QStringList buttons = {"bfahrzeug", "beinheit", "bf_stelle",    "bstelle", "bgebaeude",
                               "bgefahr",   "bmassnahme", "bwasserfz", "bperson"};
  EXPECT_GT(Colours(Tabs()->currentWidget()->grab().toImage()), 2) << "Grundzeichen";
  for (const QString& b : buttons) {
    ChooseBaseForm(b.toLatin1().constData());
    QWidget* page = Tabs()->currentWidget();
    EXPECT_GT(Colours(page->grab().toImage()), 2) << b.toStdString();
    const QImage preview = Find<vek::tza::SvgImage>("svgimage")->grab().toImage();
    // A picture widget that painted nothing but its background would give 1.
    EXPECT_GT(Colours(preview), 1) << b.toStdString();
    const QImage small = Find<vek::tza::SvgImage>("svgsmall")->grab().toImage();
    EXPECT_GT(Colours(small), 1) << b.toStdString();
  }
}

// The generator's front: modal, the stored reference on request, empty when
// cancelled.
TEST(TzGetFromGenerator, ReturnsTheDescriptionOrItsReference) {
  // This test has no fixture whose SetUp would make the application, and it may be run alone.
  App();
  // GetTZFromGenerator returns only when its dialog has closed, so the clicks are scheduled
  // beforehand and run in the dialog's event loop. Each call serves one dialog and must be
  // repeated before the next. The captured pointers are string literals and so are still valid
  // when the timer fires.
  auto finishWith = [](const char* base, const char* finish) {
    QTimer::singleShot(50, [base, finish] {
      auto* dlg = dynamic_cast<TfrmTZAssistent*>(QApplication::activeModalWidget());
      if (dlg == nullptr) return;
      if (base != nullptr) dlg->findChild<QToolButton*>(base)->click();
      dlg->findChild<QPushButton*>(finish)->click();
    });
  };
  const std::string person = "<person fgcolor=\"#000000\" bgcolor=\"#ffffff\" fontsize=\"55\">";
  finishWith("bperson", "bFertig_person");
  EXPECT_EQ(vek::GetTZFromGenerator(false), person);
  finishWith("bperson", "bFertig_person");
  const std::string reference = vek::GetTZFromGenerator(true);
  // The reference must equal the one made from the plain description, and reading it must give
  // that description back.
  EXPECT_EQ(reference, vek::tz::MakeStoredReference(person));
  EXPECT_EQ(vek::tz::ReadReference(reference), person);
  finishWith("bgebaeude", "bAbbrechen_gebaeude");
  // Even with a reference requested, cancelling gives an empty string and not a reference to an
  // empty description.
  EXPECT_EQ(vek::GetTZFromGenerator(true), "");
}

}  // namespace
