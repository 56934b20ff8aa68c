// Writing SVG lines: one element per line, attributes in the order they are
// added, values in double quotes and XML-escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "documents/tz_numbers.h"
#include "platform/text.h"

namespace vek::tz {

using SvgLines = std::vector<std::string>;

// "&", "<", ">" and the double quote as entities; control characters other
// than tab and line breaks have no place in an SVG document and are left out.
inline std::string XmlEscape(std::string_view text) { return text::XmlEscape(text, {.dropControls = true}); }

namespace detail {
inline void AppendPart(std::string& s, std::string_view v) { s += v; }
inline void AppendPart(std::string& s, const char* v) { s += v; }
inline void AppendPart(std::string& s, const std::string& v) { s += v; }
inline void AppendPart(std::string& s, int v) { s += std::to_string(v); }
inline void AppendPart(std::string& s, long v) { s += std::to_string(v); }
inline void AppendPart(std::string& s, long long v) { s += std::to_string(v); }
}  // namespace detail

// Texts and integers joined: Cat("M3 ", 121, " L", 167) gives "M3 121 L167".
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string s;
  (detail::AppendPart(s, parts), ...);
  return s;
}

// One element line: El("line").a("x1", 0).a("stroke", fg).end().
class El {
 public:
  explicit El(std::string_view name) : s_("<") { s_ += name; }
  El& a(std::string_view attr, Coord value) {
    Open(attr);
    s_ += std::to_string(value);
    s_ += '"';
    return *this;
  }
  El& a(std::string_view attr, int value) { return a(attr, static_cast<Coord>(value)); }
  El& a(std::string_view attr, std::string_view value) {
    Open(attr);
    s_ += XmlEscape(value);
    s_ += '"';
    return *this;
  }
  El& a(std::string_view attr, const char* value) { return a(attr, std::string_view(value)); }
  El& a(std::string_view attr, const std::string& value) { return a(attr, std::string_view(value)); }
  std::string end() const { return s_ + "/>"; }

 private:
  void Open(std::string_view attr) {
    s_ += ' ';
    s_ += attr;
    s_ += "=\"";
  }
  std::string s_;
};

// The system's black and the fixed colours written literally.
inline constexpr std::string_view kBlack = "#000001";

}  // namespace vek::tz
