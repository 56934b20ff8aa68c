/*
 * Cuts tagged blocks out of a text and stripes report rows, returning copies. ExtractTagBlock
 * ignores case and TextBetween does not, so a caller chaining them has to bring the block to the
 * case of its tags first.
 */
#include "core/tagblocks.h"

#include "platform/text.h"

namespace vek {

std::string ExtractTagBlock(std::string_view text, std::string_view openTag,
                            std::string_view closeTag) {
  std::size_t start = text::FindNoCase(text, openTag);
  if (start == std::string_view::npos) start = 0;
  std::string_view rest = text.substr(start);
  std::size_t close = text::FindNoCase(rest, closeTag);
  if (close == std::string_view::npos) {
    // For "{/inc}" this keeps at most 5 characters; substr shortens the count when fewer are left.
    std::size_t n = closeTag.empty() ? 0 : closeTag.size() - 1;
    return std::string(rest.substr(0, n));
  }
  return std::string(rest.substr(0, close + closeTag.size()));
}

std::string TextBetween(std::string_view text, std::string_view openTag,
                        std::string_view closeTag) {
  std::size_t open = text.find(openTag);
  std::size_t from;
  if (open == std::string_view::npos) {
    // the 1-based position equal to the tag's length
    from = openTag.empty() ? 0 : openTag.size() - 1;
  } else {
    from = open + openTag.size();
  }
  // The start can lie beyond a short text without the opening tag, and substr would throw there.
  if (from > text.size()) return {};
  std::string_view after = text.substr(from);
  std::size_t close = after.find(closeTag);
  if (close == std::string_view::npos) return {};
  return std::string(after.substr(0, close));
}

std::string StripeRows(std::string_view text) {
  static constexpr std::string_view kMarker = "{STRIPPED}";
  static constexpr std::string_view kGrey = " background: #E9E9E9;";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  int handled = 0;
  // After 5001 markers the loop ends and the rest is copied with its markers.
  while (handled < 5001) {
    std::size_t at = text.find(kMarker, pos);
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    // The count starts at 0, so an odd value means the second, fourth and later even markers.
    if (handled % 2 == 1) out.append(kGrey);
    pos = at + kMarker.size();
    ++handled;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace vek
