// The rate at which the WebSocket channel takes the messages of one user:
// a token bucket per user (letter case folded by the caller), filled at
// perSecond up to burst. A message beyond it is refused; the refusals of a
// user are to be logged once a second at most. Guarded by its own lock.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace vek {

class WsRate {
 public:
  struct Limit {
    double perSecond = 0;  // 0: no limit
    double burst = 0;      // messages taken at once after a rest; at least 1
  };
  struct Taken {
    bool taken = true;
    // Refused, and the user's first refusal for a second: log it, with the
    // refusals since the last line logged.
    bool log = false;
    std::size_t refused = 0;
  };
  Taken Take(const std::string& user, Limit limit, clock::TimePoint now);

  // Users remembered at once; beyond, those whose buckets are full again go.
  static constexpr std::size_t kUsers = 1024;

 private:
  struct Bucket {
    double tokens = 0;
    clock::TimePoint filled;
    clock::TimePoint logged;
    bool everLogged = false;
    std::size_t refused = 0;
  };
  void PruneLocked(Limit limit, clock::TimePoint now);

  std::mutex mutex_;
  std::map<std::string, Bucket> buckets_;
};

}  // namespace vek
