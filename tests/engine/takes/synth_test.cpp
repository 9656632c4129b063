// The demo singer: the verse's length, seeded variation, and each flaw where it belongs.

#include "engine/takes/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/analysis/pitch.h"

namespace takes::synth {
namespace {

constexpr std::uint32_t k_rate = 48000;
constexpr double k_beat = 24000;  // samples per beat at 120 bpm

double peak(const std::vector<float>& v, double from_beat, double to_beat) {
  double p = 0;
  for (auto i = static_cast<std::size_t>(from_beat * k_beat); i < static_cast<std::size_t>(to_beat * k_beat);
       ++i) {
    p = std::max(p, static_cast<double>(std::abs(v[i])));
  }
  return p;
}

// First sample after `from_beat` louder than 0.05.
std::size_t onset(const std::vector<float>& v, double from_beat) {
  auto i = static_cast<std::size_t>(from_beat * k_beat);
  while (i < v.size() && std::abs(v[i]) < 0.05f) ++i;
  return i;
}

double median_hz(const std::vector<float>& v, double from_beat, double to_beat) {
  const auto a = static_cast<std::size_t>(from_beat * k_beat);
  const auto b = static_cast<std::size_t>(to_beat * k_beat);
  auto track = analysis::pitch_track(std::span<const float>(v.data() + a, b - a), static_cast<float>(k_rate));
  std::vector<float> voiced;
  for (float hz : track.hz) {
    if (hz > 0) voiced.push_back(hz);
  }
  std::nth_element(voiced.begin(), voiced.begin() + voiced.size() / 2, voiced.end());
  return voiced.empty() ? 0.0 : voiced[voiced.size() / 2];
}

TEST(DemoSinger, LengthAndSeededVariation) {
  EXPECT_TRUE(sing(Song{{}, 120}, k_rate, 1, {}).empty());
  const Song verse = Song::verse(120);
  const auto a = sing(verse, k_rate, 11, {});
  EXPECT_EQ(a.size(), 768000u);  // 32 beats
  // Rounded up to whole groups of four beats, counted in seconds before samples.
  const struct {
    float bpm;
    float end_beat;
    std::size_t samples;
  } lengths[] = {{50, 12, 691200}, {50, 10.5f, 691200}, {120, 1, 96000}};
  for (const auto& c : lengths) {
    EXPECT_EQ(sing(Song{{{{0, c.end_beat, 69}}}, c.bpm}, k_rate, 1, {}).size(), c.samples) << c.bpm;
  }
  EXPECT_EQ(sing(verse, k_rate, 11, {}), a);
  const auto b = sing(verse, k_rate, 12, {});
  EXPECT_NE(b, a);
  EXPECT_NE(peak(a, 0, 32), peak(b, 0, 32));
  EXPECT_GT(peak(a, 0.5, 1.4), 0.2);   // the first note sounds
  EXPECT_LT(peak(a, 6.5, 8.0), 0.01);  // the rest between phrases is quiet
}

TEST(DemoSinger, FlawsLandInTheirPhrase) {
  const Song verse = Song::verse(120);
  const auto clean = sing(verse, k_rate, 13, {});

  const auto late = sing(verse, k_rate, 13, {{2, FlawKind::late, 0.09f}});
  const double moved = static_cast<double>(onset(late, 16)) - static_cast<double>(onset(clean, 16));
  EXPECT_NEAR(moved, 0.09 * k_rate, 2.0);
  EXPECT_EQ(onset(late, 8), onset(clean, 8));

  // Click in the middle of the last note of phrase 3 (beats 27 .. 30.5).
  const auto click = sing(verse, k_rate, 13, {{3, FlawKind::click, 0}});
  std::size_t at = 0;
  for (std::size_t i = 0; i < clean.size(); ++i) {
    if (std::abs(click[i] - clean[i]) > std::abs(click[at] - clean[at])) at = i;
  }
  EXPECT_NEAR(click[at] - clean[at], 0.7, 1e-6);
  EXPECT_NEAR(static_cast<double>(at) / k_beat, 28.7, 0.1);

  // Detuned last note of phrase 1 (beats 11 .. 13.5): the same draws, 31 cents lower.
  const auto flat = sing(verse, k_rate, 13, {{1, FlawKind::pitch, -31.0f}});
  const double cents = 1200.0 * std::log2(median_hz(flat, 11.5, 13.0) / median_hz(clean, 11.5, 13.0));
  EXPECT_NEAR(cents, -31.0, 4.0);

  // The second note of phrase 0 (beats 1.5 .. 2) is not sung.
  const auto missed =
      sing(Song{{{{0, 1, 69}, {2, 1, 72}}}, 120}, k_rate, 13, {{0, FlawKind::missed_note, 0}});
  EXPECT_GT(peak(missed, 0.1, 0.9), 0.2);
  EXPECT_LT(peak(missed, 2.1, 2.9), 0.01);

  const auto clipped = sing(verse, k_rate, 13, {{0, FlawKind::clipped, 0}});
  EXPECT_NEAR(peak(clipped, 0, 6), 0.999, 0.0007);
  EXPECT_NEAR(peak(clipped, 8, 14), peak(clean, 8, 14), 1e-9);
  // At 70 bpm a phrase at beat 1 starts at sample 41142.86: clipping begins at 41143.
  const Song at70{{{{1, 1, 69}}}, 70};
  const auto plain70 = sing(at70, k_rate, 13, {});
  const auto clipped70 = sing(at70, k_rate, 13, {{0, FlawKind::clipped, 0}});
  EXPECT_EQ(clipped70[41142], plain70[41142]);
  EXPECT_NE(clipped70[41143], plain70[41143]);

  const auto cut = sing(verse, k_rate, 13, {{3, FlawKind::short_note, 0}});
  EXPECT_LT(peak(cut, 28.5, 30.5), 0.01);
  EXPECT_GT(peak(clean, 28.5, 30.0), 0.2);
}

}  // namespace
}  // namespace takes::synth
