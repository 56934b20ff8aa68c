// The SVG document of a sign: header, base shape, the attribute pass
// (texts, marks, overlays, offset changes, the caller's own element) and the
// icon pass.
#include <functional>

#include "documents/tz_canvas.h"
#include "documents/tz_description.h"
#include "documents/tz_ownsvg.h"

namespace vek {
namespace tz {
namespace {

// The two bars of the rescue cross; they depend on H alone.
El BarV(const TzCanvas& c) {
  // For H = 80 the bar is 16 wide from x = 32 to 48, so it is centred on H / 2, and its height is
  // 80 - 6 - 2 × 10 = 54. The std::move is there because a() returns a reference to the temporary;
  // the returned El is moved from it instead of copied.
  const double h = static_cast<double>(c.H);
  return std::move(El("rect")
                       .a("x", R(h / 5 * 2))
                       .a("y", c.T + 3 + R(h / 8))
                       .a("width", R(h / 5))
                       .a("height", c.H - 6 - 2 * R(h / 8)));
}

El BarH(const TzCanvas& c) {
  // The length subtracts R(h / 8 * 2), while BarV subtracts 2 * R(h / 8). Rounding once or twice
  // can differ by one: at H = 100 the first is 25 and the second is an even number. Merging the
  // two formulas would change the output.
  const double h = static_cast<double>(c.H);
  return std::move(El("rect")
                       .a("x", R(h / 8) + 3)
                       .a("y", c.T + R(h / 5 * 2))
                       .a("width", c.H - 6 - R(h / 8 * 2))
                       .a("height", R(h / 5)));
}

// Takes the bar by value with its geometry already set, and adds the paint in the text colour and
// the id. Attributes appear in the order they are added, so these follow x, y, width and height.
std::string CrossBar(const TzCanvas& c, El bar, std::string_view id) {
  return bar.a("stroke", c.tc).a("fill", c.tc).a("rx", 0).a("ry", 0).a("stroke-width", 1).a("id", id).end();
}

// The circle of "kreis": centre and radius from H and T.
El KreisCircle(const TzCanvas& c) {
  // At H = 100 and T = 0 this is centre (50, 50) and radius 47. A stroke of 5 reaches 2.5 further
  // out, to 49.5, and so stays inside the picture. W plays no part, so on a wider sign the circle
  // sits at the left.
  const double ht = static_cast<double>(c.H - c.T);
  return std::move(El("circle")
                       .a("cx", R(ht / 2))
                       .a("cy", R(static_cast<double>(c.H) / 2) + c.T)
                       .a("r", R(ht / 2) - 3));
}

// Paints nothing, as its stroke is "none", but gives the document an element spanning 120 × 100.
// The triangles drawn after it use fixed coordinates within that same area.
std::string InvisibleGefahrLine() {
  return El("line").a("x1", 0).a("y1", 0).a("x2", 120).a("y2", 100).a("stroke", "none").a("stroke-width", 1).end();
}

// Visits the top, right, bottom and left corners. With W = 120, H = 100, T = 0 and inset 3 the
// result is "M60 3 L117 50 L60 97 L3 50 Z".
std::string DiamondPath(const TzCanvas& c, Coord inset) {
  const double w = static_cast<double>(c.W);
  const Coord m = R(static_cast<double>(c.H - c.T) / 2) + c.T;
  return Cat("M", R(w / 2), " ", c.T + inset, " L", c.W - inset, " ", m, " L", R(w / 2), " ", c.H - inset,
             " L", inset, " ", m, " Z");
}

using ShapeFn = void (*)(const TzCanvas&, bool, SvgLines&);

// Pairs a typ with its drawing function. The lambdas in the table capture nothing, which is what
// lets them convert to the plain function pointer ShapeFn; anything they need must come through
// the parameters.
struct Shape {
  std::string_view typ;
  ShapeFn draw;
};

// Searched by exact, case-sensitive comparison, so "stelle" doesn't match "stelledach". A new
// entry also shows up in BaseShapeTypes, in table order. Within an entry the push order is the
// painting order: later elements cover earlier ones.
const Shape kShapes[] = {
    {"einheit",
     [](const TzCanvas& c, bool, SvgLines& out) {
       // A stroke is centred on its outline, so the inset of 3 keeps nearly all of the 7 wide
       // border inside the picture.
       out.push_back(El("rect").a("x", 3).a("y", c.T + 3).a("width", c.W - 6).a("height", c.i() - 6)
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 7).a("id", "rechteck").end());
     }},
    {"befehlsstelle",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(El("rect").a("x", 3).a("y", c.T + 3).a("width", c.W - 6).a("height", c.i() - 6)
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 7).a("id", "befehlsstelle").end());
       // The pole runs from 0 to H whatever the offsets are, so it extends past the box when T or
       // B is set.
       out.push_back(El("line").a("x1", 3).a("y1", 0).a("x2", 3).a("y2", c.H).a("stroke", kBlack)
                         .a("stroke-width", 8).end());
     }},
    {"kreis",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(KreisCircle(c).a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 5).a("id", "kreis").end());
     }},
    {"massnahme2",
     [](const TzCanvas& c, bool, SvgLines& out) {
       // Fixed coordinates for a sign of about 120 × 100; W, H and the offsets have no effect on
       // this outline.
       out.push_back(El("path").a("d", "M0 97 L60 3 L118 97 Z").a("stroke", kBlack).a("fill", c.bg)
                         .a("stroke-width", 7).a("id", "massnahme").end());
     }},
    {"massnahme",
     [](const TzCanvas& c, bool, SvgLines& out) {
       // The ids of the two measure shapes are crossed over.
       out.push_back(El("path").a("d", "M3 97 L3 68  L60 3 L118 68 L118 97 Z").a("stroke", kBlack)
                         .a("fill", c.bg).a("stroke-width", 7).a("id", "massnahme2").end());
     }},
    {"gefahr",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(InvisibleGefahrLine());
       out.push_back(El("path").a("d", "M8 4 L60 97 L112 4 Z").a("stroke", "red").a("fill", c.bg)
                         .a("stroke-width", 9).end());
     }},
    {"gebäude",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       // The roof's base is fixed at y = 37, while the body's top edge follows the offset at T +
       // 2, so the two meet exactly when T is 35. The path is left open: the fill closes it, but
       // no stroke is drawn along the base.
       out.push_back(El("path").a("d", Cat("M1 37 L", R(w / 2), " 5 L", c.W - 1, " 37"))
                         .a("stroke-linejoin", "arcs").a("stroke", kBlack).a("fill", c.bg)
                         .a("stroke-width", 7).a("id", "gebaeude").end());
       out.push_back(El("rect").a("x", 3).a("y", c.T + 2).a("width", c.W - 6).a("height", c.i() - 6)
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 7).end());
     }},
    {"container",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       out.push_back(El("circle").a("cx", 10).a("cy", c.T + R(static_cast<double>(c.H) / 7)).a("r", 8)
                         .a("stroke", kBlack).a("stroke-width", 5).a("fill", "none").end());
       const Coord bottom = c.H - c.B;
       // The left side stands at x = 13 rather than 3, leaving room for the ring. The curve's
       // control point lies 32 below its ends, so the top sags by half of that, to T + 19. There
       // is no "Z"; the last point runs 2 past the starting height to cover the corner that an
       // open path leaves.
       out.push_back(El("path")
                         .a("d", Cat("M13 ", bottom - 3, " L", c.W - 3, " ", bottom - 3, " L", c.W - 3, " ",
                                     c.T + 3, " Q", R(w / 2 + 6.5), " ", c.T + 35, " 13 ", c.T + 3, " L13 ",
                                     bottom - 1))
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 5)
                         .a("stroke-linejoin", "miter").end());
     }},
    {"fahrzeug",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       const Coord bottom = c.H - c.B;
       // The same sagging top as the container, here symmetrical: for W = 120 it runs from x = 117
       // to 3 with the control point at 60. Raising B lifts the underside and makes room for the
       // wheels or track that DrawFztyp places near H.
       out.push_back(El("path")
                         .a("d", Cat("M3 ", bottom - 3, " L", c.W - 3, " ", bottom - 3, " L", c.W - 3, " ",
                                     c.T + 3, " Q", R(w / 2), " ", c.T + 35, " 3 ", c.T + 3, " Z"))
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 8)
                         .a("stroke-linejoin", "miter").a("id", "fahrzeug").end());
     }},
    {"hubschrauber",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       const double h = static_cast<double>(c.H);
       out.push_back(El("line").a("x1", R(w / 2)).a("y1", R(0.35 * h)).a("x2", R(w / 2)).a("y2", c.H - 15)
                         .a("stroke", c.fg).a("stroke-width", 6).end());
       out.push_back(El("line").a("x1", R(0.3 * w)).a("y1", c.H - 15).a("x2", R(0.7 * w)).a("y2", c.H - 15)
                         .a("stroke", c.fg).a("stroke-width", 6).end());
       // For 120 × 100 the rotor blades are centred at x = 36 and 84 with rx = 23, so they reach
       // 59 and 61 and meet over the mast at x = 60. Their height matches the mast's top, and
       // being drawn last they cover its end.
       for (double f : {0.3, 0.7}) {
         out.push_back(El("ellipse").a("cx", R(f * w)).a("cy", R(0.35 * h)).a("rx", R(0.19 * w))
                           .a("ry", R(w / 12)).a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 6).end());
       }
     }},
    {"wasserfz",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double h = static_cast<double>(c.H);
       const Coord a = R(0.55 * h);
       const Coord b = R(0.5 * h);
       // The sweep flag 0 takes the arc from left to right below the chord, which forms the hull;
       // "Z" then draws the straight deck. If the chord is wider than twice the radius, SVG
       // enlarges the radii until the arc fits.
       const std::string d = Cat("M4 ", a, " A", R(h / 2) - 3, " ", b, " 0 0 0 ", c.W - 4, ",", a, " Z");
       out.push_back(El("path").a("d", d).a("stroke", c.bg).a("fill", c.bg).a("stroke-width", 8)
                         .a("id", "fahrzeug_bg").a("stroke-linejoin", "miter").end());
       // The same path again, now as a thin outline. The first pass has a stroke of 8 in the
       // background colour, so a margin of 2.5 stays visible on both sides of this stroke of 3.
       out.push_back(El("path").a("d", d).a("stroke", c.fg).a("fill", "none").a("stroke-width", 3)
                         .a("id", "fahrzeug_bg").a("stroke-linejoin", "miter").end());
     }},
    {"person",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(El("path").a("d", DiamondPath(c, 3)).a("stroke", c.fg).a("fill", c.bg)
                         .a("stroke-width", 6).a("id", "person").end());
     }},
    {"persontransport",
     [](const TzCanvas& c, bool, SvgLines& out) {
       // The inset of 12 makes this diamond smaller than the one for "person": at 120 × 100 it
       // spans x from 12 to 108 and y from 12 to 88.
       out.push_back(El("path").a("d", DiamondPath(c, 12)).a("stroke", kBlack).a("fill", c.bg)
                         .a("stroke-width", 6).a("id", "persontransport").end());
     }},
    {"ellipse",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       const double h = static_cast<double>(c.H);
       out.push_back(El("ellipse").a("cx", R(w / 2)).a("cy", R(h / 2)).a("rx", R(w / 2) - 2).a("ry", R(h / 2) - 2)
                         .a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 5).a("id", "ellipse").end());
     }},
    {"stelledach",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       const double h = static_cast<double>(c.H);
       // The radius comes from W and the centre's height from H, moved down by 6. With W = 100 the
       // radius is 43, and half the stroke of 8 brings the outer edge to x = 3.
       out.push_back(El("circle").a("cx", R(w / 2)).a("cy", R(h / 2) + 6).a("r", R(w / 2) - 7)
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 8).end());
       // Drawn after the circle and without a fill, so the circle stays visible beneath the roof
       // line.
       out.push_back(El("path").a("d", Cat("M2 32 L", R(w / 2), " 5 L", c.W - 2, " 32")).a("stroke", kBlack)
                         .a("fill", "none").a("stroke-width", 8).end());
     }},
    {"stelle",
     [](const TzCanvas& c, bool, SvgLines& out) {
       const double w = static_cast<double>(c.W);
       const double h = static_cast<double>(c.H);
       out.push_back(El("circle").a("cx", R(w / 2)).a("cy", R(h / 2) + 6).a("r", R(w / 2) - 6)
                         .a("stroke", kBlack).a("fill", c.bg).a("stroke-width", 8).end());
     }},
    {"iconBrand",
     [](const TzCanvas& c, bool, SvgLines& out) {
       // The outline lies 5 inside the edge and half the stroke is 7, so the outer 2 are cut off
       // at the left and right and a border of 12 remains visible.
       out.push_back(El("rect").a("x", 5).a("y", c.T + 5).a("width", c.W - 10).a("height", c.i() - 10)
                         .a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 14).a("id", "iconBrand").end());
     }},
    {"iconKreis",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(KreisCircle(c).a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 7).a("id", "iconKreis").end());
     }},
    {"iconRettung",
     [](const TzCanvas& c, bool hasTextHuge, SvgLines& out) {
       out.push_back(El("rect").a("x", 3).a("y", c.T + 3).a("width", c.W - 6).a("height", c.i() - 6)
                         .a("stroke", c.fg).a("fill", c.bg).a("rx", 0).a("ry", 0).a("stroke-width", 7)
                         .a("id", "iconRettung").end());
       // A sign with text_huge leaves out the cross, because that text is later written over the
       // same area.
       if (!hasTextHuge) {
         out.push_back(CrossBar(c, BarV(c), "iconRettung"));
         out.push_back(CrossBar(c, BarH(c), "iconRettung"));
       }
     }},
    {"iconRettungKreis",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(KreisCircle(c).a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 7).a("id", "iconKreis").end());
       out.push_back(CrossBar(c, BarV(c), "iconBarV"));
       out.push_back(CrossBar(c, BarH(c), "iconBarH"));
     }},
    {"iconHaus",
     [](const TzCanvas& c, bool, SvgLines& out) {
       out.push_back(InvisibleGefahrLine());
       out.push_back(El("path").a("d", "M8 4 L60 97 L112 4 Z").a("stroke", c.fg).a("fill", c.fg)
                         .a("stroke-width", 9).end());
       out.push_back(KreisCircle(c).a("stroke", c.fg).a("fill", c.bg).a("stroke-width", 5).a("id", "iconKreis").end());
       // Doesn't go through CrossBar, whose stroke is 1: the stroke of 7 here widens the bar, from
       // 20 to 27 at H = 100.
       out.push_back(BarV(c).a("stroke", c.tc).a("fill", c.tc).a("stroke-width", 7).a("id", "iconBarV").end());
     }},
};

// Text kinds: anchor, x, y and font size from the canvas and F.
struct TextGeom {
  // All values are doubles so that expressions such as W / 2 divide without truncation before R is
  // applied. drawText fills i with H - T - B, the height left between the offsets.
  double W, H, T, B, i, F;
};
using GeomFn = Coord (*)(const TextGeom&);

// The name is also the attribute name in the description: buildSVG treats an attribute as text
// exactly when FindText finds it here.
struct TextKind {
  std::string_view name;
  std::string_view anchor;
  GeomFn x;
  GeomFn y;
  GeomFn size;
  bool fixedBlack;  // fill "#000001" instead of the text colour
};

// Wraps an expression in g as a captureless lambda that converts to GeomFn. Sums such as g.T +
// R(...) are doubles, but both parts are whole numbers, so returning them as Coord loses nothing.
#define TZ_G(expr) [](const TextGeom& g) -> Coord { return expr; }
// The columns are name, anchor, x, y, size and fixedBlack; y is the text's baseline. For "text" at
// 120 × 100 without offsets, x is 60 and y is 70. With T = 20, i drops to 80 and y becomes 20 + 56
// = 76.
const TextKind kTexts[] = {
    {"text", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.7 * g.i)), TZ_G(g.F), false},
    {"text_huge", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.81 * g.i)), TZ_G(R(0.87 * g.H)), false},
    {"text_person", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.58 * g.i)), TZ_G(R(0.4 * g.F)), false},
    {"text_stelle", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.61 * g.i)), TZ_G(R(0.52 * g.F)), false},
    {"text_high", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.6 * g.i)), TZ_G(g.F), false},
    {"text_fzg", "middle", TZ_G(R(g.W / 2)), TZ_G(g.T + R(0.82 * g.i)), TZ_G(g.F), false},
    {"text_traeger", "middle", TZ_G(R(0.8 * g.W)), TZ_G(g.T + R(0.9 * g.i)), TZ_G(R(0.4 * g.F)), false},
    {"text_funktion", "start", TZ_G(R(0.05 * g.W)), TZ_G(g.T + R(0.26 * g.i)), TZ_G(R(0.4 * g.F)), false},
    {"text_funktion_fzg", "start", TZ_G(R(0.05 * g.W)), TZ_G(g.T + R(0.46 * g.i)), TZ_G(R(0.4 * g.F)), false},
    {"text_dekon", "middle", TZ_G(R(g.W / 2) + 2), TZ_G(g.T + R(0.9 * g.i)), TZ_G(R(0.45 * g.F)), false},
    {"text_tesi", "middle", TZ_G(R(g.W / 2) + 2), TZ_G(g.T + R(0.27 * g.i)), TZ_G(R(0.45 * g.F)), false},
    {"text_wasserfz", "middle", TZ_G(R(g.W / 2) + 2), TZ_G(g.T + R(0.82 * g.i)), TZ_G(R(0.5 * g.F)), false},
    {"text_rufname", "left", TZ_G(R(0.05 * g.W)), TZ_G(g.T + R(0.87 * g.i)), TZ_G(R(0.35 * g.F)), false},
    {"text_container", "left", TZ_G(R(0.1 * g.W)), TZ_G(g.T + R(0.87 * g.i)), TZ_G(R(0.35 * g.F)), false},
    {"text_gefahr_typ", "left", TZ_G(R(0.04 * g.W)), TZ_G(static_cast<Coord>(g.H - g.B)), TZ_G((static_cast<void>(g), 54)), true},
    {"text_gefahr", "middle", TZ_G(R(0.5 * g.W)), TZ_G(g.T + R(0.34 * g.i)), TZ_G(R(0.45 * g.F)), false},
};
#undef TZ_G

// Returns a pointer into the static table, which stays valid for the whole process, or null for a
// name that isn't a text kind.
const TextKind* FindText(std::string_view name) {
  for (const auto& k : kTexts) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

// With half the stroke added the wheel's outer radius is 11.5, so it spans from H - 25.5 to H -
// 2.5.
std::string Wheel(Coord cx, Coord H) {
  return El("circle").a("cx", cx).a("cy", H - 14).a("r", 9).a("stroke", kBlack).a("stroke-width", 5)
      .a("fill", "white").end();
}

// The outer radius is 11.5 with the stroke, so a dot at cy = 12 starts 0.5 below the picture's
// top.
std::string Dot(Coord cx, Coord cy) {
  return El("circle").a("cx", cx).a("cy", cy).a("r", 10).a("stroke", kBlack).a("stroke-width", 3)
      .a("fill", kBlack).end();
}

// Here x is the left edge, unlike in Wheel and Dot, where it is the centre.
std::string UnitBar(Coord x) {
  return El("rect").a("x", x).a("y", 1).a("stroke-width", 0).a("fill", kBlack).a("width", 6).a("height", 20).end();
}

}  // namespace

// Returns false and adds nothing for an unknown typ. buildSVG ignores the result, so such a sign
// simply has no base shape.
bool DrawBaseShape(const TzCanvas& c, std::string_view typ, bool hasTextHuge, SvgLines& out) {
  for (const auto& s : kShapes) {
    if (s.typ == typ) {
      s.draw(c, hasTextHuge, out);
      return true;
    }
  }
  return false;
}

bool DrawFztyp(const TzCanvas& c, std::string_view value, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  // Compared byte by byte, so "gelände" has to arrive in the same UTF-8 form as the literal. At W
  // = 120 the outer wheels stand at 23 and 97, the extra one for "gelände" at 60, and the inner
  // pair for "schiene" at 50 and 70.
  if (value == "land" || value == "gelände" || value == "schiene") {
    out.push_back(Wheel(23, c.H));
    out.push_back(Wheel(c.W - 23, c.H));
    if (value == "gelände") out.push_back(Wheel(R(w / 2), c.H));
    if (value == "schiene") {
      out.push_back(Wheel(50, c.H));
      out.push_back(Wheel(c.W - 50, c.H));
    }
    return true;
  }
  if (value == "kette") {
    out.push_back(El("rect").a("x", 10).a("y", c.H - 25).a("width", c.W - 20).a("height", 19)
                      .a("stroke", kBlack).a("stroke-width", 3).a("fill", "white").end());
    return true;
  }
  return false;
}

bool DrawEinheitstyp(const TzCanvas& c, std::string_view value, SvgLines& out) {
  // The marks are placed around this middle. At W = 120 it is 60, so "gruppe" has dots at 40 and
  // 80, and "zug" at 20, 60 and 100.
  const Coord m = R(static_cast<double>(c.W) / 2);
  if (value == "trupp") {
    out.push_back(Dot(m, 12));
  } else if (value == "gruppe") {
    out.push_back(Dot(m - 20, 12));
    out.push_back(Dot(m + 20, 12));
  } else if (value == "zug") {
    out.push_back(Dot(m, 12));
    out.push_back(Dot(m - 40, 12));
    out.push_back(Dot(m + 40, 12));
  } else if (value == "staffel") {
    out.push_back(Dot(m, 12));
    // The two dots are 23 apart, twice the outer radius of 11.5, so they just touch.
    out.push_back(Dot(m, 35));
  } else if (value == "verband1") {
    out.push_back(UnitBar(m - 3));
  } else if (value == "verband2") {
    out.push_back(UnitBar(m - 5));
    out.push_back(UnitBar(m + 5));
  } else if (value == "verband3") {
    // Left edges at -12, -3 and 6 with a width of 6 leave gaps of 3 and centre the group on m.
    out.push_back(UnitBar(m - 12));
    out.push_back(UnitBar(m - 3));
    out.push_back(UnitBar(m + 6));
  } else {
    return false;
  }
  return true;
}

// Built once from kShapes, so the list can't drift from what DrawBaseShape accepts. The views
// point at string literals and remain valid.
const std::vector<std::string_view>& BaseShapeTypes() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> v;
    for (const auto& s : kShapes) v.push_back(s.typ);
    return v;
  }();
  return list;
}

const std::vector<std::string_view>& TextKinds() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> v;
    for (const auto& k : kTexts) v.push_back(k.name);
    return v;
  }();
  return list;
}

// Kept by hand, unlike the two lists built from tables: a keyword added to DrawFztyp must be added
// here too.
const std::vector<std::string_view>& FztypKeywords() {
  static const std::vector<std::string_view> list = {"land", "gelände", "schiene", "kette"};
  return list;
}

// Also kept by hand, and has to match the comparisons in DrawEinheitstyp.
const std::vector<std::string_view>& EinheitstypKeywords() {
  static const std::vector<std::string_view> list = {"trupp",    "gruppe",   "zug",     "staffel",
                                                     "verband1", "verband2", "verband3"};
  return list;
}

}  // namespace tz

// ---------------------------------------------------------------------------

void TVekTaktZeichen::buildSVG() {
  using namespace tz;
  // Starts from an empty document, so that a repeated call doesn't append a second one.
  svg.clear();
  // Both spellings of black become the same value as kBlack. The match is exact, so "Black" would
  // stay as it is.
  if (fgcolor == "black" || fgcolor == "#000000") fgcolor = "#000001";
  if (bgcolor == "black" || bgcolor == "#000000") bgcolor = "#000001";

  // Declares ISO-8859-1, although the lines are held as UTF-8; whoever passes the document on as
  // bytes has to convert it, as GetPNGfromString does.
  svg.push_back("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  svg.push_back("<!-- Version 1.1 // 01.07.2022 -->");
  svg.push_back("<!-- Erstellt mit VEK (TZ-Generator) -->");
  svg.push_back(Cat("<svg width=\"", width, "\" height=\"", height,
                    "\" version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\">"));
  // An unpainted diagonal that makes the document's content span the full width and height,
  // however small the visible drawing is.
  svg.push_back(El("line").a("x1", 0).a("y1", 0).a("x2", width).a("y2", height).a("stroke", "none")
                    .a("stroke-width", 1).a("id", "polyfill").end());

  TzCanvas canvas{width, height, offsetTop, offsetBottom, fgcolor, bgcolor, textcolor};
  // Drawn before the attribute pass, so add_offset_top and add_offset_bottom don't move the base
  // shape. For the same reason text_huge has to be looked up in advance here.
  DrawBaseShape(canvas, typ, xml.Has("text_huge"), svg);

  // Attributes are handled in the order they were written, which decides both the stacking and
  // which offsets apply. Names without a branch are skipped.
  for (const auto& attr : xml.attributes) {
    const std::string& name = attr.name;
    if (FindText(name) != nullptr) {
      drawText(name, attr.value);
    } else if (name == "fztyp") {
      drawFztyp(attr.value);
    } else if (name == "einheitstyp") {
      drawEinheitstyp(attr.value);
    } else if (name == "schaden") {
      drawSchaden(attr.value);
    } else if (name == "add_offset_top") {
      // Affects what follows, not what is already drawn. At H = 100 without other offsets, a
      // "text" before an offset of 10 has its baseline at 70, and one after it at 10 + R(0.7 × 90)
      // = 73.
      offsetTop = CheckedAdd(offsetTop, StrToInt(attr.value));
    } else if (name == "add_offset_bottom") {
      offsetBottom = CheckedAdd(offsetBottom, StrToInt(attr.value));
    } else if (name == "ownsvg") {
      drawOwnSvg(attr.value);
    }
  }
  // A separate pass puts the icons above everything else, wherever iconbig stands among the
  // attributes, and lets them use the final offsets.
  for (const auto& attr : xml.attributes) {
    if (attr.name == "iconbig") drawIconBig(attr.value);
  }
  svg.push_back("</svg>");
}

namespace {
// Called anew for each mark, so the canvas carries the offsets as they are at that moment in the
// attribute pass.
tz::TzCanvas CanvasOf(int W, int H, int T, int B, const std::string& fg, const std::string& bg,
                      const std::string& tc) {
  return tz::TzCanvas{W, H, T, B, fg, bg, tc};
}
}  // namespace

void TVekTaktZeichen::drawText(std::string_view kind, std::string_view value) {
  using namespace tz;
  const TextKind* k = FindText(kind);
  if (k == nullptr) return;
  const TextGeom g{static_cast<double>(width),     static_cast<double>(height),
                   static_cast<double>(offsetTop), static_cast<double>(offsetBottom),
                   static_cast<double>(static_cast<Coord>(height) - offsetTop - offsetBottom),
                   static_cast<double>(fontHeight)};
  // Assembled with Cat, which doesn't escape as El does. The font, the colour and the text
  // therefore go through XmlEscape here; the other parts are numbers or table literals.
  svg.push_back(Cat(" <text text-anchor=\"", k->anchor, "\" x=\"", k->x(g), "\" y=\"", k->y(g),
                    "\" font-family=\"", XmlEscape(font), "\" font-size=\"", k->size(g),
                    "\" font-weight=\"normal\" fill=\"", XmlEscape(k->fixedBlack ? std::string(kBlack) : textcolor),
                    "\">", XmlEscape(value), "</text>"));
}

// The result is dropped: an unknown value adds no line and raises no error here. drawEinheitstyp
// does the same.
void TVekTaktZeichen::drawFztyp(std::string_view value) {
  tz::DrawFztyp(CanvasOf(width, height, offsetTop, offsetBottom, fgcolor, bgcolor, textcolor), value, svg);
}

void TVekTaktZeichen::drawEinheitstyp(std::string_view value) {
  tz::DrawEinheitstyp(CanvasOf(width, height, offsetTop, offsetBottom, fgcolor, bgcolor, textcolor), value, svg);
}

void TVekTaktZeichen::drawSchaden(std::string_view value) {
  tz::DrawSchaden(CanvasOf(width, height, offsetTop, offsetBottom, fgcolor, bgcolor, textcolor), value, svg);
}

void TVekTaktZeichen::drawIconBig(std::string_view value) {
  tz::DrawIconBig(CanvasOf(width, height, offsetTop, offsetBottom, fgcolor, bgcolor, textcolor), value, svg);
}

void TVekTaktZeichen::drawOwnSvg(std::string_view value) {
  // The caller's element is markup: single quotes become double quotes.
  std::string markup(value);
  for (char& ch : markup) {
    if (ch == '\'') ch = '"';
  }
  // The value comes without angle brackets: "circle cx='5' r='3'" becomes <circle cx="5" r="3" />.
  // A line that the check refuses is dropped without an error, and the rest of the sign is still
  // drawn.
  std::string line = "<" + markup + " />";
  // Only one plain drawing element is let through; anything else would put
  // foreign markup (and script) into a document served from our origin.
  if (tz::IsAllowedOwnSvg(line)) svg.push_back(std::move(line));
}

}  // namespace vek
