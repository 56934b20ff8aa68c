/*
 * Decides whether a caller's drawing element may go into the document. The line must parse as one
 * empty element, its name must be in a fixed list, and each attribute must pass both a name and a
 * value check. The first mismatch refuses the whole line; nothing is repaired.
 */
#include "documents/tz_ownsvg.h"

#include <string>

#include "documents/tz_xmlreader.h"
#include "platform/text.h"

namespace vek::tz {
namespace {

constexpr std::string_view kElements[] = {"rect",     "circle",  "ellipse", "line",
                                          "polyline", "polygon", "path",    "text"};

bool AllowedName(std::string_view name) {
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;  // also refuses prefixes such as xlink: and xml:
  }
  const std::string lower = text::AsciiLower(name);
  // Refuses the whole prefix, so no list of event names has to be kept.
  if (lower.rfind("on", 0) == 0) return false;
  return lower != "href" && lower != "xmlns" && lower != "style";
}

bool AllowedValue(std::string_view value) {
  std::string squeezed;  // lower case, blanks removed: "URL (" is still url(
  for (char c : value) {
    // CSS escapes can spell url( with a backslash, so the character is refused instead of decoded.
    if (c == '\\') return false;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') continue;
    squeezed += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  return squeezed.find("url(") == std::string::npos && squeezed.find("javascript:") == std::string::npos;
}

}  // namespace

bool IsAllowedOwnSvg(std::string_view line) {
  XmlElement element;
  if (!ParseSingleEmptyElement(line, element)) return false;
  bool known = false;
  // Element names must match in exact case: "Rect" is refused.
  for (auto name : kElements) known = known || element.name == name;
  if (!known) return false;
  for (const auto& attr : element.attributes) {
    if (!AllowedName(attr.name) || !AllowedValue(attr.value)) return false;
  }
  return true;
}

}  // namespace vek::tz
