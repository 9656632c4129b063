// The measurement report, the closer look, track against track and the spectrogram picture on
// generated signals.
#include "engine/analysis/analyze.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/analysis/beat.h"
#include "engine/analysis/detail.h"
#include "engine/analysis/loudness.h"
#include "engine/analysis/spectrogram.h"
#include "engine/analysis/true_peak.h"
#include "engine/util/job_stop.h"
#include "tests/support/rate.h"
#include "tests/support/signals.h"

namespace {

using nlohmann::json;
using test_support::k_rate;

// Keeps the report's order. The report must hold "flags": operator[] on a const json may not be
// asked for a missing key, and the short reports for empty or silent input have none.
std::vector<std::string> flag_ids(const json& report) {
  std::vector<std::string> out;
  for (const auto& f : report["flags"]) out.push_back(f["id"]);
  return out;
}

bool has(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Empty and silent input end in a short report, compared whole here so that no further key can
// slip in. Input with sound but too few samples gets the full report, with null or empty values
// where a measure needs more.
TEST(Analyze, EmptySilentAndShort) {
  EXPECT_EQ(analysis::analyze({}, {}, k_rate),
            (json{{"empty", true}, {"note", "nothing to analyze in that range"}}));
  const std::vector<float> zeros(48000, 0.0f);
  EXPECT_EQ(analysis::analyze(zeros, zeros, k_rate), (json{{"duration_s", 1.0}, {"silent", true}}));
  // NaN compares false with everything, so a plain level test could let it through as sound; it
  // has to end as silence.
  const std::vector<float> nans(48000, std::nanf(""));
  EXPECT_EQ(analysis::analyze(nans, nans, k_rate)["silent"], true);
  // The float nearest 1e-6 lies below it: still silence; the next float up is not.
  for (const auto& [level, silent] :
       {std::pair{1e-6f, true}, std::pair{std::nextafter(1e-6f, 1.0f), false}}) {
    const std::vector<float> faint(48000, level);
    EXPECT_EQ(analysis::analyze(faint, faint, k_rate).contains("silent"), silent) << level;
  }
  const auto blip = test_signals::sine(1000, k_rate, 1000.0 / k_rate);
  const json r = analysis::analyze(blip, blip, k_rate);
  EXPECT_EQ(r["duration_s"], 0.0);  // 1000 samples at 48 kHz, to one decimal
  EXPECT_EQ(r["spectrum"]["centroid_hz"], 0.0);
  EXPECT_TRUE(r["spectrum"]["band_share_db"].empty());
  // The key is present and null, not left out, so a reader can tell "no estimate" from a report
  // without the field.
  EXPECT_TRUE(r["key_estimate"].is_null());
  EXPECT_TRUE(r["tempo_bpm_estimate"].is_null());
  EXPECT_TRUE(r["loudness"]["integrated_lufs"].is_number());
}

TEST(Analyze, SineLevelsAndStereo) {
  const auto tone = test_signals::sine(1000, k_rate, 3.0, 0.1);  // -20 dBFS peak
  const json r = analysis::analyze(tone, tone, k_rate);
  // Each channel has a mean square of 0.1² / 2 = 0.005; the two add up to 0.01, which is -20 dB,
  // and at 1 kHz the loudness weighting and its offset nearly cancel.
  EXPECT_NEAR(r["loudness"]["integrated_lufs"].get<double>(), -20.0, 0.11);
  EXPECT_NEAR(r["loudness"]["peak_dbfs"].get<double>(), -20.0, 0.05);
  // A sine's peak is √2 times its RMS, which is 3.01 dB.
  EXPECT_NEAR(r["loudness"]["crest_db"].get<double>(), 3.0, 0.05);
  EXPECT_EQ(r["stereo"]["correlation"], 1.0);
  EXPECT_EQ(r["stereo"]["width"], 0.0);
  EXPECT_NEAR(r["spectrum"]["centroid_hz"].get<double>(), 1000.0, 15.0);
  // The share is relative to the whole, so a band that holds all the energy reads 0 dB.
  EXPECT_NEAR(r["spectrum"]["band_share_db"]["mid_500_2k"].get<double>(), 0.0, 0.1);
  EXPECT_EQ(r["clipped_samples"], 0);
  EXPECT_EQ(r["tempo_note"],
            "from the beat tracker; tempo_detect gives confidence, beats, downbeats and drift");

  std::vector<float> inverted(tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) inverted[i] = -tone[i];
  const json p = analysis::analyze(tone, inverted, k_rate);
  EXPECT_EQ(p["stereo"]["correlation"], -1.0);
  // Width is 0 for an inverted pair just as for identical channels; only the correlation and the
  // flag tell the two apart.
  EXPECT_EQ(p["stereo"]["width"], 0.0);
  EXPECT_TRUE(has(flag_ids(p), "phase"));

  // Slightly out of phase: the finding's figure rounds to zero and reads "0", not "-0".
  std::vector<float> skew(tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) {
    // A cosine is a quarter turn from the tone and uncorrelated with it. Since 0.03² + 0.9995² is
    // about 1, the mix keeps the tone's level and has a correlation near -0.03: negative enough
    // for the flag, small enough to round to zero.
    const double quadrature = 0.1 * std::cos(2 * M_PI * 1000 * double(i) / k_rate);
    skew[i] = static_cast<float>(-0.03 * tone[i] + 0.9995 * quadrature);
  }
  const json s = analysis::analyze(tone, skew, k_rate);
  const auto phase =
      std::find_if(s["flags"].begin(), s["flags"].end(), [](const json& f) { return f["id"] == "phase"; });
  // Must stop the test on failure, because the next line dereferences the iterator.
  ASSERT_NE(phase, s["flags"].end());
  EXPECT_EQ((*phase)["detail"], "L/R correlation 0 — will lose level in mono");
}

TEST(Analyze, ClippingFindings) {
  std::vector<float> square(48000);
  // The sign flips every 24 samples, a 1 kHz square at 48 kHz with every sample at full scale. Its
  // peak equals its RMS, so the crest is 0 dB, and the same signal also raises "over_compressed".
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 24) % 2 ? 1.0f : -1.0f;
  const json r = analysis::analyze(square, square, k_rate);
  // Both channels are counted: 2 × 48000 = 96000.
  EXPECT_EQ(r["clipped_samples"], 2 * square.size());
  const auto ids = flag_ids(r);
  EXPECT_TRUE(has(ids, "clipping"));
  EXPECT_TRUE(has(ids, "over_compressed"));
  // Exactly 8 clipped samples raise no flag; 9 do.
  for (const auto& [count, flagged] : {std::pair{8, false}, std::pair{9, true}}) {
    auto x = test_signals::sine(440, k_rate, 1.0, 0.3);
    std::vector<float> silent(x.size(), 0.0f);
    // The sine peaks at 0.3 and the other channel is silent, so only these samples, at 1000, 2000
    // and so on, can count as clipped.
    for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(1000 * (i + 1))] = 1.0f;
    EXPECT_EQ(has(flag_ids(analysis::analyze(x, silent, k_rate)), "clipping"), flagged) << count;
  }
}

TEST(Analyze, TempoKeyAndTransients) {
  const auto clicks = test_signals::click_train(120, k_rate, 10.0, 0.25);
  const json r = analysis::analyze(clicks, clicks, k_rate);
  ASSERT_TRUE(r["tempo_bpm_estimate"].is_number()) << r.dump();
  EXPECT_NEAR(r["tempo_bpm_estimate"].get<double>(), 120.0, 0.5);
  // 120 beats a minute over 10 seconds make 20 clicks.
  EXPECT_EQ(r["transients"], 20);

  // An A minor scale played as notes, tonic weighted.
  const int notes[] = {57, 59, 60, 62, 64, 65, 67, 69, 64, 60, 57, 69, 57};
  // A minor shares its notes with C major, so the scale alone would not settle the key; A (57 and
  // 69) takes 5 of the 13 notes to tip it.
  const auto melody = test_signals::notes(notes, 0.4, k_rate);
  const json k = analysis::analyze(melody, melody, k_rate);
  ASSERT_TRUE(k["key_estimate"].is_object());
  EXPECT_EQ(k["key_estimate"]["key"], "A");
  EXPECT_EQ(k["key_estimate"]["scale"], "minor");
  // Its confidence is a measure like the others: one decimal.
  const double confidence = k["key_estimate"]["confidence"].get<double>();
  EXPECT_DOUBLE_EQ(confidence, std::round(confidence * 10.0) / 10.0) << confidence;
}

TEST(Detail, BandsStereoAndSeconds) {
  const auto tone = test_signals::sine(1000, 44100, 2.5, 0.5);
  const json d = analysis::detail(tone, tone, 44100);
  // Only whole seconds get an entry: 2.5 seconds give two, and the last half is dropped.
  EXPECT_EQ(d["level_each_second_dbfs"].size(), 2u);
  // A sine of amplitude 0.5 has an RMS of 0.354, or -9.03 dBFS.
  EXPECT_NEAR(d["level_each_second_dbfs"][0].get<double>(), -9.0, 0.1);
  // Identical channels leave no side signal, and the level stops at the -120 floor instead of
  // minus infinity.
  EXPECT_EQ(d["stereo"]["side_rms_dbfs"], -120.0);
  EXPECT_EQ(d["stereo"]["left_minus_right_db"], 0.0);
  EXPECT_EQ(d["bands"]["mid_500_2k"]["width"], 0.0);
  EXPECT_NEAR(d["bands"]["mid_500_2k"]["level_dbfs"].get<double>(), -9.0, 0.3);
  EXPECT_EQ(d["third_octave"]["hz"].size(), 29u);
  // Silence has no hits, so no hit figures.
  const std::vector<float> quiet(8192, 0.0f);
  EXPECT_EQ(analysis::detail(quiet, quiet, 44100)["hits"]["count"], 0);
  EXPECT_TRUE(analysis::detail(quiet, quiet, 44100)["hits"]["spread_db"].is_null());

  std::vector<float> silent(tone.size(), 0.0f);
  // The silent side sits on that floor: -9 - (-120) = 111.
  EXPECT_NEAR(analysis::detail(tone, silent, 44100)["stereo"]["left_minus_right_db"].get<double>(), 111.0,
              0.1);
  // One short channel is enough to refuse, here one sample below the minimum. Exactly 4096 samples
  // pass in the next check, but hold no whole second, so that list is empty.
  EXPECT_EQ(analysis::detail(std::vector<float>(4095), tone, 44100),
            (json{{"note", "too short for the closer look"}}));
  EXPECT_TRUE(
      analysis::detail(std::vector<float>(4096), std::vector<float>(4096), 44100)["level_each_second_dbfs"]
          .empty());

  // The bin ranges of the band set.
  const auto r44 = analysis::band_ranges(44100);
  // Ranges are half-open bin pairs. Indices 0 to 28 are the third octaves and the wider bands
  // follow from 29. With bins 44100 / 4096 = 10.77 Hz apart, 929 to 1858 at index 35 is about 10
  // to 20 kHz.
  EXPECT_EQ(r44[0], (std::pair<std::size_t, std::size_t>{2, 3}));
  EXPECT_EQ(r44[1], (std::pair<std::size_t, std::size_t>{3, 4}));
  EXPECT_EQ(r44[28], (std::pair<std::size_t, std::size_t>{1324, 1668}));
  EXPECT_EQ(r44[35], (std::pair<std::size_t, std::size_t>{929, 1858}));
  EXPECT_EQ(analysis::band_ranges(48000)[29], (std::pair<std::size_t, std::size_t>{2, 5}));
  // This band lies above half the sample rate (11025 Hz), so it is held to the last bin, 2048, and
  // still has one bin instead of an empty range.
  EXPECT_EQ(analysis::band_ranges(22050)[28], (std::pair<std::size_t, std::size_t>{2048, 2049}));
}

TEST(Versus, SameInvertedAndLouder) {
  auto sig = test_signals::sine(80, k_rate, 1.0, 0.3);
  const auto hiss = test_signals::noise(sig.size(), 0.05);
  // The hiss puts some energy in every band; the sine alone would leave most of them nearly empty.
  for (std::size_t i = 0; i < sig.size(); ++i) sig[i] += hiss[i];
  std::vector<float> inv(sig.size()), loud(sig.size());
  for (std::size_t i = 0; i < sig.size(); ++i) {
    inv[i] = -sig[i];
    loud[i] = 2.5f * sig[i];
  }
  const json same = analysis::versus(sig, sig, k_rate);
  EXPECT_EQ(same["low_end_correlation"], 1.0);
  EXPECT_EQ(same["covered_share"], 0.0);
  EXPECT_EQ(same["bands"]["bass_60_250"]["level_difference_db"], 0.0);
  EXPECT_EQ(analysis::versus(sig, inv, k_rate)["low_end_correlation"], -1.0);
  const json l = analysis::versus(sig, loud, k_rate);
  // The difference is the first track minus the second: a gain of 2.5 is 7.96 dB, hence -8. In
  // energy it is 6.25 times, over the limit of four, so every loud frame is covered.
  EXPECT_NEAR(l["bands"]["bass_60_250"]["level_difference_db"].get<double>(), -8.0, 0.1);
  EXPECT_EQ(l["covered_share"], 1.0);
  EXPECT_EQ(analysis::versus(sig, std::vector<float>(4095), k_rate),
            (json{{"note", "too short to compare"}}));
}

// The covered share weighs the target's loud frames by their energy; frames under a hundredth of
// the band's mean count neither way, and "covered" needs the other strictly over four times.
TEST(Versus, CoveredShareOfBandFrames) {
  const auto frames = [](std::initializer_list<float> band0) {
    analysis::BandFrames out;
    for (float e : band0) {
      // A new frame starts at zero in all bands, which the case "a band without energy" relies on
      // when it asks for band 1.
      out.emplace_back();
      out.back()[0] = e;
    }
    return out;
  };
  struct Case {
    const char* what;
    analysis::BandFrames target, other;
    // Half-open band range: 0, 1 is band 0 alone and 0, 0 is empty.
    std::size_t first, last;
    double share;
  };
  // In "weighed by energy" the first frame is covered, since 13 > 4 × 3, and the second is not,
  // giving 3 / (3 + 1) = 0.75. In "silent half" the mean is 0.5, so the zero frames fall below
  // 0.005 and the 9s against them do not count.
  const Case cases[] = {
      {"one of two loud frames covered", frames({1, 1}), frames({5, 0}), 0, 1, 0.5},
      {"silent half counts neither way", frames({1, 1, 0, 0}), frames({5, 0, 9, 9}), 0, 1, 0.5},
      {"exactly four times is not covered", frames({1, 1}), frames({4, 4}), 0, 1, 0.0},
      {"weighed by energy", frames({3, 1}), frames({13, 0}), 0, 1, 0.75},
      {"a silent target", frames({0, 0}), frames({1, 1}), 0, 1, 0.0},
      {"an empty range", frames({1, 1}), frames({5, 5}), 0, 0, 0.0},
      {"a band without energy", frames({1, 1}), frames({5, 5}), 1, 2, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(analysis::covered_share(c.target, c.other, c.first, c.last), c.share) << c.what;
}

TEST(Spectrogram, PictureSizeAndColours) {
  EXPECT_EQ(analysis::spectrogram_png(std::vector<float>(2047), 44100).error(),
            "too short for a spectrogram");
  const auto tone = test_signals::sine(1000, 44100, 2.0, 1.0);
  auto png = analysis::spectrogram_png(tone, 44100);
  ASSERT_TRUE(png.ok());
  int w = 0, h = 0, n = 0;
  // The last argument forces three bytes a pixel whatever the file holds, which the × 3 offsets
  // below depend on. The buffer belongs to the caller until stbi_image_free.
  unsigned char* px = stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &w, &h, &n, 3);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 360);
  // Row of 1 kHz: 30 × (20000 / 30)^(1 - k / 359) = 1000.
  const int row =
      static_cast<int>(std::lround(359.0 * (1.0 - std::log(1000.0 / 30.0) / std::log(20000.0 / 30.0))));
  // The formula gives row 165, counted from 20 kHz at the top; column 450 is the middle of the
  // picture, away from the edges of the tone.
  const unsigned char* hot = px + (row * 900 + 450) * 3;
  EXPECT_EQ(hot[0], 255);
  EXPECT_GE(hot[1], 250);
  EXPECT_LT(hot[2], 10);
  const unsigned char* cold = px + (10 * 900 + 450) * 3;  // near 16 kHz
  EXPECT_LT(cold[0] + cold[1] + cold[2], 60);
  stbi_image_free(px);
  // The shortest accepted input, and silent: with no loudest point to scale from, it must still
  // make a picture.
  EXPECT_TRUE(analysis::spectrogram_png(std::vector<float>(2048, 0.0f), 44100).ok());
}

// A job asked to stop: every long pass ends within a block and says so (the job's runner then
// reports the job cancelled); without a stop request the same passes run whole.
TEST(Analyze, EveryPassStopsForAStoppedJob) {
  const auto tone = test_signals::sine(440, k_rate, 120.0);  // two minutes
  using Pass = std::function<void()>;
  // A stopped pass gives back its empty form: an empty object, the -120 floor or no beat track.
  // Such a value can look like a real result, so callers have to look at the stop's "seen" as
  // well.
  const std::pair<const char*, Pass> passes[] = {
      {"analyze", [&] { EXPECT_EQ(analysis::analyze(tone, tone, k_rate), json::object()); }},
      {"detail", [&] { EXPECT_EQ(analysis::detail(tone, tone, k_rate), json::object()); }},
      {"versus", [&] { EXPECT_EQ(analysis::versus(tone, tone, k_rate), json::object()); }},
      {"loudness", [&] { EXPECT_EQ(analysis::loudness(tone, tone, k_rate).integrated_lufs, -120.0); }},
      {"true_peak", [&] { (void)analysis::true_peak(tone); }},
      {"beat", [&] { EXPECT_FALSE(analysis::beat::track(tone, {}, k_rate)); }},
  };
  for (const auto& [name, pass] : passes) {
    util::JobStop stop;
    stop.requested = true;
    util::set_job_stop(&stop);
    const auto t0 = std::chrono::steady_clock::now();
    pass();
    const auto took = std::chrono::steady_clock::now() - t0;
    // The registered pointer is to a local of this loop turn, so it has to be cleared before that
    // local goes.
    util::set_job_stop(nullptr);
    EXPECT_TRUE(stop.seen) << name;
    EXPECT_LT(took, std::chrono::milliseconds(300)) << name;
  }
  util::JobStop running;  // not asked to stop
  util::set_job_stop(&running);
  EXPECT_TRUE(analysis::analyze(tone, tone, k_rate).contains("flags"));
  // Far from the -120 of a stopped pass, so the whole tone was measured.
  EXPECT_NEAR(analysis::loudness(tone, tone, k_rate).integrated_lufs, -6.0, 1.0);
  util::set_job_stop(nullptr);
  // "seen" is set only when a pass gives way to a request; a registered job that runs to its end
  // leaves it false.
  EXPECT_FALSE(running.seen);
}

}  // namespace
