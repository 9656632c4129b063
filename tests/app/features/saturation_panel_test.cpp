// The saturation panel: its transfer is the device's static curve (a slow sine through the
// device peaks where the curve says), its harmonics and meter words, and its pictures are
// worked out again only when their inputs change.
#include "app/features/inspector/panels/saturation_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/features/inspector/panels/colour_cache.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

// The output peak of the left channel for a 100 Hz sine of peak `amp` after half a second.
double device_peak(const dsp::ParamMap& params, double amp) {
  double peak = 0;
  test_app::sine_through("saturator", params, 100, amp, 100,
                         [&](int b, std::span<const float>, std::span<const float> out) {
                           if (b >= 50)
                             for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
                         });
  return peak;
}

TEST(SaturationPanel, TransferIsTheDevicesStaticCurve) {
  struct Case {
    double mode, drive, mix, auto_gain, amp;
  };
  for (const Case& c : {Case{0, 12, 1, 0, 0.5}, Case{0, 24, 1, 1, 0.25}, Case{2, 6, 1, 0, 0.8},
                        Case{0, 18, 0.5, 0, 0.7}, Case{1, 6, 1, 0, 0.1}}) {
    const dsp::ParamMap params{{"mode", c.mode},
                               {"drive_db", c.drive},
                               {"mix", c.mix},
                               {"auto_gain", c.auto_gain},
                               {"output_db", 0}};
    const ip::SatSettings s = ip::sat_settings(params);
    const double drawn =
        std::max(std::fabs(ip::sat_transfer(s, c.amp)), std::fabs(ip::sat_transfer(s, -c.amp)));
    EXPECT_NEAR(device_peak(params, c.amp) / drawn, 1.0, 0.02) << c.mode << " " << c.drive << " " << c.amp;
  }
  // Mix 0 is the output gain alone.
  const ip::SatSettings dry = ip::sat_settings({{"mix", 0}, {"output_db", -6}});
  EXPECT_NEAR(ip::sat_transfer(dry, 0.5), 0.5 * std::pow(10, -6 / 20.0), 1e-9);
}

TEST(SaturationPanel, HarmonicsAndWords) {
  // A hard clip well past its knee: odd harmonics only; a clean curve: no distortion.
  const ip::SatSettings clip = ip::sat_settings({{"mode", 2}, {"drive_db", 12}, {"auto_gain", 0}});
  const auto h = ip::sat_harmonics(clip, 0.5);
  EXPECT_GT(h[3], 0.1 * h[1]);
  EXPECT_LT(h[2], 1e-6 * h[1]);
  const ip::SatSettings clean = ip::sat_settings({{"mode", 2}, {"drive_db", 0}, {"auto_gain", 0}});
  EXPECT_LT(ip::sat_thd(ip::sat_harmonics(clean, 0.5)), 1e-6);
  struct Zone {
    double db;
    const char* word;
  };
  for (const Zone& z : {Zone{-30, "\u2014"}, Zone{-24, "\u2014"}, Zone{-20, "CLEAN"}, Zone{-6, "WARM"},
                        Zone{3, "DRIVEN"}, Zone{12, "CRUSHED"}, Zone{40, "CRUSHED"}})
    EXPECT_EQ(ip::drive_zone(z.db), z.word) << z.db;
  EXPECT_EQ(ip::sat_settings({{"mode", 8.6}}).mode, 8);
  EXPECT_EQ(ip::sat_settings({{"mode", -3}}).mode, 0);
}

TEST(SaturationPanel, PicturesFollowTheirInputsOnly) {
  test_app::PanelHarness h("saturator", nullptr, {0, 0, 900, 400});
  const auto frame = [&] { h.frame(); };
  frame();
  const ip::SaturationPanel& panel =
      *ip::fx_panels(test_app::inspector_view(*h.rec.app).record()).saturation.begin()->second;
  const int first = panel.computed();
  EXPECT_EQ(first, 5);
  frame();
  frame();
  EXPECT_EQ(panel.computed(), first);
  // Stopped, the meter falls toward silence.
  EXPECT_FLOAT_EQ(panel.peak(), 0);
  EXPECT_LT(panel.level(), -59);
  // A narrower panel keeps the transfer box (its size follows the height here) and remakes the
  // sine and the harmonics.
  h.set_rect({0, 0, 800, 400});
  frame();
  EXPECT_EQ(panel.computed(), first + 3);
  h.rec.setup("fx_set", {{"target", h.track}, {"plugin", h.device().id}, {"params", {{"drive_db", 20}}}});
  frame();
  EXPECT_EQ(panel.computed(), 2 * first + 3);
}

TEST(ColourPictures, EntriesStayApartByKeyAndGoWhenTheMapOverflows) {
  namespace color = app::inspector::color;
  // Each float goes in by its bits: 0 and -0 differ, and so do lists that differ only in length.
  EXPECT_NE(color::hash_floats(std::vector<float>{0.0f}), color::hash_floats(std::vector<float>{-0.0f}));
  EXPECT_NE(color::hash_floats(std::vector<float>{}), color::hash_floats(std::vector<float>{0.0f}));
  // A picture's fingerprint ends with its rectangle's left, top, width and height.
  const float inputs[] = {1.5f, -2};
  EXPECT_EQ(color::picture_fingerprint(inputs, {10, 20, 110, 70}),
            color::hash_floats(std::vector<float>{1.5f, -2, 10, 20, 100, 50}));
  color::PointMap map;
  map.store(1, 7, {{1, 1}});
  map.store(2, 7, {{2, 2}});  // a second device's picture under its own key
  ASSERT_NE(map.find(1, 7), nullptr);
  EXPECT_EQ(map.find(1, 7)->front().x, 1);
  EXPECT_EQ(map.find(2, 7)->front().x, 2);
  EXPECT_EQ(map.find(1, 8), nullptr);  // a new fingerprint: worked out again
  map.store(1, 8, {{3, 3}});
  EXPECT_EQ(map.find(1, 7), nullptr);
  EXPECT_EQ(map.size(), 2u);
  for (std::uint64_t k = 3; map.size() <= color::PointMap::k_limit; ++k) map.store(k, 0, {});
  map.store(100000, 0, {{4, 4}});  // one more than the bound empties the map first
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find(1, 8), nullptr);
}

}  // namespace
