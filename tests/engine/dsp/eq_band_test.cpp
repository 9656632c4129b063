// The equaliser's band names and the adding of a band to its parameter map.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/dsp/eq/band.h"
#include "engine/dsp/eq/param_message.h"

namespace {

TEST(EqBand, TypeAndPlaceNames) {
  const std::pair<const char*, std::optional<int>> types[] = {
      {"Low-Shelf", 1},  {"low_shelf", 1},  {"LOW SHELF", 1},
      {"PEAKING", 0},    {"hpf", 3},        {"LowPass", 4},
      {"bp", 6},         {"tilt shelf", 7}, {"hi shelf", std::nullopt},
      {"", std::nullopt}};
  for (const auto& [name, want] : types) {
    const auto got = dsp::eq::BandType::from_name(name);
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

TEST(EqBand, AddMakesTheFullTableFirst) {
  dsp::ParamMap empty;
  ASSERT_EQ(dsp::eq::add_band(empty, {}).value(), 1);
  EXPECT_EQ(empty.size(), 244u);
  EXPECT_EQ(empty.at("b1_on"), 1.0);
  EXPECT_EQ(empty.at("b2_on"), 0.0);
  // A map of the first layout keeps its bell in band 1; the new band goes to band 2.
  dsp::ParamMap old{{"b1_gain", 5}};
  ASSERT_EQ(dsp::eq::add_band(old, {}).value(), 2);
  EXPECT_EQ(old.at("b1_gain"), 5.0);
  EXPECT_EQ(old.at("b1_on"), 1.0);
}

TEST(EqBand, FirstFreeAndFull) {
  dsp::ParamMap params;
  EXPECT_EQ(dsp::eq::first_free(params), 0);
  params["b1_on"] = 1;
  params["b2_on"] = 0.4;
  EXPECT_EQ(dsp::eq::first_free(params), 1);
  for (int n = 1; n <= 24; ++n) params["b" + std::to_string(n) + "_on"] = 1;
  EXPECT_EQ(dsp::eq::first_free(params), std::nullopt);
  const dsp::ParamMap before = params;
  auto added = dsp::eq::add_band(params, {});
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "all 24 EQ bands are in use — turn one off first (bN_on = 0)");
  EXPECT_EQ(params, before);
}

}  // namespace

namespace {

dsp::ParamMap merged(dsp::ParamMap params, const dsp::ParamMap& edits) {
  const util::Status status = dsp::eq::merge(params, edits);
  EXPECT_TRUE(status.ok()) << status.error();
  return params;
}

TEST(EqMerge, SettingAFieldSwitchesTheBandOnUnlessOnIsGiven) {
  const dsp::ParamMap base = merged({}, {});
  EXPECT_EQ(base.size(), 244u);
  EXPECT_EQ(merged(base, {{"b3_gain", 4}}).at("b3_on"), 1);
  EXPECT_EQ(merged(base, {{"b3_gain", 4}, {"b3_on", 0}}).at("b3_on"), 0);
  EXPECT_EQ(merged(base, {{"b3_bypass", 1}}).at("b3_on"), 1);
  EXPECT_EQ(merged(base, {{"b03_gain", 4}}).at("b3_gain"), 4);  // the band number is read as a number
  const dsp::ParamMap stored =
      merged(base, {{"b2_type", 7.6}, {"b2_slope", 30}, {"b4_slope", 90}, {"scale", 9}});
  EXPECT_EQ(stored.at("b2_type"), 7);
  EXPECT_EQ(stored.at("b2_slope"), 24);
  EXPECT_EQ(stored.at("b4_slope"), 96);
  EXPECT_EQ(stored.at("scale"), 2);
}

TEST(EqMerge, UnknownKeysFailWithTheFullList) {
  for (const char* k : {"b0_on", "b25_on", "b3_colour", "hp_gain", "ls_on", "gain"}) {
    dsp::ParamMap params;
    EXPECT_EQ(dsp::eq::merge(params, {{k, 1}}).error(), dsp::eq::bad_param_message(k)) << k;
  }
}

TEST(EqMerge, OlderFixedKeysClaimABandOfTheirType) {
  const dsp::ParamMap base = merged({}, {});
  const dsp::ParamMap hp = merged(base, {{"hp_freq", 100}});
  EXPECT_EQ(hp.at("b4_type"), 3);
  EXPECT_EQ(hp.at("b4_freq"), 100);
  EXPECT_EQ(hp.at("b4_on"), 1);
  EXPECT_NEAR(hp.at("b4_q"), 0.7071067811865476, 1e-12);
  // b4 already an off low cut: only its frequency moves.
  const dsp::ParamMap off_cut = merged(base, {{"b4_type", 3}, {"b4_on", 0}});
  const dsp::ParamMap moved = merged(off_cut, {{"hp_freq", 120}});
  EXPECT_EQ(moved.at("b4_on"), 0);
  EXPECT_EQ(moved.at("b4_freq"), 120);
  // Switching a cut off turns off only the first band of that type that is on.
  const dsp::ParamMap two = merged(base, {{"b2_type", 3}, {"b9_type", 3}});
  const dsp::ParamMap one_off = merged(two, {{"hp_on", 0}});
  EXPECT_EQ(one_off.at("b2_on"), 0);
  EXPECT_EQ(one_off.at("b9_on"), 1);
  EXPECT_EQ(merged(base, {{"hp_on", 0}}), base);
  // A band key beside an older key shapes the band the older key set up, whatever their order.
  const dsp::ParamMap steep = merged(base, {{"hp_freq", 85}, {"b4_slope", 24}});
  EXPECT_EQ(steep.at("b4_freq"), 85);
  EXPECT_EQ(steep.at("b4_slope"), 24);
}

TEST(EqMigrate, OlderLayoutsMoveIntoTheirBands) {
  dsp::ParamMap first = {{"b1_gain", 5}};
  ASSERT_TRUE(dsp::eq::needs_migration(first));
  dsp::eq::migrate(first);
  EXPECT_EQ(first.size(), 244u);
  EXPECT_EQ(first.at("b1_on"), 1);
  EXPECT_EQ(first.at("b1_freq"), 300);
  EXPECT_EQ(first.at("b1_gain"), 5);
  EXPECT_EQ(first.at("b2_on"), 0);
  EXPECT_EQ(first.at("b3_freq"), 3500);
  EXPECT_FALSE(dsp::eq::needs_migration(first));

  dsp::ParamMap shelf = {{"b1_on", 0}, {"ls_gain", -3}, {"junk", 1}};
  dsp::eq::migrate(shelf);
  EXPECT_EQ(shelf.at("b5_type"), 1);
  EXPECT_EQ(shelf.at("b5_freq"), 120);
  EXPECT_EQ(shelf.at("b5_gain"), -3);
  EXPECT_EQ(shelf.at("b5_on"), 1);
  EXPECT_FALSE(shelf.contains("ls_gain"));
  EXPECT_FALSE(shelf.contains("junk"));
}

}  // namespace

namespace {

// The listing filter of fx_params: globals, bands that are on, the next free band; all rows
// when asked.
TEST(EqBand, RowsListed) {
  const dsp::ParamMap params = {{"b1_on", 1}, {"b2_on", 0}, {"b3_on", 1}};
  const std::optional<int> next = dsp::eq::first_free(params);
  ASSERT_EQ(next, 1);
  std::vector<std::size_t> listed;
  for (std::size_t row = 0; row < 244; ++row) {
    if (dsp::eq::row_listed(false, next, params, row)) listed.push_back(row);
  }
  ASSERT_EQ(listed.size(), 4u + 30u);  // globals, bands 1, 2 (next free) and 3
  EXPECT_EQ(listed[3], 3u);
  EXPECT_EQ(listed[4], 4u);
  EXPECT_EQ(listed.back(), 33u);
  EXPECT_TRUE(dsp::eq::row_listed(true, next, params, 243));
  EXPECT_FALSE(dsp::eq::row_listed(false, std::nullopt, {}, 4));  // no band on, none free given
  EXPECT_FALSE(dsp::eq::row_listed(false, next, params, 500));
}

}  // namespace
