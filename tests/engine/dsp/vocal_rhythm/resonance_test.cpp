// Resonance Suppressor on rendered audio: a planted resonance is cut by the depth, a flat
// signal is left alone, mix 0 is the input one frame late, delta plays what is removed.
#include "engine/dsp/vocal_rhythm/resonance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/device_signals.h"
#include "tests/support/signals.h"

namespace {

using dsp::vocal_rhythm::resonance::Resonance;

// Renders two-second signals through a fresh suppressor and compares levels or samples with the
// input; two further tests only read settings and geometry back. The output lags the input by
// 1,024 samples, so comparisons between the two shift one side by that much. Level readings start
// well into the signal, after the device has had time to settle.
constexpr double k_rs_rate = 48000;

// Noise with a ringing tone at `hz` standing well out of it.
std::vector<float> rs_planted(double hz, std::size_t n) {
  std::vector<float> x = test_signals::noise(n, 0.1, 3);
  const std::vector<float> tone = test::sine(hz, k_rs_rate, n, 0.3);
  for (std::size_t i = 0; i < n; ++i) x[i] += tone[i];
  return x;
}

// x is a copy processed in place, so callers keep their input to compare with. The device is not
// prepared here and runs on the geometry it is built with; both channels carry the same samples,
// so the left stands for both.
std::vector<float> rs_run(const dsp::ParamMap& params, std::vector<float> x) {
  Resonance device;
  device.set_params(params);
  std::vector<float> right = x;
  test::run(device, x, right, 64);
  return x;
}

TEST(ResonanceSuppressor, CutsAPlantedResonanceByTheDepth) {
  const std::size_t n = 96000;
  const std::vector<float> in = rs_planted(3000, n);
  struct Case {
    double depth;
    double hz;
    double expect_cut;
  };
  // Inside the focus the tone loses the depth; below low_hz / 2^(1/3) it is never touched.
  const Case cases[] = {{6, 3000, 6}, {10, 3000, 10}, {6, 120, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << " dB at " << c.hz << " Hz");
    const std::vector<float> x = rs_planted(c.hz, n);
    const std::vector<float> out = rs_run({{"depth_db", c.depth}}, x);
    // The input is read from 46,976 and the output from 48,000, so both stretches hold the same
    // 24,000 samples of the signal despite the latency.
    const double before =
        test::level_at(std::span<const float>(x).subspan(48000 - 1024, 24000), c.hz, k_rs_rate);
    const double after = test::level_at(std::span<const float>(out).subspan(48000, 24000), c.hz, k_rs_rate);
    EXPECT_NEAR(test::db(before) - test::db(after), c.expect_cut, 1.0);
  }
  (void)in;
}

TEST(ResonanceSuppressor, LeavesAFlatSignalAloneAndMixZeroIsTheInputOneFrameLate) {
  const std::vector<float> noise = test_signals::noise(96000, 0.3, 5);
  const std::vector<float> out = rs_run({}, noise);
  const auto span = [](const std::vector<float>& x, std::size_t from) {
    return std::span<const float>(x).subspan(from, 48000);
  };
  EXPECT_NEAR(test::db(test::rms(span(out, 24000 + 1024))), test::db(test::rms(span(noise, 24000))), 0.5);
  const std::vector<float> dry = rs_run({{"mix", 0}}, noise);
  for (std::size_t i = 0; i + 1024 < noise.size(); i += 97) ASSERT_NEAR(dry[i + 1024], noise[i], 1e-5f) << i;
  // Nothing may sound before the delayed input arrives, so the first 1,024 samples are silent.
  for (std::size_t i = 0; i < 1024; ++i) ASSERT_NEAR(dry[i], 0.0f, 1e-6f);
}

TEST(ResonanceSuppressor, DeltaPlaysWhatIsRemoved) {
  const std::vector<float> x = rs_planted(3000, 96000);
  const std::vector<float> out = rs_run({{"delta", 1}}, x);
  // The planted tone has amplitude 0.3, and 0.3 x (1 − 10^(−6/20)) is about 0.15.
  const double removed = test::level_at(std::span<const float>(out).subspan(48000, 24000), 3000, k_rs_rate);
  // A 6 dB cut removes half the tone's amplitude.
  EXPECT_NEAR(removed, 0.15, 0.03);
  // Side only leaves a mono signal untouched.
  const std::vector<float> mono = rs_run({{"stereo", 3}}, x);
  // With equal channels the side is zero, so the planted tone must come through uncut, only 1,024
  // samples late.
  for (std::size_t i = 0; i + 1024 < x.size(); i += 101) ASSERT_NEAR(mono[i + 1024], x[i], 1e-5f);
}

TEST(ResonanceSuppressor, GeometryAndParameters) {
  Resonance device;
  EXPECT_EQ(device.latency(), 1024u);
  EXPECT_EQ(device.tap()->bin(2), 1024.0f);
  device.prepare(96000, 512);
  EXPECT_EQ(device.latency(), 2048u);
  device.set_params({{"depth_db", 28}, {"selectivity", 1}});
  EXPECT_EQ(device.depth_db(), 28.0f);
  EXPECT_EQ(device.threshold_db(), 9.0f);
  device.set_params({{"selectivity", 0}});
  EXPECT_EQ(device.threshold_db(), 1.0f);
  // The 513 bins are numbered 0 to 512, and the bands must reach both ends.
  const auto bands = dsp::vocal_rhythm::resonance::display_bands(24000, 1024, 48000, 513);
  EXPECT_EQ(bands.front().first, 0u);
  EXPECT_EQ(bands.back().second, 512u);
}

TEST(ResonanceSuppressor, StereoModeRoundsAndClampsAnyNumber) {
  struct Case {
    double value;
    int mode;
  };
  // Halves round up, so 2.5 gives 3 and not the even 2. The huge values need clamping before the
  // conversion to int, which is undefined for a double out of range.
  const Case cases[] = {{0.5, 1}, {1.49, 1}, {2.5, 3}, {-1, 0}, {7, 3}, {1e10, 3}, {-1e10, 0}};
  for (const Case& c : cases) {
    Resonance device;
    device.set_params({{"stereo", c.value}});
    EXPECT_EQ(device.stereo_mode(), c.mode) << c.value;
  }
  Resonance device;
  device.set_params({{"stereo", 2}});
  // A map without the key brings back the default 0; the 2 set before does not linger.
  device.set_params({});
  EXPECT_EQ(device.stereo_mode(), 0);
}

}  // namespace
