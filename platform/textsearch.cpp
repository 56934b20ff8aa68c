// Finding a short text in a long one (a page of megabytes, a tag of a few
// characters). A tag's first character, "{" or "<", stands thousands of
// times in a page of rows; a search that stops at each of them costs a call
// per place. Here sixteen places are tried at once against the needle's
// first, second and last characters, and only where all three fit is the
// rest compared. Where the first character is rare (a "{" after the rows
// are in), memchr goes from one to the next faster still: the first places
// are found so, and after a few that were not the needle's the sixteen-byte
// steps take over.
#include "platform/text.h"
#include "platform/textremove.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vek::text {

namespace {

bool IsAsciiLetter(char c) { return AsciiLowerChar(c) != AsciiUpperChar(c); }

// Places of a first character that were not a match, after which its
// places count as frequent.
constexpr int kSparseMisses = 16;

bool SameBytes(const char* a, std::string_view b, bool foldCase) {
  if (!foldCase) return std::memcmp(a, b.data(), b.size()) == 0;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i] && AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

#if defined(__SSE2__)
// One character of the needle against sixteen bytes: a letter in either
// case when case is folded (a byte with bit 0x20 set equals the lower-case
// letter only if it is that letter in one of its cases), else the byte.
struct ByteTest {
  __m128i value;
  __m128i fold;
  ByteTest(char c, bool foldCase) {
    const bool letter = foldCase && IsAsciiLetter(c);
    value = _mm_set1_epi8(letter ? AsciiLowerChar(c) : c);
    fold = _mm_set1_epi8(letter ? 0x20 : 0);
  }
  __m128i Match(const char* at) const {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return _mm_cmpeq_epi8(_mm_or_si128(bytes, fold), value);
  }
};
#endif

std::size_t FindBytes(std::string_view hay, std::string_view needle, std::size_t from, bool foldCase) {
  if (from > hay.size()) return std::string_view::npos;
  if (needle.empty()) return from;
  if (needle.size() > hay.size() - from) return std::string_view::npos;
  const char* const begin = hay.data();
  const std::size_t n = needle.size();
  const std::size_t last = hay.size() - n;  // the last possible start
  std::size_t i = from;
  if (n > 1 && !(foldCase && IsAsciiLetter(needle[0]))) {
    for (int misses = 0; misses < kSparseMisses; ++misses) {
      const void* hit = std::memchr(begin + i, needle[0], last - i + 1);
      if (!hit) return std::string_view::npos;
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
      // (the second byte first: most places of a first byte end there)
      const char second = begin[at + 1];
      if ((second == needle[1] || (foldCase && AsciiLowerChar(second) == AsciiLowerChar(needle[1]))) &&
          SameBytes(begin + at, needle, foldCase))
        return at;
      i = at + 1;
      if (i > last) return std::string_view::npos;
    }
  }
#if defined(__SSE2__)
  {
    const ByteTest first(needle[0], foldCase), second(needle[n > 1 ? 1 : 0], foldCase),
        end(needle[n - 1], foldCase);
    // The loads at i + n - 1 reach i + n + 14: within the text while
    // i + 15 <= last.
    for (; i + 15 <= last; i += 16) {
      __m128i hits = first.Match(begin + i);
      if (n > 1) hits = _mm_and_si128(_mm_and_si128(hits, second.Match(begin + i + 1)), end.Match(begin + i + n - 1));
      unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
      while (mask != 0) {
        const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
        if (SameBytes(begin + at, needle, foldCase)) return at;
        mask &= mask - 1;
      }
    }
  }
#endif
  const char lower = foldCase ? AsciiLowerChar(needle[0]) : needle[0];
  const char upper = foldCase ? AsciiUpperChar(needle[0]) : needle[0];
  for (; i <= last; ++i) {
    // a lone character in a long text: memchr for each of its cases
    if (n == 1 && lower == upper) {
      const void* hit = std::memchr(begin + i, lower, last - i + 1);
      return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - begin) : std::string_view::npos;
    }
    if ((begin[i] == lower || begin[i] == upper) && SameBytes(begin + i, needle, foldCase)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t FindNoCase(std::string_view hay, std::string_view needle, std::size_t from) {
  return FindBytes(hay, needle, from, true);
}

std::string RemoveNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = FindNoCase(text, part, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    from = at + part.size();
  }
  out.append(text.substr(from));
  return out;
}

std::size_t FindExact(std::string_view hay, std::string_view needle, std::size_t from) {
  return FindBytes(hay, needle, from, false);
}

}  // namespace vek::text

namespace vek::text {

TagScan::TagScan(std::vector<Tag> tags) : tags_(std::move(tags)) {
  if (tags_.size() > 64) throw std::invalid_argument("TagScan: more than 64 tags");
  for (std::size_t i = 0; i < tags_.size(); ++i) {
    const Tag& t = tags_[i];
    if (t.text.empty()) throw std::invalid_argument("TagScan: an empty tag");
    const std::uint64_t bit = std::uint64_t{1} << i;
    auto mark = [&](char c, std::uint64_t (&table)[256]) {
      table[static_cast<unsigned char>(c)] |= bit;
      if (t.ignoreCase && IsAsciiLetter(c)) {
        table[static_cast<unsigned char>(AsciiLowerChar(c))] |= bit;
        table[static_cast<unsigned char>(AsciiUpperChar(c))] |= bit;
      }
    };
    mark(t.text[0], firsts_);
    for (std::size_t k = 1; k < t.text.size(); ++k) mark(t.text[k], inner_);
    if (t.text.size() == 1) {
      single_ |= bit;
      for (std::uint64_t& m : seconds_) m |= bit;
    } else {
      mark(t.text[1], seconds_);
    }
    if (t.text.size() <= 2) {
      short_ |= bit;
      for (std::uint64_t& m : thirds_) m |= bit;
    } else {
      mark(t.text[2], thirds_);
    }
    all_ |= bit;
  }
  for (int c = 0; c < 256; ++c)
    if (firsts_[c] != 0) starts_.push_back(static_cast<char>(c));
}

std::uint64_t TagScan::MayForm(std::string_view inserted) const {
  if (inserted.empty()) return all_;
  std::uint64_t may = 0;
  // an occurrence that begins inside the inserted text
  for (const char c : inserted) may |= firsts_[static_cast<unsigned char>(c)];
  // one that begins before it and takes in its first bytes: inserted begins
  // with what follows some place of the tag after its first byte
  std::uint64_t inner = inner_[static_cast<unsigned char>(inserted[0])] & ~may;
  while (inner != 0) {
    const int k = __builtin_ctzll(inner);
    inner &= inner - 1;
    const Tag& t = tags_[static_cast<std::size_t>(k)];
    const char first = t.ignoreCase ? AsciiLowerChar(inserted[0]) : inserted[0];
    for (std::size_t at = 1; at < t.text.size(); ++at) {
      if ((t.ignoreCase ? AsciiLowerChar(t.text[at]) : t.text[at]) != first) continue;
      const std::string_view rest = t.text.substr(at);
      const std::size_t n = std::min(rest.size(), inserted.size());
      if (SameBytes(inserted.data(), rest.substr(0, n), t.ignoreCase)) {
        may |= std::uint64_t{1} << k;
        break;
      }
    }
  }
  return may;
}

std::uint64_t TagScan::Scan(std::string_view text) const {
  std::uint64_t found = 0;
  const char* const begin = text.data();
  const std::size_t size = text.size();
  // the tags that may begin at a place, and whether one of them does
  auto at = [&](std::size_t i) {
    std::uint64_t candidates = firsts_[static_cast<unsigned char>(begin[i])] & ~found &
                               (i + 1 < size ? seconds_[static_cast<unsigned char>(begin[i + 1])] : single_) &
                               (i + 2 < size ? thirds_[static_cast<unsigned char>(begin[i + 2])] : short_);
    while (candidates != 0) {
      const int k = __builtin_ctzll(candidates);
      candidates &= candidates - 1;
      const Tag& t = tags_[static_cast<std::size_t>(k)];
      if (t.text.size() <= size - i && SameBytes(begin + i, t.text, t.ignoreCase)) found |= std::uint64_t{1} << k;
    }
  };
  // Each first byte from one of its places to the next while they are few;
  // once one is frequent, all at once in sixteen-byte steps from the start.
  bool frequent = false;
  for (const char start : starts_) {
    const std::uint64_t mine = firsts_[static_cast<unsigned char>(start)];
    int misses = 0;
    for (std::size_t from = 0; from < size && (found & mine) != mine;) {
      const void* hit = std::memchr(begin + from, start, size - from);
      if (!hit) break;
      const std::size_t place = static_cast<std::size_t>(static_cast<const char*>(hit) - begin);
      const std::uint64_t before = found;
      at(place);
      if (found == before && ++misses >= kSparseMisses) {
        frequent = true;
        break;
      }
      from = place + 1;
    }
    if (frequent || found == all_) break;
  }
  if (!frequent) return found;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (starts_.size() <= 4) {
    __m128i first[4];
    for (std::size_t s = 0; s < 4; ++s) first[s] = _mm_set1_epi8(starts_[s < starts_.size() ? s : 0]);
    for (; i + 16 <= size && found != all_; i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
      const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, first[0]), _mm_cmpeq_epi8(bytes, first[1])),
                                        _mm_or_si128(_mm_cmpeq_epi8(bytes, first[2]), _mm_cmpeq_epi8(bytes, first[3])));
      for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1)
        at(i + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; i < size && found != all_; ++i) at(i);
  return found;
}

}  // namespace vek::text
