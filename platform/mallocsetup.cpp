/*
 * Pins glibc's mmap and trim thresholds through mallopt to the header's two constants.
 */
#include "platform/mallocsetup.h"

#include <malloc.h>

namespace vek::memory {

void SetUpAllocator() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kMmapThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kTrimThreshold));
}

}  // namespace vek::memory
