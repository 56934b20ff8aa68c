// The text of a prepared statement's rows as they are read off the
// connection: blocks that grow in size up to a limit, each row in one
// block, none moved once written. A large result is so held without a
// buffer that doubles while it grows (old and new at once) and with at
// most one block not filled.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace vek::detail {

class RowStore {
 public:
  static constexpr std::size_t kFirstBlock = 2 * 1024;
  static constexpr std::size_t kLargestBlock = 256 * 1024;

  // Room for at least n bytes in one piece, from where the next write goes.
  char* Room(std::size_t n) {
    if (fill_ && static_cast<std::size_t>(end_ - fill_) >= n) return fill_;
    if (used_ < blocks_.size() && blocks_[used_].size >= n) {
      fill_ = blocks_[used_].data.get();  // a block kept for the next rows
    } else {
      const std::size_t next = blocks_.empty() ? kFirstBlock
                                               : std::min(kLargestBlock, blocks_.back().size * 2);
      const std::size_t size = std::max(next, n);
      blocks_.resize(used_);
      blocks_.push_back(Block{std::make_unique<char[]>(size), size});
      fill_ = blocks_.back().data.get();
    }
    end_ = fill_ + blocks_[used_].size;
    ++used_;
    return fill_;
  }
  // The bytes written from Room's place on are taken (at most what it gave).
  void Take(std::size_t n) { fill_ += n; }
  // Forgets every row; the first block stays for the next ones when
  // keepFirst is set.
  void Clear(bool keepFirst) {
    if (!keepFirst || blocks_.size() > 1) blocks_.resize(keepFirst ? 1 : 0);
    if (!keepFirst) blocks_.shrink_to_fit();
    used_ = 0;
    fill_ = end_ = nullptr;
  }

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    std::size_t size;
  };
  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // blocks written to
  char* fill_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace vek::detail
