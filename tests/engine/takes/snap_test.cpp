// Settling a boundary on a quiet zero crossing of the outgoing take.

#include "engine/takes/snap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/takes/take_group.h"
#include "tests/support/rate.h"

namespace takes::score {
namespace {

using test_support::k_rate;

TEST(SnapZero, MovesToTheNearestCrossingWithin6ms) {
  auto sine = std::make_shared<graph::AudioSource>();
  sine->channels.resize(1);
  for (int i = 0; i < 48000; ++i)
    sine->channels[0].push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 100 * i / k_rate)));
  const graph::AudioTable assets{{"s", sine}};
  TakeGroup g;
  for (int k = 0; k < 2; ++k) {
    Take t;
    t.asset = k == 0 ? std::optional<std::string>("s") : std::nullopt;
    t.length = 1.0;
    g.takes.push_back(t);
  }
  fix(g);
  // Upward crossings every 10 ms, downward ones between: 0.502 is 2 ms from 0.500.
  EXPECT_NEAR(snap_zero(g, assets, 0, 1, k_rate, 0.502), 0.500, 1.5 / k_rate);
  EXPECT_NEAR(snap_zero(g, assets, 0, 1, k_rate, 0.5045), 0.505, 1.5 / k_rate);
  EXPECT_EQ(snap_zero(g, assets, 0, 1, k_rate, 0.0), 0.0);
  EXPECT_EQ(snap_zero(g, assets, 0, 1, k_rate, 1.0), 1.0);
  const double early = snap_zero(g, assets, 0, 1, k_rate, 0.003);
  EXPECT_GE(early, 0.0);
  EXPECT_LE(early, 0.009);
}

}  // namespace
}  // namespace takes::score
