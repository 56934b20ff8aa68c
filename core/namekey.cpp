/*
 * Reduces names to collation weights and compares those. NameKey and SameName both drop trailing
 * blanks, then step through the text with NextWeight, so they agree on equality. Characters up to
 * U+FFFF missing from the table weigh their own code point.
 */
#include "core/namekey.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/text.h"

namespace vek {

namespace {

struct Weight {
  std::uint16_t character;
  std::uint16_t weight;
};

constexpr Weight kWeights[] = {
#include "core/namekey_table.inc"
};

// The binary search in WeightOf needs ascending characters; a table out of order fails the build.
static_assert(std::is_sorted(std::begin(kWeights), std::end(kWeights),
                             [](const Weight& a, const Weight& b) { return a.character < b.character; }));

constexpr std::uint32_t kSpace = 0x20;
constexpr std::uint32_t kBeyondPlane = 0xFFFD;
// A byte that begins no UTF-8 character: above every weight of a character.
constexpr std::uint32_t kStrayByte = 0x10000;

std::uint32_t WeightOf(char32_t cp) {
  if (cp > 0xFFFF) return kBeyondPlane;
  const auto it = std::lower_bound(std::begin(kWeights), std::end(kWeights), cp,
                                   [](const Weight& w, char32_t c) { return w.character < c; });
  return it != std::end(kWeights) && it->character == cp ? it->weight : static_cast<std::uint32_t>(cp);
}

// The weight at pos, pos moved past its bytes.
std::uint32_t NextWeight(std::string_view name, std::size_t& pos) {
  const std::size_t at = pos;
  const char32_t cp = text::NextCodePoint(name, pos);
  // U+FFFD can also be real text, so its own three bytes are checked for; otherwise one byte is
  // consumed, and a lone 0xC3 weighs 0x100C3.
  if (cp == 0xFFFD && name.substr(at, pos - at) != "\xEF\xBF\xBD") {
    pos = at + 1;
    return kStrayByte + static_cast<unsigned char>(name[at]);
  }
  return WeightOf(cp);
}

// The name without its trailing blanks, which the collation pads away.
std::string_view Unpadded(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  return name.substr(0, end);
}

}  // namespace

std::string NameKey(std::string_view name) {
  name = Unpadded(name);
  std::string key;
  key.reserve(name.size() * 3);
  for (std::size_t pos = 0; pos < name.size();) {
    const std::uint32_t w = NextWeight(name, pos);
    // Three bytes per weight, since stray bytes need 17 bits; the fixed width keeps different
    // weight sequences from giving equal keys.
    key += static_cast<char>(w >> 16);
    key += static_cast<char>((w >> 8) & 0xFF);
    key += static_cast<char>(w & 0xFF);
  }
  return key;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Unpadded(a);
  b = Unpadded(b);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size())
    if (NextWeight(a, i) != NextWeight(b, j)) return false;
  // Both must be used up, or "Nord" would equal "Nordheim".
  return i == a.size() && j == b.size();
}

}  // namespace vek
