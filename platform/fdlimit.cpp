/*
 * Raises the process's soft limit on open files towards a wanted number, never lowering it, and
 * reports the limits then in force.
 */
#include "platform/fdlimit.h"

#include <sys/resource.h>

namespace vek {

OpenFileLimit RaiseOpenFileLimit(std::uint64_t needed) {
  OpenFileLimit out;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return out;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    rlimit raised = limit;
    // Capped at the hard limit: needed 4096 with soft 1024 and hard 2048 gives soft 2048, and
    // `enough` stays false.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed
                          ? static_cast<rlim_t>(needed)
                          : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  out.soft = limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
  out.hard = limit.rlim_max == RLIM_INFINITY ? UINT64_MAX : limit.rlim_max;
  out.enough = out.soft >= needed;
  return out;
}

}  // namespace vek
