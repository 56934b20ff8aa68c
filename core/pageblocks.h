// The block passes of the page engine ({if}, {nobr}, {stop}): again and
// again the first block from an opening tag to the next closing tag (case
// ignored) is turned into its replacement, and every occurrence of that
// block in the page is replaced by it.
//
// Done literally, every step searches and copies the whole page, which on a
// list of thousands of rows with a block in each costs rows x page. Where
// the text allows it, ExpandBlocks does the same work in one pass from left
// to right, remembering the replacement of every block text it has met: no
// opening tag inside a block, every block closed, and no tag made anew
// where a replacement meets its neighbours. Otherwise it goes step by step.
// Both roads give the same text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vek {

// The replacement of one block; nullopt ends the pass, leaving this block
// and every later one as they are.
using BlockReplacement = std::function<std::optional<std::string>(const std::string& block)>;

struct BlockPass {
  std::string_view open;
  std::string_view close;
  int limit = 5001;  // steps at most
  // The pass goes on only while the text still holds a closing tag too.
  bool needsClose = true;
};

std::string ExpandBlocks(std::string text, const BlockPass& pass, const BlockReplacement& replace);

// The two roads on their own, for the tests that hold one against the other:
// step by step, and the one pass, false with the text untouched where the
// text does not allow it. The one pass changes the text where it lies when
// no replacement is longer than the blocks before it make room for, so
// that a page of megabytes is not held twice.
std::string ExpandBlocksStepwise(std::string text, const BlockPass& pass, const BlockReplacement& replace);
bool ExpandBlocksInOnePass(std::string& text, const BlockPass& pass, const BlockReplacement& replace);

}  // namespace vek
