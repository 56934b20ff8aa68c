#include "core/htmlescape.h"

#include <array>

#include "core/pagetext.h"
#include "platform/text.h"

namespace vek {

bool HtmlEscapeChanges(std::string_view text, bool withLineBreaks) {
  // one look per byte (find_first_of would search its set for each)
  static constexpr auto kSpecial = [] {
    std::array<unsigned char, 256> t{};
    for (const unsigned char c : std::string_view("&<>\"'{}")) t[c] = 1;
    t['\n'] = 2;
    return t;
  }();
  const unsigned char mask = withLineBreaks ? 3 : 1;
  for (const char c : text)
    if (kSpecial[static_cast<unsigned char>(c)] & mask) return true;
  return false;
}

std::string HtmlEscape(std::string_view text, bool withLineBreaks) {
  // Most values hold nothing that changes: one look and a copy.
  if (!HtmlEscapeChanges(text, withLineBreaks)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (withLineBreaks && c == '\n') out += "<br>";
        else out += c;
    }
  }
  if (withLineBreaks) out = ReplaceAllExact(out, "<br><br>", "<br>");
  if (text::FindNoCase(out, "sql}") != std::string::npos) {
    for (std::string_view word : {"{innersql}", "{sql}", "{/innersql}", "{/sql}"})
      out = ReplaceAllText(word, " ", out);
  }
  if (text::FindNoCase(out, "inc}") != std::string::npos) {
    out = ReplaceAllText("{inc}", " ", out);
    out = ReplaceAllText("{/inc}", " ", out);
  }
  std::string safe;
  safe.reserve(out.size());
  for (char c : out) {
    if (c == '{') safe += "&#123;";
    else if (c == '}') safe += "&#125;";
    else safe += c;
  }
  return safe;
}

std::string JsStringEscape(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // U+2028 and U+2029 end a line inside a script
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20 ||
        c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace vek
