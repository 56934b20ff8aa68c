// Inner icons (`iconbig`): function symbols laid into the sign's inner area,
// after everything else. Coordinates come from the canvas (W, H and the
// offsets as the attribute pass left them); strokes are in fg.
//
// Many icons serve the rectangular unit frame as well as the vehicle frame,
// whose top edge sags by about a fifth of the inner height in the middle:
// icons offered for vehicles keep their upper parts below that.
#include <cmath>

#include "documents/tz_canvas.h"

namespace vek::tz {
namespace {

using Draw = void (*)(const TzCanvas&, SvgLines&);

// Positions from fractions: X of the width, Y of the inner area below T.
struct Frame {
  explicit Frame(const TzCanvas& c)
      : w(static_cast<double>(c.W)), h(static_cast<double>(c.H)), t(c.T), i(static_cast<double>(c.i())) {}
  Coord X(double f) const { return R(f * w); }
  Coord Y(double f) const { return t + R(f * i); }
  Coord Cx() const { return R(w / 2); }
  double w, h;
  Coord t;
  double i;
};

std::string Line(Coord x1, Coord y1, Coord x2, Coord y2, std::string_view stroke, int width) {
  return El("line").a("x1", x1).a("y1", y1).a("x2", x2).a("y2", y2).a("stroke", stroke).a("stroke-width", width).end();
}

// The icons given with stroke-width before stroke.
std::string LineWS(Coord x1, Coord y1, Coord x2, Coord y2, int width, std::string_view stroke) {
  return El("line").a("x1", x1).a("y1", y1).a("x2", x2).a("y2", y2).a("stroke-width", width).a("stroke", stroke).end();
}

std::string Path(std::string_view d, std::string_view stroke, std::string_view fill, int width) {
  return El("path").a("d", d).a("stroke", stroke).a("fill", fill).a("stroke-width", width).end();
}

std::string Polygon(std::string_view points, std::string_view stroke, std::string_view fill, int width) {
  return El("polygon").a("points", points).a("stroke", stroke).a("fill", fill).a("stroke-width", width).end();
}

std::string Circle(Coord cx, Coord cy, Coord r, std::string_view stroke, std::string_view fill, int width) {
  return El("circle").a("cx", cx).a("cy", cy).a("r", r).a("stroke", stroke).a("fill", fill).a("stroke-width", width).end();
}

std::string Rect(Coord x, Coord y, Coord w, Coord h, std::string_view stroke, std::string_view fill, int width) {
  return El("rect").a("x", x).a("y", y).a("width", w).a("height", h).a("stroke", stroke).a("fill", fill)
      .a("stroke-width", width).end();
}

// A filled arrow head with its tip at (tx, ty), pointing along (dx, dy),
// length len and half-width half.
std::string ArrowHead(const TzCanvas& c, double tx, double ty, double dx, double dy, double len, double half) {
  const double n = std::sqrt(dx * dx + dy * dy);
  const double ux = n > 0 ? dx / n : 1.0;
  const double uy = n > 0 ? dy / n : 0.0;
  const double bx = tx - ux * len;
  const double by = ty - uy * len;
  return El("polygon")
      .a("points", Cat(R(tx), ",", R(ty), " ", R(bx - uy * half), ",", R(by + ux * half), " ", R(bx + uy * half), ",",
                       R(by - ux * half)))
      .a("stroke", c.fg).a("fill", c.fg).a("stroke-width", 1).a("stroke-linejoin", "miter").end();
}

// A wave of three quadratic arcs from x0, each `step` wide, at level y,
// the first arc rising by `amp` (control offset).
std::string Wave(Coord x0, Coord step, Coord y, Coord amp) {
  return Cat("M", x0, " ", y, " Q", x0 + step / 2, " ", y - amp, " ", x0 + step, " ", y, " Q", x0 + step * 3 / 2, " ",
             y + amp, " ", x0 + 2 * step, " ", y, " Q", x0 + step * 5 / 2, " ", y - amp, " ", x0 + 3 * step, " ", y);
}

// ---- icons given exactly -------------------------------------------------

void Fuehrung(const TzCanvas& c, SvgLines& out) {
  out.push_back(El("rect").a("x", 5).a("y", c.T + 5).a("width", c.W - 10).a("height", R(static_cast<double>(c.H) / 25))
                    .a("stroke", c.fg).a("fill", c.fg).a("stroke-width", 5).a("id", "rechteck").end());
}

void Brandbekaempfung(const TzCanvas& c, SvgLines& out) {
  const Coord y = R(static_cast<double>(c.T) / 2) + 1 + R(static_cast<double>(c.H - c.B) / 2);
  const Coord x = R(0.7 * static_cast<double>(c.W)) + 1;
  out.push_back(LineWS(1, y, c.W, y, 6, c.fg));
  out.push_back(LineWS(x, y, c.W - 2, c.T + 2, 5, c.fg));
  out.push_back(LineWS(x, y, c.W - 2, c.H - c.B - 2, 5, c.fg));
}

void RettungKreuz(const TzCanvas& c, Coord verticalFrom, SvgLines& out) {
  const double i = static_cast<double>(c.i());
  const Coord cx = R(static_cast<double>(c.W) / 2);
  out.push_back(LineWS(1, c.T + R(i / 2), c.W - 1, c.T + R(i / 2), 5, c.fg));
  out.push_back(LineWS(cx, c.T + verticalFrom, cx, c.T - 1 + R(i), 5, c.fg));
}

// The short bar of the emergency doctor at three quarters of the height.
void NotarztBar(const TzCanvas& c, SvgLines& out) {
  const Coord inset = R(static_cast<double>(c.W) / 2.6);
  const Coord y = c.T + R(0.75 * static_cast<double>(c.i()));
  out.push_back(LineWS(inset, y, c.W - inset, y, 5, c.fg));
}

void Rettung(const TzCanvas& c, SvgLines& out) { RettungKreuz(c, 1, out); }
void RettungNA(const TzCanvas& c, SvgLines& out) {
  RettungKreuz(c, 1, out);
  NotarztBar(c, out);
}
void FzgRettung(const TzCanvas& c, SvgLines& out) { RettungKreuz(c, 21, out); }
void FzgRettungNA(const TzCanvas& c, SvgLines& out) {
  RettungKreuz(c, 21, out);
  NotarztBar(c, out);
}

void Transport(const TzCanvas& c, SvgLines& out) {
  const double i = static_cast<double>(c.i());
  const Coord cx = R(0.5 * static_cast<double>(c.W));
  const Coord cy = c.T + R(0.5 * i);
  const Coord d = R(0.21 * i);
  out.push_back(El("circle").a("cx", cx).a("cy", cy).a("r", R(0.33 * i)).a("stroke", c.fg).a("fill", "none")
                    .a("stroke-width", 5).end());
  out.push_back(LineWS(cx - d - 2, c.T + R(i / 2) - d - 2, cx + 2 + d, c.T + 2 + R(i / 2 + 0.21 * i), 5, c.fg));
  out.push_back(LineWS(cx - d - 2, c.T + 2 + R(i / 2) + d, cx + 2 + d, c.T + R(i / 2) - d - 2, 5, c.fg));
}

// The cut circle of catering: a circle with a wedge opening to the right,
// centred at height yFactor of the inner area.
void CutCircle(const TzCanvas& c, double yFactor, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  const Coord cx = R(0.5 * w);
  const double k = i / 6;
  const double y = yFactor * i;
  out.push_back(El("path")
                    .a("d", Cat("M ", cx, " ", c.T - 2 + R(y), " L ", R(0.5 * w + k), " ", c.T + R(y + k), " A ",
                                R(k) + 7, " ", R(k) + 7, " 0 1 1 ", R(0.5 * w + k), " ", c.T + R(y - k), " L ", cx,
                                " ", c.T + 1 + R(y)))
                    .a("stroke-width", 5).a("stroke", c.fg).a("fill", "none").end());
}

void Verpflegung(const TzCanvas& c, SvgLines& out) { CutCircle(c, 0.65, out); }
void VerpflegungAlleinstehend(const TzCanvas& c, SvgLines& out) { CutCircle(c, 0.5, out); }

// In a place circle: laid out on i + 28 (a larger circle), centred in the
// place, the cut closed by its chord.
void VerpflegungStelle(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double k = static_cast<double>(c.i() + 28) / 6;
  const Coord y = c.T + R(0.5 * static_cast<double>(c.i()));
  out.push_back(El("path")
                    .a("d", Cat("M ", R(0.5 * w + k), " ", y + R(k), " A ", R(k) + 7, " ", R(k) + 7, " 0 1 1 ",
                                R(0.5 * w + k), " ", y - R(k), " Z"))
                    .a("stroke-width", 5).a("stroke", c.fg).a("fill", "none").end());
}

// Filled segments of a place circle: ends at x1 and x2 on level y, the
// quadratic control point at (W / 2, qy).
void Segment(const TzCanvas& c, Coord x1, Coord x2, Coord y, Coord qy, SvgLines& out) {
  out.push_back(El("path")
                    .a("d", Cat("M", x1, " ", y, " Q", R(static_cast<double>(c.W) / 2), " ", qy, " ", x2, " ", y, " Z"))
                    .a("stroke", c.fg).a("fill", c.fg).a("stroke-width", 7).a("stroke-linejoin", "miter").end());
}

void StelleOben(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  Segment(c, R(w / 6.4), R(w / 6 * 5), R(static_cast<double>(c.H) / 2 - (i - 25) / 2.7), -10, out);
}

void StelledachOben(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  Segment(c, R(w / 5.3), R(w / 6 * 4.8), R(static_cast<double>(c.H) / 2 - (i - 25) / 3.4), 10, out);
}

Coord UntenLevel(const TzCanvas& c) {
  return R(static_cast<double>(c.H) / 2 + static_cast<double>(c.i() - 25) / 2.3);
}

void StelleUnten(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  Segment(c, R(w / 4.8), R(w / 6 * 4.7), UntenLevel(c), c.H + 5, out);
}

void StelledachUnten(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  Segment(c, R(w / 5.9), R(w / 6 * 4.9), UntenLevel(c), c.H + 5, out);
}

// ---- icons described in words ---------------------------------------------

// Two low humps with a tall peak between them on the floor of the inner area.
void Bergrettung(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord yb = f.Y(0.85);
  const Coord peak = f.Y(0.3);
  auto hump = [&](Coord x1, Coord x2) {
    out.push_back(Path(Cat("M", x1, " ", yb, " C", x1, " ", yb - 35, " ", x2, " ", yb - 35, " ", x2, " ", yb), c.fg,
                       "none", 6));
  };
  hump(f.X(0.1), f.X(0.36));
  out.push_back(Line(f.X(0.36), yb, f.Cx(), peak, c.fg, 6));
  out.push_back(Line(f.Cx(), peak, f.X(0.64), yb, c.fg, 6));
  hump(f.X(0.64), f.X(0.9));
}

// An arch over a vertical post with a short crossbar.
void Krad(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord base = f.Y(0.6);
  const Coord ctrl = f.Y(0.2);
  out.push_back(Path(Cat("M", f.X(0.35), " ", base, " C", f.X(0.35), " ", ctrl, " ", f.X(0.65), " ", ctrl, " ",
                         f.X(0.65), " ", base),
                     c.fg, "none", 6));
  out.push_back(Line(f.Cx(), f.Y(0.3), f.Cx(), f.Y(0.88), c.fg, 6));
  out.push_back(Line(f.X(0.44), f.Y(0.72), f.X(0.56), f.Y(0.72), c.fg, 6));
}

// A small right triangle (a flame) left of the centre line.
void Brand(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord right = f.Cx();
  const Coord left = R(f.w / 2 - 0.2 * f.i);
  const Coord base = f.Y(0.5);
  out.push_back(Path(Cat("M", left, " ", base, " L", right, " ", base, " L", right, " ", f.Y(0.18), " Z"), c.fg, c.bg, 4));
}

// A spanner: a bar across the middle third with an open jaw at each end.
void Tesi(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord ym = f.Y(0.5);
  const Coord xl = R(f.w / 3);
  const Coord xr = R(2 * f.w / 3);
  const double jr = std::min(0.14 * f.i, 0.08 * f.w);
  const Coord r = R(jr);
  const Coord dy = R(0.7071 * jr);
  out.push_back(Line(xl, ym, xr, ym, c.fg, 5));
  // Each jaw is most of a circle next to the bar end, open away from the bar.
  const Coord lx = R(static_cast<double>(xl) - jr - 0.7071 * jr);
  const Coord rx = R(static_cast<double>(xr) + jr + 0.7071 * jr);
  out.push_back(Path(Cat("M", lx, " ", ym - dy, " A", r, " ", r, " 0 1 1 ", lx, " ", ym + dy), c.fg, "none", 5));
  out.push_back(Path(Cat("M", rx, " ", ym - dy, " A", r, " ", r, " 0 1 0 ", rx, " ", ym + dy), c.fg, "none", 5));
}

// A lightning zigzag of three strokes across the frame.
void Iuk(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  out.push_back(Line(f.X(0.16), f.Y(0.26), f.X(0.54), f.Y(0.68), c.fg, 7));
  out.push_back(Line(f.X(0.54), f.Y(0.68), f.X(0.46), f.Y(0.32), c.fg, 7));
  out.push_back(Line(f.X(0.46), f.Y(0.32), f.X(0.84), f.Y(0.74), c.fg, 7));
}

// A rope rising to a pulley, below it a bar and an arrow pointing up.
void RettungHoehe(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord q = R(0.16 * f.i);
  const Coord sx = f.X(0.66);
  const Coord sy = f.Y(0.2);
  const Coord ax = sx + R(static_cast<double>(q) / 2);
  const Coord a = R(0.06 * f.i);
  out.push_back(Line(f.X(0.2), f.Y(0.85), sx, sy + q, c.fg, 5));
  out.push_back(Rect(sx, sy, q, q, c.fg, c.bg, 5));
  out.push_back(Line(sx - R(0.04 * f.w), f.Y(0.5), sx + q + R(0.04 * f.w), f.Y(0.5), c.fg, 5));
  out.push_back(Line(ax, f.Y(0.88), ax, f.Y(0.66), c.fg, 5));
  out.push_back(Polygon(Cat(ax, ",", f.Y(0.58), " ", ax - a, ",", f.Y(0.58) + R(1.4 * a), " ", ax + a, ",",
                            f.Y(0.58) + R(1.4 * a)),
                        c.fg, c.fg, 5));
}

// A roof from the bottom corners of the inner area to its top centre.
void Betreuung(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord bottom = c.H - c.B - 3;
  out.push_back(Line(3, bottom, f.Cx(), c.T + 3, c.fg, 5));
  out.push_back(Line(f.Cx(), c.T + 3, c.W - 3, bottom, c.fg, 5));
}

// The roof inside a circle: feet at three quarters of the height, 0.89 of
// the width apart.
void BetreuungKreis(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord feet = f.Y(0.75);
  const Coord top = f.Y(0.1);
  out.push_back(Line(R(f.w / 2 - 0.445 * f.w), feet, f.Cx(), top, c.fg, 5));
  out.push_back(Line(f.Cx(), top, R(f.w / 2 + 0.445 * f.w), feet, c.fg, 5));
}

// Technical assistance in the box (x0, y0, w, h): a box in the middle third,
// two lines into it from the left and two waves out of it to the right.
void ThIn(const TzCanvas& c, double x0, double y0, double w, double h, int sw, SvgLines& out) {
  auto X = [&](double f) { return R(x0 + f * w); };
  auto Y = [&](double f) { return R(y0 + f * h); };
  const Coord bx = X(1.0 / 3);
  const Coord by = Y(1.0 / 3);
  const Coord bx2 = X(2.0 / 3);
  const Coord by2 = Y(2.0 / 3);
  out.push_back(Rect(bx, by, bx2 - bx, by2 - by, c.fg, "none", sw));
  for (double level : {0.42, 0.58}) {
    out.push_back(Line(X(0.1), Y(level), bx, Y(level), c.fg, sw));
  }
  for (double level : {0.42, 0.58}) {
    out.push_back(Path(Cat("M", bx2, " ", Y(level), " C", X(0.75), " ", Y(level - 0.12), " ", X(0.82), " ",
                           Y(level + 0.12), " ", X(0.92), " ", Y(level)),
                       c.fg, "none", sw));
  }
}

void Th(const TzCanvas& c, SvgLines& out) {
  ThIn(c, 0, static_cast<double>(c.T), static_cast<double>(c.W), static_cast<double>(c.i()), 5, out);
}

// The same small in the upper left quarter (beside the fire-fighting line).
void ThTlf(const TzCanvas& c, SvgLines& out) {
  const double w = static_cast<double>(c.W);
  const double i = static_cast<double>(c.i());
  ThIn(c, 0.02 * w, static_cast<double>(c.T) + 0.12 * i, 0.48 * w, 0.4 * i, 3, out);
}

// A hose: a wave of three quadratic arcs in the upper left.
void Schlauchwagen(const TzCanvas& c, SvgLines& out) {
  const Coord u = R(static_cast<double>(c.W) / 20);
  const Coord y = c.T + R(static_cast<double>(c.H) / 4);
  const Coord amp = R(0.12 * static_cast<double>(c.i()));
  out.push_back(Path(Wave(u, 2 * u, y, amp), c.fg, "none", 5));
}

// A short line in the upper quarter with a filled arrow head at each end.
void Ablage(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord y = f.Y(0.17);
  const Coord left = f.X(0.3);
  const Coord right = f.X(0.7);
  const Coord a = R(0.08 * f.i);
  out.push_back(Line(left + a, y, right - a, y, c.fg, 5));
  out.push_back(ArrowHead(c, static_cast<double>(left), static_cast<double>(y), -1, 0, static_cast<double>(a),
                          0.05 * f.i));
  out.push_back(ArrowHead(c, static_cast<double>(right), static_cast<double>(y), 1, 0, static_cast<double>(a),
                          0.05 * f.i));
}

// A line down from the top that splits into two legs at four fifths.
void Sammelplatz(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord split = f.Y(0.5);
  const Coord foot = f.Y(0.8);
  const Coord spread = R(0.2 * f.i);
  out.push_back(Line(f.Cx(), f.Y(0.04), f.Cx(), split, c.fg, 5));
  out.push_back(Line(f.Cx(), split, f.Cx() - spread, foot, c.fg, 5));
  out.push_back(Line(f.Cx(), split, f.Cx() + spread, foot, c.fg, 5));
}

// Two short bars at a quarter and three quarters of the width (hospital,
// drawn together with the rescue cross).
void Krankenhaus(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  for (double x : {0.25, 0.75}) {
    out.push_back(Line(f.X(x), f.Y(1.0 / 3), f.X(x), f.Y(2.0 / 3), c.fg, 5));
  }
}

// A bed: two posts, a cross bar and a curved canopy between x1 and x2,
// from level top (post tops) to bottom.
void Bed(const TzCanvas& c, Coord x1, Coord x2, Coord top, Coord bar, Coord bottom, Coord canopy, SvgLines& out) {
  out.push_back(Line(x1, top, x1, bottom, c.fg, 5));
  out.push_back(Line(x2, top, x2, bottom, c.fg, 5));
  out.push_back(Line(x1, bar, x2, bar, c.fg, 5));
  out.push_back(Path(Cat("M", x1, " ", top, " Q", R(static_cast<double>(x1 + x2) / 2), " ", canopy, " ", x2, " ", top),
                     c.fg, "none", 5));
}

void Unterkunft(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  Bed(c, f.X(0.25), f.X(0.75), f.Y(0.36), f.Y(0.62), f.Y(0.78), f.Y(0.14), out);
}

void UnterkunftSmall(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  Bed(c, f.X(1.0 / 3), f.X(2.0 / 3), f.Y(0.6), f.Y(0.78), f.Y(0.9), f.Y(0.46), out);
}

// An arrow pointing right to a small circle.
void Sammelstelle(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord ym = f.Y(0.5);
  const Coord r = R(0.12 * f.i);
  const Coord cx = f.X(0.72);
  const Coord tip = cx - r - R(0.03 * f.w);
  const Coord a = R(0.1 * f.i);
  out.push_back(Line(f.X(0.15), ym, tip - a + 2, ym, c.fg, 5));
  out.push_back(ArrowHead(c, static_cast<double>(tip), static_cast<double>(ym), 1, 0, static_cast<double>(a),
                          0.06 * f.i));
  out.push_back(Circle(cx, ym, r, c.fg, "none", 5));
}

// A diamond below the middle with two waves of three arcs above it.
void Tauchen(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord cx = f.Cx();
  const Coord d = R(0.16 * f.i);
  const Coord top = f.Y(0.54);
  const Coord bottom = f.Y(0.9);
  const Coord mid = f.Y(0.72);
  out.push_back(Path(Cat("M", cx, " ", top, " L", cx + d, " ", mid, " L", cx, " ", bottom, " L", cx - d, " ", mid, " Z"),
                     c.fg, "none", 5));
  const Coord step = R(0.16 * f.w);
  const Coord x0 = cx - R(1.5 * static_cast<double>(step));
  const Coord amp = R(0.08 * f.i);
  for (double level : {0.3, 0.44}) {
    out.push_back(Path(Wave(x0, step, f.Y(level), amp), c.fg, "none", 5));
  }
}

// A diagonal line up to a small square (a ladder with its basket).
void LeiterKorb(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord q = R(0.14 * f.i);
  const Coord sx = f.X(0.68);
  const Coord sy = f.Y(0.3);
  out.push_back(Line(f.X(0.18), f.Y(0.85), sx, sy + q, c.fg, 5));
  out.push_back(Rect(sx, sy, q, q, c.fg, c.bg, 5));
}

// A vertical post with a hook (an arc 10 by 15) at its top.
void Heben(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord cx = f.Cx();
  const Coord top = f.Y(0.35);
  out.push_back(Line(cx, f.Y(0.88), cx, top, c.fg, 5));
  out.push_back(Path(Cat("M", cx, " ", top, " A10 15 0 0 1 ", cx + 20, " ", top), c.fg, "none", 5));
}

// Two short horizontal lines joined by a downward arc (15 by 20).
void Bergen(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord cx = f.Cx();
  const Coord y = f.Y(0.4);
  const Coord len = R(0.12 * f.w);
  out.push_back(Path(Cat("M", cx - 15 - len, " ", y, " L", cx - 15, " ", y, " A15 20 0 0 0 ", cx + 15, " ", y, " L",
                         cx + 15 + len, " ", y),
                     c.fg, "none", 5));
}

// A horizontal line up to a blade whose foot turns to the right.
void Raeumen(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord ym = f.Y(0.5);
  const Coord xb = f.X(0.62);
  const Coord h = R(0.25 * f.i);
  out.push_back(Line(f.X(0.2), ym, xb, ym, c.fg, 5));
  out.push_back(Path(Cat("M", xb, " ", ym - h, " L", xb, " ", ym + h, " L", xb + R(0.07 * f.w), " ", ym + h), c.fg,
                     "none", 5));
}

// A dog of five strokes: two legs, the back, neck and muzzle.
void Suchhunde(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord back = f.Y(0.5);
  const Coord feet = f.Y(0.82);
  const Coord hind = f.X(0.32);
  const Coord front = f.X(0.6);
  const Coord headX = f.X(0.68);
  const Coord headY = f.Y(0.3);
  out.push_back(Line(hind, back, front, back, c.fg, 5));
  out.push_back(Line(hind, back, f.X(0.28), feet, c.fg, 5));
  out.push_back(Line(front, back, f.X(0.63), feet, c.fg, 5));
  out.push_back(Line(front, back, headX, headY, c.fg, 5));
  out.push_back(Line(headX, headY, f.X(0.77), f.Y(0.37), c.fg, 5));
}

// Ordnance: two short horns, a ring filled with bg and a filled centre.
void Mine(const TzCanvas& c, double yFactor, double rFactor, SvgLines& out) {
  const Frame f(c);
  const Coord cx = f.Cx();
  const Coord cy = f.Y(yFactor);
  const double r = rFactor * f.i;
  for (int side : {-1, 1}) {
    out.push_back(Line(cx + side * R(0.5 * r), cy - R(0.87 * r), cx + side * R(0.8 * r), cy - R(1.45 * r), c.fg, 5));
  }
  out.push_back(Circle(cx, cy, R(r), c.fg, c.bg, 5));
  out.push_back(Circle(cx, cy, R(0.4 * r), c.fg, c.fg, 1));
}

void Entschaerfen(const TzCanvas& c, SvgLines& out) { Mine(c, 0.6, 0.2, out); }
void EntschaerfenSmall(const TzCanvas& c, SvgLines& out) { Mine(c, 0.5, 0.14, out); }

// A filled half-ellipse (arc 15 by 50) hanging below a short line.
void Sprengen(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord cx = f.Cx();
  const Coord y = f.Y(0.28);
  out.push_back(Line(cx - 25, y, cx + 25, y, c.fg, 5));
  out.push_back(Path(Cat("M", cx - 15, " ", y, " A15 50 0 0 0 ", cx + 15, " ", y, " Z"), c.fg, c.fg, 2));
}

// Hazardous substances: two crossed lines with a filled ball at each upper
// end; the variants draw on the returned ends.
struct Gabc {
  Coord cx, hx, top, bottom;
};

Gabc DrawGabc(const TzCanvas& c, double half, double top, double bottom, double ball, SvgLines& out) {
  const Frame f(c);
  const Gabc g{f.Cx(), R(half * f.i), f.Y(top), f.Y(bottom)};
  out.push_back(Line(g.cx - g.hx, g.top, g.cx + g.hx, g.bottom, c.fg, 5));
  out.push_back(Line(g.cx + g.hx, g.top, g.cx - g.hx, g.bottom, c.fg, 5));
  for (int side : {-1, 1}) {
    out.push_back(Circle(g.cx + side * g.hx, g.top, R(ball * f.i), c.fg, c.fg, 1));
  }
  return g;
}

void GabcIcon(const TzCanvas& c, SvgLines& out) { DrawGabc(c, 0.3, 0.2, 0.85, 0.07, out); }

void Messen(const TzCanvas& c, SvgLines& out) {
  DrawGabc(c, 0.3, 0.2, 0.85, 0.07, out);
  out.push_back(Line(3, c.H - c.B - 3, c.W - 3, c.T + 3, c.fg, 5));
}

void Dekon(const TzCanvas& c, SvgLines& out) {
  const Gabc g = DrawGabc(c, 0.3, 0.2, 0.85, 0.07, out);
  const double len = 0.14 * static_cast<double>(c.i());
  const double dx = static_cast<double>(2 * g.hx);
  const double dy = static_cast<double>(g.bottom - g.top);
  out.push_back(ArrowHead(c, static_cast<double>(g.cx + g.hx), static_cast<double>(g.bottom), dx, dy, len, len / 2));
  out.push_back(ArrowHead(c, static_cast<double>(g.cx - g.hx), static_cast<double>(g.bottom), -dx, dy, len, len / 2));
}

void GabcFzg(const TzCanvas& c, SvgLines& out) { DrawGabc(c, 0.22, 0.35, 0.88, 0.06, out); }

void MessenFzg(const TzCanvas& c, SvgLines& out) {
  DrawGabc(c, 0.22, 0.35, 0.88, 0.06, out);
  const Coord q = R(static_cast<double>(c.W) / 4);
  out.push_back(Line(q, c.H - c.B - 8, 3 * q, c.T + R(0.3 * static_cast<double>(c.i())), c.fg, 5));
}

// A small tray: a rectangle whose top edge sags (control 10 below).
void Bereitstellung(const TzCanvas& c, SvgLines& out) {
  const Frame f(c);
  const Coord x1 = R(f.w * 1.5 / 5);
  const Coord x2 = R(f.w * 3.5 / 5);
  const Coord y1 = f.Y(2.0 / 5);
  const Coord y2 = f.Y(3.0 / 5);
  out.push_back(Path(Cat("M", x1, " ", y1, " Q", f.Cx(), " ", y1 + 10, " ", x2, " ", y1, " L", x2, " ", y2, " L", x1,
                         " ", y2, " Z"),
                     c.fg, "none", 4));
}

struct Icon {
  std::string_view keyword;
  Draw draw;
};

const Icon kIcons[] = {
    {"fuehrung", Fuehrung},
    {"brandbekaempfung", Brandbekaempfung},
    {"bergrettung", Bergrettung},
    {"krad", Krad},
    {"brand", Brand},
    {"tesi", Tesi},
    {"iuk", Iuk},
    {"rettunghoehe", RettungHoehe},
    {"rettung", Rettung},
    {"rettungna", RettungNA},
    {"fzg_rettung", FzgRettung},
    {"fzg_rettungna", FzgRettungNA},
    {"betreuung", Betreuung},
    {"betreuungkreis", BetreuungKreis},
    {"th", Th},
    {"th-tlf", ThTlf},
    {"schlauchwagen", Schlauchwagen},
    {"ablage", Ablage},
    {"sammelplatz", Sammelplatz},
    {"krankenhaus", Krankenhaus},
    {"unterkunft", Unterkunft},
    {"unterkunft_small", UnterkunftSmall},
    {"sammelstelle", Sammelstelle},
    {"verpflegung", Verpflegung},
    {"verpflegung_alleinstehend", VerpflegungAlleinstehend},
    {"verpflegung_stelle", VerpflegungStelle},
    {"tauchen", Tauchen},
    {"leiter_korb", LeiterKorb},
    {"heben", Heben},
    {"bergen", Bergen},
    {"raeumen", Raeumen},
    {"suchhunde", Suchhunde},
    {"entschaerfen", Entschaerfen},
    {"entschaerfen_small", EntschaerfenSmall},
    {"sprengen", Sprengen},
    {"transport", Transport},
    {"gabc", GabcIcon},
    {"messen", Messen},
    {"dekon", Dekon},
    {"gabc-fzg", GabcFzg},
    {"messen-fzg", MessenFzg},
    {"stelle_oben", StelleOben},
    {"stelledach_oben", StelledachOben},
    {"stelle_unten", StelleUnten},
    {"stelledach_unten", StelledachUnten},
    {"bereitstellung", Bereitstellung},
};

}  // namespace

bool DrawIconBig(const TzCanvas& c, std::string_view value, SvgLines& out) {
  for (const auto& icon : kIcons) {
    if (icon.keyword == value) {
      icon.draw(c, out);
      return true;
    }
  }
  return false;
}

const std::vector<std::string_view>& IconKeywords() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> v;
    for (const auto& icon : kIcons) v.push_back(icon.keyword);
    return v;
  }();
  return list;
}

}  // namespace vek::tz
