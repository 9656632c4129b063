// Reference profiles and their distance: the silent and degenerate inputs, width and
// correlation of known stereo images, tone differences of planted shelves, the loud-passage
// rule, and the loud sections of a short-term curve.
#include "engine/reference/profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/loudness.h"
#include "engine/reference/loud_sections.h"
#include "tests/engine/reference/ref_signals.h"

namespace {

using reference::Profile;
using reftest::k_rate;

void expect_silent(const Profile& p, double duration) {
  EXPECT_DOUBLE_EQ(p.duration_s, duration);
  EXPECT_EQ(p.integrated_lufs, -120.0);
  EXPECT_EQ(p.true_peak_dbtp, -120.0);
  EXPECT_TRUE(p.short_term_lufs.empty());
  EXPECT_EQ(p.band_hz.size(), 30u);
  for (std::size_t k = 0; k < 30; ++k) {
    EXPECT_EQ(p.spectrum_db[k], -120.0f);
    EXPECT_EQ(p.width_db[k], -60.0f);
    EXPECT_EQ(p.correlation[k], 1.0f);
  }
  EXPECT_EQ(p.width_overall_db, -60.0);
  EXPECT_EQ(p.short_term_hop_s, 1.0);
}

TEST(ReferenceProfile, SilentEmptyAndTooShortInputKeepTheSilentProfile) {
  expect_silent(reference::profile({}, {}, k_rate), 0.0);
  const std::vector<float> loud(63, 0.9f), zeros(48000, 0.0f), faint(48000, 5e-7f);
  expect_silent(reference::profile(loud, loud, k_rate), 63.0 / k_rate);
  expect_silent(reference::profile(zeros, zeros, k_rate), 1.0);
  expect_silent(reference::profile(faint, faint, k_rate), 1.0);
  // The shorter channel sets the length.
  expect_silent(reference::profile(zeros, std::vector<float>(100, 0.0f), k_rate), 100.0 / k_rate);
  EXPECT_EQ(reference::band_centres().front(), 1000.0f * std::pow(2.0f, -16.0f / 3.0f));
}

TEST(ReferenceProfile, LevelsAgreeWithTheLoudnessMeasurement) {
  const auto x = reftest::pink(8.0);
  const Profile p = reference::profile(x, x, k_rate);
  const auto loud = analysis::loudness(x, x, k_rate);
  EXPECT_NEAR(p.integrated_lufs, loud.integrated_lufs, 0.006);
  EXPECT_NEAR(p.short_term_max_lufs, loud.short_term_max_lufs, 0.006);
  EXPECT_GT(p.crest_db, 6.0);
  EXPECT_GE(p.true_peak_dbtp, 20.0 * std::log10(*std::max_element(x.begin(), x.end())) - 0.01);
  // One value per 3 s window, 1 s apart, steady noise everywhere loud.
  EXPECT_EQ(p.short_term_lufs.size(), 6u);
  EXPECT_EQ(p.loud_share, 1.0);
  // Pink noise: the bands' spectrum is level within a few dB from 100 Hz to 10 kHz.
  for (std::size_t k = 0; k < 30; ++k) {
    if (p.band_hz[k] < 100.0f || p.band_hz[k] > 10000.0f) continue;
    EXPECT_NEAR(p.spectrum_db[k], p.spectrum_db[16], 3.0) << p.band_hz[k];
  }
  // Shorter than 3 s: one short-term value, the whole signal's.
  const std::vector<float> two(x.begin(), x.begin() + 96000);
  EXPECT_EQ(reference::profile(two, two, k_rate).short_term_lufs.size(), 1u);
}

TEST(ReferenceProfile, WidthAndCorrelationOfKnownStereoImages) {
  struct Case {
    const char* what;
    reftest::Stereo s;
    double width, correlation;
  };
  auto mono = reftest::pink(4.0);
  auto inverted = mono;
  for (float& v : inverted) v = -v;
  const std::vector<float> silence(mono.size(), 0.0f);
  const Case cases[] = {
      {"same on both", {mono, mono}, -60.0, 1.0},
      {"one the negative of the other", {mono, inverted}, 20.0, -1.0},
      // Side and mid equal; a silent channel correlates as 1 (no energy to correlate with).
      {"left only", {mono, silence}, 0.0, 1.0},
      // Quarter-turn phase: side and mid equal, no correlation.
      {"sine pair at 90 degrees", reftest::sine_pair(1000.0, std::numbers::pi / 2.0, 4.0), 0.0, 0.0},
      // 60 degrees: side/mid = tan²(30°), correlation cos 60°.
      {"sine pair at 60 degrees", reftest::sine_pair(1000.0, std::numbers::pi / 3.0, 4.0),
       20.0 * std::log10(std::tan(std::numbers::pi / 6.0)), 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Profile p = reference::profile(c.s.left, c.s.right, k_rate);
    EXPECT_NEAR(p.width_overall_db, c.width, 0.05);
    EXPECT_NEAR(p.correlation_overall, c.correlation, 0.011);
  }
  const Profile same = reference::profile(mono, mono, k_rate);
  for (std::size_t k = 0; k < 30; ++k) {
    EXPECT_EQ(same.width_db[k], -60.0f);
    EXPECT_EQ(same.correlation[k], 1.0f);
  }
  EXPECT_EQ(same.low_side_db, -60.0);
  const Profile one_sided = reference::profile(mono, silence, k_rate);
  for (std::size_t k = 0; k < 30; ++k) EXPECT_EQ(one_sided.correlation[k], 1.0f) << one_sided.band_hz[k];
  EXPECT_EQ(one_sided.low_correlation, 1.0);
}

TEST(ReferenceProfile, TopBandAboveNyquistKeepsItsSilentValues) {
  const auto x = reftest::pink(2.0);
  const Profile p = reference::profile(x, x, 32000.0f);
  EXPECT_EQ(p.spectrum_db[29], -120.0f);
  EXPECT_EQ(p.width_db[29], -60.0f);
  EXPECT_EQ(p.correlation[29], 1.0f);
  EXPECT_GT(p.spectrum_db[28], -60.0f);  // 16 kHz, measured up to Nyquist
}

TEST(ReferenceProfile, QuietIntroDoesNotColourTheSpectrum) {
  // A quiet low hum before a loud bright noise: the tone comes from the loud part only.
  const auto hum = reftest::sine_pair(60.0, 0.0, 10.0, 0.02);
  auto song = reftest::shelved(reftest::pink(10.0), dsp::BiquadKind::HighShelf, 3000.0f, 6.0f);
  std::vector<float> x(hum.left);
  x.insert(x.end(), song.begin(), song.end());
  const Profile whole = reference::profile(x, x, k_rate);
  const Profile loud = reference::profile(song, song, k_rate);
  EXPECT_NEAR(whole.loud_share, 0.5, 0.06);
  for (std::size_t k = 4; k < 28; ++k) EXPECT_NEAR(whole.spectrum_db[k], loud.spectrum_db[k], 1.0) << k;
}

TEST(ReferenceDistance, PlantedDifferencesAndSelfDistance) {
  const auto x = reftest::pink(6.0);
  const Profile a = reference::profile(x, x, k_rate);
  const reference::Distance self = reference::distance(a, a);
  EXPECT_EQ(self.json(), (nlohmann::json{{"tone_rms_db", 0.0},
                                         {"tone_max_db", 0.0},
                                         {"loudness_lu", 0.0},
                                         {"width_db", 0.0},
                                         {"low_end_side_db", 0.0}}));
  // 6 dB quieter: the tone is the same at equal loudness.
  std::vector<float> quiet(x);
  for (float& v : quiet) v *= 0.5f;
  const reference::Distance level = reference::distance(reference::profile(quiet, quiet, k_rate), a);
  EXPECT_NEAR(level.loudness_lu, -6.02, 0.02);
  EXPECT_LT(level.tone_max_db, 0.05);
  // A 6 dB high shelf: the bright side has more top relative to its total.
  const auto bright = reftest::shelved(x, dsp::BiquadKind::HighShelf, 3000.0f, 6.0f);
  const reference::Distance tone = reference::distance(reference::profile(bright, bright, k_rate), a);
  EXPECT_GT(tone.tone_max_db, 3.0);
  EXPECT_GT(tone.tone_rms_db, 2.0);
  // Every band of one side at -60 dB or below: nothing counts.
  Profile silent = reference::silent_profile(1.0);
  const reference::Distance none = reference::distance(silent, a);
  EXPECT_EQ(none.tone_rms_db, 0.0);
  EXPECT_EQ(none.tone_max_db, 0.0);
  // The JSON form rounds to hundredths and writes non-finite values as null.
  reference::Distance odd;
  odd.tone_rms_db = 1.23456;
  odd.loudness_lu = NAN;
  const nlohmann::json j = odd.json();
  EXPECT_EQ(j["tone_rms_db"], 1.23);
  EXPECT_TRUE(j["loudness_lu"].is_null());
}

Profile curve(std::vector<float> values) {
  Profile p = reference::silent_profile(static_cast<double>(values.size()) + 2.0);
  p.short_term_lufs = std::move(values);
  return p;
}

TEST(ReferenceLoudSections, RunsMergeAndShortOnesDrop) {
  struct Case {
    const char* what;
    std::vector<float> values;
    std::vector<std::pair<double, double>> sections;
  };
  std::vector<float> chorus(30, -20.0f);
  for (int i = 10; i <= 19; ++i) chorus[static_cast<std::size_t>(i)] = -12.0f;
  std::vector<float> single(30, -20.0f);
  single[12] = -10.0f;
  std::vector<float> close_runs(40, -20.0f), far_runs(40, -20.0f);
  for (int i : {5, 6, 7, 8, 9, 12, 13, 14, 15, 16}) close_runs[static_cast<std::size_t>(i)] = -12.0f;
  for (int i : {5, 6, 7, 8, 9, 15, 16, 17, 18, 19}) far_runs[static_cast<std::size_t>(i)] = -12.0f;
  std::vector<float> flat(30, -14.0f);
  flat[3] = -15.5f;
  std::vector<float> many;
  for (int s = 0; s < 10; ++s) {
    for (int i = 0; i < 6; ++i) many.push_back(-12.0f);
    for (int i = 0; i < 6; ++i) many.push_back(-24.0f);
  }
  const Case cases[] = {
      {"under 4 values", {-30, -10, -30}, {}},
      {"varies by under 2 dB", flat, {}},
      {"a chorus over values 10 to 19", chorus, {{11.0, 21.0}}},
      {"a single loud window", single, {}},
      {"runs under 4 s apart merge", close_runs, {{6.0, 18.0}}},
      {"runs 4 s or more apart stay apart", far_runs, {{6.0, 11.0}, {16.0, 21.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = reference::loud_sections(curve(c.values));
    ASSERT_EQ(found.size(), c.sections.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_DOUBLE_EQ(found[i].start, c.sections[i].first);
      EXPECT_DOUBLE_EQ(found[i].end, c.sections[i].second);
      EXPECT_EQ(found[i].peak, -12.0f);
    }
  }
  // More than 8 sections: the JSON lists the first 8.
  reference::Reference ref;
  ref.id = "ref_abcdef";
  ref.name = "Song";
  ref.analysis = curve(many);
  ASSERT_EQ(reference::loud_sections(*ref.analysis).size(), 10u);
  const nlohmann::json j = reference::reference_json(ref, true);
  ASSERT_EQ(j["loud_sections"].size(), 8u);
  EXPECT_EQ(j["loud_sections"][0],
            (nlohmann::json{{"start", 1.0}, {"end", 7.0}, {"short_term_lufs", -12.0}}));
  EXPECT_EQ(j["selected"], true);
  EXPECT_TRUE(j.contains("analysis"));
  // Without a profile only the record's own fields.
  ref.analysis.reset();
  EXPECT_EQ(reference::reference_json(ref, false), (nlohmann::json{{"id", "ref_abcdef"},
                                                                   {"name", "Song"},
                                                                   {"selected", false},
                                                                   {"offset", 0.0},
                                                                   {"loop_enabled", false},
                                                                   {"loop_start", 0.0},
                                                                   {"loop_end", 0.0}}));
}

}  // namespace
