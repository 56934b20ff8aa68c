#include "documents/reportengine_scan.h"

#include <vector>

#include "platform/text.h"

namespace vek::protokoll {

namespace {

// The text in pieces: as written (scanned) or inserted (never scanned).
struct Piece {
  std::string text;
  bool inserted = false;
};

// Splits the written piece at index k around each occurrence of tag at or
// after from (left to right, not overlapping), putting value in its place.
// Returns the number of pieces that took its place (0 when the tag does not
// occur there); the first inserted value is then the piece at k + 1.
std::size_t PlaceValue(std::vector<Piece>& pieces, std::size_t k, std::size_t from, const std::string& tag,
                       const std::string& value, bool quotedPlaces) {
  std::vector<Piece> out;
  const std::string written = pieces[k].text;
  std::string left = written.substr(0, from);
  std::size_t pos = from;
  bool placed = false;
  for (;;) {
    const std::size_t at = written.find(tag, pos);
    if (at == std::string::npos) break;
    left += written.substr(pos, at - pos);
    std::size_t end = at + tag.size();
    if (quotedPlaces && !left.empty() && left.back() == '\'' && end < written.size() && written[end] == '\'') {
      left.pop_back();
      ++end;
    }
    out.push_back({std::move(left), false});
    out.push_back({value, true});
    left.clear();
    pos = end;
    placed = true;
  }
  if (!placed) return 0;
  left += written.substr(pos);
  out.push_back({std::move(left), false});
  pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(k));
  pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(k), out.begin(), out.end());
  return out.size();
}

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
  std::vector<Piece> pieces{{std::string(text), false}};
  std::size_t k = 0;
  std::size_t from = 0;
  while (k < pieces.size()) {
    if (pieces[k].inserted) {
      ++k;
      from = 0;
      continue;
    }
    const std::string& written = pieces[k].text;
    const std::size_t open = written.find("<%", from);
    const std::size_t close = written.find("%>", from);
    if (open == std::string::npos && close == std::string::npos) {
      ++k;
      from = 0;
      continue;
    }
    if (open == std::string::npos || close == std::string::npos || close < open) break;
    const std::string tag = written.substr(open, close + 2 - open);
    const std::string v = value(tag);
    // This occurrence, then the later ones of the written pieces.
    std::size_t j = k + PlaceValue(pieces, k, open, tag, v, quotedPlaces);
    while (j < pieces.size()) {
      const std::size_t n = pieces[j].inserted ? 0 : PlaceValue(pieces, j, 0, tag, v, quotedPlaces);
      j += n ? n : 1;
    }
    k += 2;  // the written piece right after the value
    from = 0;
  }
  std::string out;
  for (const Piece& p : pieces) out += p.text;
  return out;
}

}  // namespace vek::protokoll
