// The styled echo through the registry: where its repeats fall and how they end.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/dsp/tap/fx_tap.h"
#include "tests/support/device_signals.h"

namespace {

// Indices where |x| rises above `floor`, one per repeat (the first sample of each).
std::vector<std::size_t> onsets(const std::vector<float>& x, float floor) {
  std::vector<std::size_t> at;
  bool above = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const bool now = std::fabs(x[i]) > floor;
    if (now && !above) at.push_back(i);
    above = now;
  }
  return at;
}

TEST(Echo, NoFeedbackGivesOneRepeatAtTheDelayTime) {
  auto echo = test::make_device("delay", {{"feedback", 0}, {"mix", 1}, {"time_ms", 350}});
  std::vector<float> l(48000, 0.0f), r = l;
  l[0] = r[0] = 1.0f;
  test::run(*echo, l, r);
  EXPECT_EQ(onsets(l, 1e-3f), std::vector<std::size_t>{16800});
  EXPECT_NEAR(l[16800], 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(echo->tap()->bin(0), 0.35f);
}

TEST(Echo, SyncFollowsTheTempoAndLongTimesAreHeld) {
  dsp::BlockCtx ctx;
  ctx.bpm = 120;
  auto echo = test::make_device("delay", {{"sync", 1}});
  std::vector<float> l(64, 0.0f), r = l;
  echo->process(l, r, ctx);
  EXPECT_FLOAT_EQ(echo->tap()->bin(0), 0.5f);

  ctx.bpm = 60;
  auto slow = test::make_device("delay", {{"sync", 4}});
  slow->process(l, r, ctx);
  EXPECT_NEAR(slow->tap()->bin(0) * 48000.0f, (std::floor(4.5f * 48000) - 2) / 1.5f, 1.0f);
}

TEST(Echo, RoutingsPlaceTheirRepeats) {
  {  // Ping-pong: the first repeat on the left, the next on the right one delay later.
    auto echo = test::make_device("delay", {{"style", 4},
                                            {"feedback", 0.5},
                                            {"mix", 1},
                                            {"time_ms", 100},
                                            {"low_cut", 20},
                                            {"high_cut", 20000}});
    std::vector<float> l(20000, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    test::run(*echo, l, r);
    EXPECT_EQ(onsets(l, 1e-2f).front(), 4800u);
    EXPECT_EQ(onsets(r, 1e-2f).front(), 9600u);
  }
  {  // Space echo with heads 1 and 3: 300 ms and 900 ms at 1/sqrt(2) each.
    auto echo = test::make_device(
        "delay",
        {{"style", 3}, {"heads", 5}, {"feedback", 0}, {"mix", 1}, {"time_ms", 300}, {"ping_pong", 1}});
    std::vector<float> l(48000, 0.0f), r = l;
    l[0] = r[0] = 1.0f;
    test::run(*echo, l, r);
    EXPECT_EQ(onsets(l, 1e-3f), (std::vector<std::size_t>{14400, 43200}));
    EXPECT_NEAR(l[14400], 1.0 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(r[43200], 1.0 / std::sqrt(2.0), 1e-4);
  }
  {  // Width 0: the wet signal is mono even when only the left channel plays.
    auto echo = test::make_device("delay", {{"width", 0}, {"mix", 1}, {"feedback", 0.3}});
    std::vector<float> l = test::sine(300, 48000, 40000), r(40000, 0.0f);
    test::run(*echo, l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_FLOAT_EQ(l[i], r[i]) << i;
  }
}

TEST(Echo, FeelSwingsThePairs) {
  // Feel 0.2: the first repeat 1.2 T after the dry sound, the second 0.8 T after it.
  auto echo = test::make_device(
      "delay",
      {{"feel", 20}, {"feedback", 0.5}, {"mix", 1}, {"time_ms", 100}, {"low_cut", 20}, {"high_cut", 20000}});
  std::vector<float> l(20000, 0.0f), r = l;
  l[0] = r[0] = 1.0f;
  test::run(*echo, l, r);
  // Each repeat starts on its sample; the one before it is still quiet.
  for (std::size_t at : {5760u, 9600u, 15360u}) {
    EXPECT_GT(std::fabs(l[at]), 0.05f) << at;
    EXPECT_LT(std::fabs(l[at - 1]), 0.01f) << at;
  }
  EXPECT_LT(test::peak(std::span<const float>(l).subspan(4000, 1700)), 1e-3);
}

TEST(Echo, DuckTurnsRepeatsDownUnderTheDrySignal) {
  auto plain = test::make_device("delay", {{"mix", 1}, {"feedback", 0.5}});
  auto ducked = test::make_device("delay", {{"mix", 1}, {"feedback", 0.5}, {"duck", 1}});
  std::vector<float> a = test::sine(200, 48000, 48000, 0.5), ar = a;
  std::vector<float> b = a, br = a;
  test::run(*plain, a, ar);
  test::run(*ducked, b, br);
  EXPECT_EQ(plain->tap()->bin(1), 0.0f);
  EXPECT_GT(ducked->tap()->bin(1), 20.0f);
  EXPECT_LT(test::rms(test::tail(b, 24000)), test::rms(test::tail(a, 24000)) * 0.2);
}

TEST(Echo, TailsEndInExactZerosAndUnpreparedPassesThrough) {
  auto echo = test::make_device(
      "delay", {{"feedback", 0.5}, {"time_ms", 20}, {"mix", 1}, {"style", 1}, {"saturation", 0.5}});
  std::vector<float> l = test::sine(500, 48000, 4800), r = l;
  test::run(*echo, l, r);
  std::vector<float> silence(48000 * 5, 0.0f), silence_r = silence;
  test::run(*echo, silence, silence_r, 1024);
  EXPECT_EQ(test::peak(test::tail(silence, silence.size() - 48000)), 0.0);

  std::unique_ptr<dsp::Processor> raw = dsp::create("delay");
  std::vector<float> x = test::sine(500, 48000, 256), xr = x;
  const std::vector<float> in = x;
  raw->process(x, xr, {});
  EXPECT_EQ(x, in);
}

}  // namespace
