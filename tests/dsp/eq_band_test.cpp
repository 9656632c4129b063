// The equaliser's band names and the adding of a band to its parameter map.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/dsp/eq/band.h"

namespace {

// Lookup ignores case and takes hyphen, underscore and space as the same separator, so
// "Low-Shelf", "low_shelf" and "LOW SHELF" all give 1. It does not guess or trim: "hi shelf" and
// "left " with its trailing space find nothing.
TEST(EqBand, TypeAndPlaceNames) {
  const std::pair<const char*, std::optional<int>> types[] = {
      {"Low-Shelf", 1},  {"low_shelf", 1},  {"LOW SHELF", 1},
      {"PEAKING", 0},    {"hpf", 3},        {"LowPass", 4},
      {"bp", 6},         {"tilt shelf", 7}, {"hi shelf", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [name, want] : types) {
    const auto got = dsp::eq::BandType::from_name(name);
    // Index 0 is a real type (PEAKING), so a refused name has to show as nullopt; a default of 0
    // would hide the failure.
    EXPECT_EQ(got ? std::optional<int>(got->index) : std::nullopt, want) << name;
  }
  const std::pair<const char*, std::optional<int>> places[] = {
      {"Centre", 3}, {"L", 1}, {"BOTH", 0}, {"sides", 4}, {"left ", std::nullopt}, {"m/s", std::nullopt}};
  for (const auto& [name, want] : places) {
    const auto got = dsp::eq::Place::from_name(name);
    EXPECT_EQ(got ? std::optional<int>(got->index) : std::nullopt, want) << name;
  }
}

TEST(EqBand, AddStoresValuesAsTheEqualiserKeepsThem) {
  struct Case {
    double slope, freq, q;
    double want_slope, want_freq, want_q;
  };
  // Out-of-range values are pulled to the nearest limit: 5 Hz becomes 10, 50000 becomes 30000, a q
  // of 100 becomes 40 and 0 becomes 0.05. Slopes go to a step the equaliser has, so 90 is stored
  // as 96.
  const Case cases[] = {
      {30, 5, 100, 24, 10, 40},
      {90, 50000, 0, 96, 30000, 0.05},
      {9, 1000, 1, 6, 1000, 1},  // a tie keeps the smaller slope
      {15, 1000, 1, 12, 1000, 1},
  };
  for (const Case& c : cases) {
    dsp::ParamMap params;
    dsp::eq::BandCfg band;
    band.slope = c.slope;
    band.freq = c.freq;
    band.q = c.q;
    band.on = false;  // not looked at: an added band is on
    band.bypass = true;
    auto n = dsp::eq::add_band(params, band);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(*n, 1);
    EXPECT_EQ(params["b1_slope"], c.want_slope) << c.slope;
    EXPECT_EQ(params["b1_freq"], c.want_freq) << c.freq;
    EXPECT_EQ(params["b1_q"], c.want_q) << c.q;
    EXPECT_EQ(params["b1_on"], 1.0);
    EXPECT_EQ(params["b1_bypass"], 1.0);
  }
}

TEST(EqBand, FirstFreeAndFull) {
  dsp::ParamMap params;
  EXPECT_EQ(dsp::eq::first_free(params), 0);
  params["b1_on"] = 1;
  params["b2_on"] = 0.4;
  // The result counts from zero while the keys count from one: b1 is taken and b2 at 0.4 still
  // counts as off, so index 1 means b2.
  EXPECT_EQ(dsp::eq::first_free(params), 1);
  for (int n = 1; n <= 24; ++n) params["b" + std::to_string(n) + "_on"] = 1;
  EXPECT_EQ(dsp::eq::first_free(params), std::nullopt);
  // The copy shows that a refused add writes nothing, not even some of the band's keys.
  const dsp::ParamMap before = params;
  auto added = dsp::eq::add_band(params, {});
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "all 24 EQ bands are in use — turn one off first (bN_on = 0)");
  EXPECT_EQ(params, before);
}

}  // namespace
