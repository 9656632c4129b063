#include "video/lib/cuts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<double, double>>;
using ::video::cuts_from_differences;

// `count` pairs of zero difference, one per frame after the first.
Pairs still_scene(size_t count, double fps) {
  Pairs pairs;
  for (size_t i = 0; i < count; ++i) pairs.emplace_back(static_cast<double>(i + 1) / fps, 0.0);
  return pairs;
}

void set_at(Pairs& pairs, double time, double difference) {
  for (auto& pair : pairs) {
    if (std::abs(pair.first - time) < 1e-9) {
      pair.second = difference;
      return;
    }
  }
  pairs.emplace_back(time, difference);
}

TEST(CutsFromDifferences, NothingInNothingOut) { EXPECT_TRUE(cuts_from_differences({}, 25.0, 0.5).empty()); }

TEST(CutsFromDifferences, ASinglePairIsACutWhenItPassesTheThreshold) {
  struct Case {
    double difference;
    double sensitivity;
    bool cut;
  };
  const Case cases[] = {
      {0.19, 0.5, true}, {0.189, 0.5, false}, {0.3, 0.0, true}, {0.299, 0.0, false},
      {0.08, 1.0, true}, {0.079, 1.0, false}, {1.0, 0.0, true},
  };
  for (const Case& c : cases) {
    const Pairs pairs = {{2.0, c.difference}};
    EXPECT_EQ(cuts_from_differences(pairs, 25.0, c.sensitivity).size(), c.cut ? 1u : 0u)
        << "difference " << c.difference << " sensitivity " << c.sensitivity;
  }
}

TEST(CutsFromDifferences, ACutIsSnappedToTheFrameGrid) {
  Pairs pairs = still_scene(250, 25.0);
  pairs.emplace_back(4.013, 1.0);
  std::sort(pairs.begin(), pairs.end());
  const auto cuts = cuts_from_differences(pairs, 25.0, 0.5);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_DOUBLE_EQ(cuts[0], 100.0 / 25.0);
}

TEST(CutsFromDifferences, CutsCloserThanHalfASecondKeepTheEarlier) {
  struct Case {
    double first, second;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {4.0, 4.3, {4.0}},
      {4.0, 4.5, {4.0, 4.52}},  // 4.5 s is frame 112.5, snapped to 113
      // The gap is measured from the earlier cut as snapped (4.019 -> 4.0), not as found.
      {4.019, 4.51, {4.0, 4.52}},
  };
  for (const Case& c : cases) {
    Pairs pairs = still_scene(250, 25.0);
    set_at(pairs, c.first, 1.0);
    set_at(pairs, c.second, 1.0);
    std::sort(pairs.begin(), pairs.end());
    const auto cuts = cuts_from_differences(pairs, 25.0, 0.5);
    ASSERT_EQ(cuts.size(), c.expected.size()) << c.first << " and " << c.second;
    for (size_t i = 0; i < cuts.size(); ++i) EXPECT_NEAR(cuts[i], c.expected[i], 1e-9);
  }
}

TEST(CutsFromDifferences, AChangeMustStandOutAgainstTheMotionAroundIt) {
  // Fast motion: every frame differs by 0.3, one by 0.8.
  Pairs pairs;
  for (int i = 1; i <= 100; ++i) pairs.emplace_back(i / 25.0, i == 50 ? 0.8 : 0.3);
  struct Case {
    double sensitivity;
    size_t cuts;
  };
  // 0.8 < 2.75 x 0.3 + 0.02 at 0.5; 0.8 >= 1.5 x 0.3 + 0.02 at 1. Out-of-range values clamp.
  const Case cases[] = {{0.5, 0}, {1.0, 1}, {7.0, 1}, {0.0, 0}};
  for (const Case& c : cases) {
    const auto cuts = cuts_from_differences(pairs, 25.0, c.sensitivity);
    ASSERT_EQ(cuts.size(), c.cuts) << "sensitivity " << c.sensitivity;
    if (c.cuts == 1) {
      EXPECT_DOUBLE_EQ(cuts[0], 2.0);
    }
  }
}

TEST(CutsFromDifferences, SensitivityBelowZeroActsAsZero) {
  // 0.25 passes the threshold at 0.5 (0.19) but not at 0 (0.3).
  Pairs pairs = still_scene(100, 25.0);
  set_at(pairs, 2.0, 0.25);
  EXPECT_EQ(cuts_from_differences(pairs, 25.0, 0.5).size(), 1u);
  EXPECT_EQ(cuts_from_differences(pairs, 25.0, 0.0).size(), 0u);
  EXPECT_EQ(cuts_from_differences(pairs, 25.0, -3.0).size(), 0u);
}

TEST(CutsFromDifferences, TheWindowIsHalfASecondOfFramesAndAtLeastThree) {
  // A change of 0.4 with still frames closer than `busy_from` and motion of 0.15 from there on
  // (below the threshold, so never a cut itself). The neighbours' median is 0 (a cut) exactly
  // when the still frames are more than half of them, that is when the window radius
  // r < 2 (busy_from - 1); a median of 0.15 asks for 2.75 x 0.15 + 0.02 > 0.4.
  struct Case {
    double fps;
    int busy_from;
    bool cut;
  };
  const Case cases[] = {
      {5.0, 3, true},    {7.0, 3, true},   {8.0, 3, false},    {-5.0, 3, true},
      {23.0, 7, true},   {24.0, 7, false}, {25.0, 7, false},   {25.0, 8, true},
      {29.97, 8, false}, {29.97, 9, true}, {59.94, 16, false}, {59.94, 17, true},
  };
  for (const Case& c : cases) {
    const double step = c.fps > 0 ? 1.0 / c.fps : 0.04;
    Pairs pairs;
    for (int i = 0; i <= 80; ++i) {
      const int distance = std::abs(i - 40);
      const double difference = distance == 0 ? 0.4 : distance >= c.busy_from ? 0.15 : 0.0;
      pairs.emplace_back((i + 1) * step, difference);
    }
    EXPECT_EQ(cuts_from_differences(pairs, c.fps, 0.5).size(), c.cut ? 1u : 0u)
        << c.fps << " fps, busy from " << c.busy_from;
  }
}

TEST(CutsFromDifferences, WithoutAUsableRateTimesAreNotSnapped) {
  const Pairs pairs = {{1.013, 1.0}};
  for (double fps : {0.0, -25.0, std::numeric_limits<double>::quiet_NaN()}) {
    const auto cuts = cuts_from_differences(pairs, fps, 0.5);
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_DOUBLE_EQ(cuts[0], 1.013);
  }
}

}  // namespace
