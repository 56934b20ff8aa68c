/*
 * Turns the first feature of a GeoJSON text into one map element within a vekmap root. ConvertJSON
 * parses the text and hands it to Convert, which checks the structure from the outside in, picks
 * the element by geometry type and properties and joins the markup as text. Missing or ill-formed
 * parts are raised as ConvertError and end in ConvertJSON, which logs them and returns an empty
 * text.
 */
#include "situation/kartendokument.h"

#include <stdexcept>

#include "core/json.h"
#include "core/logfile.h"
#include "platform/text.h"
#include "situation/kartenfarben.h"

namespace vek {
namespace {

struct ConvertError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Element text and attribute values: the XML entity references, and in
// attributes the line breaks and tabs as character references.
std::string XmlText(std::string_view text, bool attribute) {
  return text::XmlEscape(text, {.breaksAsReferences = attribute});
}

// The blanks on both sides let attributes be strung together without a separator; XML allows the
// double blanks this gives.
std::string AttrText(std::string_view attribute, std::string_view value) {
  if (value == "&nbsp;") value = {};
  return " " + std::string(attribute) + "=\"" + XmlText(value, true) + "\" ";
}

const JsonValue& Need(const JsonValue& object, const char* name) {
  const JsonValue* v = object.Member(name);
  if (!v) throw ConvertError("Element \"" + std::string(name) + "\" fehlt");
  return *v;
}

// Texts and not doubles, as a conversion there and back could change digits.
struct LonLat {
  std::string lon, lat;
};

// A coordinate pair: two JSON numbers, their texts as written.
LonLat Pair(const JsonValue& v) {
  // Exactly two members: a GeoJSON position with an altitude, such as [8.5,49.1,110], is refused
  // too.
  if (!v.IsArray() || v.elements().size() != 2 || !v.elements()[0].IsNumber() || !v.elements()[1].IsNumber())
    throw ConvertError("Koordinate ist kein Zahlenpaar: " + v.ToJson());
  return {v.elements()[0].text(), v.elements()[1].text()};
}

std::string PointLine(const JsonValue& v) {
  // GeoJSON puts the longitude first: [8.5,49.1] becomes lat 49.1 and lon 8.5. JSON numbers hold
  // no character that XML would need escaped.
  const LonLat p = Pair(v);
  return "<point lat=\"" + p.lat + "\" lon=\"" + p.lon + "\" />\r";
}

std::string PointLines(const JsonValue& list) {
  if (!list.IsArray()) throw ConvertError("Koordinatenliste ist kein Array: " + list.ToJson());
  std::string out;
  // One bad point raises and so drops the whole element, not just the point.
  for (const JsonValue& p : list.elements()) out += PointLine(p);
  return out;
}

std::string Document(const std::string& element) { return "<vekmap>\r" + element + "\r</vekmap>"; }

std::string Convert(const JsonValue& root) {
  if (!root.IsObject()) throw ConvertError("kein JSON-Objekt");
  const JsonValue& features = Need(root, "features");
  if (!features.IsArray() || features.elements().empty()) throw ConvertError("\"features\" ist leer");
  const JsonValue& feature = features.elements()[0];
  if (!feature.IsObject()) throw ConvertError("Feature ist kein Objekt");
  const JsonValue& geometry = Need(feature, "geometry");
  const JsonValue& props = Need(feature, "properties");
  if (!geometry.IsObject() || !props.IsObject()) throw ConvertError("\"geometry\" oder \"properties\" ist kein Objekt");
  const std::string type = Need(geometry, "type").ValueText();
  const JsonValue* coordinates = geometry.Member("coordinates");
  // Raises only when an element asks for the coordinates. A geometry that has none and matches no
  // element, such as a GeometryCollection, so gives an empty text without a log line.
  auto coords = [&]() -> const JsonValue& {
    if (!coordinates) throw ConvertError("Element \"coordinates\" fehlt");
    return *coordinates;
  };
  const std::string draw = XMLColorAttrFromJSON(props, "stroke", "draw");
  const std::string penwidth = XMLAttrFromJSON(props, "strokewidth", "penwidth");
  const std::string fill = XMLColorAttrFromJSON(props, "fill", "fill");
  if (type == "Polygon") {
    const JsonValue& rings = coords();
    if (!rings.IsArray() || rings.elements().empty()) throw ConvertError("Polygon ohne Ring");
    // Only the first ring, the outer one in GeoJSON, is written; further rings (holes) are left
    // out.
    return Document("<polygon " + draw + penwidth + " penmode=\"pmmask\" " + fill + ">" +
                    PointLines(rings.elements()[0]) + "</polygon>");
  }
  if (type == "LineString")
    return Document("<linie " + draw + penwidth + fill + ">" + PointLines(coords()) + "</linie>");
  if (type != "Point") return "";
  const JsonValue* radius = props.Member("radius");
  const JsonValue* icon = props.Member("icon");
  const JsonValue* text = props.Member("text");
  // The order of the tests below ranks the properties: a point with radius and icon becomes a
  // circle, one with icon and text an image. When the last return is reached, text is therefore
  // not null.
  if (!radius && !icon && !text) return "";
  if (radius)
    return Document("<kreis " + draw + penwidth + " penmode=\"pmmask\" " + fill + "><radius value=\"" +
                    XmlText(radius->ValueText(), true) + "\"/>" + PointLine(coords()) + "</kreis>");
  const LonLat p = Pair(coords());
  if (icon)
    return Document("<image lat=\"" + p.lat + "\" lon=\"" + p.lon + "\" typ=\"RESOURCE\" " +
                    XMLAttrFromJSON(props, "icontext", "text") + ">" + XmlText(icon->ValueText(), false) + "</image>");
  return Document("<text lat=\"" + p.lat + "\" lon=\"" + p.lon + "\" >" + XmlText(text->ValueText(), false) +
                  "</text>");
}

}  // namespace

std::string XMLAttrFromJSON(const JsonValue& object, std::string_view member, std::string_view attribute) {
  const JsonValue* v = object.Member(member);
  return v ? AttrText(attribute, v->ValueText()) : "";
}

std::string XMLColorAttrFromJSON(const JsonValue& object, std::string_view member, std::string_view attribute) {
  const JsonValue* v = object.Member(member);
  // A colour that cannot be read is written as 0, which is black; only a missing member leaves the
  // attribute out.
  return v ? AttrText(attribute, CSSColorToMapColor(v->ValueText())) : "";
}

std::string ConvertJSON(std::string_view json) {
  if (json.empty()) return "";
  try {
    std::string error;
    const std::optional<JsonValue> root = ParseJson(json, &error);
    // The parser's message becomes the text of the log line.
    if (!root) throw ConvertError(error);
    return Convert(*root);
  } catch (const std::exception& e) {
    addlogsync(std::string("Fehler bei ConvertJSON: ") + e.what());
    return "";
  }
}

}  // namespace vek
