/*
 * Reads an einsatzdaten document for the import and escapes values for the export.
 * ReadEinsatzdatenDocument comes first: it parses the text, has CheckTree walk the tree and sets
 * the handles root and einsatzkopf, which point into out.doc and are good only while that tree
 * lives. LowerName, ElementText and XmlValueToSQL then turn single elements into names, texts and
 * database values. The escaping functions keep no state and need no parsed document.
 */
#include "operations/xmleinsatzdaten_doc.h"

#include <cstdio>

#include "operations/xmleinsatzdaten.h"
#include "platform/text.h"

namespace vek {

namespace {

// Elements nested deeper than the limit, or a DOCTYPE anywhere: one
// iterative walk over the tree.
void CheckTree(const pugi::xml_document& doc) {
  int depth = 1;
  for (pugi::xml_node n = doc.first_child(); n;) {
    if (n.type() == pugi::node_doctype)
      throw XmlImportRefused("XML-Dokumente mit DOCTYPE werden nicht eingelesen.");
    // Only elements count: text inside an element at level 32 has depth 33 and passes, an element
    // there is refused.
    if (n.type() == pugi::node_element && depth > kEinsatzdatenMaxDepth)
      throw XmlImportRefused("Das XML-Dokument ist tiefer als " + std::to_string(kEinsatzdatenMaxDepth) +
                             " Ebenen verschachtelt.");
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      ++depth;
      continue;
    }
    // With no child and no sibling left the walk climbs, one level per parent, until a sibling
    // turns up. Depth 0 is the document node itself, so the whole tree has been visited.
    while (!n.next_sibling()) {
      n = n.parent();
      if (--depth == 0) return;
    }
    n = n.next_sibling();
  }
}

bool TwoDigits(const std::string& s, std::size_t at, int lo, int hi, int& value) {
  if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  value = (s[at] - '0') * 10 + (s[at + 1] - '0');
  return value >= lo && value <= hi;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 29 February exists in 2000 (divisible by 400) but not in 1900. The month must be 1 to 12, as
  // it indexes kDays.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

namespace {

// The bytes that stand for themselves in a value: printable ASCII but for
// the five with entity references.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int b = 0x20; b < 0x80; ++b) plain[b] = true;
    for (unsigned char b : {'"', '&', '\'', '<', '>'}) plain[b] = false;
  }
};
constexpr PlainBytes kPlain;

// "&#x" + at least digits upper-case hexadecimal digits + ";".
void AppendReference(std::string& out, char32_t cp, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char hex[8];
  int n = 0;
  // Digits are collected lowest first and written out in reverse; the parameter is only a minimum.
  // 0x0C with 2 gives 0C, while 0x1F600 with 4 still gets its five digits.
  for (char32_t v = cp; v != 0 || n < digits; v >>= 4) hex[n++] = kHex[v & 0x0F];
  out += "&#x";
  while (n > 0) out.push_back(hex[--n]);
  out.push_back(';');
}

}  // namespace

void AppendEinsatzdatenEscaped(std::string& out, std::string_view utf8) {
  std::size_t plainFrom = 0;  // bytes since here go out as they stand
  for (std::size_t pos = 0; pos < utf8.size();) {
    if (kPlain.plain[static_cast<unsigned char>(utf8[pos])]) {
      ++pos;
      continue;
    }
    // Writes the run of plain bytes before the special character. NextCodePoint then moves pos
    // past that character, where the next run starts: in a&b the b goes out after the loop.
    out.append(utf8.data() + plainFrom, pos - plainFrom);
    const char32_t cp = text::NextCodePoint(utf8, pos);
    plainFrom = pos;
    // Each continue here goes on with the for loop and so skips the numeric reference below.
    switch (cp) {
      case '"': out += "&quot;"; continue;
      case '&': out += "&amp;"; continue;
      case '\'': out += "&apos;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '\t': case '\n': case '\r': out.push_back(static_cast<char>(cp)); continue;
      default: break;
    }
    // one reference per character, also above U+FFFF (no surrogate pairs)
    AppendReference(out, cp, cp > 0xFF ? 4 : 2);
  }
  out.append(utf8.data() + plainFrom, utf8.size() - plainFrom);
}

std::string EinsatzdatenEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  AppendEinsatzdatenEscaped(out, utf8);
  return out;
}

void ReadEinsatzdatenDocument(std::string_view utf8, EinsatzdatenDocument& out) {
  // Entities and character references decoded, CDATA and blank text kept,
  // line ends as they stand; a DOCTYPE is parsed so that it can be refused.
  constexpr unsigned kOptions = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_ws_pcdata |
                                pugi::parse_doctype;
  const pugi::xml_parse_result r = out.doc.load_buffer(utf8.data(), utf8.size(), kOptions, pugi::encoding_utf8);
  if (!r)
    throw XmlImportRefused(std::string("Die Datei ist kein gültiges XML-Dokument: ") + r.description() +
                           " (Byte " + std::to_string(r.offset) + ").");
  CheckTree(out.doc);
  out.root = out.doc.document_element();
  // Cleared so that a handle from an earlier read cannot pass the check at the end when this
  // document has no such element.
  out.einsatzkopf = {};
  for (pugi::xml_node c = out.root.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && LowerName(c) == "einsatzkopf") {
      out.einsatzkopf = c;
      break;
    }
  if (!out.einsatzkopf) throw XmlImportRefused("Das XML-Dokument enthält kein Element einsatzkopf.");
}

std::string LowerName(const pugi::xml_node& element) { return text::AsciiLower(element.name()); }

std::string ElementText(const pugi::xml_node& element) {
  std::string s;
  // Direct children only: text inside a nested element is not part of the result.
  for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) s += c.value();
  return s;
}

DbValue XmlValueToSQL(const std::string& text) {
  if (text.empty()) return DbValue();
  // exactly "dd.mm.yyyy hh:nn:ss"
  int day, month, century, yy, hour, minute, second;
  // The length test comes first because TwoDigits reads without a bounds check, the day test last
  // because it needs a valid month. 31.12.2024 08:05:00 becomes 2024-12-31 08:05:00; 31.04.2024
  // 08:05:00 fails on the day and stays text.
  if (text.size() == 19 && text[2] == '.' && text[5] == '.' && text[10] == ' ' && text[13] == ':' &&
      text[16] == ':' && TwoDigits(text, 0, 1, 31, day) && TwoDigits(text, 3, 1, 12, month) &&
      TwoDigits(text, 6, 19, 20, century) && TwoDigits(text, 8, 0, 99, yy) && TwoDigits(text, 11, 0, 23, hour) &&
      TwoDigits(text, 14, 0, 59, minute) && TwoDigits(text, 17, 0, 59, second) &&
      day <= DaysInMonth(century * 100 + yy, month)) {
    char iso[20];
    std::snprintf(iso, sizeof iso, "%02d%02d-%02d-%02d %02d:%02d:%02d", century, yy, month, day, hour, minute,
                  second);
    return DbValue(std::string(iso));
  }
  return DbValue(text);
}

}  // namespace vek
