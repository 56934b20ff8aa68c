// Memory given back after large answers, measured: blocks freed between
// blocks that stay do not leave the process by themselves; once a large
// answer has been reported freed, the trim gives their pages back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/memorytrim.h"
#include "support/skip.h"

namespace {

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

bool WaitFor(const std::function<bool()>& done) {
  // a hang guard only: the trim comes within a second as a rule
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// AddressSanitizer brings an allocator of its own that keeps freed blocks
// in quarantine; the C library's trim has nothing to give back there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif

TEST(MemoryTrim, FreedPagesGoBackAfterALargeAnswer) {
  if (kOwnAllocator) VEK_SKIP("the sanitizer's allocator replaces the C library's");
  // 96 MiB in 32 KiB blocks, each followed by a small block that stays, so
  // the heap cannot shrink from its end.
  constexpr std::size_t kBlock = 32 * 1024;
  constexpr std::size_t kBlocks = 96 * 1024 * 1024 / kBlock;
  std::vector<char*> big, stay;
  big.reserve(kBlocks);
  stay.reserve(kBlocks);
  for (std::size_t i = 0; i < kBlocks; ++i) {
    big.push_back(static_cast<char*>(std::malloc(kBlock)));
    std::memset(big.back(), 1, kBlock);
    stay.push_back(static_cast<char*>(std::malloc(16)));
  }
  const long full = ResidentKiB();
  for (char* p : big) std::free(p);
  const long freed = ResidentKiB();
  EXPECT_GT(freed, full - 24 * 1024) << "the allocator gave the pages back by itself";

  const std::size_t before = vek::memory::TrimCount();
  { vek::memory::FreedMark answer(vek::memory::kLargeAnswer); }
  ASSERT_TRUE(WaitFor([&] { return vek::memory::TrimCount() > before; }));
  EXPECT_LT(ResidentKiB(), freed - 60 * 1024);
  for (char* p : stay) std::free(p);
}

// A large answer built twice on a thread of its own (an arena of its own):
// left to itself the C library keeps the second one's pages at the end of
// that arena after the first one raised its threshold, for good and out of
// malloc_trim's reach; with the thresholds fixed both go back when freed.
TEST(MemoryTrim, LargeBlocksOfAThreadGoBackWhenFreed) {
  if (kOwnAllocator) VEK_SKIP("the sanitizer's allocator replaces the C library's");
  vek::memory::FixAllocatorThresholds();
  constexpr std::size_t kAnswer = 24u << 20;
  long before = 0, held = 0, after = 0;
  std::thread worker([&] {
    std::free(std::malloc(64));  // the thread's arena
    before = ResidentKiB();
    for (int round = 0; round < 2; ++round) {
      char* answer = static_cast<char*>(std::malloc(kAnswer));
      std::memset(answer, 1, kAnswer);
      asm volatile("" : : "r"(answer) : "memory");  // the pages are written
      held = ResidentKiB();
      std::free(answer);
    }
    after = ResidentKiB();
  });
  worker.join();
  EXPECT_GT(held, before + 20 * 1024);
  EXPECT_LT(after, before + 8 * 1024) << "the second answer's pages stayed";
}

TEST(MemoryTrim, SmallAnswersTrimOnceTheyComeToEnough) {
  const std::size_t before = vek::memory::TrimCount();
  for (std::size_t n = 0; n < vek::memory::kManyAnswers / (256 * 1024) + 1; ++n)
    vek::memory::FreedMark answer(256 * 1024);
  ASSERT_TRUE(WaitFor([&] { return vek::memory::TrimCount() > before; }));
}

}  // namespace
