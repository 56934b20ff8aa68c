/*
 * Turns a stored map document into GeoJSON-like features, joined by commas with no array around
 * them. XML2JSON parses the document and gives the child elements of its root in turn to a Reader,
 * which gathers the finished features in one string. Coordinates and properties are complete
 * before a feature is appended, so an error leaves no half-written one behind. An unreadable value
 * raises ReadError; XML2JSON logs it, stops there and returns the features finished before it.
 */
#include "situation/kartenformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include <pugixml.hpp>

#include "core/json.h"
#include "core/logfile.h"
#include "platform/text.h"
#include "platform/validutf8.h"
#include "situation/kartenfarben.h"

namespace vek {
namespace {

// A failure while reading one document; its text goes into the log line.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Degrees of latitude for one metre, about 112 km to the degree. For a longitude Hazard also
// divides by the cosine of the latitude.
constexpr double kDegreesPerMetre = 8.9e-6;
constexpr double kPi = 3.14159265358979323846;

// A JSON string's content: quotation mark, backslash and every control
// character escaped, what is not UTF-8 as U+FFFD, everything else as it
// stands.
std::string JsonText(std::string_view raw) {
  // A stored label may hold bytes that are not UTF-8 (an encoded lone
  // surrogate, a stray byte): U+FFFD in their place.
  const std::string text = text::ValidUtf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // char may be signed: a UTF-8 byte such as 0xC3 would then be negative and pass for a control
    // character below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      // Backslash, u, four digits and the terminating zero take 7 of the 8 bytes.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Quoted(std::string_view text) { return "\"" + JsonText(text) + "\""; }

// The JSON number grammar -?(0|[1-9]d*)(.d+)?([eE][+-]?d+)? with a value
// a reader can hold: "1e999" fits the grammar but is no number to a reader
// that reads doubles (too small a value reads as 0, which is fine).
bool IsHeldJsonNumber(std::string_view s) {
  // The grammar is checked first because from_chars takes more than JSON does, such as "inf" or
  // "01", and because the steps below count on nothing but digits, signs, point and exponent.
  if (!vek::IsJsonNumber(s)) return false;
  double d = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d, std::chars_format::general);
  if (ec == std::errc()) return std::isfinite(d);
  if (ec != std::errc::result_out_of_range) return false;
  // Out of range: an overflow when the value's decimal exponent is above 0.
  const std::size_t e = s.find_first_of("eE");
  const std::string_view mantissa = s.substr(0, e);
  std::size_t i = mantissa.find_first_not_of("-0.");
  if (i == std::string_view::npos) return true;  // zero
  // Without a point find gives npos, and min then puts the point behind the last digit.
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  // The decimal exponent of the first digit that is not 0: 123.4 has i 0 and point 3, which gives
  // 2; 0.005 has i 4 and point 1, which gives -3.
  long long exponent = i < point ? static_cast<long long>(point - i) - 1 : -static_cast<long long>(i - point);
  if (e != std::string_view::npos) {
    std::string_view digits = s.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    long long value = 0;
    // Capped at every step, so an exponent of very many digits cannot overflow the sum.
    for (char c : digits) value = std::min(value * 10 + (c - '0'), 1'000'000'000LL);
    exponent += negative ? -value : value;
  }
  // from_chars reports too large and too small with the same code, so the sign decides: 1e999 ends
  // at 999 and is refused, 1e-999 at -999 and is accepted.
  return exponent < 0;
}

std::string NotAFloat(std::string_view s) { return "'" + std::string(s) + "' ist kein gültiger Gleitkommawert"; }

// A decimal number with "." whatever the locale; raises when unreadable.
double ReadFloat(std::string_view raw) {
  const std::string s = text::Trim(raw);
  std::string_view v = s;
  // from_chars does not take a leading plus sign.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d, std::chars_format::general);
  // The end is compared because 8.5x would otherwise read as 8.5, and isfinite is needed because
  // from_chars reads "inf" and "nan" as values.
  if (v.empty() || ec != std::errc() || end != v.data() + v.size() || !std::isfinite(d)) throw ReadError(NotAFloat(raw));
  return d;
}

int ReadWhole(std::string_view raw) {
  const std::optional<std::int64_t> n = ParseWholeNumber(text::Trim(raw));
  // The bounds are those of a 32-bit int, so the cast below keeps the value.
  if (!n || *n < -2147483648LL || *n > 2147483647LL)
    throw ReadError("'" + std::string(raw) + "' ist kein gültiger Integerwert");
  return static_cast<int>(*n);
}

// General format: up to 15 significant digits, "." as decimal point.
std::string FormatNumber(double v) {
  // Fifteen digits hide the rounding of doubles: 0.1 + 0.2 comes out as 0.3. A small value may
  // come in exponent form, such as 1e-05, which JSON allows too.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  if (ec != std::errc()) throw ReadError(NotAFloat("?"));
  return std::string(buf, end);
}

// Refuses only a missing attribute. An empty one passes and is left to whatever reads the value.
pugi::xml_attribute Required(const pugi::xml_node& node, const char* name) {
  pugi::xml_attribute a = node.attribute(name);
  if (!a) throw ReadError("Attribut \"" + std::string(name) + "\" fehlt bei <" + node.name() + ">");
  return a;
}

// A coordinate copied into the JSON as it stands: it must be a JSON number.
std::string Coordinate(const pugi::xml_node& node, const char* name) {
  // Stricter than ReadFloat: blanks around the number or a leading plus are refused, as the text
  // goes into the JSON unchanged.
  const std::string_view v = Required(node, name).value();
  if (!IsHeldJsonNumber(v)) throw ReadError(NotAFloat(v));
  return std::string(v);
}

std::string Pair(const pugi::xml_node& node) { return "[" + Coordinate(node, "lon") + "," + Coordinate(node, "lat") + "]"; }

// Elements only, so that text between the points is not taken for a point.
std::vector<pugi::xml_node> Children(const pugi::xml_node& node) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) out.push_back(c);
  return out;
}

// n counts from 1 and the nth child is returned. It has to run before the children are taken by
// index, as the vector itself does not check.
pugi::xml_node NeedChildren(const pugi::xml_node& node, const std::vector<pugi::xml_node>& children, std::size_t n) {
  if (children.size() < n)
    throw ReadError("<" + std::string(node.name()) + "> braucht mindestens " + std::to_string(n) + " Punkte");
  return children[n - 1];
}

// coordinates and properties must be finished JSON: nothing is escaped or checked here, and
// properties comes without its braces.
std::string Feature(std::string_view type, std::string_view coordinates, std::string_view properties) {
  std::string f = "{\"geometry\":{\"type\":\"";
  f += type;
  f += "\",\"coordinates\":";
  f += coordinates;
  f += "},\"type\":\"Feature\",\"properties\":{";
  f += properties;
  f += "}}";
  return f;
}

// Line width and colour, taken first for every element.
struct Pen {
  std::string width;
  std::string colour;
};

Pen ReadPen(const pugi::xml_node& node) {
  Pen pen;
  pugi::xml_attribute w = node.attribute("penwidth");
  // A missing penwidth gives 1, an empty or blank one 2. Whether it is a number is not checked
  // yet, because some elements do not use it and Hazard writes it as a quoted text.
  pen.width = !w ? "1" : text::Trim(w.value());
  if (pen.width.empty()) pen.width = "2";
  pugi::xml_attribute d = node.attribute("draw");
  // A missing draw and a colour that cannot be read both end as black.
  pen.colour = d ? MapColorToCSS(text::Trim(d.value())) : "";
  if (pen.colour.empty()) pen.colour = "black";
  return pen;
}

// The line width written unquoted must be a JSON number.
std::string UnquotedWidth(const Pen& pen) {
  // A width such as 2px raises here and ends the reading of the document; unquoted it would break
  // the JSON.
  if (!IsHeldJsonNumber(pen.width)) throw ReadError("'" + pen.width + "' ist kein gültiger Integerwert");
  return pen.width;
}

std::string PenProperties(const Pen& pen) {
  return ",\"strokewidth\":" + UnquotedWidth(pen) + ",\"stroke\":" + Quoted(pen.colour);
}

// The fill of a rectangle or polygon.
std::string AreaFill(const pugi::xml_node& node) {
  // Missing gives white and empty gives yellow. A value that cannot be read gives an empty text,
  // not one of these two.
  pugi::xml_attribute f = node.attribute("fill");
  if (!f) return "white";
  if (std::string_view(f.value()).empty()) return "yellow";
  return MapColorToCSS(f.value());
}

// pugixml takes the first text or CDATA child here, and an empty text when there is none.
std::string ElementText(const pugi::xml_node& node) { return node.text().get(); }

// Gathers the features of one document. idProperty_ is built once and opens the properties of
// every feature, which is why the further properties can all begin with a comma.
class Reader {
 public:
  Reader(std::string_view id) : idProperty_("\"id\":" + Quoted(id)) {}

  void Element(const pugi::xml_node& node) {
    const Pen pen = ReadPen(node);
    // Names are compared exactly. An element with another name matches no branch and adds nothing,
    // without an error.
    const std::string_view name = node.name();
    if (name == "text") Text(node);
    else if (name == "image") Image(node);
    else if (name == "linie") Line(node, pen);
    else if (name == "kreis") Circle(node, pen);
    else if (name == "rechteck") Rectangle(node, pen);
    else if (name == "polygon" || name == "polyline") PointList(node, pen, name == "polygon");
    else if (name == "ausbreitungSIMPLE") Hazard(node, pen);
  }

  const std::string& result() const { return result_; }

 private:
  void Append(const std::string& feature) {
    if (!result_.empty() && result_.back() != ',') result_ += ',';
    result_ += feature;
  }

  void Text(const pugi::xml_node& node) {
    const std::string coords = Pair(node);
    // HTMLEntities does the JSON escaping as well, so its result goes between bare quotation
    // marks; Quoted would double its backslashes.
    std::string p = idProperty_ + ",\"text\":\"" + HTMLEntities(ElementText(node)) + "\"";
    pugi::xml_attribute font = node.attribute("font");
    p += ",\"font\":" + Quoted(font ? font.value() : "Arial");
    if (pugi::xml_attribute a = node.attribute("fontsize")) p += ",\"fontsize\":" + Quoted(a.value());
    if (pugi::xml_attribute a = node.attribute("fill")) p += ",\"fill\":" + Quoted(MapColorToCSS(a.value()));
    if (pugi::xml_attribute a = node.attribute("fontcolor")) p += ",\"fontcolor\":" + Quoted(MapColorToCSS(a.value()));
    Append(Feature("Text", coords, p));
  }

  void Image(const pugi::xml_node& node) {
    const std::string coords = Pair(node);
    const std::string_view typ = Required(node, "typ").value();
    std::string icon = text::Trim(ElementText(node));
    if (typ == "RESOURCE") {
      icon += ".png";
    } else if (typ == "TZ") {
      // Line breaks inside the text go too, since they would end up in the file name.
      std::erase(icon, '\r');
      std::erase(icon, '\n');
      icon += ".svg";
    } else {
      // Another typ adds no feature and is no error; the elements after it are still read.
      return;
    }
    pugi::xml_attribute caption = node.attribute("text");
    const std::string p = idProperty_ + ",\"icon\":" + Quoted(icon) + ",\"icontext\":\"" +
                          (caption ? HTMLEntities(caption.value()) : std::string()) + "\"";
    Append(Feature("Image", coords, p));
  }

  void Line(const pugi::xml_node& node, const Pen& pen) {
    std::string coords = "[";
    for (const pugi::xml_node& c : Children(node)) {
      // Longer than the opening bracket means a pair stands there already. Without children the
      // coordinates are an empty array.
      if (coords.size() > 1) coords += ',';
      coords += Pair(c);
    }
    coords += "]";
    // A missing attribute has an empty value in pugixml and so counts as false.
    const bool arrow = std::string_view(node.attribute("arrow").value()) == "true";
    const std::string p = idProperty_ + ",\"arrow\":" + (arrow ? "true" : "false") + PenProperties(pen);
    Append(Feature("LineString", coords, p));
  }

  void Circle(const pugi::xml_node& node, const Pen& pen) {
    pugi::xml_node centre = node.child("point");
    // Without a point the circle is still written, with empty coordinates.
    const std::string coords = centre ? Pair(centre) : "[]";
    std::string p = idProperty_ + PenProperties(pen);
    // Stays empty when the attribute is missing, unlike in AreaFill, where that gives white.
    std::string fill;
    if (pugi::xml_attribute f = node.attribute("fill"))
      fill = std::string_view(f.value()).empty() ? "yellow" : MapColorToCSS(f.value());
    p += ",\"fill\":" + Quoted(fill);
    // Quoted, so the value need not be a number here.
    if (pugi::xml_node r = node.child("radius")) p += ",\"radius\":" + Quoted(r.attribute("value").value());
    Append(Feature("Circle", coords, p));
  }

  void Rectangle(const pugi::xml_node& node, const Pen& pen) {
    const std::vector<pugi::xml_node> children = Children(node);
    const pugi::xml_node b = NeedChildren(node, children, 2);
    const pugi::xml_node a = children[0];
    const std::string alon = Coordinate(a, "lon"), alat = Coordinate(a, "lat");
    const std::string blon = Coordinate(b, "lon"), blat = Coordinate(b, "lat");
    auto pair = [](const std::string& lon, const std::string& lat) { return "[" + lon + "," + lat + "]"; };
    // The two points are opposite corners. From a the ring goes to b's longitude at a's latitude,
    // to b, to a's longitude at b's latitude and back to a, as a GeoJSON ring ends where it began.
    const std::string coords = "[[" + pair(alon, alat) + "," + pair(blon, alat) + "," + pair(blon, blat) + "," +
                               pair(alon, blat) + "," + pair(alon, alat) + "]]";
    const std::string p = idProperty_ + PenProperties(pen) + ",\"fill\":" + Quoted(AreaFill(node));
    Append(Feature("Polygon", coords, p));
  }

  void PointList(const pugi::xml_node& node, const Pen& pen, bool polygon) {
    std::vector<pugi::xml_node> children = Children(node);
    NeedChildren(node, children, 2);
    const double first = ReadFloat(Required(children[0], "lon").value());
    const double second = ReadFloat(Required(children[1], "lon").value());
    const pugi::xml_node last = children.back();
    // The first two longitudes alone decide the direction: 8.1 then 8.4 reverses the list, 8.4
    // then 8.1 leaves it.
    if (second > first) std::reverse(children.begin(), children.end());
    std::string ring = "[";
    for (const pugi::xml_node& c : children) {
      if (ring.size() > 1) ring += ',';
      ring += Pair(c);
    }
    if (polygon) ring += "," + Pair(last);
    ring += "]";
    std::string p = idProperty_ + PenProperties(pen);
    if (polygon) p += ",\"fill\":" + Quoted(AreaFill(node));
    // The outer brackets are added for both types, so the points of a Polyline are nested one
    // level deeper than those of a LineString.
    Append(Feature(polygon ? "Polygon" : "Polyline", "[" + ring + "]", p));
  }

  // Writes a circle round the source for each area and, before it, a triangle from the source when
  // the area has keuleradius and keulewinkel. Both share the same properties. Features of earlier
  // areas stay when a later one raises.
  void Hazard(const pugi::xml_node& node, const Pen& pen) {
    pugi::xml_node source = node.child("point");
    if (!source) throw ReadError("<ausbreitungSIMPLE> ohne Quelle (point)");
    const double lon = ReadFloat(Required(source, "lon").value());
    const double lat = ReadFloat(Required(source, "lat").value());
    const std::string sourcePair = "[" + FormatNumber(lon) + "," + FormatNumber(lat) + "]";
    double wind = 0;
    // No wind element, no richtung and the text -1 all leave the wind at 0.
    if (pugi::xml_attribute r = node.child("wind").attribute("richtung"); r && std::string_view(r.value()) != "-1")
      wind = ReadFloat(r.value());
    for (const char* area : {"absperrbereich", "gefahrenbereich"}) {
      const std::string colour = std::string_view(area) == "absperrbereich" ? "yellow" : "red";
      for (pugi::xml_node c = node.child(area); c; c = c.next_sibling(area)) {
        const std::string props = idProperty_ + ",\"strokewidth\":" + Quoted(pen.width) + ",\"stroke\":\"" + colour +
                                  "\",\"fill\":\"" + colour + "\",\"radius\":" +
                                  Quoted(Required(c, "quellradius").value());
        pugi::xml_attribute kr = c.attribute("keuleradius"), kw = c.attribute("keulewinkel");
        // A keuleradius of -1 leaves out the triangle, not the circle.
        if (kr && kw && std::string_view(kr.value()) != "-1") {
          const double r = ReadWhole(kr.value());
          // Divided by 2.0 so that an odd angle keeps its half: 45 gives 22.5.
          const double halfW = ReadWhole(kw.value()) / 2.0;
          std::string ring = "[" + sourcePair;
          // The two outer corners, half the angle to each side of 270 - wind. The angles count
          // anticlockwise from east, so wind 0 points south (270) and wind 90 west (180). An angle
          // of 60 with wind 0 gives 300 and 240.
          for (double a : {halfW + 270 - wind, 270 - halfW - wind}) {
            a = std::fmod(a, 360.0);
            // fmod keeps the sign, so -60 has to be brought to 300.
            if (a < 0) a += 360;
            a = a * kPi / 180;
            const double lat_i = lat + r * std::sin(a) * kDegreesPerMetre;
            // A degree of longitude shrinks with the cosine of the latitude, so the same metres
            // make more degrees. The factor 0.018 is a rounded pi / 180: latitude 50 gives 0.9 and
            // a cosine of about 0.62.
            const double lon_i = lon + r * std::cos(a) * kDegreesPerMetre / std::cos(lat * 0.018);
            ring += ",[" + FormatNumber(lon_i) + "," + FormatNumber(lat_i) + "]";
          }
          ring += "," + sourcePair + "]";
          Append(Feature("Polygon", "[" + ring + "]", props));
        }
        Append(Feature("Circle", sourcePair, props));
      }
    }
  }

  std::string idProperty_;
  std::string result_;
};

}  // namespace

// The result is HTML and JSON text at once, ready to stand between the quotation marks of a JSON
// string. An ampersand is copied as it is, so an entity already in the text stays one.
std::string HTMLEntities(std::string_view text) {
  const std::string trimmed = text::ValidUtf8(text::Trim(text));
  std::string out;
  out.reserve(trimmed.size() + 16);
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    const auto u = static_cast<unsigned char>(c);
    // 0xC3 is the first of the two UTF-8 bytes of the German umlauts and the sharp s; the second
    // picks the entity and is then skipped. Other letters with this first byte, such as é (C3 A9),
    // get no entity and are copied byte by byte.
    if (u == 0xC3 && i + 1 < trimmed.size()) {
      const char* entity = nullptr;
      switch (static_cast<unsigned char>(trimmed[i + 1])) {
        case 0xA4: entity = "&auml;"; break;
        case 0x84: entity = "&Auml;"; break;
        case 0xBC: entity = "&uuml;"; break;
        case 0x9C: entity = "&Uuml;"; break;
        case 0xB6: entity = "&ouml;"; break;
        case 0x96: entity = "&Ouml;"; break;
        case 0x9F: entity = "&szlig;"; break;
        default: break;
      }
      if (entity) {
        out += entity;
        ++i;
        continue;
      }
    }
    switch (c) {
      case ' ': out += "&nbsp;"; break;
      // A quotation mark becomes two acute accents (U+00B4), so it cannot end the JSON string.
      case '"': out += "\xC2\xB4\xC2\xB4"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20 || u == 0x7F) out += JsonText(std::string_view(&c, 1));
        else out += c;
    }
  }
  return out;
}

std::string XML2JSON(std::string_view document, std::string_view id) {
  if (document.empty()) return "";
  pugi::xml_document doc;
  // Without parse_eol pugixml leaves carriage returns as they are stored instead of turning them
  // into line feeds.
  const unsigned options = pugi::parse_default & ~pugi::parse_eol;
  const pugi::xml_parse_result parsed = doc.load_buffer(document.data(), document.size(), options, pugi::encoding_utf8);
  const pugi::xml_node root = doc.document_element();
  // Serves the log line alone, which names the first element of the root.
  const pugi::xml_node firstElement = root.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
  // Declared outside the try, so that the features finished before an error can still be returned.
  Reader reader(id);
  try {
    // Raised inside the try to share the log line below. No element has been read by then, so the
    // result is empty.
    if (!parsed) throw ReadError(std::string("kein gültiges XML: ") + parsed.description() + " (Position " +
                                 std::to_string(parsed.offset) + ")");
    for (const pugi::xml_node& element : Children(root)) reader.Element(element);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei XML2JSON: ") + e.what() + " " + firstElement.name());
  }
  return reader.result();
}

}  // namespace vek
