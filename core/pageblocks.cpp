#include "core/pageblocks.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/pagetext.h"
#include "core/tagblocks.h"
#include "platform/text.h"

namespace vek {

namespace {

std::size_t CountNoCase(std::string_view text, std::string_view tag) {
  std::size_t n = 0;
  for (std::size_t at = text::FindNoCase(text, tag); at != std::string_view::npos;
       at = text::FindNoCase(text, tag, at + tag.size()))
    ++n;
  return n;
}

// A block's text with A-Z folded, eight bytes at a time: the blocks of a
// list of rows are hashed without a lowered copy of each.
std::uint64_t FoldWord(std::uint64_t x) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  const std::uint64_t low7 = x & ~kHigh;
  const std::uint64_t fromA = low7 + kOnes * (0x80 - 'A');      // high bit: >= 'A'
  const std::uint64_t pastZ = low7 + kOnes * (0x80 - 'Z' - 1);  // high bit: > 'Z'
  const std::uint64_t upper = fromA & ~pastZ & ~x & kHigh;
  return x | (upper >> 2);
}

struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      h = (h ^ FoldWord(w)) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    if (i < s.size()) {
      std::uint64_t w = 0;
      std::memcpy(&w, s.data() + i, s.size() - i);
      h = (h ^ FoldWord(w)) * 0xC4CEB9FE1A85EC53ull;
    }
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
};

struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return text::SameTextAscii(a, b); }
};

// The bytes tags begin with (both cases of a letter): a piece of a page
// without any of them holds no tag and begins none.
class TagStarts {
 public:
  TagStarts(std::string_view a, std::string_view b) {
    for (const char c : {a[0], b[0]})
      for (const char v : {text::AsciiLowerChar(c), text::AsciiUpperChar(c)})
        if (std::memchr(bytes_, v, count_) == nullptr) bytes_[count_++] = v;
  }
  bool In(std::string_view piece) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (std::memchr(piece.data(), bytes_[i], piece.size()) != nullptr) return true;
    return false;
  }

 private:
  char bytes_[4] = {};
  std::size_t count_ = 0;
};

// The non-overlapping places of a tag, left to right, in a text given piece
// by piece: the count CountNoCase gives for the pieces joined, without
// joining them.
class TagCounter {
 public:
  explicit TagCounter(std::string_view tag) : tag_(tag) {}

  // mayBegin: false when no byte of the piece begins a tag (TagStarts)
  void Add(std::string_view piece, bool mayBegin) {
    const std::size_t m = tag_.size();
    // (most pieces of a page hold no character a tag begins with)
    if (tail_.empty() && !mayBegin) return;
    std::size_t from = 0;  // where the search of the piece begins
    if (!tail_.empty()) {
      // places that begin in what is left of the pieces before
      std::string joined = tail_;
      joined.append(piece.substr(0, std::min(piece.size(), m - 1)));
      std::size_t pos = 0;
      for (std::size_t at = text::FindNoCase(joined, tag_); at != std::string_view::npos && at < tail_.size();
           at = text::FindNoCase(joined, tag_, pos)) {
        ++count_;
        pos = at + m;
      }
      if (piece.size() < m - 1) {
        // no place can lie in the piece alone; a place that begins before
        // it may still end in a later one
        tail_ = joined.substr(std::max(pos, joined.size() > m - 1 ? joined.size() - (m - 1) : 0));
        TrimTail();
        return;
      }
      from = pos > tail_.size() ? pos - tail_.size() : 0;
    }
    std::size_t end = from;
    for (std::size_t at = text::FindNoCase(piece, tag_, from); at != std::string_view::npos;
         at = text::FindNoCase(piece, tag_, at + m)) {
      ++count_;
      end = at + m;
    }
    tail_.assign(piece.substr(std::max(end, piece.size() > m - 1 ? piece.size() - (m - 1) : 0)));
    TrimTail();
  }

  std::size_t count() const { return count_; }

 private:
  // Bytes before the first that could begin a tag begin none.
  void TrimTail() {
    const std::size_t first = text::FindNoCase(tail_, tag_.substr(0, 1));
    tail_.erase(0, first == std::string_view::npos ? tail_.size() : first);
  }

  std::string_view tag_;
  // The last bytes after the last place, fewer than the tag's, from the
  // first that could begin one.
  std::string tail_;
  std::size_t count_ = 0;
};

// One block of the text and what takes its place.
struct Piece {
  std::uint32_t open;   // the block in the text
  std::uint32_t end;
  std::int32_t replacement;  // index of the replacement; -1: the block stays
};

}  // namespace

std::string ExpandBlocksStepwise(std::string text, const BlockPass& pass, const BlockReplacement& replace) {
  for (int n = 0; n < pass.limit && ContainsText(text, pass.open) &&
                  (!pass.needsClose || ContainsText(text, pass.close));
       ++n) {
    const std::string block = ExtractTagBlock(text, pass.open, pass.close);
    const std::optional<std::string> replacement = replace(block);
    if (!replacement) break;
    text = ReplaceAllText(block, *replacement, text);
  }
  return text;
}

bool ExpandBlocksInOnePass(std::string& text, const BlockPass& pass, const BlockReplacement& replace) {
  if (pass.open.empty() || pass.close.empty() || text.size() > UINT32_MAX) return false;
  // First the blocks are found and their replacements made, the text left
  // as it is; the text is changed only once the one pass is known to hold.
  std::vector<Piece> pieces;
  std::vector<std::string> replacements;
  std::unordered_map<std::string_view, std::int32_t, NoCaseHash, NoCaseEqual> done;  // block -> replacement
  TagCounter opens(pass.open), closes(pass.close);
  const TagStarts starts(pass.open, pass.close);
  bool stopped = pass.limit <= 0;
  int steps = 0;
  std::size_t kept = 0;         // blocks left as they are
  std::size_t looseCloses = 0;  // closing tags outside blocks
  std::size_t size = 0;         // of the new text
  bool inPlace = true;          // no piece of the new text lies beyond its place in the old
  const std::string_view all(text);
  std::size_t pos = 0;
  std::size_t nextOpen = text::FindNoCase(all, pass.open);  // the first opening tag from pos on
  while (true) {
    const std::size_t open = nextOpen;
    const std::string_view plain = all.substr(pos, open == std::string_view::npos ? all.size() - pos : open - pos);
    const bool plainMayHold = starts.In(plain);
    if (plainMayHold) looseCloses += CountNoCase(plain, pass.close);
    opens.Add(plain, plainMayHold);
    closes.Add(plain, plainMayHold);
    size += plain.size();
    if (open == std::string_view::npos) break;
    const std::size_t close = text::FindNoCase(all, pass.close, open);
    if (close == std::string_view::npos) return false;  // an open block
    const std::size_t inner = text::FindNoCase(all, pass.open, open + 1);
    if (inner != std::string_view::npos && inner < close) return false;  // a block in a block
    const std::size_t end = close + pass.close.size();
    // the next block's opening tag, unless it began inside the closing one
    nextOpen = inner == std::string_view::npos || inner >= end ? inner : text::FindNoCase(all, pass.open, end);
    const std::string_view block = all.substr(open, end - open);
    std::int32_t index = -1;
    if (auto seen = done.find(block); seen != done.end()) {
      index = seen->second;
    } else if (!stopped) {
      if (std::optional<std::string> replacement = replace(std::string(block))) {
        index = static_cast<std::int32_t>(replacements.size());
        replacements.push_back(std::move(*replacement));
        done.emplace(block, index);
        if (++steps >= pass.limit) stopped = true;
      } else {
        stopped = true;
      }
    }
    const std::string_view instead = index < 0 ? block : std::string_view(replacements[index]);
    if (index < 0) ++kept;
    const bool insteadMayHold = index < 0 || starts.In(instead);  // (a kept block holds its tags)
    opens.Add(instead, insteadMayHold);
    closes.Add(instead, insteadMayHold);
    size += instead.size();
    if (size > end) inPlace = false;
    pieces.push_back({static_cast<std::uint32_t>(open), static_cast<std::uint32_t>(end), index});
    pos = end;
  }
  // Tags in a replacement, or made where texts meet, would be met again by
  // the steps: the one pass does not hold for this text.
  if (opens.count() != kept || closes.count() != kept + looseCloses) return false;

  // The new text: where it lies, when no piece moves to the right (blocks
  // whose replacements are no longer than they), else made anew.
  std::string made;
  if (!inPlace) made.reserve(size);
  char* const base = text.data();
  std::size_t to = 0;
  std::size_t from = 0;
  auto put = [&](const char* bytes, std::size_t n) {
    if (!inPlace) {
      made.append(bytes, n);
    } else if (n > 0 && bytes != base + to) {
      std::memmove(base + to, bytes, n);
    }
    to += n;
  };
  for (const Piece& piece : pieces) {
    put(base + from, piece.open - from);
    if (piece.replacement < 0) {
      put(base + piece.open, piece.end - piece.open);
    } else {
      const std::string& r = replacements[piece.replacement];
      put(r.data(), r.size());
    }
    from = piece.end;
  }
  put(base + from, text.size() - from);
  if (inPlace)
    text.resize(to);
  else
    text.swap(made);
  return true;
}

std::string ExpandBlocks(std::string text, const BlockPass& pass, const BlockReplacement& replace) {
  if (ExpandBlocksInOnePass(text, pass, replace)) return text;
  return ExpandBlocksStepwise(std::move(text), pass, replace);
}

}  // namespace vek
