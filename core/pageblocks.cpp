#include "core/pageblocks.h"

#include <unordered_map>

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

std::optional<std::string> ExpandBlocksInOnePass(std::string_view text, const BlockPass& pass,
                                                 const BlockReplacement& replace) {
  if (pass.open.empty() || pass.close.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  std::unordered_map<std::string, std::string> done;  // block in lower case -> replacement
  bool stopped = pass.limit <= 0;
  int steps = 0;
  std::size_t kept = 0;         // blocks left as they are
  std::size_t looseCloses = 0;  // closing tags outside blocks
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text::FindNoCase(text, pass.open, pos);
    const std::string_view plain = text.substr(pos, open == std::string_view::npos ? text.size() - pos : open - pos);
    looseCloses += CountNoCase(plain, pass.close);
    out.append(plain);
    if (open == std::string_view::npos) break;
    const std::size_t close = text::FindNoCase(text, pass.close, open);
    if (close == std::string_view::npos) return std::nullopt;  // an open block
    const std::size_t inner = text::FindNoCase(text, pass.open, open + 1);
    if (inner != std::string_view::npos && inner < close) return std::nullopt;  // a block in a block
    const std::size_t end = close + pass.close.size();
    const std::string_view block = text.substr(open, end - open);
    std::string key = text::AsciiLower(block);
    if (auto seen = done.find(key); seen != done.end()) {
      out.append(seen->second);
    } else if (stopped) {
      out.append(block);
      ++kept;
    } else if (std::optional<std::string> replacement = replace(std::string(block))) {
      out.append(*replacement);
      done.emplace(std::move(key), std::move(*replacement));
      if (++steps >= pass.limit) stopped = true;
    } else {
      stopped = true;
      out.append(block);
      ++kept;
    }
    pos = end;
  }
  // Tags in a replacement, or made where texts meet, would be met again by
  // the steps: the one pass does not hold for this text.
  if (CountNoCase(out, pass.open) != kept || CountNoCase(out, pass.close) != kept + looseCloses)
    return std::nullopt;
  return out;
}

std::string ExpandBlocks(std::string text, const BlockPass& pass, const BlockReplacement& replace) {
  if (std::optional<std::string> once = ExpandBlocksInOnePass(text, pass, replace)) return std::move(*once);
  return ExpandBlocksStepwise(std::move(text), pass, replace);
}

}  // namespace vek
