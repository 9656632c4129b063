// The retro colour box on rendered audio.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

TEST(Retro, ModulesOffIsAPureDelayOfTheReportedLatency) {
  const dsp::ParamMap off = {{"magnitude", 0}, {"tone", 0}, {"mix", 1}};
  for (const dsp::ParamMap& params : {off, dsp::ParamMap{{"magnitude", 1}, {"mix", 0}, {"output_db", -6}}}) {
    auto retro = test::make_device("retro", params);
    ASSERT_EQ(retro->latency(), 288u);
    const double gain = params.contains("output_db") ? 0.5011872 : 1.0;
    std::vector<float> l = test::sine(440, 48000, 4800, 0.5), r = test::sine(660, 48000, 4800, 0.5);
    const std::vector<float> in_l = l, in_r = r;
    test::run(*retro, l, r, 17);
    for (std::size_t i = 288; i < l.size(); ++i) {
      ASSERT_NEAR(l[i], gain * in_l[i - 288], 1e-6) << i;
      ASSERT_NEAR(r[i], gain * in_r[i - 288], 1e-6) << i;
    }
    // With every module and the tone off the wet path is the delay line itself, to the bit:
    // silence before the first sample arrives, then the input.
    if (!params.contains("output_db")) {
      for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(l[i], i < 288 ? 0.0f : in_l[i - 288]) << i;
        ASSERT_EQ(r[i], i < 288 ? 0.0f : in_r[i - 288]) << i;
      }
    }
  }
  // Digital at 24 bits and the host rate changes nothing audible.
  auto fine = test::make_device("retro", {{"magnitude", 1},
                                          {"noise", 0},
                                          {"wobble", 0},
                                          {"distort", 0},
                                          {"space", 0},
                                          {"magnetic", 0},
                                          {"digital", 1},
                                          {"bits", 24},
                                          {"rate_hz", 48000},
                                          {"tone", 0}});
  std::vector<float> l = test::sine(440, 48000, 4800, 0.5), r = l;
  const std::vector<float> in = l;
  test::run(*fine, l, r);
  for (std::size_t i = 288; i < l.size(); ++i) ASSERT_NEAR(l[i], in[i - 288], 1e-6) << i;
}

TEST(Retro, NoisePlaysOnlyWhileTheTransportRuns) {
  for (int type = 0; type <= 3; ++type) {
    SCOPED_TRACE(type);
    const dsp::ParamMap params = {{"noise", 1}, {"noise_type", type}, {"wobble", 0}, {"distort", 0},
                                  {"space", 0}, {"magnetic", 0},      {"tone", 0}};
    auto stopped = test::make_device("retro", params);
    std::vector<float> l(48000, 0.0f), r = l;
    test::run(*stopped, l, r);
    EXPECT_LT(test::peak(l), 1e-12);  // only the offset that keeps the filters out of subnormals
    auto playing = test::make_device("retro", params);
    dsp::BlockCtx ctx;
    ctx.playing = true;
    std::vector<float> a(48000, 0.0f), b = a;
    test::run(*playing, a, b, 64, ctx);
    EXPECT_GT(test::peak(a), 1e-3);
    if (type >= 2) {
      EXPECT_EQ(a, b);  // hum is the same on both sides
    }
  }
}

TEST(Retro, WobbleMovesThePitch) {
  auto wobbly = test::make_device("retro", {{"wobble", 1}, {"wobble_rate_hz", 2}});
  std::vector<float> l = test::sine(1000, 48000, 48000, 0.5), r = l;
  float widest = 0.0f;
  for (std::size_t at = 0; at + 256 <= l.size(); at += 256) {
    std::span<float> bl(l.data() + at, 256), br(r.data() + at, 256);
    wobbly->process(bl, br, {});
    widest = std::max(widest, std::fabs(wobbly->tap()->bin(0)));
  }
  EXPECT_GT(widest, 5.0f);    // cents of wow
  EXPECT_LT(widest, 200.0f);  // but no wild jumps
  // A block of no frames still writes the level values: the latest deviation stays, while
  // the block's own peaks read 0.
  const float latest = wobbly->tap()->bin(0);
  ASSERT_NE(latest, 0.0f);
  wobbly->process(std::span<float>(), std::span<float>(), {});
  EXPECT_EQ(wobbly->tap()->bin(0), latest);
  EXPECT_EQ(wobbly->tap()->bin(3), 0.0f);
  EXPECT_EQ(wobbly->tap()->bin(4), 0.0f);
}

}  // namespace
