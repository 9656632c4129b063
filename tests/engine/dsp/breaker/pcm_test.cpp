#include "engine/dsp/breaker/pcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Channels = std::vector<std::vector<float>>;

using dsp::breaker::pcm::Pcm;

TEST(Pcm, StoresTwoChannelsOnceWhenTheyAgree) {
  std::vector<float> left(300), near(300), other(300);
  for (std::size_t i = 0; i < left.size(); ++i) {
    left[i] = std::sin(0.05f * static_cast<float>(i)) * 0.7f;
    near[i] = left[i] + 5e-8f;
    other[i] = -left[i];
  }
  const Pcm same = Pcm::encode(Channels{left, near}, 48000);
  EXPECT_EQ(same.channels, 1u);
  EXPECT_TRUE(same.stereo);
  EXPECT_EQ(same.blocks, 2u);
  EXPECT_EQ(same.memory(), 300u * 2 + 2u * 4);
  for (double pos : {0.0, 10.5, 299.0}) EXPECT_EQ(same.sample_at(0, pos), same.sample_at(1, pos));

  // Three channels that differ keep the first two, in order.
  const Pcm three = Pcm::encode(Channels{left, other, near}, 44100);
  EXPECT_EQ(three.channels, 2u);
  EXPECT_TRUE(three.stereo);
  EXPECT_EQ(three.sample_rate, 44100.0f);
  EXPECT_NEAR(three.sample_at(0, 17), left[17], 1e-4);
  EXPECT_NEAR(three.sample_at(1, 17), other[17], 1e-4);

  // The limit is 1e-7 itself: the float nearest it lies just above and already differs.
  const struct {
    float a, b;
    unsigned channels;
  } limits[] = {{0.0f, 9e-8f, 1}, {0.0f, 1e-7f, 2}, {-1e-7f, 0.0f, 2}};
  for (const auto& l : limits)
    EXPECT_EQ(Pcm::encode(Channels{{l.a, 0.5f}, {l.b, 0.5f}}, 48000).channels, l.channels)
        << l.a << " " << l.b;

  // A NaN difference means the channels differ.
  std::vector<float> nan = left;
  nan[5] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Pcm::encode(Channels{left, nan}, 48000).channels, 2u);

  const Pcm mono = Pcm::encode(Channels{left}, 48000);
  EXPECT_EQ(mono.channels, 1u);
  EXPECT_FALSE(mono.stereo);
}

TEST(Pcm, BlocksScaleToTheirOwnPeak) {
  // Block 0 silent, block 1 peaks at 0.5 with a sample of -0.25, block 2 a quiet tail.
  std::vector<float> x(600, 0.0f);
  x[256] = 0.5f;
  x[300] = -0.25f;
  x[520] = 1e-5f;
  x[521] = -3e-6f;
  const Pcm p = Pcm::encode(Channels{x}, 48000);
  ASSERT_EQ(p.blocks, 3u);
  EXPECT_EQ(p.scales[0], 0.0f);
  EXPECT_EQ(p.samples[10], 0);
  EXPECT_EQ(p.sample_at(0, 10), 0.0f);
  EXPECT_EQ(p.scales[1], 0.5f / 32767.0f);
  EXPECT_EQ(p.samples[256], 32767);
  EXPECT_EQ(p.samples[300], -16384);
  EXPECT_EQ(p.sample_at(0, 256), 0.5f);  // the peak survives exactly
  EXPECT_EQ(p.samples[520], 32767);
  EXPECT_NEAR(p.sample_at(0, 521), -3e-6f, 1e-9f);  // quiet detail kept

  // 0, 256 and 257 frames: 1, 1 and 2 blocks.
  EXPECT_EQ(Pcm::encode(Channels{std::vector<float>(256, 0.1f)}, 48000).blocks, 1u);
  EXPECT_EQ(Pcm::encode(Channels{std::vector<float>(257, 0.1f)}, 48000).blocks, 2u);
  const Pcm empty = Pcm::encode(Channels{std::vector<float>{}}, 48000);
  EXPECT_EQ(empty.blocks, 1u);
  EXPECT_EQ(empty.scales.size(), 1u);
  for (double pos : {-1.0, 0.0, 0.5, 3.0}) EXPECT_EQ(empty.sample_at(0, pos), 0.0f);
  const Pcm none = Pcm::encode(Channels{}, 48000);
  EXPECT_EQ(none.channels, 0u);
  EXPECT_EQ(none.sample_at(0, 0.0), 0.0f);
}

// A value that is not finite neither sets a block's scale nor spoils the block: infinities
// store as the block's full scale (0 in a block that is otherwise silent), NaN as 0.
TEST(Pcm, ValuesThatAreNotFiniteLeaveTheScaleAlone) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> x(512, 0.0f);
  x[0] = 0.5f;
  x[1] = inf;
  x[2] = -inf;
  x[3] = std::numeric_limits<float>::quiet_NaN();
  x[4] = -0.25f;
  x[300] = inf;  // the only value of the second block
  const Pcm p = Pcm::encode(Channels{x}, 48000);
  EXPECT_EQ(p.scales[0], 0.5f / 32767.0f);
  EXPECT_EQ(p.scales[1], 0.0f);
  const struct {
    std::size_t frame;
    int16_t stored;
  } cases[] = {{0, 32767}, {1, 32767}, {2, -32767}, {3, 0}, {4, -16384}, {300, 0}};
  for (const auto& c : cases) EXPECT_EQ(p.samples[c.frame], c.stored) << c.frame;
  for (double pos : {0.0, 1.0, 2.5, 3.0, 299.5, 300.0})
    EXPECT_TRUE(std::isfinite(p.sample_at(0, pos))) << pos;
}

TEST(Pcm, InterpolatesAndFadesAtTheEdges) {
  std::vector<float> x = {0.25f, 1.0f, -0.5f, 0.75f};
  const Pcm p = Pcm::encode(Channels{x}, 48000);
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(p.sample_at(0, static_cast<double>(i)), x[i], 2e-5);
  // Catmull-Rom halfway between frames 1 and 2: p1 + 0.5 (...) with p0..p3 = x.
  const float p0 = p.at(0, 0), p1 = p.at(0, 1), p2 = p.at(0, 2), p3 = p.at(0, 3), t = 0.5f;
  const float want = p1 + t * (0.5f * (p2 - p0) + t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 +
                                                       t * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
  EXPECT_FLOAT_EQ(p.sample_at(0, 1.5), want);
  // Just outside, the edge frames still blend in; from -2 and from frames + 1 on, silence.
  EXPECT_NE(p.sample_at(0, -0.5), 0.0f);
  EXPECT_NE(p.sample_at(0, 4.5), 0.0f);
  for (double pos : {-2.0, -7.3, 5.0, 5.5, 1e12, -1e12, std::nan("")}) EXPECT_EQ(p.sample_at(0, pos), 0.0f);
}

}  // namespace

namespace {

TEST(Pcm, RunsMatchTheCurveOnWholeFrames) {
  std::vector<float> x(700);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.01f * static_cast<float>(i)) * (i < 300 ? 0.9f : 0.05f);
  const dsp::breaker::pcm::Pcm p = dsp::breaker::pcm::Pcm::encode(std::vector<std::vector<float>>{x}, 48000);
  std::vector<float> out(100, 1.0f);
  p.add_run(0, 640, 100, 0.5f, out.data());  // across a block edge and past the end
  for (std::size_t k = 0; k < out.size(); ++k)
    EXPECT_FLOAT_EQ(out[k], 1.0f + 0.5f * p.sample_at(0, 640.0 + k)) << k;
}

// Both sides read at once equal two single-channel runs, to the bit, for a mono and a stereo
// sample, across a block edge and past the end.
TEST(Pcm, PairedRunsEqualTwoRuns) {
  std::vector<float> a(700), b(700);
  for (std::size_t i = 0; i < a.size(); ++i) {
    a[i] = std::sin(0.01f * static_cast<float>(i)) * (i < 300 ? 0.9f : 0.05f);
    b[i] = std::cos(0.013f * static_cast<float>(i)) * 0.4f;
  }
  for (const auto& chans : {std::vector<std::vector<float>>{a}, std::vector<std::vector<float>>{a, b}}) {
    const dsp::breaker::pcm::Pcm p = dsp::breaker::pcm::Pcm::encode(chans, 48000);
    std::vector<float> l1(120, 0.25f), r1(120, -0.5f), l2 = l1, r2 = r1;
    p.add_run(0, 600, 120, 0.7f, l1.data());
    p.add_run(1, 600, 120, -0.3f, r1.data());
    p.add_run_pair(600, 120, 0.7f, -0.3f, l2.data(), r2.data());
    EXPECT_EQ(l1, l2) << chans.size();
    EXPECT_EQ(r1, r2) << chans.size();
  }
}

}  // namespace
