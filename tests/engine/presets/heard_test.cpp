// Heard descriptors of rendered signals, and the ranking of a small catalogue by words,
// sound words and likeness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "engine/presets/descriptors.h"
#include "engine/presets/search.h"

namespace {

using presets::descriptors::Desc;
namespace search = presets::search;

std::vector<float> sine(float hz, float amp, std::size_t n, float sr = 48000.0F) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i)
    out[i] = amp * std::sin(2.0F * std::numbers::pi_v<float> * hz * static_cast<float>(i) / sr);
  return out;
}

TEST(HeardDescriptors, RenderedSignals) {
  const std::vector<float> tone = sine(440.0F, 0.5F, 48000);
  const Desc d = presets::descriptors::analyze(tone, tone, std::nullopt, 48000.0F);
  EXPECT_FLOAT_EQ(d.width, 0.0F);
  EXPECT_NEAR(d.centroid_hz, 440.0F, 15.0F);
  EXPECT_NEAR(d.brightness, std::log(440.0F / 150.0F) / std::log(40.0F), 0.01F);
  EXPECT_FLOAT_EQ(d.attack_ms, 0.0F);
  EXPECT_NEAR(d.sustain, 0.97F, 0.04F);
  EXPECT_NEAR(d.pitched, 1.0F, 0.02F);
  EXPECT_LT(d.noisiness, 0.1F);
  EXPECT_NEAR(d.loudness_db, -9.03F, 0.1F);
  EXPECT_FLOAT_EQ(d.tail_s, 0.0F);
  EXPECT_EQ(presets::descriptors::words(d, true),
            (std::vector<std::string>{"dark", "mono", "punchy", "sustained"}));

  // White noise reads as noisy and unpitched; anti-phase as all side.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.5F, 0.5F);
  std::vector<float> noise(48000);
  for (float& v : noise) v = u(rng);
  const Desc n = presets::descriptors::analyze(noise, noise, std::nullopt, 48000.0F);
  EXPECT_GT(n.noisiness, 0.9F);
  EXPECT_GT(n.brightness, 0.8F);
  EXPECT_LT(n.pitched, 0.3F);
  std::vector<float> inverted = tone;
  for (float& v : inverted) v = -v;
  const Desc side = presets::descriptors::analyze(tone, inverted, std::nullopt, 48000.0F);
  EXPECT_FLOAT_EQ(side.width, 1.0F);
  EXPECT_FLOAT_EQ(side.loudness_db, -180.0F);
  EXPECT_EQ(presets::descriptors::analyze({}, {}, std::nullopt, 48000.0F), Desc{});

  // A tone that stops at 0.5 s and rings out to 1 s has a tail of about half a second.
  std::vector<float> ring = sine(220.0F, 0.5F, 48000);
  for (std::size_t i = 24000; i < ring.size(); ++i)
    ring[i] *= 1.0F - static_cast<float>(i - 24000) / 24000.0F;
  const Desc r = presets::descriptors::analyze(ring, ring, std::size_t{24000}, 48000.0F);
  EXPECT_NEAR(r.tail_s, 0.5F, 0.02F);

  EXPECT_EQ(presets::descriptors::fingerprint(tone, tone, 48000.0F).size(), 33U);
  EXPECT_EQ(
      presets::descriptors::fingerprint(std::vector<float>(9, 0.1F), std::vector<float>(9, 0.1F), 48000.0F)
          .size(),
      30U);
  EXPECT_EQ(d.get("brightness"), d.brightness);
  EXPECT_FALSE(d.get("Brightness"));
  EXPECT_FALSE(d.get("brightness "));
}

TEST(HeardDescriptors, Combine) {
  Desc a, b;
  a.brightness = 0.2F, a.attack_ms = 5, a.width = 0.1F, a.loudness_db = -180, a.tail_s = 1;
  b.brightness = 0.4F, b.attack_ms = 50, b.width = 0.3F, b.loudness_db = -20, b.tail_s = std::nanf("");
  Desc one = presets::descriptors::combine(std::vector<Desc>{a});
  EXPECT_FLOAT_EQ(one.loudness_db, -120.0F);
  const Desc both = presets::descriptors::combine(std::vector<Desc>{a, b});
  EXPECT_FLOAT_EQ(both.brightness, 0.3F);
  EXPECT_FLOAT_EQ(both.attack_ms, 5.0F);
  EXPECT_FLOAT_EQ(both.width, 0.3F);
  EXPECT_FLOAT_EQ(both.loudness_db, -20.0F);
  EXPECT_FLOAT_EQ(both.tail_s, 1.0F);
  EXPECT_FLOAT_EQ(presets::descriptors::combine({}).loudness_db, 0.0F);
}

TEST(PresetSearch, WordsAndMatches) {
  EXPECT_EQ(search::tokens("Find me a DARK pad, please!"), (std::vector<std::string>{"dark", "pad"}));
  EXPECT_EQ(search::words("Find me a DARK pad, please!"),
            (std::vector<std::string>{"find", "me", "a", "dark", "pad", "please"}));
  EXPECT_EQ(search::words("Lo-Fi Keys 2"), (std::vector<std::string>{"lo", "fi", "keys", "2"}));
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"pd", "pads", true},        {"pad", "paddle", false},  {"bass", "bassline", true},
      {"sub", "subby", false},     {"glass", "glassy", true}, {"ep", "rhodes", true},
      {"pd", "atmospheric", true},
  };
  for (const auto& [word, cand, want] : cases)
    EXPECT_EQ(search::word_matches(word, std::vector<std::string>{cand}), want) << word << " " << cand;
  EXPECT_FALSE(search::word_matches("pad", std::vector<std::string>{}));
  // Category words count through their aliases ("ambient" finds "pad"); extras count less.
  const presets::browse::Named named{"Dark Pad", {"Strings"}, 0};
  EXPECT_FLOAT_EQ(search::name_score(named, std::vector<std::string>{"ambient", "dark", "string", "bell"}),
                  3.0F + 1.5F + 2.0F);
}

TEST(PresetSearch, RankingOfASmallCatalogue) {
  auto entry = [](std::string name, std::string plugin) {
    presets::PresetRef r;
    r.name = std::move(name);
    r.plugin = std::move(plugin);
    r.instrument = true;
    return r;
  };
  const std::vector<presets::PresetRef> refs = {entry("Warm Pad", "Synth"), entry("Dark Pad", "Synth"),
                                                entry("Bright Lead", "Synth"), entry("Choir Air", "Voices")};
  std::vector<const presets::PresetRef*> entries;
  for (const presets::PresetRef& r : refs) entries.push_back(&r);
  const auto unknown = [](const presets::PresetRef&) { return search::Verdict::unknown; };
  std::vector<std::optional<Desc>> unheard(entries.size());

  // A kind word on unheard entries: text weight plus both "pad" rows at the unheard factor;
  // entries without the word keep half of that sound score.
  search::Query pad;
  pad.words = {"pad"};
  const auto r1 = search::rank(entries, unheard, pad, unknown);
  ASSERT_EQ(r1.size(), 4U);
  EXPECT_EQ(r1[0].first, 0U);  // equal scores keep list order
  EXPECT_EQ(r1[1].first, 1U);
  EXPECT_FLOAT_EQ(r1[0].second, 3.8F);
  EXPECT_FLOAT_EQ(r1[2].second, 0.4F);

  // Heard with the slowest and most sustained sound: 3 + 1 + 1 + 0.25.
  std::vector<std::optional<Desc>> heard(entries.size());
  Desc slow;
  slow.attack_ms = 300, slow.sustain = 0.9F;
  Desc quick;
  quick.attack_ms = 2, quick.sustain = 0.1F;
  heard[0] = slow;
  heard[1] = quick;
  const auto r2 = search::rank(entries, heard, pad, unknown);
  EXPECT_EQ(r2[0].first, 0U);
  EXPECT_FLOAT_EQ(r2[0].second, 5.25F);

  // A sound word needs no text match; a plain word must be found; a failed verdict drops.
  search::Query dark;
  dark.words = {"dark"};
  const auto r3 = search::rank(entries, unheard, dark, [](const presets::PresetRef& e) {
    return e.name == "Choir Air" ? search::Verdict::failed : search::Verdict::unknown;
  });
  ASSERT_EQ(r3.size(), 3U);
  EXPECT_EQ(r3[0].first, 1U);
  EXPECT_FLOAT_EQ(r3[0].second, 0.8F + 1.5F);
  EXPECT_FLOAT_EQ(r3[1].second, 0.8F);
  search::Query choir;
  choir.words = {"choir"};
  EXPECT_EQ(search::rank(entries, unheard, choir, unknown).size(), 1U);

  // Likeness leaves unheard entries out and gives an identical sound 4; ranges need hearing.
  search::Query like;
  like.similar_to = slow;
  const auto r4 = search::rank(entries, heard, like, unknown);
  ASSERT_EQ(r4.size(), 2U);
  EXPECT_FLOAT_EQ(r4[0].second, 4.25F);
  search::Query ranged;
  ranged.ranges = {{"brightness", 0.0F, 0.35F}};
  EXPECT_EQ(search::rank(entries, heard, ranged, unknown).size(), 2U);
  // A measure that is not a number lies in no range.
  heard[1]->brightness = std::numeric_limits<float>::quiet_NaN();
  const auto r5 = search::rank(entries, heard, ranged, unknown);
  ASSERT_EQ(r5.size(), 1U);
  EXPECT_EQ(r5[0].first, 0U);
}

// Percentiles over the heard entries that have a value: ties (within 1e-6 of a group's first
// value) share their mean position; unheard entries, a lone value and a value that is not a
// number get 0.5.
TEST(PresetSearch, PercentileRanks) {
  auto bright = [](float v) {
    Desc d;
    d.brightness = v;
    return std::optional<Desc>(d);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<std::optional<Desc>> heard;
    std::vector<float> want;
  };
  const Case cases[] = {
      {{bright(0.9F), bright(0.5F), std::nullopt, bright(0.5000005F), bright(0.2F)},
       {1, 0.5F, 0.5F, 0.5F, 0}},
      {{std::nullopt, bright(0.3F)}, {0.5F, 0.5F}},
      {{bright(nan), bright(0.1F), bright(0.7F)}, {0.5F, 0, 1}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = search::ranks(c.heard, "brightness");
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
  }
  const std::vector<std::optional<Desc>> two = {bright(0.1F), bright(0.7F)};
  EXPECT_EQ(search::ranks(two, "no_such"), (std::vector<float>{0.5F, 0.5F}));
}

// The keys fold each entry's name and place once and group entries by plugin, source and kind:
// the verdict is asked once per group, and a failed group drops all of its entries.
TEST(PresetSearch, KeysGroupEntriesAndTheVerdictIsAskedOncePerGroup) {
  auto entry = [](std::string name, std::string uid, std::string kind) {
    presets::PresetRef r;
    r.name = std::move(name);
    r.uid = r.plugin = uid;
    r.source = r.kind = std::move(kind);
    r.folder = {"Factory", "ÉTÉ"};
    r.tags = {"Soft"};
    return r;
  };
  const std::vector<presets::PresetRef> refs = {
      entry("Warm PAD 1", "A", "fxp"), entry("Warm Pad 2", "A", "fxp"), entry("Warm Pad 3", "A", "vstpreset"),
      entry("Warm Pad 4", "B", "fxp")};
  const search::KeyIndex index(refs);
  const auto keys = index.keys();
  ASSERT_EQ(keys.size(), 4U);
  EXPECT_EQ(keys[0].name, "warm pad 1");
  EXPECT_EQ(keys[0].place, "factory été soft");
  EXPECT_EQ(keys[0].group, keys[1].group);
  EXPECT_NE(keys[0].group, keys[2].group);
  EXPECT_NE(keys[0].group, keys[3].group);
  EXPECT_EQ(keys[3].group->plugin, "b");

  std::vector<const presets::PresetRef*> entries;
  std::vector<const search::Keys*> key_list;
  for (std::size_t i = 0; i < refs.size(); ++i) {
    entries.push_back(&refs[i]);
    key_list.push_back(&keys[i]);
  }
  int asked = 0;
  search::Query query;
  query.words = {"warm", "été"};
  const auto ranked = search::rank(
      entries, key_list, std::vector<std::optional<Desc>>(4), query, [&](const presets::PresetRef& e) {
        ++asked;
        return e.kind == "vstpreset" ? search::Verdict::failed : search::Verdict::ok;
      });
  EXPECT_EQ(asked, 3);
  ASSERT_EQ(ranked.size(), 3U);
  EXPECT_EQ(ranked[2].first, 3U);
}

}  // namespace
