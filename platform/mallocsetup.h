// The allocator's thresholds, set once at the start of the service.
//
// glibc raises its mmap threshold to the size of every large block freed
// (up to 32 MiB) and its trim threshold to twice that, so after a few large
// answers the free memory of the arenas stays with the process. Fixed
// thresholds keep the blocks of an answer up to 32 MiB in the arenas and
// give free memory back from 4 MiB on (measured with bench/growth/run).
#pragma once

#include <cstddef>

namespace vek::memory {

inline constexpr std::size_t kMmapThreshold = 32u << 20;
inline constexpr std::size_t kTrimThreshold = 4u << 20;

void SetUpAllocator();

}  // namespace vek::memory
