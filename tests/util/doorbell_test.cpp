// The doorbell a resting stream sleeps on: a ring wakes the sleeper whenever it comes, one
// that came before the sleep is not lost, and the rest it marks ends with the next ring.
#include "engine/util/doorbell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace std::chrono;

TEST(Doorbell, ARingWakesTheSleeperAndNoneIsLost) {
  util::Doorbell bell;
  const std::uint64_t seen = bell.rings();
  // Nobody rang: the sleep ends at its deadline.
  EXPECT_FALSE(bell.wait_until(seen, steady_clock::now() + milliseconds(20)));
  // Rung before the sleep: it does not sleep at all.
  bell.ring();
  EXPECT_TRUE(bell.wait_until(seen, steady_clock::now() + seconds(60)));
  // Rung while asleep, from another thread, however the two meet.
  for (int round = 0; round < 200; ++round) {
    const std::uint64_t now = bell.rings();
    std::thread ringer([&bell, round] {
      if (round % 2 == 1) std::this_thread::sleep_for(microseconds(200));
      bell.ring();
    });
    EXPECT_TRUE(bell.wait_until(now, steady_clock::now() + seconds(60))) << round;
    ringer.join();
  }
}

TEST(Doorbell, ARestHoldsUntilTheNextRing) {
  util::StreamRest rest;
  EXPECT_EQ(rest.holds(), util::StreamRest::k_awake);
  const std::uint64_t at = rest.bell.rings();
  rest.since = at;
  EXPECT_EQ(rest.holds(), at);
  rest.bell.ring();
  EXPECT_EQ(rest.holds(), util::StreamRest::k_awake);
}

}  // namespace
