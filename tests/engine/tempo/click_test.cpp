/*
 * Renders metronome clicks into plain buffers and checks where they start, how they sound and that
 * rendering takes nothing from the heap. The first two tests go through render, which feeds one
 * Click block after block, and onsets, which turns the samples into start positions to compare
 * with the beats of the TempoMap. The last test calls render_mix directly, so that its allocations
 * are counted alone.
 */
#include "engine/tempo/click.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/tempo/tempo_map.h"
#include "tests/support/alloc_counter.h"

namespace {

// Renders `frames` from position 0 in blocks of `block` and returns the left channel.
std::vector<float> render(const tempo::TempoMap& map, std::size_t frames, std::size_t block,
                          std::uint64_t delay, float gl = 1, float gr = 1,
                          std::vector<float>* right = nullptr) {
  std::vector<float> l(frames), r(frames);
  tempo::Click click;
  for (std::size_t pos = 0; pos < frames; pos += block) {
    const std::size_t n = std::min(block, frames - pos);
    click.render_mix(map, pos, delay, gl, gr, {l.data() + pos, n}, {r.data() + pos, n}, 48000);
  }
  if (right) *right = r;
  return l;
}

// First samples of bursts: a silent sample 0 followed by sound.
std::vector<std::size_t> onsets(const std::vector<float>& x) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i + 1 < x.size(); ++i) {
    // A burst opens on sine phase 0, so its first sample is itself 0. A zero inside a burst has
    // sound before it and must not count as a new start.
    const bool silent_before = i == 0 || x[i - 1] == 0;
    if (x[i] == 0 && x[i + 1] != 0 && silent_before) out.push_back(i);
  }
  return out;
}

TEST(Metronome, BurstsOnEveryBeatAcrossBlocks) {
  const tempo::TempoMap map(120, 4, 4);
  for (std::size_t block : {64u, 100u, 512u}) {
    const std::vector<float> x = render(map, 100000, block, 0);
    EXPECT_EQ(onsets(x), (std::vector<std::size_t>{0, 24000, 48000, 72000, 96000})) << block;
    // 1600 Hz on the downbeat, 1000 Hz after: the second sample's phase step tells.
    const float env = (1439.0f / 1440.0f) * (1439.0f / 1440.0f) * 0.4f;
    EXPECT_NEAR(x[1], std::sin(2 * M_PI * 1600.0 / 48000) * env, 1e-5);
    EXPECT_NEAR(x[24001], std::sin(2 * M_PI * 1000.0 / 48000) * env, 1e-5);
    EXPECT_NE(x[1439], 0.0f);
    EXPECT_EQ(x[1440], 0.0f);  // 1440 samples per burst
  }
}

TEST(Metronome, DelayGainsAndTempoMaps) {
  const tempo::TempoMap map(120, 4, 4);
  std::vector<float> right;
  const std::vector<float> x = render(map, 30000, 128, 256, 1, 0, &right);
  // Sample 256 is the delayed burst's own zero phase, so 257 samples are silent, not 256.
  for (std::size_t i = 0; i < 257; ++i) ASSERT_EQ(x[i], 0.0f) << i;
  EXPECT_NE(x[257], 0.0f);
  for (float v : right) ASSERT_EQ(v, 0.0f);

  // A ramp from 60 to 120 bpm over 4 beats: bursts on each beat's sample.
  tempo::TempoTrack track;
  track.points = {{0, 60, true}, {4, 120, false}};
  const tempo::TempoMap ramp({4, 4}, track, 60);
  const std::vector<float> y = render(ramp, 48000 * 6, 256, 0);
  std::vector<std::size_t> want;
  // The limit leaves room for the sounding sample that onsets needs after each start.
  for (double b = 0; ramp.beat_to_sec(b) * 48000 < 48000 * 6 - 2; b += 1) {
    // A burst starts on the first whole sample at or after its beat: beat 1 falls at 42843.56, so
    // 42844. Taking off 1e-6 stops rounding noise from adding a sample.
    want.push_back(static_cast<std::size_t>(std::ceil(ramp.beat_to_sec(b) * 48000 - 1e-6)));
  }
  EXPECT_EQ(onsets(y), want);
}

TEST(Metronome, AllocatesNothing) {
  const tempo::TempoMap map(133, 7, 8);
  std::vector<float> l(256), r(256);
  tempo::Click click;
  test::AllocScope scope;
  for (std::uint64_t pos = 0; pos < 48000 * 4; pos += 256) click.render_mix(map, pos, 0, 1, 1, l, r, 48000);
  EXPECT_EQ(scope.count(), 0u);
}

}  // namespace
