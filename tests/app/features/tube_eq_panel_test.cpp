// The tube EQ panel: its curve is the device's (a sine through the device with the tube stage
// off comes out at the gain drawn), its range steps and marker texts.
#include "app/features/inspector/panels/tube_eq_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "app/features/inspector/panels/generic_panel.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "tests/app/headless_ui.h"
#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

// Feeds a sine through the device and compares summed squares of output and input. Calls with `b`
// below 100 are skipped, so the filters' start-up transient stays out of both sums.
double tube_gain_db(const dsp::ParamMap& params, double hz) {
  double in = 0, out = 0;
  test_app::sine_through("tubeeq", params, hz, 0.1, 200,
                         [&](int b, std::span<const float> x, std::span<const float> y) {
                           if (b < 100) return;
                           for (float v : x) in += v * v;
                           for (float v : y) out += v * v;
                         });
  // The sums hold squares, so the factor is 10, not 20: doubled amplitude gives a ratio of 4,
  // about 6.02 dB.
  return 10 * std::log10(out / in);
}

TEST(TubeEqPanel, CurveIsTheDevicesResponse) {
  // `drive` stays 0 because harmonics from the tube stage would add to the output sum, which a
  // linear curve cannot predict.
  const dsp::ParamMap params{{"low_freq", 1},        {"low_boost_db", 7},  {"low_atten_db", 4},
                             {"high_freq", 3},       {"high_boost_db", 5}, {"high_bw", 0.3},
                             {"high_atten_freq", 0}, {"high_atten_db", 6}, {"drive", 0}};
  for (double hz : {40.0, 120.0, 1000.0, 4000.0, 8000.0, 15000.0})
    EXPECT_NEAR(ip::tube_eq_response(params, 48000, hz).total, tube_gain_db(params, hz), 0.1) << hz;
  const ip::TubeEqResponse r = ip::tube_eq_response(params, 48000, 8000);
  // The bands' gains multiply, so their decibels add.
  EXPECT_NEAR(r.total, r.low + r.high, 1e-12);
}

TEST(TubeEqPanel, RangeAndMarkerTexts) {
  EXPECT_EQ(ip::tube_eq_range(0, 0, 0, 0), 6);
  // The range steps up before a value reaches its edge: 4.5 keeps 6 but 4.6 takes 12, and 10 keeps
  // 12 but 10.5 takes 18.
  EXPECT_EQ(ip::tube_eq_range(4.5, 0, 0, 0), 6);
  EXPECT_EQ(ip::tube_eq_range(0, 4.6, 0, 0), 12);
  EXPECT_EQ(ip::tube_eq_range(0, 0, 10, 0), 12);
  EXPECT_EQ(ip::tube_eq_range(0, 0, 0, 10.5), 18);
  // 0.04 rounds to zero at one decimal, so the label drops both sign and decimals.
  EXPECT_EQ(ip::tube_marker_label("BOOST", 0.04, 1), "BOOST 0");
  EXPECT_EQ(ip::tube_marker_label("BOOST", 3, 1), "BOOST +3.0");
  // 2.25 is an exact tie and goes to the even digit, 2.2. The sign is U+2212, not a hyphen.
  EXPECT_EQ(ip::tube_marker_label("CUT", 2.25, -1), "CUT \u22122.2");
}

// The title strip: a chip that does not fit ends the row, the readout after it included.
TEST(PanelTitleStrip, AChipThatDoesNotFitEndsTheRow) {
  test_app::HeadlessUi ui(420, 80);
  struct Case {
    float width;
    const char* chip;
    bool readout;
  };
  for (const Case c : {Case{380, "LOW", true}, Case{170, "A CHIP FAR TOO LONG FOR THIS STRIP", false}}) {
    SCOPED_TRACE(c.width);
    const ip::CaptionChip chips[] = {{c.chip, panels::theme::rgb(0x4f, 0xb3, 0xc8)}};
    ui.frame({}, [&](const app::views::Area&) {
      // The readout has a colour the chip does not share, so finding 0x123456 below means the
      // readout was drawn.
      ip::section_title({10, 10, 10 + c.width, 30}, "TONE", chips, "1.0 dB",
                        panels::theme::rgb(0x12, 0x34, 0x56));
    });
    EXPECT_EQ(test_app::painted(0x123456, 0, 0, 420, 80) > 0, c.readout);
  }
}

}  // namespace
