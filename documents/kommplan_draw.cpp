#include "documents/kommplan_draw.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPen>

#include <exception>

#include "documents/kommplan_layout.h"
#include "documents/pdf_canvas.h"
#include "documents/tz_numbers.h"
#include "documents/tz_render.h"
#include "platform/clock.h"
#include "platform/germanformat.h"
#include "platform/paths.h"

namespace vek::kommplan {

namespace {

constexpr int W = 1120;
constexpr int H = 800;
constexpr const char* kFont = "Segoe UI";
constexpr const char* kLeitstelleSymbol =
    "<stelledach iconbig=\"stelledach_oben\" text_person=\"LtS\" fgcolor=\"#000000\" bgcolor=\"#ffff00\" "
    "fontsize=\"80\">";

QFont Font(double size, bool bold = false) { return DocumentFont(kFont, size, bold); }

class Page {
 public:
  explicit Page(PdfCanvas& canvas) : c_(canvas), p_(canvas.Painter()), s_(canvas.Scale()) {}

  void Pen(int width) {
    p_.setPen(QPen(Qt::black, width * s_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p_.setBrush(Qt::NoBrush);
  }
  // An outline (left, top)-(right, bottom) on the unit cells from left to
  // right - 1 and top to bottom - 1, as the page canvas of the plan always
  // drew it: a bar two units wide is solid.
  void Rect(double l, double t, double r, double b) {
    p_.drawRect(QRectF((l + 0.5) * s_, (t + 0.5) * s_, (r - l - 1) * s_, (b - t - 1) * s_));
  }
  // A line through the centres of the unit cells, up to its end point.
  void Line(double x1, double y1, double x2, double y2) {
    p_.drawLine(QPointF(x1 * s_, (y1 + 0.5) * s_), QPointF(x2 * s_, (y2 + 0.5) * s_));
  }
  void Text(double x, double y, const std::string& text, const QFont& font) { c_.TextAt(x, y, text, font); }
  // Text at (x, y) that must end before right: a wider one is condensed to
  // fit, its font size kept (the box texts: names of 22 characters and a
  // full stop at 11 pt bold are wider than a box in the fonts we have).
  void FitText(double x, double y, const std::string& text, const QFont& font, double right) {
    const double width = QFontMetricsF(font, p_.device()).horizontalAdvance(QString::fromStdString(text)) / s_;
    if (width <= right - x) {
      Text(x, y, text, font);
      return;
    }
    p_.save();
    p_.translate(x * s_, 0);
    p_.scale((right - x) / width, 1);
    Text(0, y, text, font);
    p_.restore();
  }
  void Wrapped(double l, double t, double r, double b, const std::string& text, const QFont& font,
               Qt::Alignment align = Qt::AlignLeft) {
    c_.TextWrapped(QRectF(l, t, r - l, b - t), text, font, align);
  }
  // Pictures as they are, never as JPEG.
  void Image(double x, double y, const QImage& image) {
    p_.save();
    p_.setRenderHint(QPainter::LosslessImageRendering);
    p_.drawImage(QPointF(x * s_, y * s_), image);
    p_.restore();
  }

  // drawtz: the symbol 60 high on white with its top left at (x, y), centred
  // in width from x when width is not 0; nothing when it cannot be made.
  void Symbol(const std::string& description, double x, double y, int width) {
    if (description.empty()) return;
    try {
      const TzPng png = TVEKTZGen().GetPNGfromString(description, 60);
      QImage symbol;
      if (!symbol.loadFromData(reinterpret_cast<const uchar*>(png.data.data()), static_cast<int>(png.data.size()),
                               "PNG"))
        return;
      QImage white(symbol.size(), QImage::Format_RGB32);
      white.fill(Qt::white);
      {
        QPainter onto(&white);
        onto.drawImage(0, 0, symbol);
      }
      if (width != 0) x += static_cast<double>(tz::R((width - symbol.width() + 1) / 2.0));
      Image(x, y, white);
    } catch (const std::exception&) {
      // the box stays without symbol
    }
  }

 private:
  PdfCanvas& c_;
  QPainter& p_;
  double s_;
};

void ChannelLine(Page& page, double l, double t, double r, double b, const std::string& kanal) {
  const std::string text = ChannelText(kanal);
  page.Wrapped(l, t, r, b, text, Font(ChannelFontSize(text), true), Qt::AlignHCenter);
}

void Furniture(Page& page, const Plan& plan, const QImage& logo, int p, int n) {
  page.Pen(2);
  page.Rect(50, 50, W - 50, H - 44);
  page.Rect(50, 50, 250, 135);
  if (!logo.isNull())
    page.Image(60, 53, logo);
  else
    page.Wrapped(60, 57, 244, 90, plan.organisation, Font(9));
  page.Rect(248, 50, 870, 135);
  page.Rect(868, 50, 1070, 135);
  page.Text(265, 56, "Kommunikationsplan", Font(20, true));
  page.Text(265, 100, "Einsatz: " + plan.placeLine, Font(11));
  const std::tm now = clock::LocalTime(clock::Now());
  page.Text(880, 114, "Stand: " + german::FormatDate(now) + " " + german::FormatTime(now), Font(9));
  page.Text(1000, 732, "Seite " + std::to_string(p) + " / " + std::to_string(n), Font(8));

  page.Pen(1);
  page.Rect(425, 160, 695, 260);
  page.Text(435, 165, "Einsatzleitung", Font(11, true));
  page.Text(435, 184, "EL: " + plan.elName, Font(10));
  page.Text(435, 200, plan.elRufname, Font(10));
  page.Text(435, 218, "Tel.: " + plan.elTelefon, Font(8));
  page.Line(426, 236, 693, 236);
  ChannelLine(page, 425, 238, 695, 259, plan.elKanal);
  page.Symbol(plan.elTaktzeichen, 600, 170, 0);
  if (plan.showLst) {  // drawleitstelle
    page.Rect(100, 160, 310, 260);
    page.Text(110, 165, "Leitstelle", Font(11, true));
    page.Text(110, 186, plan.lstName, Font(10));
    page.Wrapped(110, 208, 244, 255, plan.lstKommunikation, Font(9, true));
    page.Symbol(kLeitstelleSymbol, 245, 180, 0);
    page.Rect(311, 209, 424, 211);
  }
  page.Rect(559, 260, 561, 321);  // trunk
}

// The texts, channel and symbol of a box with centre x and top t.
void BoxContent(Page& page, const Abschnitt& a, int x, int t) {
  page.FitText(x - 80, t + 80, SectionName(a.bezeichnung), Font(11, true), x + 88);
  page.FitText(x - 80, t + 101, a.rufname, Font(10), x + 88);
  page.FitText(x - 80, t + 118, a.eal, Font(10), x + 88);
  page.Line(x - 89, t + 142, x + 88, t + 142);
  ChannelLine(page, x - 90, t + 146, x + 90, t + 170, a.kanal);
  page.Symbol(a.taktzeichen, x - 45, t + 10, 90);
}

// drawunterabschnitte: one row of boxes under the section at centre x.
void Subsections(Page& page, const Abschnitt& a, int x, int slot) {
  const std::vector<int> centres = SubsectionCentres(x, slot, a.unterabschnitte.size());
  for (std::size_t k = 0; k < centres.size(); ++k) {
    const int e = centres[k];
    page.Rect(e - 90, 560, e + 90, 730);
    page.Rect(e - 1, 540, e + 1, 560);
    BoxContent(page, a.unterabschnitte[k], e, 560);
    if (e < x)
      page.Rect(e - 1, 539, x, 541);
    else if (e > x)
      page.Rect(x, 539, e + 1, 541);
    else
      page.Rect(x - 1, 539, x + 1, 541);
  }
}

// drawabschnitt: the box of a top-level section at centre x.
void Section(Page& page, const Abschnitt& a, int x, int slot) {
  const int t = a.countId > 0 ? 350 : 450;
  page.Rect(x - 90, t, x + 90, t + 170);
  page.Rect(x - 1, 319, x + 1, t);
  if (x < 560)
    page.Rect(x, 319, 560, 321);
  else if (x > 560)
    page.Rect(560, 319, x, 321);
  BoxContent(page, a, x, t);
  if (a.countId > 0) {
    page.Rect(x - 1, t + 170, x + 1, t + 190);
    Subsections(page, a, x, slot);
  }
}

}  // namespace

std::string DrawPlan(const Plan& plan) {
  std::vector<int> counts;
  for (const Abschnitt& a : plan.abschnitte) counts.push_back(a.countId);
  const auto pages = PlaceSections(counts);  // the placement gives the page count
  QImage logo;
  if (const auto file = paths::ResolveNoCase(plan.programFolder, "logo.png")) logo.load(QString::fromStdString(file->string()));

  PdfCanvas canvas(PdfPageSetup::A4(true), PdfInfo{"Kommunikationsplan", plan.organisation});
  const int n = static_cast<int>(pages.size());
  for (int p = 1; p <= n; ++p) {
    try {
      if (p > 1) canvas.NewPage();
      Page page(canvas);
      Furniture(page, plan, logo, p, n);
      for (const Placed& placed : pages[static_cast<std::size_t>(p - 1)])
        Section(page, plan.abschnitte[placed.section], placed.x, placed.slot);
    } catch (const std::exception& e) {
      throw PageFailure(e.what());
    }
  }
  return canvas.Finish();
}

}  // namespace vek::kommplan
