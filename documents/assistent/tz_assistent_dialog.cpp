/*
 * Builds the assistant's window: a heading, a tab widget with a start page and nine base-form
 * pages, and a preview drawn large and small. addPage gives a page its shared colour, font and
 * closing controls, then the page's own build method fills the rows above them through combo and
 * edit. Changes to the controls end in a new preview, which reads the controls of all nine pages.
 * For that reason signals are connected only after the start values are set, so no preview runs
 * while the constructor still has pages to build.
 */
#include "documents/assistent/tz_assistent_dialog.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include "documents/assistent/tz_colorbutton.h"
#include "documents/assistent/tz_svgimage.h"
#include "documents/tz_description.h"
#include "documents/tz_numbers.h"
#include "documents/tz_render.h"
#include "platform/text.h"

namespace vek::tza {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// fromRgb ignores the top byte and makes the colour opaque, so a plain 0xRRGGBB value does not
// turn out transparent.
QColor ToQColor(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

// A 64-pixel icon of a bare type element, drawn by the symbol generator.
QIcon BaseFormIcon(std::string_view element) {
  // A tz::TzError gives an empty icon instead of ending the dialog's construction; the button on
  // the start page still has its caption.
  try {
    TVekTaktZeichen sign("<" + std::string(element) + ">", 100);
    const TzPng png = RenderSVGToPNG(64, 64, text::Utf8ToLatin1(sign.getSVGText()));
    QPixmap pixmap;
    pixmap.loadFromData(reinterpret_cast<const uchar*>(png.data.data()), static_cast<uint>(png.data.size()), "PNG");
    return QIcon(pixmap);
  } catch (const tz::TzError&) {
    return QIcon();
  }
}

}  // namespace

// Lists drop down below their box as plain lists (not over it, centred on
// the current item).
class DropDownListStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // Zero makes QComboBox open a list view below the box. It is also what lets setMaxVisibleItems
    // take effect, since Qt ignores that limit for non-editable boxes when this hint is on.
    if (hint == QStyle::SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

namespace {

// Places on a page: rows of a label over its control, then the style row and
// the two closing buttons.
constexpr int kPageLeft = 12;
constexpr int kPageWidth = 445;
constexpr int kRowTop = 8;
// A row is a 16-pixel label, a 1-pixel gap and a 24-pixel control, 41 pixels in all, so a pitch of
// 42 leaves one pixel between rows.
constexpr int kRowPitch = 42;
// Eight rows fit above this line: row 7 starts at 8 + 7 * 42 = 302 and its control ends at 343,
// clear of the font label at 372 - 17 = 355. A ninth row would overlap the style row.
constexpr int kStyleTop = 372;
constexpr int kButtonsTop = 414;

}  // namespace

TfrmTZAssistent::TfrmTZAssistent(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTZAssistent");
  setWindowTitle("Taktisches Zeichen erstellen");
  QFont font("Tahoma");
  font.setPixelSize(12);
  setFont(font);
  setFixedSize(kClientWidth, kClientHeight);
  setModal(true);
  // Must exist before the first page is built, because combo and addPage hand it to their boxes.
  // QWidget::setStyle takes no ownership, so the dialog is made the parent and deletes it.
  listStyle = new DropDownListStyle;
  listStyle->setParent(this);

  auto* heading = new QLabel("Taktisches Zeichen erstellen ", this);
  heading->setObjectName("lUeberschrift");
  QFont headingFont("Segoe UI Semibold");
  headingFont.setPixelSize(19);
  headingFont.setWeight(QFont::DemiBold);
  heading->setFont(headingFont);
  heading->setGeometry(24, 10, 473, 28);
  auto* sub = new QLabel("Mit diesem Assistenten erstellen Sie ein taktisches Zeichen nach Ihren Vorgaben.", this);
  sub->setObjectName("lUnterzeile");
  sub->setGeometry(24, 40, 473, 18);

  pc = new QTabWidget(this);
  pc->setObjectName("pc");
  pc->setGeometry(24, 66, 473, 484);

  auto* lVorschau = new QLabel("Vorschau:", this);
  lVorschau->setObjectName("lVorschau");
  lVorschau->setGeometry(24, 558, 200, 18);
  auto* panel = new QFrame(this);
  panel->setObjectName("pVorschau");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setGeometry(24, 578, 473, 124);
  // A child widget paints its palette's window colour only with this flag on; without it the white
  // set below would not show.
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  panel->setPalette(pal);
  svgimage = new SvgImage(panel);
  svgimage->setObjectName("svgimage");
  svgimage->setGeometry(10, 14, 306, 96);
  auto* lKlein = new QLabel("Klein", panel);
  lKlein->setObjectName("lKlein");
  lKlein->setGeometry(350, 20, 84, 16);
  svgsmall = new SvgImage(panel);
  svgsmall->setObjectName("svgsmall");
  svgsmall->setGeometry(350, 40, 84, 39);

  // This hidden label is the dialog's memory of the chosen base form: chooseBaseForm writes the
  // form's word into it and state() reads it back.
  lGrundformInvis = new QLabel("Grundform", this);
  lGrundformInvis->setObjectName("lGrundformInvis");
  lGrundformInvis->setVisible(false);

  buildStartPage();
  // A default-built state supplies each page's starting colours and font size.
  const TzAssistentState defaults;
  // addPage appends its tab, so these calls must run in the order of BaseForms() and after
  // buildStartPage. The start page is tab 0 and base form n is tab n + 1, with its controls in
  // pages[n]; the hazard page, for example, is form 5, tab 6 and pages[5].
  buildFahrzeug(addPage(0, defaults.fahrzeug.style));
  buildEinheit(addPage(1, defaults.einheit.style));
  buildFuehrungsstelle(addPage(2, defaults.fuehrungsstelle.style));
  buildStelle(addPage(3, defaults.stelle.style));
  buildGebaeude(addPage(4, defaults.gebaeude.style));
  buildGefahr(addPage(5, defaults.gefahr.style));
  buildMassnahme(addPage(6, defaults.massnahme.style));
  buildWasserfz(addPage(7, defaults.wasserfz.style));
  buildPerson(addPage(8, defaults.person.style));
  // Only the start page shows until a base form is chosen; chooseBaseForm then reveals the one
  // page that belongs to it.
  for (int i = 1; i <= 9; ++i) pc->setTabVisible(i, false);
  pc->setCurrentIndex(0);

  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // The available area leaves out task bars and may not begin at 0,0, hence its own offset is
    // added. For an area of 1920 x 1040 at the origin the dialog lands at x = (1920 - 521) / 2 =
    // 699 and y = (1040 - 725) / 2 = 157.
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kClientWidth) / 2, area.y() + (area.height() - kClientHeight) / 2);
  }
}

void TfrmTZAssistent::buildStartPage() {
  auto* start = new QWidget;
  start->setObjectName("tab_grundzeichen");
  auto* label = new QLabel("Bitte wählen Sie das Grundzeichen für das taktische Zeichen:", start);
  label->setGeometry(kPageLeft, 12, kPageWidth, 18);
  const auto forms = BaseForms();
  for (std::size_t i = 0; i < forms.size(); ++i) {
    auto* button = new QToolButton(start);
    // Cutting the four characters of "tab_" turns "tab_fahrzeug" into the object name "bfahrzeug".
    button->setObjectName(Q(std::string("b") + std::string(forms[i].tab.substr(4))));
    button->setText(Q(forms[i].caption));
    button->setIcon(BaseFormIcon(forms[i].iconElement));
    button->setIconSize(QSize(64, 64));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Three buttons to a row: form 5 gets column 2 and row 1, so it stands at x = 12 + 2 * 151 =
    // 314 and y = 40 + 130 = 170.
    const int col = static_cast<int>(i % 3);
    const int row = static_cast<int>(i / 3);
    button->setGeometry(kPageLeft + col * 151, 40 + row * 130, 140, 120);
    // i is captured by value, so each button keeps its own index after the loop has ended.
    connect(button, &QToolButton::clicked, this, [this, i] { chooseBaseForm(static_cast<int>(i)); });
  }
  pc->addTab(start, "Grundzeichen");
}

// Makes the page for base form index (0 to 8), stores its shared controls in pages[index] for
// state() to read, and returns the page so that a build method can add the rows.
QWidget* TfrmTZAssistent::addPage(int index, const TzStyle& style) {
  const TzBaseForm& form = BaseForms()[static_cast<std::size_t>(index)];
  auto* page = new QWidget;
  page->setObjectName(Q(form.tab));
  TzPageControls& c = pages[static_cast<std::size_t>(index)];
  c.tab = page;
  const std::string prefix = std::string(form.tab.substr(4));
  c.hintergrund = new ColorButton("Hintergrundfarbe", ToQColor(style.bgcolor), page);
  c.hintergrund->setObjectName(Q("bHintergrund_" + prefix));
  c.hintergrund->setGeometry(kPageLeft, kStyleTop, 138, 28);
  c.hintergrund->onChanged = [this] { vorschau(); };
  c.textfarbe = new ColorButton("Textfarbe", ToQColor(style.fgcolor), page);
  c.textfarbe->setObjectName(Q("bTextfarbe_" + prefix));
  c.textfarbe->setGeometry(kPageLeft + 146, kStyleTop, 138, 28);
  c.textfarbe->onChanged = [this] { vorschau(); };
  auto* lSchrift = new QLabel("Schriftgröße:", page);
  lSchrift->setGeometry(kPageLeft + 292, kStyleTop - 17, 153, 16);
  c.schrift = new QComboBox(page);
  c.schrift->setObjectName(Q("cbSchrift_" + prefix));
  for (const auto& item : FontSizeItems()) c.schrift->addItem(Q(item.text));
  // Selects the entry with this text; a text not in the list would leave the first entry selected.
  // It comes before the connect below so that it causes no preview.
  c.schrift->setCurrentText(Q(style.fontSize));
  c.schrift->setStyle(listStyle);
  c.schrift->setGeometry(kPageLeft + 292, kStyleTop + 2, 153, 24);
  connect(c.schrift, &QComboBox::currentIndexChanged, this, [this] { vorschau(); });
  c.fertig = new QPushButton("Fertig stellen", page);
  c.fertig->setObjectName(Q("bFertig_" + prefix));
  c.fertig->setDefault(true);
  c.fertig->setGeometry(kPageLeft, kButtonsTop, 140, 30);
  connect(c.fertig, &QPushButton::clicked, this, [this] { bsSkinButton10Click(); });
  c.abbrechen = new QPushButton("Abbrechen", page);
  c.abbrechen->setObjectName(Q("bAbbrechen_" + prefix));
  c.abbrechen->setFlat(true);
  c.abbrechen->setGeometry(kPageLeft + kPageWidth - 140, kButtonsTop, 140, 30);
  connect(c.abbrechen, &QPushButton::clicked, this, [this] { bFzAbbrechenClick(); });
  pc->addTab(page, Q(form.caption));
  return page;
}

// Fills a box from a table and selects current by its text. Only the texts go into the box, so a
// table's values have to be looked up again by text. For row 3 the label stands at 8 + 3 * 42 =
// 134 and the box at 151.
QComboBox* TfrmTZAssistent::combo(QWidget* page, int row, const char* name, const QString& label, TzItems items,
                                  std::string_view current, bool showsPreview) {
  const int top = kRowTop + row * kRowPitch;
  auto* caption = new QLabel(label, page);
  caption->setGeometry(kPageLeft, top, kPageWidth, 16);
  auto* box = new QComboBox(page);
  box->setObjectName(name);
  for (const auto& item : items) box->addItem(Q(item.text));
  box->setCurrentText(Q(current));
  // The longest table, the 19 unit symbols, opens without a scroll bar.
  box->setMaxVisibleItems(20);
  box->setStyle(listStyle);
  box->setGeometry(kPageLeft, top + 17, kPageWidth, 24);
  caption->setBuddy(box);
  if (showsPreview) connect(box, &QComboBox::currentIndexChanged, this, [this] { vorschau(); });
  return box;
}

QLineEdit* TfrmTZAssistent::edit(QWidget* page, int row, const char* name, const QString& label) {
  const int top = kRowTop + row * kRowPitch;
  auto* caption = new QLabel(label, page);
  caption->setGeometry(kPageLeft, top, kPageWidth, 16);
  auto* line = new QLineEdit(page);
  line->setObjectName(name);
  line->setGeometry(kPageLeft, top + 17, kPageWidth, 24);
  caption->setBuddy(line);
  // textChanged fires on each edit, so the preview is drawn anew with every character typed.
  connect(line, &QLineEdit::textChanged, this, [this] { vorschau(); });
  return line;
}

}  // namespace vek::tza
