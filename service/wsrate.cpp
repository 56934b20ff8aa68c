/*
 * Decides per user whether a message is taken or refused: Take refills the bucket for the time
 * since it was last filled, then spends one token. Refusals are counted in the bucket and handed
 * out with the next one due for the log. PruneLocked runs inside Take, under its lock.
 */
#include "service/wsrate.h"

#include <algorithm>
#include <chrono>

namespace vek {

namespace {

double Seconds(clock::TimePoint from, clock::TimePoint to) {
  return std::max(0.0, std::chrono::duration<double>(to - from).count());
}

}  // namespace

WsRate::Taken WsRate::Take(const std::string& user, Limit limit, clock::TimePoint now) {
  if (limit.perSecond <= 0) return {};
  const double burst = std::max(1.0, limit.burst);
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(user);
  if (it == buckets_.end()) {
    if (buckets_.size() >= kUsers) PruneLocked(limit, now);
    it = buckets_.emplace(user, Bucket{burst, now, {}, false, 0}).first;
  }
  Bucket& b = it->second;
  // With 2 per second and burst 5, a bucket at 0.5 holds 2.5 after one second: the message is
  // taken and 1.5 remain.
  b.tokens = std::min(burst, b.tokens + Seconds(b.filled, now) * limit.perSecond);
  b.filled = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return {};
  }
  Taken t{false, false, 0};
  ++b.refused;
  if (!b.everLogged || now - b.logged >= std::chrono::seconds(1)) {
    t.log = true;
    t.refused = b.refused;
    b.refused = 0;
    b.logged = now;
    b.everLogged = true;
  }
  return t;
}

void WsRate::PruneLocked(Limit limit, clock::TimePoint now) {
  const double burst = std::max(1.0, limit.burst);
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    const Bucket& b = it->second;
    // A bucket full again holds what a new one would, so erasing it gives the user no extra
    // tokens.
    if (b.tokens + Seconds(b.filled, now) * limit.perSecond >= burst)
      it = buckets_.erase(it);
    else
      ++it;
  }
}

}  // namespace vek
