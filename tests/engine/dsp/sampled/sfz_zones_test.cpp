/*
 * Builds sfz regions in memory and checks the zones `build_zones` makes of them: key ranges,
 * velocity layers, round robins, roots and tuning. The tally passed in collects named counts
 * across calls, so a test that expects it clean also covers the builds before it.
 */
#include <gtest/gtest.h>

#include "engine/content/sfz/zones.h"

namespace {

namespace sfz = dsp::sampled::sfz;

// Defaults cover the full velocity range with root 60. Keys and velocities are narrowed to 8 bits,
// so pass values from 0 to 255.
sfz::UsedRegion region(int lokey, int hikey, int lovel = 1, int hivel = 127, double root = 60) {
  sfz::UsedRegion r;
  r.path = "r.wav";
  r.lokey = std::uint8_t(lokey);
  r.hikey = std::uint8_t(hikey);
  r.lovel = std::uint8_t(lovel);
  r.hivel = std::uint8_t(hivel);
  r.root = root;
  return r;
}

// Selects every region by index, in order.
std::vector<dsp::sampled::format::Zone> build(const std::vector<sfz::UsedRegion>& rs, sfz::Tally& tally) {
  std::vector<std::size_t> all(rs.size());
  for (std::size_t i = 0; i < rs.size(); ++i) all[i] = i;
  return sfz::build_zones(rs, all, tally);
}

using Vel = std::vector<std::array<std::uint8_t, 2>>;
Vel vels(const dsp::sampled::format::Zone& z) {
  Vel out;
  for (const auto& l : z.layers) out.push_back(l.vel);
  return out;
}

TEST(SfzZones, KeyRangesVelocityLayersAndTracking) {
  sfz::Tally tally;
  auto z = build({region(40, 43)}, tally);
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(*z[0].keys, (std::array<std::uint8_t, 2>{40, 43}));
  EXPECT_EQ(vels(z[0]), (Vel{{1, 127}}));

  // Without key tracking the pitch must not follow the key, so the range splits into one zone per
  // key, each rooted on its own key.
  auto fixed = region(40, 43, 1, 127, 40);
  fixed.keytrack = 0;
  z = build({fixed}, tally);
  ASSERT_EQ(z.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(z[std::size_t(i)].root, 40 + i);
    EXPECT_EQ((*z[std::size_t(i)].keys)[0], 40 + i);
  }

  struct Case {
    int a_lo, a_hi, b_lo, b_hi;
    Vel layers;
  };
  // Layers must leave no velocity silent: with 1-40 and 80-127 the lower layer stretches to 79,
  // and one starting at 20 is pulled down to 1.
  for (const Case& c :
       {Case{1, 63, 64, 127, {{1, 63}, {64, 127}}}, Case{1, 40, 80, 127, {{1, 79}, {80, 127}}},
        Case{20, 60, 61, 127, {{1, 60}, {61, 127}}}}) {
    z = build({region(40, 43, c.a_lo, c.a_hi), region(40, 43, c.b_lo, c.b_hi)}, tally);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(vels(z[0]), c.layers);
  }
  EXPECT_TRUE(tally.empty());
}

TEST(SfzZones, RoundRobinsAndStackedRegions) {
  sfz::Tally tally;
  auto a = region(40, 43), b = region(40, 43);
  a.path = "a.wav", b.path = "b.wav";
  a.rand = 500, b.rand = 0;
  auto z = build({a, b}, tally);
  ASSERT_EQ(z[0].layers[0].rr.size(), 2u);
  EXPECT_EQ(z[0].layers[0].rr[0].files.at("main"), "b.wav");  // ordered by lorand
  EXPECT_EQ(tally["stacked"], 4u);
  sfz::Tally none;
  // The rand values from above are still set and would put b first, so a leading shows that seq
  // decides.
  a.seq = 1, b.seq = 2;
  z = build({a, b}, none);
  EXPECT_EQ(z[0].layers[0].rr[0].files.at("main"), "a.wav");  // ordered by seq_position
  EXPECT_TRUE(none.empty());
}

TEST(SfzZones, RootsAndTuning) {
  sfz::Tally tally;
  auto r = region(60, 60);
  // 30 cents up puts the effective root at 59.7, which is 60 with -30 cents.
  r.cents = 30;
  auto z = build({r}, tally);
  EXPECT_EQ(z[0].root, 60);
  EXPECT_FLOAT_EQ(z[0].layers[0].rr[0].tune_cents, -30);
  EXPECT_FALSE(z[0].layers[0].rr[0].root);
  // Now it is 59.3, nearest to 59 with +30 cents; the sample carries that root itself because the
  // zone stays at 60.
  r.cents = 70;
  z = build({r}, tally);
  EXPECT_EQ(z[0].root, 60);
  EXPECT_EQ(z[0].layers[0].rr[0].root, 59);
  EXPECT_FLOAT_EQ(z[0].layers[0].rr[0].tune_cents, 30);

  // The most common effective root wins, the lowest on a tie.
  auto rooted = [](double root, int lovel, int hivel) { return region(40, 55, lovel, hivel, root); };
  z = build({rooted(48, 1, 40), rooted(50, 41, 80), rooted(50, 81, 127)}, tally);
  EXPECT_EQ(z[0].root, 50);
  z = build({rooted(48, 1, 30), rooted(48, 31, 60), rooted(50, 61, 90), rooted(50, 91, 127)}, tally);
  EXPECT_EQ(z[0].root, 48);
}

}  // namespace
