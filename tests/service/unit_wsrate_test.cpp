// The rate of one user's WebSocket messages: a token bucket per user whose
// refusals are to be logged once a second at most.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "service/wsrate.h"

namespace {

using std::chrono::milliseconds;
using vek::WsRate;

TEST(WsRate, BurstThenRatePerUserRefusalsLoggedOnceASecond) {
  WsRate rate;
  const WsRate::Limit limit{10, 5};
  const auto t0 = vek::clock::TimePoint{} + std::chrono::hours(1000);
  int taken = 0;
  for (int i = 0; i < 5; ++i) taken += rate.Take("u", limit, t0).taken;
  EXPECT_EQ(taken, 5);
  const WsRate::Taken first = rate.Take("u", limit, t0);
  EXPECT_FALSE(first.taken);
  EXPECT_TRUE(first.log);
  EXPECT_EQ(first.refused, 1u);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(rate.Take("u", limit, t0 + milliseconds(50)).log);
  EXPECT_TRUE(rate.Take("v", limit, t0).taken);  // another user has a bucket of its own
  // 100 ms give one message; a second after the last line the next refusal
  // is logged with those since.
  EXPECT_TRUE(rate.Take("u", limit, t0 + milliseconds(150)).taken);
  EXPECT_FALSE(rate.Take("u", limit, t0 + milliseconds(150)).taken);
  const WsRate::Taken later = rate.Take("u", limit, t0 + milliseconds(1000));
  EXPECT_TRUE(later.taken);  // refilled meanwhile, up to the burst
  bool logged = false;
  std::size_t refused = 0;
  for (int i = 0; i < 5 && !logged; ++i) {
    const WsRate::Taken t = rate.Take("u", limit, t0 + milliseconds(1000));
    logged = t.log;
    refused = t.refused;
  }
  EXPECT_TRUE(logged);
  EXPECT_EQ(refused, 11u);  // 9 + 1 before, this one
  // A long rest fills the bucket up to the burst, not beyond.
  taken = 0;
  for (int i = 0; i < 20; ++i) taken += rate.Take("u", limit, t0 + std::chrono::hours(1)).taken;
  EXPECT_EQ(taken, 5);
  EXPECT_TRUE(rate.Take("x", WsRate::Limit{}, t0).taken);  // no limit
}

}  // namespace
