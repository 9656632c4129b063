#include "engine/content/extract/plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/content/extract/align.h"
#include "engine/content/extract/cut.h"
#include "engine/content/extract/slice.h"

namespace {

namespace hx = content::extract::hits;

// A hit of class `cls` whose shape has its energy around band `band`.
hx::Hit hit(uint64_t cls, double peak_db, double share, double decay_s = 0.2, std::size_t band = 5,
            double score = 0.5) {
  hx::Hit h;
  h.cls = cls;
  h.peak_db = peak_db;
  h.share = share;
  h.decay_s = decay_s;
  h.score = score;
  h.len = 4410;
  for (std::size_t b = 0; b < hx::k_bands; ++b) h.shape[b] = b == band ? -0.1 : -3.0;
  return h;
}

std::vector<std::string> names_of(uint64_t cls, const std::vector<hx::PadPlan>& pads) {
  std::vector<std::string> out;
  for (const auto& p : hx::names(cls, pads)) out.push_back(std::to_string(p.note) + " " + p.name);
  return out;
}

hx::PadPlan pad(uint64_t cls, uint64_t count, double decay, double centroid = 0) {
  hx::PadPlan p;
  p.cls = cls;
  p.count = count;
  p.median_decay_s = decay;
  p.low_centroid_hz = centroid;
  return p;
}

TEST(PadPlanning, KeepsCleanLoudHitsAndSplitsClearlyDifferentSounds) {
  EXPECT_TRUE(hx::plan({}).empty());
  // Two kicks are not a pad; a single cymbal is.
  EXPECT_TRUE(hx::plan({hit(0, -6, 0.9), hit(0, -6, 0.9)}).empty());
  const auto cym = hx::plan({hit(4, -6, 0.9, 1.5)});
  ASSERT_EQ(cym.size(), 1u);
  EXPECT_EQ(cym[0].count, 1u);
  // A class far below the loudest hit gives nothing.
  EXPECT_EQ(hx::plan({hit(0, -3, 0.9), hit(0, -3, 0.9), hit(0, -3, 0.9), hit(1, -40, 0.9), hit(1, -40, 0.9),
                      hit(1, -40, 0.9)})
                .size(),
            1u);
  // A group whose best hits have a mean share of 0.34 is dropped; 0.35 makes a pad.
  for (auto [share, pads] : std::vector<std::pair<double, std::size_t>>{{0.34, 0}, {0.35, 1}})
    EXPECT_EQ(hx::plan({hit(4, -6, share, 1.5)}).size(), pads) << share;
  // Six snares of two clearly different shapes split into two pads of three; five never split.
  std::vector<hx::Hit> six;
  for (int i = 0; i < 3; ++i) six.push_back(hit(1, -6, 0.9, 0.2, 5, 0.9 - 0.1 * i));
  for (int i = 0; i < 3; ++i) six.push_back(hit(1, -6, 0.9, 0.2, 15, 0.8 - 0.1 * i));
  const auto split = hx::plan(six);
  ASSERT_EQ(split.size(), 2u);
  EXPECT_EQ(split[0].count, 3u);
  EXPECT_EQ(split[1].count, 3u);
  EXPECT_EQ(split[0].hits[0].score, 0.9);  // best first
  EXPECT_EQ(hx::plan({six.begin(), six.begin() + 5}).size(), 1u);
  // The same hits give the same pads.
  const auto again = hx::plan(six);
  ASSERT_EQ(again.size(), split.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].count, split[i].count);
    EXPECT_EQ(again[i].low_centroid_hz, split[i].low_centroid_hz);
  }
  // Median decay is the upper middle value.
  std::vector<hx::Hit> decays{hit(3, -6, 0.9, 0.1), hit(3, -6, 0.9, 0.3), hit(3, -6, 0.9, 0.2),
                              hit(3, -6, 0.9, 0.4)};
  EXPECT_EQ(hx::plan(decays).at(0).median_decay_s, 0.3);
}

TEST(PadPlanning, KmeansSeparatesTwoGroups) {
  const std::vector<hx::Feature> x{{0, 0}, {0.1, 0}, {10, 10}, {10.1, 10}, {0, 0.1}};
  const auto [one, cost1] = hx::kmeans(x, 1);
  EXPECT_EQ(one, (std::vector<std::size_t>{0, 0, 0, 0, 0}));
  const auto [two, cost2] = hx::kmeans(x, 2);
  EXPECT_EQ(two[0], two[1]);
  EXPECT_EQ(two[0], two[4]);
  EXPECT_EQ(two[2], two[3]);
  EXPECT_NE(two[0], two[2]);
  EXPECT_LT(cost2, 0.1 * cost1);
}

TEST(PadNaming, NamesAndNotesByClass) {
  EXPECT_EQ(names_of(0, {pad(0, 3, 0.2), pad(0, 9, 0.2)}),
            (std::vector<std::string>{"36 Kick", "35 Kick 2"}));
  EXPECT_EQ(names_of(1, {pad(1, 3, 0.2), pad(1, 4, 0.2), pad(1, 5, 0.2), pad(1, 6, 0.2)}),
            (std::vector<std::string>{"38 Snare", "40 Snare 2", "37 Snare 3"}));
  EXPECT_EQ(names_of(2, {pad(2, 3, 0.2, 100), pad(2, 3, 0.2, 300), pad(2, 3, 0.2, 200)}),
            (std::vector<std::string>{"48 High Tom", "45 Mid Tom", "43 Floor Tom"}));
  EXPECT_EQ(names_of(2, {pad(2, 3, 0.2, 100)}), (std::vector<std::string>{"47 Tom"}));
  EXPECT_EQ(names_of(3, {pad(3, 9, 0.1), pad(3, 5, 0.16)}),
            (std::vector<std::string>{"42 Closed Hat", "46 Open Hat"}));
  EXPECT_EQ(names_of(3, {pad(3, 9, 0.1), pad(3, 5, 0.14)}),
            (std::vector<std::string>{"42 Closed Hat", "44 Pedal Hat"}));
  EXPECT_EQ(names_of(3, {pad(3, 9, 0.1), pad(3, 5, 0.5), pad(3, 4, 0.12)}),
            (std::vector<std::string>{"42 Closed Hat", "46 Open Hat", "44 Pedal Hat"}));
  EXPECT_EQ(names_of(4, {pad(4, 8, 1.0), pad(4, 3, 2.0), pad(4, 2, 2.0)}),
            (std::vector<std::string>{"51 Ride", "49 Crash", "57 Crash 2"}));
  EXPECT_EQ(names_of(4, {pad(4, 7, 1.0), pad(4, 3, 2.0), pad(4, 2, 2.0)}),
            (std::vector<std::string>{"49 Crash", "57 Crash 2", "52 Crash 3"}));
  EXPECT_EQ(names_of(5, {pad(5, 9, 0.2), pad(5, 8, 0.2)}),
            (std::vector<std::string>{"60 Perc 1", "61 Perc 2"}));
}

TEST(HitCutting, AlikeFadesAndExactResampling) {
  // A decaying tone repeated every 5000 samples.
  auto tone = [](std::size_t j) { return std::sin(0.05f * j) * std::exp(-static_cast<float>(j) / 800.0f); };
  std::vector<std::vector<float>> stem{std::vector<float>(20000, 0.0f)};
  for (std::size_t i = 0; i < 20000; ++i) stem[0][i] = tone(i % 5000);
  hx::Hit a = hit(0, -6, 0.9), b = a, c = a;
  a.start = 0;
  b.start = 5000;  // the same snippet
  c.start = 10000;
  c.peak_db = -12;  // levels apart: the waveforms decide
  EXPECT_EQ(hx::alike(stem, {a}), 1.0);
  EXPECT_NEAR(hx::alike(stem, {a, b, c}), 1.0, 1e-6);
  std::vector<float> ref(3528), late(3528, 0.0f), far(3528, 0.0f);
  for (std::size_t i = 0; i < ref.size(); ++i) ref[i] = tone(i);
  for (std::size_t i = 10; i < late.size(); ++i) late[i] = tone(i - 10);
  for (std::size_t i = 60; i < far.size(); ++i) far[i] = tone(i - 60);
  EXPECT_GT(hx::best_correlation(ref, late), 0.99);  // an even lag within range
  EXPECT_LT(hx::best_correlation(ref, far), 0.9);    // beyond the lags tried
  EXPECT_EQ(hx::best_correlation(std::vector<float>(3528, 0.0f), std::vector<float>(3528, 1.0f)), 0.0);
  // Levels within 0.8 dB are alike whatever the waveforms.
  hx::Hit quiet = c;
  quiet.peak_db = -6.5;
  quiet.start = 17000;
  EXPECT_EQ(hx::alike({std::vector<float>(20000, 0.0f)}, {a, quiet}), 1.0);

  // Fades: a 100-sample cut fades in over at most 25 and out over at most 50 samples.
  const std::vector<std::vector<float>> ones{std::vector<float>(1000, 1.0f), std::vector<float>(1000, 1.0f)};
  const auto cut = content::extract::slice::render(ones, 100, 200, 400, 400);
  ASSERT_EQ(cut[1].size(), 100u);
  EXPECT_EQ(cut[1][0], 0.0f);
  EXPECT_EQ(cut[1][99], 0.0f);
  EXPECT_EQ(cut[1][25], 1.0f);
  EXPECT_LT(cut[1][50], 1.0f);
  EXPECT_EQ(cut[1][49], 1.0f);
  // A range past the end stops at the end; from the rebuilt mix the stems add.
  hx::Hit tail_end = a;
  tail_end.start = 900;
  tail_end.len = 500;
  EXPECT_EQ(hx::cut_hit({ones}, tail_end)[0].size(), 100u);
  tail_end.from_mix = true;
  const auto mixed = hx::cut_hit({ones, ones}, tail_end);
  EXPECT_EQ(mixed[0][50], 2.0f);

  // 44.1 → 48 kHz: exactly 48000 samples, an impulse at 1000 lands at 1088.
  std::vector<std::vector<float>> imp{std::vector<float>(44100, 0.0f)};
  imp[0][1000] = 1.0f;
  const auto up = content::extract::align::resample_exact(imp, 44100, 48000);
  ASSERT_EQ(up[0].size(), 48000u);
  const auto peak = std::max_element(up[0].begin(), up[0].end(),
                                     [](float x, float y) { return std::fabs(x) < std::fabs(y); });
  EXPECT_NEAR(static_cast<double>(peak - up[0].begin()), 1088.0, 1.0);
  EXPECT_EQ(content::extract::align::resample_exact(imp, 44100, 44100.3), imp);
}

}  // namespace
