// Phrase finding and material names of take scoring, on takes built from sine bursts: pauses
// under 0.25 s are bridged, bursts under 0.08 s form no phrase, long phrases are cut before
// bar lines, and takes without loaded audio say "no audio".

#include "engine/takes/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/graph/audio_source.h"
#include "tests/support/rate.h"

namespace {

using test_support::k_rate;

// A take of `seconds` that sounds (a 220 Hz sine at 0.3) over the given stretches.
graph::AudioPtr bursts(double seconds, std::vector<std::pair<double, double>> on) {
  // Each burst must end within `seconds`, because the inner loop writes x[i] without a bounds
  // check. The phase counts from the start of the take, so a burst may begin mid-cycle.
  auto a = std::make_shared<graph::AudioSource>();
  std::vector<float> x(static_cast<std::size_t>(seconds * k_rate), 0.0f);
  for (auto [from, to] : on) {
    for (auto i = static_cast<std::size_t>(from * k_rate); i < static_cast<std::size_t>(to * k_rate); ++i)
      x[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * static_cast<double>(i) / k_rate));
  }
  a->channels.push_back(std::move(x));
  return a;
}

// One segment of take 0 spans the whole group. The comp and the length are set by hand, without
// fix(), so they have to agree here.
takes::TakeGroup one_take(double seconds) {
  takes::TakeGroup g;
  takes::Take t;
  t.name = "Take 1";
  t.asset = "a";
  t.length = seconds;
  g.takes.push_back(t);
  g.comp = {takes::Seg{0, seconds, 0, 0}};
  g.length = seconds;
  return g;
}

std::vector<takes::score::Phrase> phrases_of(std::vector<std::pair<double, double>> on, double seconds = 3) {
  const graph::AudioTable assets{{"a", bursts(seconds, std::move(on))}};
  takes::score::Options o;
  // Set explicitly because the track name passed below is empty; the bar-line test relies on the
  // vocal unit.
  o.material = takes::score::Material{takes::score::Material::vocal};
  return takes::score::analyze(one_take(seconds), assets, "", o, k_rate, 0, seconds).phrases;
}

TEST(TakeScoring, PausesUnderAQuarterSecondAreBridged) {
  // A pause of 0.24 s is bridged, while one of exactly 0.25 s already separates two phrases.
  EXPECT_EQ(phrases_of({{0.5, 1.0}, {1.24, 1.8}}).size(), 1u);
  const auto two = phrases_of({{0.5, 1.0}, {1.25, 1.8}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_NEAR(two[1].gap, 0.25, 1e-9);
  // The boundary lies in the middle of the pause: 1.0 + 0.25 / 2 = 1.125. The outer phrases reach
  // to the ends of the analysed range, so the two cover 0 to 3 without a hole.
  EXPECT_NEAR(two[1].start, 1.125, 1e-9);
  EXPECT_EQ(two[0].end, two[1].start);
  EXPECT_EQ(two[0].start, 0.0);
  EXPECT_EQ(two[1].end, 3.0);
  EXPECT_EQ(two[0].gap, 0.0);
}

TEST(TakeScoring, ShortBurstsFormNoPhrase) {
  EXPECT_TRUE(phrases_of({{1.0, 1.07}}).empty());
  // The minimum is inclusive: a burst of 0.08 s counts.
  EXPECT_EQ(phrases_of({{1.0, 1.08}}).size(), 1u);
}

TEST(TakeScoring, LongPhrasesAreCutBeforeBarLines) {
  // 120 bpm in 4/4: bars of 2 s, a vocal unit of 4 s.
  const auto cut = phrases_of({{1.0, 11.0}}, 12);
  ASSERT_EQ(cut.size(), 3u);
  // Cuts fall 15 ms ahead of the bar lines at 4 s and 8 s, so the 10 s of sound splits into 2.985,
  // 4 and 3.015 s.
  EXPECT_NEAR(cut[0].sounds_to, 3.985, 1e-9);
  EXPECT_NEAR(cut[1].sounds_from, 3.985, 1e-9);
  EXPECT_NEAR(cut[2].sounds_from, 7.985, 1e-9);
  EXPECT_NEAR(cut[2].sounds_to, 11.0, 1e-9);
  // 8.5 s of sound stays whole although it is longer than two 4 s units.
  EXPECT_EQ(phrases_of({{1.0, 9.5}}, 12).size(), 1u);
}

TEST(TakeScoring, MaterialNames) {
  using M = takes::score::Material;
  EXPECT_EQ(M::parse("Vocals"), M{M::vocal});
  EXPECT_EQ(M::parse("percussion"), M{M::drums});
  EXPECT_EQ(M::parse("singer"), std::nullopt);
  // "Bass Drum" matches two materials and drums must win; a name that matches none gives nullopt,
  // not a default.
  const std::pair<const char*, std::optional<M>> tracks[] = {
      {"BV stack", M{M::vocal}},  {"Sub Bass", M{M::bass}},  {"Kick In", M{M::drums}},
      {"Bass Drum", M{M::drums}}, {"Lead Vox", M{M::vocal}}, {"Strings", M{M::instrument}},
      {"Rhodes", std::nullopt}};
  for (const auto& [name, want] : tracks) EXPECT_EQ(M::from_track(name), want) << name;
  EXPECT_EQ(takes::score::median({3, 1, 2}), 2.0);
  // An even count averages the middle two of the sorted values, here 2 and 3.
  EXPECT_EQ(takes::score::median({4, 1, 2, 3}), 2.5);
  EXPECT_EQ(takes::score::median({}), 0.0);
}

TEST(TakeScoring, ATakeWithoutAudioSaysSo) {
  const graph::AudioTable assets{{"a", bursts(3, {{0.5, 2.0}})}};
  takes::TakeGroup g = one_take(3);
  g.takes.push_back(g.takes.front());
  g.takes[1].asset = "missing";
  const auto a = takes::score::analyze(g, assets, "", {}, k_rate, 0, 3);
  ASSERT_EQ(a.phrases.size(), 1u);
  // Cells are indexed by phrase, then by take. A take without audio keeps its cell, so the take
  // indices still line up.
  EXPECT_EQ(a.cells[0][0].reasons, std::vector<std::string>{"clean"});
  EXPECT_TRUE(a.cells[0][1].empty);
  EXPECT_EQ(a.cells[0][1].reasons, std::vector<std::string>{"no audio"});
  EXPECT_EQ(a.material.value, takes::score::Material::vocal);
}

}  // namespace
