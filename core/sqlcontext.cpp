/*
 * Puts page values into template text in a form that fits each place, and restores the finished
 * statement before it is sent. ReplaceInContext finds the query regions, then lexes from a
 * region's start up to the tag to choose between literal and code form. LiteralValue hides
 * structural characters, so later passes over the template see no braces or bars that came from a
 * value. Unprotect reverses that step and belongs after the blocks are split.
 */
#include "core/sqlcontext.h"

#include <algorithm>

#include "platform/text.h"

namespace vek::sqlctx {

namespace {

// Private use characters U+E000 + the protected character's code.
constexpr std::string_view kProtected = "{}|<>&";

// Writes the code point as three UTF-8 bytes: "{" is 0x7B, so U+E07B becomes EE 81 BB. Unprotect
// relies on the lead byte EE.
void AppendProtected(std::string& out, unsigned char c) {
  unsigned cp = 0xE000 + c;
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// Digits are required before a point and after it, and nothing may follow: "3.5" passes, while "",
// "-", ".5", "3." and "1e3" do not.
bool IsNumber(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && v[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (digits == 0) return false;
  if (i < v.size() && v[i] == '.') {
    ++i;
    std::size_t frac = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++frac;
    if (frac == 0) return false;
  }
  return i == v.size();
}

}  // namespace

std::vector<Range> QueryRegions(std::string_view text) {
  struct Kind {
    std::string_view open;
    std::string_view close;
    bool endsAtBar;
  };
  static constexpr Kind kKinds[] = {{"{sql}", "{/sql}", true},
                                    {"{innersql}", "{/innersql}", true},
                                    {"{sqlnavigation}", "{/sqlnavigation}", false}};
  std::vector<Range> regions;
  // (most texts hold no query: one scan tells)
  static const text::TagScan kOpens{{kKinds[0].open}, {kKinds[1].open}, {kKinds[2].open}};
  if (kOpens.Scan(text) == 0) return regions;
  for (const Kind& k : kKinds) {
    std::size_t pos = 0;
    while ((pos = text::FindNoCase(text, k.open, pos)) != std::string_view::npos) {
      std::size_t begin = pos + k.open.size();
      std::size_t end = text::FindNoCase(text, k.close, begin);
      if (end == std::string_view::npos) end = text.size();
      // Without a bar, find gives npos, which the inner min cuts to the text's size. In
      // "{sql}a|b{/sql}" the region is [5, 6), just the "a".
      if (k.endsAtBar) end = std::min(end, std::min(text.find('|', begin), text.size()));
      regions.push_back({begin, end});
      // Searching on from the start of the region, not its end, also finds an opening tag of the
      // same kind inside it, so regions can overlap.
      pos = begin;
    }
  }
  std::sort(regions.begin(), regions.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  return regions;
}

bool InsideLiteral(std::string_view s, std::size_t pos) {
  enum class St { Code, Single, Double, Backtick, LineComment, BlockComment };
  St st = St::Code;
  pos = std::min(pos, s.size());
  for (std::size_t i = 0; i < pos; ++i) {
    char c = s[i];
    char next = i + 1 < s.size() ? s[i + 1] : '\0';
    switch (st) {
      case St::Code:
        if (c == '\'') st = St::Single;
        else if (c == '"') st = St::Double;
        else if (c == '`') st = St::Backtick;
        else if (c == '#') st = St::LineComment;
        else if (c == '-' && next == '-' &&
                 (i + 2 >= s.size() || static_cast<unsigned char>(s[i + 2]) <= ' '))
          st = St::LineComment;
        else if (c == '/' && next == '*') {
          // "/*!" and "/*M!" hold statement text that the server runs
          bool executable = (i + 2 < s.size() && s[i + 2] == '!') ||
                            (i + 3 < s.size() && s[i + 2] == 'M' && s[i + 3] == '!');
          if (!executable) st = St::BlockComment;
          ++i;
        }
        break;
      case St::Single:
      case St::Double: {
        char quote = st == St::Single ? '\'' : '"';
        // The character after a backslash is passed over, so an escaped quote does not end the
        // literal.
        if (c == '\\') ++i;
        else if (c == quote) {
          if (next == quote) ++i;
          else st = St::Code;
        }
        break;
      }
      case St::Backtick:
        if (c == '`') {
          if (next == '`') ++i;
          else st = St::Code;
        }
        break;
      case St::LineComment:
        if (c == '\n' || c == '\r') st = St::Code;
        break;
      case St::BlockComment:
        if (c == '*' && next == '/') {
          st = St::Code;
          ++i;
        }
        break;
    }
  }
  return st == St::Single || st == St::Double;
}

std::string LiteralValue(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char ch : value) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\'') out += "''";
    else if (c == '"') out += "\"\"";
    else if (c == '\\') out += "\\\\";
    else if (c == 0) out += "\\0";
    else if (kProtected.find(ch) != std::string_view::npos) AppendProtected(out, c);
    else out += ch;
  }
  return out;
}

std::string CodeValue(std::string_view value) {
  return IsNumber(value) ? std::string(value) : std::string("NULL");
}

std::string ReplaceInContext(std::string_view text, std::string_view tag,
                             std::string_view htmlValue, std::string_view rawValue) {
  if (tag.empty()) return std::string(text);
  std::size_t at = text::FindNoCase(text, tag);
  if (at == std::string_view::npos) return std::string(text);
  // Regions and tag positions both refer to the unchanged input. Inserted values go to out alone
  // and are not searched again, so a value holding the tag cannot cause a loop.
  std::vector<Range> regions = QueryRegions(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (at != std::string_view::npos) {
    out.append(text.substr(pos, at - pos));
    const Range* region = nullptr;
    // Regions are sorted by begin, so the last match is the one that starts nearest to the tag.
    for (const Range& r : regions)
      if (at >= r.begin && at < r.end) region = &r;  // the innermost (latest) one
    if (region == nullptr) {
      out.append(htmlValue);
    } else if (InsideLiteral(text.substr(region->begin), at - region->begin)) {
      out.append(LiteralValue(rawValue));
    } else {
      out.append(CodeValue(rawValue));
    }
    pos = at + tag.size();
    at = text::FindNoCase(text, tag, pos);
  }
  out.append(text.substr(pos));
  return out;
}

std::string Unprotect(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xEE && i + 2 < s.size()) {
      unsigned cp = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                    (static_cast<unsigned char>(s[i + 2]) & 0x3F);
      // EE 81 BB gives 0xE07B and so "{" again. Other private use characters pass unchanged, even
      // U+E027, the counterpart of the single quote, so no new quote appears after escaping.
      if (cp >= 0xE000 && cp < 0xE080 && kProtected.find(static_cast<char>(cp - 0xE000)) !=
                                             std::string_view::npos) {
        out += static_cast<char>(cp - 0xE000);
        i += 2;
        continue;
      }
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace vek::sqlctx
