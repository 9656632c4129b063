/*
 * Checks sample-rate conversion against sines computed directly at the target rate, then output
 * lengths, rates that call for no conversion, and the reader that cuts channels into fixed-size
 * blocks. The level and error measurements use only the middle of the output, since the signal's
 * edges disturb both ends. resample takes its input by move, so expected values are built
 * separately and anything needed from the input is read before the call.
 */
#include "engine/media/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "tests/engine/media/media_fixture.h"

namespace {

using media_test::db;
using media_test::rms;

// The phase is zero at sample 0 for any rate, so calls with different rates describe the same
// moments: sample 441 at 44100 and sample 480 at 48000 both fall at 10 ms.
std::vector<float> sine(double freq, double rate, size_t frames, double amplitude) {
  std::vector<float> x(frames);
  for (size_t i = 0; i < frames; ++i)
    x[i] = float(amplitude * std::sin(2 * std::numbers::pi * freq * i / rate));
  return x;
}

TEST(Resample, OutputMatchesTheSignalAtTheNewRateInLevelAndTime) {
  const double from = 44100, to = 48000;
  media::Channels in = {sine(1000, from, 44100, 0.5), sine(1000, from, 44100, 0.25)};
  media::Channels out = media::resample(std::move(in), from, to);
  ASSERT_EQ(out.size(), 2u);
  ASSERT_EQ(out[0].size(), 48000u);
  ASSERT_EQ(out[1].size(), 48000u);
  const std::vector<float> want[] = {sine(1000, to, 48000, 0.5), sine(1000, to, 48000, 0.25)};
  for (size_t c = 0; c < 2; ++c) {
    // Away from the ends, where the filter sees the edges of the signal.
    double worst = 0;
    // A leftover delay of one sample would fail by far: at 48000 a 1 kHz sine of amplitude 0.5
    // changes by up to about 0.065 between neighbouring samples, against a limit of 0.0001.
    for (size_t i = 1000; i < 47000; ++i) worst = std::max(worst, std::abs(double(out[c][i]) - want[c][i]));
    EXPECT_LT(worst, 1e-4) << "channel " << c << ": delay not removed or level changed";
    EXPECT_NEAR(db(rms(out[c], 1000, 47000) / rms(want[c], 1000, 47000)), 0.0, 0.001);
  }
}

TEST(Resample, KeepsThePassbandAndRemovesWhatTheNewRateCannotHold) {
  const double from = 96000, to = 44100;
  // 20 kHz lies inside 0.95 of the new Nyquist frequency (20.95 kHz); 30 kHz lies above it.
  media::Channels in = {sine(20000, from, 96000, 0.5), sine(30000, from, 96000, 0.5)};
  media::Channels out = media::resample(std::move(in), from, to);
  ASSERT_EQ(out[0].size(), 44100u);
  // A sine of amplitude 0.5 has a root mean square of about 0.354, so 0 dB means the level was
  // kept.
  EXPECT_NEAR(db(rms(out[0], 2000, 42000) / (0.5 / std::sqrt(2.0))), 0.0, 0.05);
  // Without filtering, 30 kHz would fold down to 44.1 - 30 = 14.1 kHz at nearly full level.
  EXPECT_LT(db(rms(out[1], 2000, 42000) / (0.5 / std::sqrt(2.0))), -100.0);
}

TEST(Resample, LengthIsTheRoundedProductOfFramesAndRatio) {
  struct Case {
    size_t frames;
    double from, to;
    size_t expected;
  };
  const Case cases[] = {
      {44100, 44100, 48000, 48000}, {1000, 44100, 48000, 1088},  // 1088.4
      {999, 48000, 44100, 918},                                  // 917.8
      {3, 48000, 24000, 2},                                      // 1.5: halves away from zero
      {1, 44100, 48000, 1},         {441, 44100, 96000, 960},   {100000, 8000, 192000, 2400000},
      {0, 44100, 48000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    media::Channels in = {std::vector<float>(c.frames, 0.25f)};
    media::Channels out = media::resample(std::move(in), c.from, c.to);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), c.expected);
  }
}

TEST(Resample, NearlyEqualOrUnusableRatesReturnTheInputItself) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double rates[][2] = {{44100, 44100}, {44100, 44100.3}, {48000, 47999.6}, {44100, 0},
                             {0, 48000},     {44100, nan},     {-44100, 48000}};
  for (const auto& r : rates) {
    SCOPED_TRACE(r[1]);
    media::Channels in = {sine(441, 44100, 1000, 0.5), sine(441, 44100, 1000, 0.25)};
    // Taken before the move; an equal address afterwards proves that the same buffer came back.
    const float* data = in[0].data();
    media::Channels out = media::resample(std::move(in), r[0], r[1]);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].data(), data) << "copied";
    EXPECT_EQ(out[0].size(), 1000u);
  }
}

TEST(ResamplerChunk, PadsWithSilencePastTheEnd) {
  std::vector<float> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
  const media::Channels channels = {ramp, ramp};

  auto chunk = media::next_resampler_chunk(channels, 0, 1000, 512);
  ASSERT_EQ(chunk.size(), 2u);
  EXPECT_EQ(chunk[1], std::vector<float>(ramp.begin(), ramp.begin() + 512));

  chunk = media::next_resampler_chunk(channels, 512, 1000, 512);
  std::vector<float> last(ramp.begin() + 512, ramp.end());  // 488 samples, then 24 zeros
  last.resize(512, 0.0f);
  EXPECT_EQ(chunk[0], last);
  EXPECT_EQ(chunk[1], last);

  // Starting at or past the end still gives a full block of zeros, not a short or empty one.
  for (size_t p : {size_t{1000}, size_t{5000}}) {
    chunk = media::next_resampler_chunk(channels, p, 1000, 512);
    EXPECT_EQ(chunk[0], std::vector<float>(512, 0.0f));
  }
  // An end before the channel's end counts.
  chunk = media::next_resampler_chunk(channels, 0, 10, 16);
  EXPECT_EQ(chunk[0][9], 9.0f);
  EXPECT_EQ(chunk[0][10], 0.0f);
}

}  // namespace
