/*
 * Swaps the src values of img tags for numbered tokens and keeps the decoded originals.
 * TokenizeImageSources walks a tag attribute by attribute, copies the other text through unchanged
 * and passes each replaced value to DecodeAttributeValue. The number in a token is the index of
 * its source in the returned list, and ImageTokenNumber reads it back. Numbers start at 0 on each
 * call, so a token has a meaning only together with the list made with it.
 */
#include "documents/html_images.h"

#include <charconv>

#include "platform/text.h"

namespace vek {

namespace {

constexpr std::string_view kTokenPrefix = "vekimg:";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

bool IsNameEnd(char c) { return IsSpace(c) || c == '=' || c == '>' || c == '/'; }

}  // namespace

std::string ImageToken(std::size_t i) { return std::string(kTokenPrefix) + std::to_string(i); }

long long ImageTokenNumber(std::string_view name) {
  if (name.substr(0, kTokenPrefix.size()) != kTokenPrefix) return -1;
  const std::string_view digits = name.substr(kTokenPrefix.size());
  long long n = -1;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The number must fill the rest of the name: "vekimg:12" gives 12, while "vekimg:12a" or a
  // number too large for long long gives -1.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return -1;
  return n;
}

std::string DecodeAttributeValue(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '&') {
      out += v[i];
      continue;
    }
    const std::size_t semi = v.find(';', i + 1);
    // A reference has at most nine characters between & and the semicolon; a bare & in a query
    // string stays as it is.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += v[i];
      continue;
    }
    const std::string_view name = v.substr(i + 1, semi - i - 1);
    std::string replaced;
    if (name == "amp") replaced = "&";
    else if (name == "lt") replaced = "<";
    else if (name == "gt") replaced = ">";
    else if (name == "quot") replaced = "\"";
    else if (name == "apos") replaced = "'";
    else if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      // "&#x5C;" leaves the digits "5C", read in base 16 as 92, a backslash; "&#92;" gives the
      // same in base 10.
      const std::string_view digits = name.substr(hex ? 2 : 1);
      unsigned long cp = 0;
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty())
        // &#0; and numbers beyond Unicode stand for the replacement character.
        text::AppendUtf8(replaced, cp == 0 || cp > 0x10FFFF ? char32_t{0xFFFD} : static_cast<char32_t>(cp));
    }
    // Only the & is copied for an unknown reference and the scan goes on behind it, so "&nbsp;"
    // comes out whole.
    if (replaced.empty()) {
      out += v[i];
      continue;
    }
    out += replaced;
    // Goes on behind the semicolon, so the result is not decoded again: "&amp;lt;" becomes "&lt;".
    i = semi;
  }
  return out;
}

TokenizedHtml TokenizeImageSources(std::string_view html) {
  TokenizedHtml result;
  result.html.reserve(html.size());
  // End of the input already written to the result.
  std::size_t copied = 0;
  std::size_t pos = 0;
  while ((pos = text::FindNoCase(html, "<img", pos)) != std::string_view::npos) {
    std::size_t p = pos + 4;
    if (p < html.size() && !IsSpace(html[p]) && html[p] != '/' && html[p] != '>') {
      pos = p;  // <imgx ...> is another tag
      continue;
    }
    // Attributes up to the tag's end.
    while (p < html.size() && html[p] != '>') {
      while (p < html.size() && (IsSpace(html[p]) || html[p] == '/')) ++p;
      const std::size_t nameStart = p;
      while (p < html.size() && !IsNameEnd(html[p])) ++p;
      const std::string_view name = html.substr(nameStart, p - nameStart);
      while (p < html.size() && IsSpace(html[p])) ++p;
      if (p >= html.size() || html[p] != '=') {
        if (name.empty() && p < html.size() && html[p] != '>') ++p;
        continue;
      }
      ++p;
      while (p < html.size() && IsSpace(html[p])) ++p;
      std::size_t valueStart = p;
      std::size_t valueEnd = p;
      std::size_t after = p;
      if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
        const char quote = html[p];
        valueStart = p + 1;
        valueEnd = html.find(quote, valueStart);
        // A quote that is never closed takes the rest of the HTML as its value.
        if (valueEnd == std::string_view::npos) valueEnd = html.size();
        after = valueEnd < html.size() ? valueEnd + 1 : valueEnd;
      } else {
        while (p < html.size() && !IsSpace(html[p]) && html[p] != '>') ++p;
        valueEnd = after = p;
      }
      if (text::SameTextAscii(name, "src")) {
        result.html.append(html.substr(copied, valueStart - copied));
        // An unquoted value gets quotes around its token: src=a.png becomes src="vekimg:0".
        const bool quoted = valueStart > 0 && (html[valueStart - 1] == '"' || html[valueStart - 1] == '\'');
        const std::string token = ImageToken(result.sources.size());
        result.html += quoted ? token : "\"" + token + "\"";
        result.sources.push_back(DecodeAttributeValue(html.substr(valueStart, valueEnd - valueStart)));
        // A closing quote is not yet copied; it goes out with the next piece of text.
        copied = valueEnd;
      }
      p = after;
    }
    // Resumes at the tag's end, so "<img" inside an attribute value is not taken for a tag.
    pos = p;
  }
  result.html.append(html.substr(copied));
  return result;
}

}  // namespace vek
