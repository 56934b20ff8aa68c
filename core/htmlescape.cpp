/*
 * Encodes values for HTML text and for script strings. A table gives each byte its class bits,
 * HtmlValueClasses combines them over a text, and HtmlEscape uses that result to return unaffected
 * text at once. Its later steps depend on their order, because block words can only be found while
 * their braces are still plain. JsStringEscape works on its own, without the table.
 */
#include "core/htmlescape.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/pagetext.h"
#include "platform/text.h"

namespace vek {

namespace {

// The class bits of each byte (one look per byte where sixteen are not left).
constexpr auto kClasses = [] {
  std::array<unsigned char, 256> t{};
  for (const unsigned char c : std::string_view("&<>\"'{}")) t[c] = kHtmlEscapes;
  // Added to the bit from the loop, so "{" holds 1 + 8 = 9: it is escaped and also reported by
  // itself. "%" is only reported and does not make HtmlEscape change a text.
  t['{'] |= kHtmlOpenBrace;
  t['\n'] = kHtmlLineFeed;
  t['%'] = kHtmlPercent;
  return t;
}();

}  // namespace

unsigned HtmlValueClasses(std::string_view text) {
  unsigned found = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  // sixteen bytes at a time: which of them are one of the bytes that count
  // (the bits are then taken from the table for those alone)
  if (end - p >= 16) {
    const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                  quot = _mm_set1_epi8('"'), apos = _mm_set1_epi8('\''), open = _mm_set1_epi8('{'),
                  close = _mm_set1_epi8('}'), lf = _mm_set1_epi8('\n'), pct = _mm_set1_epi8('%');
    // Whole blocks only: a text of 35 bytes takes two rounds here and leaves 3 bytes to the loop
    // below.
    for (; end - p >= 16; p += 16) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i hits = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, amp), _mm_cmpeq_epi8(b, lt)),
                       _mm_or_si128(_mm_cmpeq_epi8(b, gt), _mm_cmpeq_epi8(b, quot))),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, apos), _mm_cmpeq_epi8(b, open)),
                       _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, close), _mm_cmpeq_epi8(b, lf)),
                                    _mm_cmpeq_epi8(b, pct))));
      // Each set bit marks one hit. The lowest gives the offset and is then cleared, so a mask
      // with bits 2 and 5 set reads p[2] and then p[5].
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1)
        found |= kClasses[static_cast<unsigned char>(p[__builtin_ctz(mask)])];
    }
  }
#endif
  for (; p != end; ++p) found |= kClasses[static_cast<unsigned char>(*p)];
  return found;
}

bool HtmlEscapeChanges(std::string_view text, bool withLineBreaks) {
  // The block words need no test of their own, since each contains braces and those already count
  // as escapes.
  return (HtmlValueClasses(text) & (withLineBreaks ? kHtmlEscapes | kHtmlLineFeed : kHtmlEscapes)) != 0;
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
  // Only breaks made from line feeds can match, because a "<br>" in the value has become
  // "&lt;br&gt;" by now. Two line feeds leave one break, four leave two.
  if (withLineBreaks) out = ReplaceAllExact(out, "<br><br>", "<br>");
  // The four words share this ending, so one search spares most values the four replacements.
  if (text::FindNoCase(out, "sql}") != std::string::npos) {
    for (std::string_view word : {"{innersql}", "{sql}", "{/innersql}", "{/sql}"})
      out = ReplaceAllText(word, " ", out);
  }
  if (text::FindNoCase(out, "inc}") != std::string::npos) {
    out = ReplaceAllText("{inc}", " ", out);
    out = ReplaceAllText("{/inc}", " ", out);
  }
  // Last step: encoding the braces earlier would hide the block words from the searches above.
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
      // Skips two bytes of the character; the loop's own step takes the third.
      i += 2;
      continue;
    }
    if (c == '\\' || c == '\'' || c == '"' || c == '<' || c == '>' || c == '&' || c < 0x20 ||
        c == 0x7F) {
      // Takes exactly two digits, so "<" becomes \x3c and a digit following in the text is not
      // drawn in. Bytes from 0x80 up are copied, which keeps other UTF-8 characters whole.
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
