#include "documents/reportengine_scan.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace vek::protokoll {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// For every position the first one at or after it where the two characters
// begin (kNone when there is none).
std::vector<std::size_t> NextPair(std::string_view text, char a, char b) {
  std::vector<std::size_t> next(text.size() + 1, kNone);
  for (std::size_t i = text.size(); i-- > 0;)
    next[i] = i + 1 < text.size() && text[i] == a && text[i + 1] == b ? i : next[i + 1];
  return next;
}

// The text of the scan: the written text with the places a value took. A
// place is kept by its first position; places never overlap, and text in
// them is never scanned again.
class ScanText {
 public:
  ScanText(std::string_view text, bool quotedPlaces)
      : text_(text), quoted_(quotedPlaces), open_(NextPair(text, '<', '%')), close_(NextPair(text, '%', '>')) {
    IndexTags();
  }

  std::string Run(const std::function<std::string(const std::string&)>& value) {
    std::size_t pos = 0;
    for (;;) {
      // The written piece from pos to the next place (or the end).
      const auto next = places_.lower_bound(pos);
      const std::size_t end = next == places_.end() ? text_.size() : next->first;
      const std::size_t open = Within(open_[pos], end);
      const std::size_t close = Within(close_[pos], end);
      if (open == kNone && close == kNone) {
        if (next == places_.end()) break;
        pos = next->second.end;
        continue;
      }
      if (open == kNone || close == kNone || close < open) break;
      const std::string tag(text_.substr(open, close + 2 - open));
      values_.push_back(value(tag));
      pos = PlaceValue(open, tag);
    }
    std::string out;
    std::size_t from = 0;
    for (const auto& [start, place] : places_) {
      out.append(text_.substr(from, start - from));
      out += values_[place.value];
      from = place.end;
    }
    out.append(text_.substr(from));
    return out;
  }

 private:
  struct Place {
    std::size_t end;
    std::size_t value;
  };
  struct Key {
    std::size_t length;
    std::uint64_t hash;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return static_cast<std::size_t>(k.hash ^ (k.length * 0x9E3779B97F4A7C15ull)); }
  };

  // A pair that lies wholly before end, or kNone.
  static std::size_t Within(std::size_t at, std::size_t end) { return at != kNone && at + 2 <= end ? at : kNone; }

  // The tag that would be read at a "<%": through the first "%>" after it.
  std::size_t TagEnd(std::size_t open) const {
    const std::size_t close = close_[open + 1];
    return close == kNone ? kNone : close + 2;
  }

  // Every "<%" by the tag that begins there (a tag that occurs in the
  // written text at a position is the tag read there), so that the later
  // occurrences of a tag are found without searching the text again. Tags
  // are keyed by length and a hash of their text taken from prefix hashes,
  // so nested tags ("<%<%<%...%>") cost no more than their positions; the
  // text itself is compared when a value is placed.
  void IndexTags() {
    prefix_.assign(text_.size() + 1, 0);
    power_.assign(text_.size() + 1, 1);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      prefix_[i + 1] = MulMod(prefix_[i], kBase) + static_cast<unsigned char>(text_[i]) + 1;
      if (prefix_[i + 1] >= kModulus) prefix_[i + 1] -= kModulus;
      power_[i + 1] = MulMod(power_[i], kBase);
    }
    for (std::size_t p = open_[0]; p != kNone; p = open_[p + 1]) {
      const std::size_t end = TagEnd(p);
      if (end == kNone) break;  // no "%>" after this one, nor after later ones
      byTag_[KeyAt(p, end - p)].push_back(p);
    }
  }

  Key KeyAt(std::size_t p, std::size_t length) const {
    const std::uint64_t h = (prefix_[p + length] + kModulus - MulMod(prefix_[p], power_[length])) % kModulus;
    return Key{length, h};
  }

  static constexpr std::uint64_t kModulus = (std::uint64_t{1} << 61) - 1;
  static constexpr std::uint64_t kBase = 1000003;
  static std::uint64_t MulMod(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    std::uint64_t r = static_cast<std::uint64_t>(m & kModulus) + static_cast<std::uint64_t>(m >> 61);
    return r >= kModulus ? r - kModulus : r;
  }

  bool Free(std::size_t from, std::size_t to) const {
    auto it = places_.upper_bound(from);
    if (it != places_.begin() && std::prev(it)->second.end > from) return false;
    return it == places_.end() || it->first >= to;
  }

  // The tag's value at its first position and at every later one where it
  // lies in written text, left to right; a pair of single quotes directly
  // around an occurrence goes with it when quoted places are asked for.
  // Returns where the scan goes on: right after the first value.
  std::size_t PlaceValue(std::size_t first, const std::string& tag) {
    const std::vector<std::size_t>& at = byTag_.at(KeyAt(first, tag.size()));
    std::size_t goOn = kNone;
    for (auto it = std::lower_bound(at.begin(), at.end(), first); it != at.end(); ++it) {
      std::size_t from = *it;
      std::size_t to = from + tag.size();
      if (text_.compare(from, tag.size(), tag) != 0 || !Free(from, to)) continue;
      if (quoted_ && from > 0 && text_[from - 1] == '\'' && to < text_.size() && text_[to] == '\'' &&
          Free(from - 1, from) && Free(to, to + 1)) {
        --from;
        ++to;
      }
      places_.emplace(from, Place{to, values_.size() - 1});
      if (goOn == kNone) goOn = to;
    }
    return goOn;
  }

  std::string_view text_;
  bool quoted_;
  std::vector<std::size_t> open_, close_;
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> byTag_;
  std::vector<std::uint64_t> prefix_, power_;
  std::map<std::size_t, Place> places_;
  std::vector<std::string> values_;
};

}  // namespace

std::string ReplaceEinsatzNummer(std::string_view text, std::int32_t number) {
  static constexpr std::string_view kTag = "<%EINSATZNUMMER%>";
  const std::string digits = std::to_string(number);
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text::FindNoCase(text, kTag, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out += digits;
    pos = at + kTag.size();
  }
  out.append(text.substr(pos));
  return out;
}

std::string ScanTags(std::string_view text, const std::function<std::string(const std::string&)>& value,
                     bool quotedPlaces) {
  return ScanText(text, quotedPlaces).Run(value);
}

}  // namespace vek::protokoll
