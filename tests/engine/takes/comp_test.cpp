// Comps rendered to the sample: equal-power crossfades centred on each boundary, takes' own
// gains, clip gain and fades, auditions, offline renders and mono reads of one take.

#include "engine/graph/comp.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/model/clip.h"
#include "engine/takes/comp_compile.h"
#include "engine/takes/take_group.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/rate.h"

namespace takes::plan {
namespace {

using test_support::k_rate;

graph::AudioPtr constant(std::vector<float> per_channel, std::size_t frames) {
  auto a = std::make_shared<graph::AudioSource>();
  for (float v : per_channel) a->channels.emplace_back(frames, v);
  return a;
}

// A stereo source whose frame i holds i (left) and -i (right): shows which frame plays.
graph::AudioPtr ramp(std::size_t frames) {
  auto a = std::make_shared<graph::AudioSource>();
  a->channels.resize(2);
  for (std::size_t i = 0; i < frames; ++i) {
    a->channels[0].push_back(static_cast<float>(i));
    a->channels[1].push_back(-static_cast<float>(i));
  }
  return a;
}

Take take_on(std::string asset, double start, double length, double offset = 0) {
  Take t;
  t.id = "take_" + asset;
  t.name = asset;
  t.asset = std::move(asset);
  t.start = start;
  t.length = length;
  t.offset = offset;
  return t;
}

// A clip at `start` whose group holds `takes` and `comp` (fixed).
model::Clip clip_with(double start, std::vector<Take> takes, std::vector<Seg> comp) {
  model::Clip c = model::Clip::audio("c", "", start, 0);
  c.asset.reset();
  TakeGroup g;
  g.takes = std::move(takes);
  g.comp = std::move(comp);
  fix(g);
  c.length = g.length;
  c.takes = std::move(g);
  return c;
}

struct Out {
  std::vector<float> l, r;
};

// Renders the timeline samples from..to in blocks of `block`.
Out render(const PComp& comp, std::uint64_t from, std::uint64_t to, std::size_t block = 256) {
  Out o{std::vector<float>(to - from, 0.0f), std::vector<float>(to - from, 0.0f)};
  for (std::uint64_t at = from; at < to; at += block) {
    const std::size_t n = std::min<std::uint64_t>(block, to - at);
    comp.render(at, o.l.data() + (at - from), o.r.data() + (at - from), n);
  }
  return o;
}

TEST(Comp, CrossfadeIsEqualPowerAndCentredOnTheBoundary) {
  // Take a sounds only on the left, take b only on the right: each side shows one weight.
  graph::AudioTable assets{{"a", constant({1, 0}, 96000)}, {"b", constant({0, 1}, 96000)}};
  model::Clip c = clip_with(0, {take_on("a", 0, 2), take_on("b", 0, 2)}, {{0, 1, 0, 0}, {1, 2, 1, 0.01}});
  auto comp = compile(c, *c.takes, assets, false, k_rate);
  const Out o = render(*comp, 0, 96000, 97);
  const std::size_t b = 48000;
  EXPECT_EQ(o.l[b - 241], 1.0f);
  EXPECT_EQ(o.r[b - 241], 0.0f);
  for (std::size_t i = b - 240; i < b + 240; ++i) {
    ASSERT_NEAR(o.l[i] * o.l[i] + o.r[i] * o.r[i], 1.0, 1e-5) << i;
    ASSERT_GT(o.l[i], 0.0f);
    ASSERT_GT(o.r[i], 0.0f);
  }
  EXPECT_NEAR(o.r[b - 240], std::sin(0.5f / 480 * 1.5707964f), 1e-7);
  EXPECT_EQ(o.l[b + 240], 0.0f);
  EXPECT_EQ(o.r[b + 240], 1.0f);
}

TEST(Comp, TakeWithoutAudioBeforeTheBoundaryFadesInSilentlyFirst) {
  graph::AudioTable assets{{"a", constant({1, 0}, 96000)}, {"b", constant({0, 1}, 96000)}};
  // Take b starts at the boundary: it has no audio in the first half of its fade-in.
  model::Clip c = clip_with(0, {take_on("a", 0, 2), take_on("b", 1, 1)}, {{0, 1, 0, 0}, {1, 2, 1, 0.01}});
  const Out o = render(*compile(c, *c.takes, assets, false, k_rate), 0, 96000);
  EXPECT_EQ(o.r[48000 - 1], 0.0f);
  EXPECT_GT(o.r[48000], 0.7f);
  EXPECT_NEAR(o.l[48000 - 240], std::cos(0.5f / 480 * 1.5707964f), 1e-7);
}

TEST(Comp, PlaysTheRightFramesAtAnyBlockSize) {
  graph::AudioTable assets{{"r", ramp(48000)}, {"m", constant({0.25f}, 48000)}};
  // Clip at 1 s; the take starts 0.5 s into its asset; the mono take feeds both sides.
  model::Clip c =
      clip_with(1.0, {take_on("r", 0, 0.5, 0.5), take_on("m", 0, 0.5)}, {{0, 0.25, 0, 0}, {0.25, 0.5, 1, 0}});
  auto comp = compile(c, *c.takes, assets, false, k_rate);
  const Out whole = render(*comp, 47000, 73000, 26000);
  const Out small = render(*comp, 47000, 73000, 7);
  EXPECT_EQ(whole.l, small.l);
  EXPECT_EQ(whole.r, small.r);
  EXPECT_EQ(whole.l[999], 0.0f);       // before the clip
  EXPECT_EQ(whole.l[1000], 24000.0f);  // first clip sample: asset frame 24000
  EXPECT_EQ(whole.r[1000], -24000.0f);
  EXPECT_EQ(whole.l[1000 + 12000], 0.25f);  // the mono take on both sides
  EXPECT_EQ(whole.r[1000 + 12000], 0.25f);
  EXPECT_EQ(whole.l[1000 + 24000], 0.0f);  // after the clip
}

TEST(Comp, GainsFadesAndAudition) {
  graph::AudioTable assets{{"a", constant({1}, 48000)}, {"b", constant({1}, 48000)}};
  struct Case {
    const char* what;
    double take_db, clip_db, fade_in;
    bool power;
    std::size_t at;
    float want;
  };
  const Case cases[] = {
      {"-60 dB take is silent", -60, 0, 0, false, 100, 0.0f},
      {"-6 dB take", -6, 0, 0, false, 100, 0.50118724f},
      {"clip gain on top", 0, -6, 0, false, 100, 0.50118724f},
      {"linear fade-in starts at 0", 0, 0, 1, false, 0, 0.0f},
      {"linear fade-in midway", 0, 0, 0.5, false, 12000, 0.5f},
      {"power fade-in first sample", 0, 0, 1, true, 0, std::sin(0.5f / 48000 * 1.5707964f)},
      {"fade longer than the clip is cut to it", 0, 0, 5, false, 24000, 0.5f},
  };
  for (const Case& k : cases) {
    Take t = take_on("a", 0, 1);
    t.gain_db = k.take_db;
    model::Clip c = clip_with(0, {t}, {{0, 1, 0, 0}});
    c.gain_db = k.clip_db;
    c.fade_in = k.fade_in;
    c.fade_in_power = k.power;
    const Out o = render(*compile(c, *c.takes, assets, false, k_rate), 0, 48000);
    EXPECT_NEAR(o.l[k.at], k.want, 1e-6) << k.what;
  }

  // A soloed take plays everywhere without crossfades; the clip fade still applies.
  model::Clip c = clip_with(0, {take_on("a", 0, 1), take_on("b", 0, 1)}, {{0, 0.5, 0, 0}, {0.5, 1, 1, 0.1}});
  c.takes->audition = 1;
  c.fade_out = 0.5;
  auto comp = compile(c, *c.takes, assets, false, k_rate);
  ASSERT_EQ(comp->segs.size(), 1u);
  const Out o = render(*comp, 0, 48000);
  EXPECT_EQ(o.l[24000 - 1], 1.0f);
  EXPECT_NEAR(o.l[36000], 0.5f, 1e-6);
}

TEST(Comp, BlocksOutsideTheClipAddNothingAndRenderingDoesNotAllocate) {
  graph::AudioTable assets{{"a", constant({1, 1}, 48000)}, {"b", constant({1}, 48000)}};
  model::Clip c = clip_with(1, {take_on("a", 0, 1), take_on("b", 0, 1)}, {{0, 0.5, 0, 0}, {0.5, 1, 1, 0.02}});
  c.fade_in = 0.1;
  c.fade_out = 0.1;
  c.fade_out_power = true;
  auto comp = compile(c, *c.takes, assets, false, k_rate);
  std::vector<float> l(512, 0.0f), r(512, 0.0f);
  comp->render(48000 - 512, l.data(), r.data(), 512);
  comp->render(96000, l.data(), r.data(), 512);
  EXPECT_EQ(l, std::vector<float>(512, 0.0f));
  test::AllocScope scope;
  for (std::uint64_t at = 48000; at < 96000; at += 512) comp->render(at, l.data(), r.data(), 512);
  EXPECT_EQ(scope.count(), 0u);
}

TEST(Comp, MissingAudioIsSilentAndTheFingerprintFollowsTheSegments) {
  graph::AudioTable assets{{"a", constant({1}, 48000)}};
  model::Clip c = clip_with(0, {take_on("a", 0, 1), take_on("gone", 0, 1)}, {{0, 0.5, 0, 0}, {0.5, 1, 1, 0}});
  auto comp = compile(c, *c.takes, assets, false, k_rate);
  EXPECT_EQ(comp->segs.size(), 1u);
  EXPECT_TRUE(compile(c, *c.takes, {}, false, k_rate)->segs.empty());
  model::Clip moved = c;
  moved.takes->comp[1].start = moved.takes->comp[0].end = 0.25;
  EXPECT_NE(compile(moved, *moved.takes, assets, false, k_rate)->hash(), comp->hash());
  EXPECT_EQ(compile(c, *c.takes, assets, false, k_rate)->hash(), comp->hash());
}

TEST(CompOffline, RenderClipAndTakeMono) {
  graph::AudioTable assets{{"s", constant({0.5f, 0.25f}, 48000)}, {"m", constant({0.5f}, 48000)}};
  model::Clip c = clip_with(2, {take_on("s", 0, 1), take_on("m", 0, 1)}, {{0, 0.5, 0, 0}, {0.5, 1, 1, 0}});
  c.gain_db = -20;
  c.fade_in = 0.5;
  auto out = render_clip(c, *c.takes, assets, k_rate);
  ASSERT_EQ(out.size(), 2u);  // one stereo take makes the render stereo
  ASSERT_EQ(out[0].size(), 48000u);
  EXPECT_EQ(out[0][0], 0.5f);  // no clip gain or fade
  EXPECT_EQ(out[1][0], 0.25f);
  EXPECT_EQ(out[1][30000], 0.5f);

  model::Clip mono = clip_with(0, {take_on("m", 0, 1)}, {{0, 1, 0, 0}});
  EXPECT_EQ(render_clip(mono, *mono.takes, assets, k_rate).size(), 1u);

  // Take 1 (stereo) starts at group time 0.5: zeros before, then the average of its sides.
  c.takes->takes[0].start = 0.5;
  const auto m = take_mono(*c.takes, 0, assets, 0.25, 0.75, k_rate);
  ASSERT_EQ(m.size(), 24000u);
  EXPECT_EQ(m[11999], 0.0f);
  EXPECT_EQ(m[12000], 0.375f);
  EXPECT_EQ(take_mono(*c.takes, 5, assets, 0, 1, k_rate), std::vector<float>(48000, 0.0f));
}

}  // namespace
}  // namespace takes::plan
