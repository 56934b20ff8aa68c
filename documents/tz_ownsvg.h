// The caller's own element of a sign (`ownsvg`). It is written into the
// document as markup, and a sign reference can come from any link, so only
// one plain drawing element is accepted.
#pragma once

#include <string_view>

namespace vek::tz {

// True when line ("<" + value + " />") is exactly one self-closed element
// named rect, circle, ellipse, line, polyline, polygon, path or text, whose
// attributes are plain names (no namespace prefix) other than event
// handlers (on...), href, xmlns and style, and whose values hold no url(),
// "javascript:" or backslash.
bool IsAllowedOwnSvg(std::string_view line);

}  // namespace vek::tz
