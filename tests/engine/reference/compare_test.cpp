// The comparison report: its sentences at their thresholds, tone runs and their ranking, range
// phrases, width regions, and the report of a profile against itself.
#include "engine/reference/compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/reference/profile.h"

namespace {

using nlohmann::json;
using reference::Profile;

// A plain profile: flat tone at -15 dB per band, moderately wide, loud.
Profile plain() {
  Profile p = reference::silent_profile(180.0);
  p.integrated_lufs = -14.0;
  p.true_peak_dbtp = -1.0;
  p.loudness_range_lu = 6.0;
  p.short_term_max_lufs = -11.0;
  p.crest_db = 10.0;
  p.spectrum_db.assign(30, -15.0f);
  p.width_db.assign(30, -12.0f);
  p.correlation.assign(30, 0.8f);
  p.width_overall_db = -12.0;
  p.correlation_overall = 0.8;
  p.low_side_db = -30.0;
  p.low_correlation = 0.99;
  return p;
}

TEST(ReferenceCompare, AProfileAgainstItself) {
  const Profile p = plain();
  const json r = reference::compare(p, p);
  EXPECT_EQ(r["summary"], (json{"loudness matches the reference (-14.0 LUFS)",
                                "peak-to-average is about the same (10.0 vs 10.0 dB crest)",
                                "tonal balance is close to the reference (0.0 dB RMS across the bands)",
                                "stereo width is close to the reference (side 12.0 dB under mid)",
                                "low end is mono in both"}));
  EXPECT_TRUE(r["tone"]["findings"].empty());
  EXPECT_TRUE(r["width"]["findings"].empty());
  EXPECT_EQ(r["distance"]["tone_rms_db"], 0.0);
  EXPECT_EQ(r["loudness"]["finding"], r["summary"][0]);
  EXPECT_EQ(r["low_end"]["below_hz"], 120.0);
  EXPECT_EQ(r["tone"]["difference_db"].size(), 30u);
  // Every band lies in one of the seven tone regions but the 24.8 Hz one starts the sub.
  EXPECT_EQ(r["tone"]["regions"].size(), 7u);
  EXPECT_EQ(r["width"]["regions"].size(), 5u);
  // A side a hair above the mid rounds to zero, written without a sign.
  Profile level = p;
  level.width_overall_db = 0.02;
  EXPECT_EQ(reference::compare(level, level)["summary"][3],
            "stereo width is close to the reference (side 0.0 dB under mid)");
}

TEST(ReferenceCompare, SentencesAtTheirThresholds) {
  struct Case {
    const char* what;
    void (*change)(Profile&);
    std::size_t line;
    std::string text;
  };
  const Case cases[] = {
      {"0.5 LU louder", [](Profile& m) { m.integrated_lufs = -13.5; }, 0,
       "mix is 0.5 LU louder than the reference (-13.5 vs -14.0 LUFS)"},
      {"quieter", [](Profile& m) { m.integrated_lufs = -17.25; }, 0,
       "mix is 3.2 LU quieter than the reference (-17.2 vs -14.0 LUFS)"},
      {"1.5 dB more crest", [](Profile& m) { m.crest_db = 11.5; }, 1,
       "mix is 1.5 dB more dynamic (crest 11.5 vs 10.0 dB): the reference is more compressed / limited, "
       "which "
       "is part of why it sounds denser"},
      {"squashed with the range clause",
       [](Profile& m) {
         m.crest_db = 7.0;
         m.loudness_range_lu = 4.0;
       },
       1,
       "mix is 3.0 dB more squashed than the reference (crest 7.0 vs 10.0 dB); loudness range 4.0 vs 6.0 LU"},
      {"mono mix, stereo reference", [](Profile& m) { m.width_overall_db = -50.0; }, 3,
       "mix is mono (no side content) while the reference is stereo: width has to come from the arrangement "
       "(double tracks, stereo effects), not from a widener"},
      {"narrower", [](Profile& m) { m.width_overall_db = -16.0; }, 3,
       "mix is 4.0 dB narrower than the reference above 150 Hz (side/mid -16.0 vs -12.0 dB)"},
      {"wide low end", [](Profile& m) { m.low_side_db = -15.0; }, 4,
       "mix has 15.0 dB more side content below 120 Hz than the reference (side/mid -15.0 vs -30.0 dB): the "
       "reference keeps its low end centred"},
      {"low end just out of mono", [](Profile& m) { m.low_side_db = -18.0; }, 4,
       "mix has 12.0 dB more side content below 120 Hz than the reference (side/mid -18.0 vs -30.0 dB): the "
       "reference keeps its low end centred"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Profile mix = plain();
    c.change(mix);
    const json r = reference::compare(mix, plain());
    EXPECT_EQ(r["summary"][c.line], c.text);
  }
  // The mono case needs the reference above -40 dB: -50 against -40 is a plain difference.
  Profile mix = plain(), ref = plain();
  mix.width_overall_db = -50.0;
  ref.width_overall_db = -40.0;
  EXPECT_EQ(reference::compare(mix, ref)["summary"][3],
            "mix is 10.0 dB narrower than the reference above 150 Hz (side/mid -50.0 vs -40.0 dB)");
  // Both low ends wider than -20: within 4 dB reads as close.
  mix = plain();
  ref = plain();
  mix.low_side_db = -12.0;
  ref.low_side_db = -14.0;
  EXPECT_EQ(reference::compare(mix, ref)["summary"][4],
            "low-end width is close to the reference (side/mid -12.0 vs -14.0 dB below 120 Hz)");
}

TEST(ReferenceCompare, ToneRunsTheirWordsAndRanking) {
  Profile mix = plain();
  for (std::size_t k : {3u, 4u, 5u}) mix.spectrum_db[k] = -15.0f + 2.34f;
  json r = reference::compare(mix, plain());
  ASSERT_EQ(r["tone"]["findings"].size(), 1u);
  EXPECT_EQ(r["tone"]["findings"][0]["text"], "mix is 2.3 dB heavier at 44–88 Hz");
  EXPECT_EQ(r["tone"]["findings"][0]["from_hz"], 44.0);
  EXPECT_EQ(r["summary"][2], "mix is 2.3 dB heavier at 44–88 Hz");

  // A 5-band run at +2 outranks a single band at +4; opposite signs side by side are two runs.
  mix = plain();
  for (std::size_t k = 10; k < 15; ++k) mix.spectrum_db[k] = -13.0f;
  mix.spectrum_db[20] = -11.0f;
  for (std::size_t k = 24; k < 27; ++k) mix.spectrum_db[k] = -18.0f;
  for (std::size_t k = 27; k < 30; ++k) mix.spectrum_db[k] = -11.0f;
  const auto found = reference::tone_findings(mix, plain());
  ASSERT_GE(found.size(), 3u);
  EXPECT_NE(found[0].text.find("heavier"), std::string::npos) << found[0].text;

  // Region words by centre and phrases at the ends of the range.
  const std::pair<std::pair<double, double>, const char*> phrases[] = {
      {{20.0, 44.0}, "below 44 Hz"},      {{2227.0, 22000.0}, "above 2.2 kHz"},
      {{150.0, 500.0}, "at 150–500 Hz"},  {{500.0, 2000.0}, "at 500 Hz–2 kHz"},
      {{2000.0, 8000.0}, "at 2–8 kHz"},   {{25.0, 18000.0}, "across the whole range"},
      {{8000.0, 20000.0}, "above 8 kHz"}, {{11800.0, 13000.0}, "at 12–13 kHz"},
  };
  for (const auto& [range, text] : phrases)
    EXPECT_EQ(reference::range_phrase(range.first, range.second), text);

  mix = plain();
  for (std::size_t k = 23; k < 27; ++k) mix.spectrum_db[k] = -19.0f;
  EXPECT_NE(reference::tone_findings(mix, plain()).at(0).text.find("darker"), std::string::npos);
  mix = plain();
  for (std::size_t k = 16; k < 19; ++k) mix.spectrum_db[k] = -11.0f;
  EXPECT_NE(reference::tone_findings(mix, plain()).at(0).text.find("more forward"), std::string::npos);
  // Bands at or below -60 on either side are left out of the tone figures.
  mix = plain();
  mix.spectrum_db[7] = -70.0f;
  r = reference::compare(mix, plain());
  EXPECT_TRUE(r["tone"]["difference_db"][7].is_null());
  EXPECT_TRUE(r["tone"]["findings"].empty());
}

TEST(ReferenceCompare, WidthRegionsAndFindings) {
  Profile mix = plain();
  for (std::size_t k = 0; k < 30; ++k) {
    if (mix.band_hz[k] < 150.0f) mix.width_db[k] = 0.0f;  // the low region: never a finding
    if (mix.band_hz[k] >= 2000.0f && mix.band_hz[k] < 8000.0f) mix.width_db[k] = -6.0f;
  }
  const json r = reference::compare(mix, plain());
  const json& regions = r["width"]["regions"];
  ASSERT_EQ(regions.size(), 5u);
  EXPECT_EQ(regions[0]["region"], "low");
  EXPECT_EQ(regions[0]["difference_db"], 12.0);
  EXPECT_EQ(regions[3]["difference_db"], 6.0);
  EXPECT_EQ(r["width"]["findings"], (json{"mix is 6.0 dB wider at 2–8 kHz"}));
}

}  // namespace
