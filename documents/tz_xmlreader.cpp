/*
 * Reads the name and attributes of one XML start tag out of a byte text, in a lenient and a strict
 * way. ReadRootElement skips what precedes the root element, accepts loose input and throws
 * TzError on what it cannot read; ParseSingleEmptyElement checks the whole text and answers false
 * instead. Both pass raw attribute values through NormaliseValue, which flattens line breaks and
 * tabs and then calls ResolveEntities; that one hands each "&" to ReadReference. Nothing is shared
 * between calls: positions are byte offsets into the caller's view, and the results own their
 * strings.
 */
#include "documents/tz_xmlreader.h"

#include <cstdint>

#include "documents/tz_numbers.h"
#include "platform/text.h"

namespace vek::tz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Length of a known reference at raw[pos] ("&...;"), 0 when there is none;
// the character it stands for goes to out.
std::size_t ReadReference(std::string_view raw, std::size_t pos, std::string& out) {
  // raw[pos] must be the "&", as the name starts one character later. A ";" more than 12
  // characters away counts as no reference; the highest code point, "&#x10FFFF;", needs 9.
  const std::size_t semi = raw.find(';', pos);
  if (semi == std::string_view::npos || semi - pos > 12) return 0;
  const std::string_view name = raw.substr(pos + 1, semi - pos - 1);
  const std::size_t len = semi - pos + 1;
  if (name == "amp") { out += '&'; return len; }
  if (name == "lt") { out += '<'; return len; }
  if (name == "gt") { out += '>'; return len; }
  if (name == "quot") { out += '"'; return len; }
  if (name == "apos") { out += '\''; return len; }
  if (name.size() >= 2 && name[0] == '#') {
    std::uint32_t cp = 0;
    // Only a small "x" marks hexadecimal. In "&#X41;" the "X" is taken as a decimal digit and the
    // reference is refused.
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return 0;
      cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      // Testing after each digit keeps cp small enough that the next multiplication cannot
      // overflow 32 bits, however many digits follow. "&#x41;" gives 4, then 4 * 16 + 1 = 65, the
      // letter A.
      if (cp > 0x10FFFF) return 0;
    }
    // Only characters that XML allows.
    if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || (cp >= 0xD800 && cp <= 0xDFFF) ||
        cp == 0xFFFE || cp == 0xFFFF) {
      return 0;
    }
    // out is written only once the reference is known to be good, so a return of 0 leaves it
    // unchanged.
    text::AppendUtf8(out, static_cast<char32_t>(cp));
    return len;
  }
  return 0;
}

// Attribute-value normalisation of XML: a line break (CR LF, CR or LF) and a
// tab become one blank; references are resolved after that.
std::string NormaliseValue(std::string_view raw) {
  std::string flat;
  flat.reserve(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) {
    const char c = raw[k];
    if (c == '\r') {
      flat += ' ';
      // Skips the LF of a CR LF pair, so that "a\r\nb" becomes "a b" with one blank, not two.
      if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
    } else if (c == '\n' || c == '\t') {
      flat += ' ';
    } else {
      flat += c;
    }
  }
  // Resolving last lets a line break written as "&#10;" survive as a real one, while a literal one
  // has already become a blank.
  return ResolveEntities(flat);
}

bool IsNameEnd(char c) { return IsBlank(c) || c == '/' || c == '>' || c == '='; }

}  // namespace

const std::string* XmlElement::Find(std::string_view attr) const {
  // A linear search in document order, so with repeated names the first one wins. The pointer
  // leads into attributes and is valid only while that vector is not changed.
  for (const auto& a : attributes) {
    if (a.name == attr) return &a.value;
  }
  return nullptr;
}

std::string ResolveEntities(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t k = 0; k < raw.size(); ++k) {
    if (raw[k] == '&') {
      const std::size_t len = ReadReference(raw, k, out);
      if (len > 0) {
        // The loop adds the last step itself: for "&lt;x" len is 4, k goes from 0 to 3 and then to
        // 4, the "x". Resolved text is not scanned again, so "&amp;lt;" yields "&lt;".
        k += len - 1;
        continue;
      }
    }
    out += raw[k];
  }
  return out;
}

XmlElement ReadRootElement(std::string_view text) {
  std::size_t pos = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
  // Prolog: declaration, comments, document type.
  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) throw TzError("Ungültiges XML: kein Element gefunden");
    if (text[pos] != '<') throw TzError("Ungültiges XML: Text vor dem Element");
    std::string_view rest = text.substr(pos);
    std::string_view close;
    // The test for "<!--" must come before the one for "<!", or a comment would end at the first
    // ">" inside it.
    if (rest.substr(0, 2) == "<?") close = "?>";
    else if (rest.substr(0, 4) == "<!--") close = "-->";
    else if (rest.substr(0, 2) == "<!") close = ">";
    else break;
    const std::size_t end = text.find(close, pos + 2);
    if (end == std::string_view::npos) throw TzError("Ungültiges XML: nicht abgeschlossen");
    pos = end + close.size();
  }
  ++pos;  // "<"
  XmlElement element;
  const std::size_t nameStart = pos;
  while (pos < text.size() && !IsNameEnd(text[pos])) ++pos;
  element.name = std::string(text.substr(nameStart, pos - nameStart));
  // Also reached for an end tag such as "</a>" or a blank after "<", since the name loop stops
  // there at once.
  if (element.name.empty()) throw TzError("Ungültiges XML: Elementname fehlt");

  for (;;) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) break;          // the text ends inside the start tag
    if (text[pos] == '>') break;
    if (text[pos] == '/') {
      if (pos + 1 < text.size() && text[pos + 1] == '>') break;
      throw TzError("Ungültiges XML: unerwartetes Zeichen '/'");
    }
    const std::size_t attrStart = pos;
    while (pos < text.size() && !IsNameEnd(text[pos]) && text[pos] != '"' && text[pos] != '\'') ++pos;
    // A stray "=" or quote ends the name loop without progress.
    if (pos == attrStart) throw TzError("Ungültiges XML: Attributname fehlt");
    std::string name(text.substr(attrStart, pos - attrStart));
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != '=') {
      throw TzError("Ungültiges XML: '=' fehlt nach Attribut " + name);
    }
    ++pos;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) {
      throw TzError("Ungültiges XML: Anführungszeichen fehlt bei Attribut " + name);
    }
    const char quote = text[pos++];
    // Only the same kind of quote ends the value, so it may hold the other kind as well as ">" and
    // "/".
    const std::size_t valueEnd = text.find(quote, pos);
    if (valueEnd == std::string_view::npos) {
      throw TzError("Ungültiges XML: Wert von Attribut " + name + " nicht abgeschlossen");
    }
    // Repeated names are stored again, not refused. No blank is required before the next attribute
    // either: a="1"b="2" gives two.
    element.attributes.push_back({std::move(name), NormaliseValue(text.substr(pos, valueEnd - pos))});
    pos = valueEnd + 1;
  }
  return element;
}

bool ParseSingleEmptyElement(std::string_view text, XmlElement& element) {
  // Names are limited to ASCII here; a name with an umlaut makes the parse fail.
  auto nameStartChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
  };
  auto nameChar = [&](char c) {
    return nameStartChar(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
  };
  auto readName = [&](std::size_t& pos, std::string& out) {
    // On failure neither pos nor out has changed; on success pos stands just behind the name.
    if (pos >= text.size() || !nameStartChar(text[pos])) return false;
    const std::size_t start = pos;
    while (pos < text.size() && nameChar(text[pos])) ++pos;
    out = std::string(text.substr(start, pos - start));
    return true;
  };
  for (char c : text) {
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and be
    // taken for control characters.
    if (static_cast<unsigned char>(c) < 0x20 && !IsBlank(c)) return false;
  }
  XmlElement result;
  std::size_t pos = 0;
  if (text.empty() || text[0] != '<') return false;
  pos = 1;
  if (!readName(pos, result.name)) return false;
  for (;;) {
    const std::size_t before = pos;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return false;
    if (text[pos] == '/') {
      // Compares the whole remainder, so even a line break after "/>" is refused.
      if (text.substr(pos) != "/>") return false;
      break;
    }
    // Checked after the "/" case, because "<a/>" needs no blank while a further attribute does.
    if (pos == before) return false;  // attributes are separated by blanks
    XmlAttribute attr;
    if (!readName(pos, attr.name)) return false;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != '=') return false;
    ++pos;
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    const std::size_t end = text.find('"', pos);
    if (end == std::string_view::npos) return false;
    const std::string_view raw = text.substr(pos, end - pos);
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '<') return false;
      if (raw[k] == '&') {
        std::string ignored;
        // Used only as a test; the value itself is resolved by NormaliseValue below.
        const std::size_t len = ReadReference(raw, k, ignored);
        if (len == 0) return false;
        k += len - 1;
      }
    }
    if (result.Has(attr.name)) return false;
    attr.value = NormaliseValue(raw);
    result.attributes.push_back(std::move(attr));
    pos = end + 1;
  }
  // Assigned only at the end, so the caller's element keeps its old content whenever false is
  // returned.
  element = std::move(result);
  return true;
}

}  // namespace vek::tz
