// One browser feature (a GeoJSON FeatureCollection, first feature only)
// written as the map element document to store in MAP_LAGEKARTE.
#pragma once

#include <string>
#include <string_view>

#include "core/json_value.h"

namespace vek {

// The document for the first feature: a polygon, a circle (Point with
// "radius"), an icon (Point with "icon"), a label (Point with "text") or a
// line (LineString). Empty for an empty input and for any other geometry;
// empty with the log line "Fehler bei ConvertJSON: <message>" when the text
// is not JSON, has no features, a feature lacks geometry, properties or
// type, or a coordinate is not a pair of numbers.
std::string ConvertJSON(std::string_view json);

// " name=\"value\" " for the member (value XML-escaped; "&nbsp;" written as
// an empty value), or an empty text when the object has no such member.
std::string XMLAttrFromJSON(const JsonValue& object, std::string_view member, std::string_view attribute);
// The same with the value turned into a colour number (CSSColorToMapColor).
std::string XMLColorAttrFromJSON(const JsonValue& object, std::string_view member, std::string_view attribute);

}  // namespace vek
