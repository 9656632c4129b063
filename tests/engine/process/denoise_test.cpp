// Noise reduction on generated hiss: which samples are filtered, which frames teach the noise
// spectrum, and how the lowering of the noise floor is measured.

#include "engine/process/denoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/signals.h"

namespace {

TEST(Denoise, WhatComesBackUnchanged) {
  struct Case {
    const char* name;
    std::vector<float> x;
  };
  const Case cases[] = {
      {"one sample short", test_signals::noise(8191, 0.05, 3)},
      {"digital silence", std::vector<float>(20000, 0.0f)},
  };
  for (const Case& c : cases) {
    const process::Denoised d = process::denoise({c.x}, 1.0f);
    EXPECT_EQ(d.channels, std::vector<std::vector<float>>{c.x}) << c.name;
    EXPECT_EQ(d.reduction_db, 0.0f) << c.name;
  }
}

TEST(Denoise, TheTailAndTheWindowEdgeKeepTheInput) {
  // 8192 + 300 samples: 13 whole frames; the 300 after the last frame are never covered.
  const std::vector<float> x = test_signals::noise(8492, 0.05, 5);
  const process::Denoised d = process::denoise({x, x}, 1.0f);
  ASSERT_EQ(d.channels.size(), 2u);
  for (const auto& y : d.channels) {
    ASSERT_EQ(y.size(), x.size());
    EXPECT_EQ(y[0], x[0]);  // under the first window's zero only
    for (std::size_t t = 8192; t < x.size(); ++t) ASSERT_EQ(y[t], x[t]) << t;
    EXPECT_NE(y[4096], x[4096]);
  }
  EXPECT_GT(d.reduction_db, 0.0f);
}

TEST(Denoise, QuietNoiseIsNotTakenForSilence) {
  // A windowed frame of this hiss sums to about 3e-11 in time but 3e-8 over its spectrum,
  // which is above the silence threshold, so it is filtered.
  const std::vector<float> x = test_signals::noise(16384, 3e-7, 9);
  const process::Denoised d = process::denoise({x}, 1.0f);
  EXPECT_NE(d.channels.front(), x);
}

TEST(Denoise, DigitalSilenceDoesNotHideTheReduction) {
  // An eighth of the clip is digital silence; the noise floor is measured on the rest.
  std::vector<float> x = test_signals::noise(48000 * 2, 0.05, 11);
  std::fill(x.begin(), x.begin() + 12000, 0.0f);
  const process::Denoised d = process::denoise({x}, 1.0f);
  EXPECT_GT(d.reduction_db, 6.0f);
}

}  // namespace
