// Damage and casualty overlays (`schaden`): laid over the sign at the point
// of the attribute pass where the attribute stands. Rows of a group share
// the elements of the group's first row.
#include "documents/tz_canvas.h"

namespace vek::tz {
namespace {

using Draw = void (*)(const TzCanvas&, SvgLines&);

std::string Line(Coord x1, Coord y1, Coord x2, Coord y2, std::string_view stroke, int width) {
  return El("line").a("x1", x1).a("y1", y1).a("x2", x2).a("y2", y2).a("stroke", stroke).a("stroke-width", width).end();
}

// Both strokes stand at fixed x positions and only their length follows H. At 8 wide they cover x
// 1 to 9 and 16 to 24, which leaves a gap of 7 between them.
void Teilblockiert(const TzCanvas& c, SvgLines& out) {
  out.push_back(Line(5, 0, 5, c.H, c.fg, 8));
  out.push_back(Line(20, 0, 20, c.H, c.fg, 8));
}

// Continues the step of 15 from the partial form (5, 20, then 35, 50), so a change to
// Teilblockiert also changes this overlay.
void Blockiert(const TzCanvas& c, SvgLines& out) {
  Teilblockiert(c, out);
  out.push_back(Line(35, 0, 35, c.H, c.fg, 8));
  out.push_back(Line(50, 0, 50, c.H, c.fg, 8));
}

void Angeschlagen(const TzCanvas& c, SvgLines& out) {
  out.push_back(Line(2, 2, c.W - 2, c.H - c.T - 2, c.fg, 6));
  out.push_back(Line(2, c.H - c.T - 2, c.W - 2, 2, c.fg, 6));
}

// The four strokes of destruction, inset e from the corners, q from H.
void Zerstoerung(const TzCanvas& c, Coord e, Coord q, SvgLines& out) {
  // The strokes form two pairs of parallels that cross each other. For W and H of 100 with e and q
  // of 25 they run (25,2) to (98,75), (2,25) to (75,98), (25,98) to (98,25) and (2,75) to (75,2).
  out.push_back(Line(e, 2, c.W - 2, c.H - q, c.fg, 6));
  out.push_back(Line(2, q, c.W - e, c.H - 2, c.fg, 6));
  out.push_back(Line(e, c.H - 2, c.W - 2, q, c.fg, 6));
  out.push_back(Line(2, c.H - q, c.W - e, 2, c.fg, 6));
}

// The horizontal inset is a fixed 25 while the vertical one is a quarter of H, so a taller canvas
// makes the strokes steeper and leaves their x positions alone.
void Teilzerstoert(const TzCanvas& c, SvgLines& out) {
  Zerstoerung(c, 25, R(0.25 * static_cast<double>(c.H)), out);
}

// Uses wider insets than the partial form, which moves the four strokes further from the diagonals
// and makes room for the full cross drawn between them.
void Zerstoert(const TzCanvas& c, SvgLines& out) {
  Zerstoerung(c, 35, R(0.35 * static_cast<double>(c.H)), out);
  out.push_back(Line(17, 17, c.W - 17, c.H - 17, c.fg, 6));
  out.push_back(Line(17, c.H - 17, c.W - 17, 17, c.fg, 6));
}

// A right-angled triangle with its upright side at right and its tip at the canvas top. The base
// lies 4 above the bottom edge because half of the 6 wide stroke reaches 3 below it. Red and white
// are fixed here and do not follow the colours of the sign.
std::string Flame(Coord left, Coord right, Coord H) {
  return El("path").a("d", Cat("M", left, " ", H - 4, " L", right, " ", H - 4, " L", right, " 0 Z"))
      .a("stroke", "red").a("fill", "white").a("stroke-width", 6).end();
}

void Entstehungsbrand(const TzCanvas& c, SvgLines& out) { out.push_back(Flame(3, 37, c.H)); }

void FortentwickelterBrand(const TzCanvas& c, SvgLines& out) {
  Entstehungsbrand(c, out);
  out.push_back(Flame(40, 74, c.H));
}

void Vollbrand(const TzCanvas& c, SvgLines& out) {
  FortentwickelterBrand(c, out);
  out.push_back(Flame(78, 111, c.H));
}

void Elektro(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  // Depth of the zigzag's end below y0: two falls of i / 4.5 less the step back up of i / 14
  // between them. For an inner height of 100 that is about 44.4 - 7.1 = 37.3.
  const double v = 2 * i / 4.5 - i / 14;
  const Coord y0 = c.T + 15;
  out.push_back(El("path")
                    .a("d", Cat("M", R(w / 2), " ", y0, " L", R(w / 2 - i / 16), " ", y0 + R(i / 4.5), " L",
                                R(w / 2 + i / 16), " ", y0 + R(i / 4.5 - i / 14), " L", R(w / 2), " ", y0 + R(v)))
                    .a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 5).end());
  // The arrow head sits on the end of the zigzag. The factor 0.273 tilts it to roughly the slope
  // of the last stroke, which moves i / 16 sideways over a fall of i / 4.5 (about 0.28). Base and
  // tip use the same factor, which keeps them at right angles, so change it in all of these places
  // together.
  out.push_back(El("polygon")
                    .a("points", Cat(R(w / 2 - i / 32), ",", y0 + R(v - 0.273 * i / 32), " ", R(w / 2 + i / 32), ",",
                                     y0 + R(v + 0.273 * i / 32), " ", R(w / 2 - 0.273 * i / 16), ",",
                                     y0 + R(v + i / 16)))
                    .a("stroke-width", 5).a("stroke", c.fg).a("fill", c.fg).a("stroke-linejoin", "miter").end());
}

void Wasser(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  for (double f : {0.03, 0.15}) {
    // The shift is added to each y of the curve, start, controls and end alike, so the second wave
    // is a copy of the first, only lower. With an inner height of 100 the shifts are 3 and 15.
    const Coord e = R(f * i);
    out.push_back(El("path")
                      .a("d", Cat("M", R(0.33 * w), " ", c.T + R(0.2 * i) + e, " C", R(0.44 * w), " ",
                                  c.T + R(0.4 * i) + e, " ", R(0.55 * w), " ", c.T + e, " ", R(0.66 * w), " ",
                                  c.T + R(0.25 * i) + e))
                      .a("style", Cat("fill:none;stroke-width:5;stroke:", c.fg, ";")).end());
  }
}

void GebietUeberschwemmt(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  struct Group {
    double cx, k;
  };
  // Centres of the four wave groups, with k measured from the top of the inner area: top middle,
  // bottom middle, left and right.
  const Group groups[] = {{w / 2, i / 4}, {w / 2, 3 * (i / 4)}, {w / 4, i / 2}, {3 * (w / 4), i / 2}};
  // The level y0 must already contain the top offset, whereas qy is relative to the inner area and
  // gets the offset added here.
  auto arc = [&](double x1, double qx, double qy, double x2, Coord y0) {
    out.push_back(El("path").a("d", Cat("M", R(x1), " ", y0, " Q", R(qx), " ", c.T + R(qy), " ", R(x2), " ", y0))
                      .a("stroke-width", 5).a("stroke", c.fg).a("fill", "none").end());
  };
  for (const auto& g : groups) {
    const Coord y0 = c.T + R(g.k);
    // The outer arcs have their control at k - i / 10 and bulge upwards; the middle one has it at
    // k + i / 10 and sags. For w and i of 100 and a centre at 50, the three join into one wave
    // from x 35 to 65.
    arc(g.cx + w / 20, g.cx + w / 10, g.k + i / 5 - 3 * (i / 10), g.cx + 3 * (w / 20), y0);
    arc(g.cx - w / 20, g.cx, g.k + i / 5 - i / 10, g.cx + w / 20, y0);
    arc(g.cx - w / 20, g.cx - w / 10, g.k + i / 5 - 3 * (i / 10), g.cx - 3 * (w / 20), y0);
  }
}

// The x positions are laid out for a canvas 100 wide; only the lower tip follows H. The fill must
// stay "none", as SVG would otherwise fill the open path black.
void Tierverletzt(const TzCanvas& c, SvgLines& out) {
  out.push_back(El("path").a("d", Cat("M0 20 L15 20 L50 ", c.H, " L85 20 L100 20")).a("stroke", c.fg)
                    .a("stroke-width", 4).a("fill", "none").end());
  out.push_back(Line(50, 5, 50, 65, c.fg, 5));
}

void Tiertot(const TzCanvas& c, SvgLines& out) {
  Tierverletzt(c, out);
  out.push_back(Line(40, 20, 60, 20, c.fg, 5));
}

// Arrow along the bottom with its tip at x 93 and a bar behind it at x 96. headBase is the x of
// the head's back edge, so 88 gives a head 5 long and 85 one 8 long.
void Transport(const TzCanvas& c, Coord headBase, std::string_view barStroke, SvgLines& out) {
  out.push_back(Line(5, c.H - 10, 93, c.H - 10, c.fg, 4));
  out.push_back(El("polygon")
                    .a("points", Cat("93,", c.H - 10, " ", headBase, ",", c.H - 15, " ", headBase, ",", c.H - 5))
                    .a("stroke-width", 4).a("stroke", c.fg).a("fill", c.fg).end());
  // With the stroke "none" the bar is still written but paints nothing, so both variants produce
  // the same three elements.
  out.push_back(Line(96, c.H - 20, 96, c.H, barStroke, 6));
}

void Ptransport(const TzCanvas& c, SvgLines& out) { Transport(c, 88, "none", out); }
void Ptransportiert(const TzCanvas& c, SvgLines& out) { Transport(c, 85, c.fg, out); }

void Personverletzt(const TzCanvas& c, SvgLines& out) { out.push_back(Line(50, 5, 50, 95, c.fg, 4)); }

void Persontot(const TzCanvas& c, SvgLines& out) {
  Personverletzt(c, out);
  out.push_back(Line(25, 30, 75, 30, c.fg, 4));
}

void Personverschuettet(const TzCanvas& c, SvgLines& out) { out.push_back(Line(2, 2, 98, 2, c.fg, 4)); }

void PersonverschuettetVerletzt(const TzCanvas& c, SvgLines& out) {
  Personverschuettet(c, out);
  Personverletzt(c, out);
}

void Persongerettet(const TzCanvas& c, SvgLines& out) { out.push_back(Line(2, 98, 98, 98, c.fg, 4)); }

// Cuts the top left and bottom right corners of a 100 by 100 square. Like the other person strokes
// with plain numbers, these do not move with the canvas size or the offsets.
void Personvermisst(const TzCanvas& c, SvgLines& out) {
  out.push_back(Line(2, 41, 41, 2, c.fg, 5));
  out.push_back(Line(59, 98, 98, 59, c.fg, 5));
}

// The level 25 above the middle between the top offset and the canvas bottom; the bottom offset is
// not taken off. Personfuehrung and Personfachberater share it so that both marks sit at the same
// height.
Coord PersonLevel(const TzCanvas& c) { return R(static_cast<double>(c.H - c.T) / 2) + c.T - 25; }

void Personfuehrung(const TzCanvas& c, SvgLines& out) {
  const Coord y = PersonLevel(c);
  // The path is left open, which is enough here: filling closes it by itself, and with a stroke
  // width of 0 there is no outline to show the gap.
  out.push_back(El("path")
                    .a("d", Cat("M", R(static_cast<double>(c.W) / 2), " ", c.T + 3, " L", c.W - 25, " ", y, " L",
                                25, " ", y))
                    .a("fill", c.fg).a("stroke-width", 0).end());
}

void Personfachberater(const TzCanvas& c, SvgLines& out) {
  const Coord y = PersonLevel(c);
  out.push_back(Line(27, y, c.W - 27, y, c.fg, 5));
}

struct Overlay {
  std::string_view keyword;
  Draw draw;
};

// Keywords are compared byte for byte, so case and spelling count: some entries carry umlauts,
// others are written with "ue". The order here is also the order that SchadenKeywords returns.
const Overlay kOverlays[] = {
    {"teilblockiert", Teilblockiert},
    {"blockiert", Blockiert},
    {"angeschlagen", Angeschlagen},
    {"teilzerstört", Teilzerstoert},
    {"zerstört", Zerstoert},
    {"entstehungsbrand", Entstehungsbrand},
    {"fortentwickelterbrand", FortentwickelterBrand},
    {"vollbrand", Vollbrand},
    {"elektro", Elektro},
    {"wasser", Wasser},
    {"gebiet_ueberschwemmt", GebietUeberschwemmt},
    {"tierverletzt", Tierverletzt},
    {"tiertot", Tiertot},
    {"ptransport", Ptransport},
    {"ptransportiert", Ptransportiert},
    {"personverletzt", Personverletzt},
    {"persontot", Persontot},
    {"personverschüttet", Personverschuettet},
    {"personverschüttet_verletzt", PersonverschuettetVerletzt},
    {"persongerettet", Persongerettet},
    {"personvermisst", Personvermisst},
    {"personfuehrung", Personfuehrung},
    {"personfachberater", Personfachberater},
};

}  // namespace

bool DrawSchaden(const TzCanvas& c, std::string_view value, SvgLines& out) {
  for (const auto& o : kOverlays) {
    if (o.keyword == value) {
      o.draw(c, out);
      return true;
    }
  }
  return false;
}

// The list is built on the first call and then shared. Its views point at the string literals of
// the table, so they stay valid for the whole run.
const std::vector<std::string_view>& SchadenKeywords() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> v;
    for (const auto& o : kOverlays) v.push_back(o.keyword);
    return v;
  }();
  return list;
}

}  // namespace vek::tz
