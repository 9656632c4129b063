// Excitations, tone features and the benchmark material: lengths, levels, the fall-backs, and
// the reference rigs' silence.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/tonecast/excite.h"
#include "engine/tonecast/capture/bench.h"
#include "engine/tonecast/capture/excite_target.h"
#include "engine/tonecast/scan/feat.h"

namespace {

namespace ex = tonecast::excite;
namespace bench = tonecast::bench;

TEST(TonecastSignals, ActiveLevel) {
  EXPECT_EQ(ex::active_rms_db({}), -120.0f);
  EXPECT_EQ(ex::active_rms_db(std::vector<float>(5000, 0.0f)), -200.0f);
  // A full-scale square wave: 0 dB; quiet blocks 40 dB down do not pull it.
  std::vector<float> x(48000, 1.0f);
  for (std::size_t i = 24576; i < x.size(); ++i) x[i] = 0.01f;
  EXPECT_NEAR(ex::active_rms_db(x), 0.0f, 0.01f);
}

TEST(TonecastSignals, BuiltInPerformance) {
  const ex::Excitation g = ex::built_in(false, std::nullopt, 48000);
  // 13.96 s of notes and 20 gaps of 0.04 s, plus 64 samples.
  EXPECT_EQ(g.audio.size(), std::size_t(std::floor(48000.0 * 14.76)) + 64);
  EXPECT_EQ(g.segments.size(), 20u);
  EXPECT_EQ(g.label, "built-in");
  EXPECT_FALSE(g.true_pair);
  EXPECT_NEAR(ex::active_rms_db(g.audio), -24.0f, 0.05f);
  // A register that keeps fewer than eight events plays them all.
  EXPECT_EQ(ex::built_in(false, ex::Register{1000, 1100}, 48000).segments.size(), 20u);
  const ex::Excitation b = ex::built_in(true, std::nullopt, 48000);
  EXPECT_EQ(b.segments.size(), 16u);
  // Deterministic.
  EXPECT_EQ(ex::built_in(false, std::nullopt, 48000).audio, g.audio);
}

TEST(TonecastSignals, DiAndTargetExcitations) {
  std::vector<float> di(60 * 48000);
  for (std::size_t i = 0; i < di.size(); ++i)
    di[i] = (i > 30 * 48000 && i < 44 * 48000 ? 0.5f : 0.01f) * std::sin(0.03f * float(i));
  const ex::Excitation long_di = ex::from_di(di, 48000);
  EXPECT_EQ(long_di.audio.size(), 14u * 48000);
  EXPECT_EQ(long_di.label, "di");
  const ex::Excitation short_di = ex::from_di(std::span(di).first(10 * 48000), 48000);
  EXPECT_EQ(short_di.audio.size(), 10u * 48000);
  // A target without notes replays nothing: the built-in performance stands in.
  const ex::Excitation none =
      ex::from_target(std::vector<float>(5 * 48000, 0.0f), false, std::nullopt, 48000);
  EXPECT_FALSE(none.from_target);
  EXPECT_EQ(none.segments.size(), 20u);
  // A picked part is replayed note by note, as long as its first 14 seconds.
  const std::vector<float> part = bench::performance(0, 2, 48000, 8);
  const ex::Excitation replay = ex::from_target(part, false, std::nullopt, 48000);
  EXPECT_TRUE(replay.from_target);
  EXPECT_EQ(replay.audio.size(), part.size());
  EXPECT_GE(replay.segments.size(), 6u);
  EXPECT_NEAR(ex::active_rms_db(replay.audio), -24.0f, 0.05f);
}

TEST(TonecastSignals, ToneFeatures) {
  namespace feat = tonecast::feat;
  const feat::Features silent = feat::features(std::vector<float>(48000, 0.0f), false, std::nullopt, 48000);
  EXPECT_EQ(silent.level_db, -200.0f);
  EXPECT_EQ(silent.crest, 0.0f);
  EXPECT_EQ(silent.envelope[30], -200.0f);
  const std::vector<float> part = bench::performance(1, 4, 48000, 4);
  const feat::Features f = feat::features(part, false, std::nullopt, 48000);
  EXPECT_GT(f.seconds, 1.0f);
  EXPECT_GT(f.level_db, -60.0f);
  // A mask that allows nothing leaves a record like a too-short signal's.
  const std::vector<std::uint8_t> none(part.size() / 512 + 1, 0);
  EXPECT_EQ(feat::features(part, false, std::span<const std::uint8_t>(none), 48000).seconds, 0.0f);
  const std::array<float, 6> w{1, 1, 1, 1, 1, 1};
  EXPECT_EQ(feat::distance(f, f, w).total, 0.0f);
  const feat::Features g = feat::features(bench::performance(2, 5, 48000, 4), false, std::nullopt, 48000);
  EXPECT_FLOAT_EQ(feat::distance(f, g, w).total, feat::distance(g, f, w).total);
  EXPECT_EQ(feat::pct(std::vector<float>{1, 2}, 0.5f), 2.0f);
}

TEST(TonecastSignals, BenchmarkMaterial) {
  EXPECT_EQ(bench::performance(0, 1, 48000, 0.25), std::vector<float>(12000, 0.0f));
  EXPECT_EQ(bench::performance(3, 6, 48000, 2), bench::performance(3, 6, 48000, 2));
  for (int model = 0; model < 4; ++model) {
    const std::vector<float> h = bench::true_cab(model, 48000);
    EXPECT_EQ(h.size(), 1920u);
    EXPECT_EQ(h.back(), 0.0f);
    for (const float v : bench::TrueRig::process_raw(model, std::vector<float>(4800, 0.0f), 48000))
      EXPECT_NEAR(v, 0.0f, 1e-5f) << "model " << model;
  }
  // The clean and bass stages take their own bias out at rest: the amp alone, before the
  // final high-pass, settles within a few float steps of silence.
  for (const int model : {0, 3}) {
    bench::TrueRig rig(model, 48000);
    EXPECT_NEAR(rig.run_samples(std::vector<float>(48000, 0.0f)).back(), 0.0f, 4e-8f) << "model " << model;
  }
  const auto [l, r] = bench::backing(48000, false, 3, 48000, 0.1f);
  EXPECT_EQ(l.size(), 48000u);
  EXPECT_NE(l, r);
  const auto [sl, sr] = bench::add_space(bench::performance(0, 1, 48000, 1), 48000);
  EXPECT_EQ(sl.size(), 48000u);
  // A note that starts past the end adds nothing but still takes its phase draws.
  std::vector<float> short_buf(10, 0.0f);
  std::uint32_t state = 7;
  bench::pluck(short_buf, 20, false, state, 48000, 110, 0.5f, 1, 0);
  EXPECT_EQ(short_buf, std::vector<float>(10, 0.0f));
  EXPECT_NE(state, 7u);
}

}  // namespace
