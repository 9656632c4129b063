// The stretch engines on generated audio: a tone keeps its pitch at any stretch, a pitch
// shift lands on its interval, lengths are exact, drum hits land on the warped grid, the
// resampler and the classifier.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "engine/analysis/transients.h"
#include "engine/stretch/classify.h"
#include "engine/stretch/pvoc.h"
#include "engine/stretch/render.h"
#include "engine/stretch/resample.h"
#include "tests/engine/stretch/measure.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using test_support::k_rate;

stretch::TimeMap linear(std::size_t from, std::size_t to) {
  return stretch::TimeMap{{{0.0, 0.0}, {static_cast<double>(from), static_cast<double>(to)}}};
}

stretch::RenderParams params(stretch::Mode mode, double pitch = 0) {
  stretch::RenderParams p;
  p.resolved = mode;
  p.pitch = pitch;
  return p;
}

TEST(StretchEngines, ToneKeepsPitchAndReachesExactLength) {
  const std::vector<float> tone = test_signals::sine(440, k_rate, 1.5);
  const stretch::Channels in{tone, tone};
  for (double ratio : {0.5, 2.0, 4.0}) {
    for (stretch::Mode mode : {stretch::Mode::poly, stretch::Mode::rhythmic}) {
      const auto N = static_cast<std::size_t>(std::round(ratio * static_cast<double>(tone.size())));
      const stretch::Channels out = stretch::render(in, linear(tone.size(), N), N, params(mode), k_rate);
      ASSERT_EQ(out.size(), 2u);
      ASSERT_EQ(out[0].size(), N) << ratio;
      // Away from the edges, where the first and last windows fade in and out.
      const double hz = stretch_test::tone_hz(out[0], k_rate, N / 8, N - N / 8);
      EXPECT_LT(std::abs(stretch_test::cents(hz, 440)), 1.0)
          << "ratio " << ratio << " mode " << stretch::to_string(mode) << ": " << hz;
      double peak = 0;
      for (std::size_t i = N / 8; i < N - N / 8; ++i) peak = std::max(peak, double(std::abs(out[1][i])));
      EXPECT_NEAR(peak, 0.5, 0.1) << ratio;
    }
  }
}

TEST(StretchEngines, PitchShiftLandsOnTheInterval) {
  const std::vector<float> tone = test_signals::sine(330, k_rate, 1.5);
  const stretch::Channels in{tone};
  for (double semis : {7.0, -5.0}) {
    const stretch::Channels out = stretch::render(in, linear(tone.size(), tone.size()), tone.size(),
                                                  params(stretch::Mode::poly, semis), k_rate);
    ASSERT_EQ(out[0].size(), tone.size());
    const double hz = stretch_test::tone_hz(out[0], k_rate, 9000, tone.size() - 9000);
    EXPECT_LT(std::abs(stretch_test::cents(hz, 330) - semis * 100), 1.0) << semis << ": " << hz;
  }
}

TEST(StretchEngines, MonoEngineMovesASingleVoice) {
  const std::vector<float> tone = test_signals::sine(220, k_rate, 1.5);
  const stretch::Channels in{tone};
  const std::size_t n = tone.size();
  for (double semis : {2.0, -3.0}) {
    const stretch::Channels out =
        stretch::render(in, linear(n, n), n, params(stretch::Mode::mono, semis), k_rate);
    ASSERT_EQ(out[0].size(), n);
    const double hz = stretch_test::tone_hz(out[0], k_rate, 9000, n - 9000);
    EXPECT_LT(std::abs(stretch_test::cents(hz, 220) - semis * 100), 1.0) << semis << ": " << hz;
  }
  // Twice as long at the same pitch; half as long keeps the source's length of samples.
  const stretch::Channels longer =
      stretch::render(in, linear(n, 2 * n), 2 * n, params(stretch::Mode::mono), k_rate);
  ASSERT_EQ(longer[0].size(), 2 * n);
  EXPECT_LT(std::abs(stretch_test::cents(stretch_test::tone_hz(longer[0], k_rate, n / 2, 3 * n / 2), 220)),
            1.0);
  const stretch::Channels shorter =
      stretch::render(in, linear(n, n / 2), n / 2, params(stretch::Mode::mono, 1), k_rate);
  EXPECT_EQ(shorter[0].size(), n);
}

TEST(StretchEngines, NothingToDoCopiesTheInput) {
  const std::vector<float> noise = test_signals::noise(5000);
  const stretch::Channels in{noise};
  EXPECT_EQ(stretch::render(in, linear(5000, 5000), 5000, params(stretch::Mode::poly), k_rate), in);
  // No channels, or no output: silence of the asked length.
  EXPECT_EQ(stretch::render({}, linear(0, 10), 10, params(stretch::Mode::poly), k_rate).size(), 0u);
  EXPECT_EQ(stretch::render(in, linear(5000, 0), 0, params(stretch::Mode::poly), k_rate)[0].size(), 0u);
}

TEST(StretchEngines, MonoMixIsTheMeanOfTheChannels) {
  // Three channels: the sum divided by three, not multiplied by a rounded third (the two
  // differ in the last bit here).
  const stretch::Channels in{{0.009f, 1.0f}, {0.0063f, -1.0f}, {0.0027f, 0.5f}};
  const std::vector<float> mono = stretch::mono_mix(in, 0, 2);
  ASSERT_EQ(mono.size(), 2u);
  EXPECT_EQ(mono[0], (0.009f + 0.0063f + 0.0027f) / 3.0f);
  EXPECT_EQ(mono[1], 0.5f / 3.0f);
  // A frame range reads only its frames.
  EXPECT_EQ(stretch::mono_mix(in, 1, 2), std::vector<float>{0.5f / 3.0f});
}

TEST(StretchEngines, RhythmicHitsLandOnTheWarpedGrid) {
  // A hit every 0.25 s, stretched by 1.25 and by 0.8: the hits must land at 0.3125 s and
  // 0.2 s spacing, within 2 ms, and stay sharp.
  std::vector<float> drums(static_cast<std::size_t>(4 * k_rate), 0.0f);
  for (int i = 0; i < 16; ++i) {
    test_signals::add_hit(drums, i % 2 == 0 ? test_signals::Drum::kick : test_signals::Drum::snare,
                          0.1 + 0.25 * i, k_rate);
  }
  const stretch::Channels in{drums, drums};
  const std::vector<std::uint64_t> before = analysis::onset::transients(drums, k_rate, 1.0f);
  ASSERT_GE(before.size(), 10u);

  for (double ratio : {1.25, 0.8}) {
    const auto N = static_cast<std::size_t>(std::round(ratio * static_cast<double>(drums.size())));
    const stretch::Channels out =
        stretch::render(in, linear(drums.size(), N), N, params(stretch::Mode::rhythmic), k_rate);
    ASSERT_EQ(out[0].size(), N);
    const std::vector<std::uint64_t> after = analysis::onset::transients(out[0], k_rate, 1.0f);
    // Each hit is copied sample for sample to its place on the stretched grid...
    const std::vector<std::uint64_t> hits = analysis::onset::transients(drums, k_rate, 1.2f);
    for (std::uint64_t h : hits) {
      const auto at = static_cast<std::size_t>(std::round(static_cast<double>(h) * ratio));
      double worst = 0;
      for (std::size_t k = 0; k < 480; ++k)
        worst = std::max(worst, double(std::abs(out[0][at + k] - drums[h + k])));
      EXPECT_LT(worst, 1e-6) << "ratio " << ratio << " hit at " << h;
    }
    // ...and the attacks found in the result sit on that grid, within 2 ms.
    std::size_t matched = 0;
    for (std::uint64_t b : before) {
      const double want = static_cast<double>(b) * ratio;
      for (std::uint64_t a : after) {
        if (std::abs(static_cast<double>(a) - want) < 0.002 * k_rate) {
          ++matched;
          break;
        }
      }
    }
    EXPECT_GE(matched + 1, before.size()) << "ratio " << ratio;
  }
}

TEST(StretchEngines, ProtectionPlaysAttacksAtSourceSpeed) {
  stretch::TimeMap map = linear(48000, 96000);
  const std::uint64_t hits[] = {1, 24000, 47999};
  const auto prot = stretch::pvoc::protect(map, hits, 2304, 2048, 48000, 96000);
  // Hits at sample 1 and S - 1 are ignored; the middle one gets 1:1 anchors around it.
  ASSERT_EQ(prot.onsets, (std::vector<std::uint64_t>{24000}));
  const std::vector<std::pair<double, double>> want = {
      {0, 0}, {24000 - 2304, 48000 - 2304}, {24000, 48000}, {24000 + 2048, 48000 + 2048}, {48000, 96000}};
  EXPECT_EQ(prot.anchors, want);
  // Two attacks 100 samples apart: the windows shrink to fit 60 samples between them.
  const std::uint64_t close[] = {20000, 20100};
  const auto tight = stretch::pvoc::protect(linear(48000, 48000), close, 2304, 2048, 48000, 48000);
  ASSERT_EQ(tight.onsets.size(), 2u);
  const double f = 60.0 / 4352.0;
  EXPECT_EQ(tight.anchors[3].first, 20000 + std::floor(2048 * f));
  EXPECT_EQ(tight.anchors[4].first, 20100 - std::floor(2304 * f));
}

TEST(StretchEngines, ResamplerReadsAtItsStep) {
  const std::vector<float> tone = test_signals::sine(1000, k_rate, 0.5);
  const std::vector<float> same = stretch::resample(tone, tone.size(), 1.0);
  for (std::size_t i = 100; i < tone.size() - 100; i += 37) EXPECT_NEAR(same[i], tone[i], 0.002);
  const std::vector<float> fast = stretch::resample(tone, tone.size() / 2, 2.0);
  EXPECT_LT(std::abs(stretch_test::cents(stretch_test::tone_hz(fast, k_rate, 100, fast.size() - 100), 2000)),
            0.5);
  // Above the new Nyquist frequency: removed.
  const std::vector<float> high = test_signals::sine(20000, k_rate, 0.2);
  const std::vector<float> gone = stretch::resample(high, high.size() / 2, 2.0);
  double peak = 0;
  for (std::size_t i = 100; i < gone.size() - 100; ++i) peak = std::max(peak, double(std::abs(gone[i])));
  EXPECT_LT(peak, 0.001);
}

TEST(StretchEngines, ClassifierTellsMaterialApart) {
  std::vector<float> drums(static_cast<std::size_t>(4 * k_rate), 0.0f);
  for (int i = 0; i < 16; ++i)
    test_signals::add_hit(drums, test_signals::Drum::snare, 0.1 + 0.25 * i, k_rate);
  EXPECT_EQ(stretch::classify::classify(drums, k_rate).first, stretch::Mode::rhythmic);

  const auto voice = stretch::classify::classify(test_signals::vibrato(220, 20, 5, k_rate, 3.0), k_rate);
  EXPECT_EQ(voice.first, stretch::Mode::mono);
  EXPECT_EQ(voice.second["single_line"], true);

  const auto bass = stretch::classify::classify(test_signals::sine(80, k_rate, 3.0), k_rate);
  EXPECT_NE(bass.first, stretch::Mode::mono);

  const auto brief = stretch::classify::classify(std::vector<float>(4800, 0.1f), k_rate);
  EXPECT_EQ(brief.first, stretch::Mode::poly);
  EXPECT_EQ(brief.second, (nlohmann::json{{"reason", "too short to tell"}}));

  const auto silence = stretch::classify::classify(std::vector<float>(48000, 0.0f), k_rate);
  EXPECT_EQ(silence.first, stretch::Mode::poly);
  EXPECT_EQ(silence.second["tail_to_attack_energy"], 1.0);
  EXPECT_EQ(silence.second["hits_per_second"], 0.0);
}

}  // namespace
