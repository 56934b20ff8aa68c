#include "platform/text.h"
#include "platform/validutf8.h"

#include <locale.h>
#include <wctype.h>

#include <vector>

#include <cstdint>
#include <cstring>

namespace vek::text {

namespace {

// Code points of the bytes 0x80-0x9F in Windows-1252. The five bytes the code
// page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// of the same number, as Windows does, so that such bytes survive a round trip.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one character at pos. Returns the code point, or kInvalid for a
// malformed sequence; len receives the bytes consumed (for a malformed
// sequence the longest prefix that could have begun a valid one, at least 1).
char32_t DecodeOne(std::string_view s, std::size_t pos, std::size_t& len) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  len = 1;
  if (b0 < 0x80) return b0;
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return kInvalid;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (pos + i >= s.size()) return kInvalid;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    const unsigned char l = i == 1 ? lo : 0x80;
    const unsigned char h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return kInvalid;
    cp = (cp << 6) | (b & 0x3F);
    len = i + 1;
  }
  return cp;
}

int UnicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return 0x80 + i;
  return -1;
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t u2 = unit(i + 2);
      if (u2 >= 0xDC00 && u2 <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // unpaired surrogate
    AppendUtf8(out, u);
  }
  return out;
}

std::string Utf8ToUtf16(std::string_view utf8, bool bigEndian) {
  std::string out;
  out.reserve(utf8.size() * 2);
  auto put = [&](char32_t u) {
    const char hi = static_cast<char>((u >> 8) & 0xFF), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
      out.push_back(hi);
      out.push_back(lo);
    } else {
      out.push_back(lo);
      out.push_back(hi);
    }
  };
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len;
    char32_t cp = DecodeOne(utf8, i, len);
    i += len;
    if (cp == kInvalid) cp = '?';
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}


bool IsValidUtf8(std::string_view bytes) {
  // Runs of ASCII, the bulk of most texts, are stepped over 32 bytes at a
  // time; only a byte with the high bit set is decoded.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  constexpr std::size_t kStep = 4 * sizeof(std::uint64_t);
  const char* const data = bytes.data();
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes.size() - i >= kStep) {
      std::uint64_t words[4];
      std::memcpy(words, data + i, kStep);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
        i += kStep;
        continue;
      }
    }
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    if (DecodeOne(bytes, i, len) == kInvalid) return false;
    i += len;
  }
  return true;
}

std::string ValidUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t len;
    if (DecodeOne(bytes, i, len) == kInvalid)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(i, len));
    i += len;
  }
  return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out.push_back(c);
    else if (b < 0xA0)
      AppendUtf8(out, kCp1252High[b - 0x80]);
    else
      AppendUtf8(out, b);
  }
  return out;
}

namespace {

// UTF-8 to a one-byte charset: byteOf gives the byte of a code point or -1;
// invalid sequences and characters the charset lacks become "?".
template <typename ByteOf>
std::string ToSingleByte(std::string_view utf8, ByteOf byteOf) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t len;
    const char32_t cp = DecodeOne(utf8, i, len);
    i += len;
    const int b = cp == kInvalid ? -1 : byteOf(cp);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  return ToSingleByte(utf8, [](char32_t cp) { return UnicodeToCp1252(cp); });
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string Utf8ToLatin1(std::string_view utf8) {
  return ToSingleByte(utf8, [](char32_t cp) { return cp > 0xFF ? -1 : static_cast<int>(cp); });
}

void Utf8ToLatin1InPlace(std::string& text) {
  // Every character read gives one byte, so the bytes written never pass
  // the ones still to be read.
  std::size_t to = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    const char32_t cp = DecodeOne(text, i, len);
    i += len;
    text[to++] = cp == kInvalid || cp > 0xFF ? '?' : static_cast<char>(cp);
  }
  text.resize(to);
}

void Utf8ToLatin1HtmlInPlace(std::string& text) {
  // Up to the first character above U+00FF every character gives one byte,
  // as in Utf8ToLatin1InPlace; from there on the text is built anew.
  std::size_t to = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len;
    const char32_t cp = DecodeOne(text, i, len);
    if (cp != kInvalid && cp > 0xFF) break;
    i += len;
    text[to++] = cp == kInvalid ? '?' : static_cast<char>(cp);
  }
  if (i >= text.size()) {
    text.resize(to);
    return;
  }
  std::string out;
  out.reserve(text.size() + 16);
  out.append(text, 0, to);
  while (i < text.size()) {
    std::size_t len;
    const char32_t cp = DecodeOne(text, i, len);
    i += len;
    if (cp == kInvalid) {
      out.push_back('?');
    } else if (cp > 0xFF) {
      out += "&#";
      out += std::to_string(static_cast<std::uint32_t>(cp));
      out.push_back(';');
    } else {
      out.push_back(static_cast<char>(cp));
    }
  }
  text = std::move(out);
}

std::string DecodeBytes(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

std::string DecodeTextFile(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    // A file marked as UTF-8 may still hold stray bytes; they become "?" here
    // rather than reaching a page as broken UTF-8.
    std::string_view rest = bytes.substr(3);
    if (IsValidUtf8(rest)) return std::string(rest);
    std::string out;
    for (std::size_t i = 0; i < rest.size();) {
      std::size_t len;
      const char32_t cp = DecodeOne(rest, i, len);
      if (cp == kInvalid)
        out.push_back('?');
      else
        out.append(rest.substr(i, len));
      i += len;
    }
    return out;
  }
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
  return DecodeBytes(bytes);
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = AsciiUpperChar(c);
  return out;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

std::string Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size(); ++n) {
    std::size_t len;
    DecodeOne(utf8, i, len);
    i += len;
  }
  return n;
}

std::string Utf8Left(std::string_view utf8, std::size_t n) { return Utf8Copy(utf8, 1, n); }

std::string Utf8Copy(std::string_view utf8, std::size_t start, std::size_t count) {
  if (start < 1) start = 1;
  std::size_t i = 0, ch = 1;
  for (; i < utf8.size() && ch < start; ++ch) {
    std::size_t len;
    DecodeOne(utf8, i, len);
    i += len;
  }
  const std::size_t begin = i;
  for (std::size_t taken = 0; i < utf8.size() && taken < count; ++taken) {
    std::size_t len;
    DecodeOne(utf8, i, len);
    i += len;
  }
  return std::string(utf8.substr(begin, i - begin));
}

std::string XmlEscape(std::string_view text, XmlEscapeRules rules) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += rules.breaksAsReferences ? "&#9;" : "\t"; break;
      case '\n': out += rules.breaksAsReferences ? "&#10;" : "\n"; break;
      case '\r': out += rules.breaksAsReferences ? "&#13;" : "\r"; break;
      default:
        if (!rules.dropControls || static_cast<unsigned char>(c) >= 0x20) out += c;
    }
  }
  return out;
}

namespace {

// Unicode's case mappings come from the C library's built-in UTF-8 locale,
// used through its own handle (the program's locale stays as it is).
char32_t FoldCase(char32_t cp) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (cp < 0x80) return static_cast<char32_t>(AsciiLowerChar(static_cast<char>(cp)));
  if (utf8 == static_cast<locale_t>(nullptr)) return cp;
  const auto upper = towupper_l(static_cast<wint_t>(cp), utf8);
  return static_cast<char32_t>(towlower_l(upper, utf8));
}

struct FoldedChar {
  char32_t folded;
  std::size_t offset;  // byte offset in the text
  std::size_t length;  // bytes
};

std::vector<FoldedChar> FoldText(std::string_view s, std::size_t from) {
  std::vector<FoldedChar> out;
  out.reserve(s.size() - from);
  for (std::size_t i = from; i < s.size();) {
    std::size_t len;
    const char32_t cp = DecodeOne(s, i, len);
    // A stray byte is kept as a value no character folds to.
    const char32_t folded = cp == kInvalid ? 0x80000000u + static_cast<unsigned char>(s[i]) : FoldCase(cp);
    out.push_back({folded, i, len});
    i += len;
  }
  return out;
}

}  // namespace

std::size_t FindNoCaseUnicode(std::string_view hay, std::string_view needle, std::size_t from,
                              std::size_t* matchLength) {
  if (matchLength) *matchLength = 0;
  if (from > hay.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  const std::vector<FoldedChar> n = FoldText(needle, 0);
  const std::vector<FoldedChar> h = FoldText(hay, from);
  if (n.size() > h.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + n.size() <= h.size(); ++i) {
    std::size_t k = 0;
    while (k < n.size() && h[i + k].folded == n[k].folded) ++k;
    if (k == n.size()) {
      const FoldedChar& last = h[i + k - 1];
      if (matchLength) *matchLength = last.offset + last.length - h[i].offset;
      return h[i].offset;
    }
  }
  return std::string_view::npos;
}

char32_t NextCodePoint(std::string_view utf8, std::size_t& pos) {
  std::size_t len = 1;
  const char32_t cp = DecodeOne(utf8, pos, len);
  pos += len;
  return cp == kInvalid ? 0xFFFD : cp;
}

}  // namespace vek::text
