// The stored map element document (root "vekmap", one row of MAP_LAGEKARTE)
// read into the browser's GeoJSON-shaped features, with the extra geometry
// types "Text", "Image", "Circle" and "Polyline" and the computed polygons
// of a hazard area.
#pragma once

#include <string>
#include <string_view>

namespace vek {

// The features of all elements of the document, each a JSON object,
// separated by ","; no brackets around them. Every feature carries the
// property "id" = id. A failure ends the reading of the document: it is
// logged as "Fehler bei XML2JSON: <message> <first element's name>" and the
// features completed before it are returned. Each feature is built whole
// before it is appended, so the result is always a valid list of objects.
std::string XML2JSON(std::string_view document, std::string_view id);

// The display form of a label inside a JSON string: trimmed, blanks as
// "&nbsp;", '"' as two acute accents, German umlauts and ß as HTML
// entities, "<" and ">" as "&lt;" and "&gt;", backslash doubled, \b \f \n
// \r \t as JSON escapes and every other control character as \u00XX.
std::string HTMLEntities(std::string_view text);

}  // namespace vek
