// Memory given back to the system after large answers. The allocator keeps
// the pages of freed blocks for its own later use; after a page or export of
// several MiB, or many smaller ones at once, those pages would stay with the
// process for good. When such an answer is freed, or answers of that much
// together since the last trim, a thread of its own asks the allocator
// (malloc_trim) to return what is free, a moment later and at most once a
// second, so that answers in flight together cost one trim and no request
// waits for it.
#pragma once

#include <cstddef>
#include <utility>

namespace vek::memory {

// Answers from this size on are large; smaller ones lead to a trim once
// they come to kManyAnswers together.
inline constexpr std::size_t kLargeAnswer = 4u << 20;
inline constexpr std::size_t kManyAnswers = 16u << 20;

// Fixes the allocator's thresholds; called once at the start, before other
// threads run. A block from kOwnPages on gets pages of its own, given back
// to the system when it is freed. Left to itself the C library raises that
// threshold to the largest such block freed (up to 32 MiB) and from then on
// keeps up to twice as much free at the end of every thread's arena, where
// malloc_trim does not reach: after a load, each arena that had built a
// large answer held that much for good. Fixed, the end of an arena is given
// back once more than kOwnPages lie free there.
inline constexpr std::size_t kOwnPages = 128u << 10;
void FixAllocatorThresholds();

// Called when an answer's bytes have been freed.
void AnswerFreed(std::size_t bytes);

// What the trim thread calls to give free memory back: malloc_trim of the
// C library unless a program linked with another allocator sets its own
// (before the first answer).
using ReleaseFunction = void (*)();
void SetReleaseFunction(ReleaseFunction release);

// Trims done so far (for tests and benchmarks).
std::size_t TrimCount();

// Marks a body of an answer: its destruction, after the bytes it stands
// beside have gone, reports them.
class FreedMark {
 public:
  FreedMark() = default;
  explicit FreedMark(std::size_t bytes) : bytes_(bytes) {}
  FreedMark(FreedMark&& other) noexcept : bytes_(other.bytes_) { other.bytes_ = 0; }
  FreedMark& operator=(FreedMark&& other) noexcept {
    std::swap(bytes_, other.bytes_);
    return *this;
  }
  FreedMark(const FreedMark&) = delete;
  FreedMark& operator=(const FreedMark&) = delete;
  ~FreedMark() {
    if (bytes_ > 0) AnswerFreed(bytes_);
  }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace vek::memory
