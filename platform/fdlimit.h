// The process's limit of open files (RLIMIT_NOFILE): every connection of
// the web server holds one descriptor.
#pragma once

#include <cstdint>

namespace vek {

struct OpenFileLimit {
  std::uint64_t soft = 0;  // in force after the call
  std::uint64_t hard = 0;
  bool enough = false;     // soft is at least what was asked for
};

// Raises the soft limit to needed, up to the hard limit; a soft limit above
// needed is left as it is.
OpenFileLimit RaiseOpenFileLimit(std::uint64_t needed);

}  // namespace vek
