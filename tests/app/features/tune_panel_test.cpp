// The Vocal Tune panel: its texts and view, and a key-strip click that builds a custom scale
// in one edit.
#include "app/features/inspector/panels/tune_panel.h"

#include <gtest/gtest.h>

#include "app/features/inspector/panels/fx_panels.h"
#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

TEST(TunePanel, TextsStatesAndView) {
  EXPECT_EQ(ip::next_note_state(1), 0);
  EXPECT_EQ(ip::next_note_state(0), 2);
  EXPECT_EQ(ip::next_note_state(2), 1);
  EXPECT_EQ(ip::cents_text(0.4), "in tune");
  EXPECT_EQ(ip::cents_text(-7.2), "-7 cents");
  EXPECT_EQ(ip::cents_text(12), "+12 cents");
  EXPECT_EQ(ip::cents_text(2.5), "+3 cents");  // halves away from zero
  EXPECT_EQ(ip::cents_colour(10), panels::theme::rgb(0x58, 0xb9, 0x8a));
  EXPECT_EQ(ip::cents_colour(10.5), panels::theme::rgb(0xd8, 0xc2, 0x4a));
  EXPECT_EQ(ip::cents_colour(-25.5), panels::theme::rgb(0xe0, 0x6a, 0x4a));
  struct KnobCase {
    const char* key;
    double value;
    bool hard;
    const char* text;
  };
  for (const KnobCase& c :
       {KnobCase{"speed_ms", 0.04, false, "0 ms"}, KnobCase{"speed_ms", 20, false, "20.0 ms"},
        KnobCase{"speed_ms", 150, false, "150 ms"}, KnobCase{"speed_ms", 150, true, "0 ms"},
        KnobCase{"humanize", 0.3, true, "0 %"}, KnobCase{"vibrato", 0.999, false, "keep"},
        KnobCase{"vibrato", 0.004, false, "flat"}, KnobCase{"vibrato", 0.5, false, "50 %"},
        KnobCase{"amount", 0.5, true, "100 %"}, KnobCase{"formant", 0.04, true, "0.0 st"},
        KnobCase{"formant", -2, false, "-2.0 st"}})
    EXPECT_EQ(ip::tune_knob_text(c.key, c.value, c.hard), c.text) << c.key << " " << c.value;
  const std::vector<float> none(10, 0.0f), sung = {0, 60, 61, 0}, tuned = {0, 60, 64, 0};
  EXPECT_FALSE(ip::pitch_view_target(none, none, 5, 14));
  const auto v = ip::pitch_view_target(sung, tuned, 5, 11);
  ASSERT_TRUE(v);
  EXPECT_FLOAT_EQ(v->centre, 62);
  EXPECT_FLOAT_EQ(v->span, 11);
}

TEST(TunePanel, KeyStripClickMakesACustomScale) {
  test_app::PanelHarness h("tune", nullptr, {0, 0, 600, 360});
  h.frame();
  // A fresh panel centres on the key root's C4 with 11 semitones (narrow).
  const ip::TunePanel& panel =
      *ip::fx_panels(test_app::inspector_view(*h.rec.app).record()).tune.begin()->second;
  EXPECT_FLOAT_EQ(panel.view().centre, 60);
  EXPECT_FLOAT_EQ(panel.view().span, 11);
  // The key strip of the narrow layout: twelve buttons from x 8 to 460, from y 212 to 242. C#
  // is off in C major; a click makes it a passed-through note.
  const float pitch = (460.0f - 8) / 12, x = 8 + pitch * 1.5f - 1.5f, y = 227;
  h.click(x, y);
  const auto sent = h.rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  const nlohmann::json& params = sent[0].args.at("params");
  EXPECT_EQ(params.at("follow_project"), 0);
  EXPECT_EQ(params.at("key"), 0);
  EXPECT_EQ(params.at("scale"), 13);
  EXPECT_EQ(params.at("note_cs"), 2);
  EXPECT_EQ(params.at("note_c"), 1);
  EXPECT_EQ(params.at("note_d"), 1);
  EXPECT_EQ(params.at("note_ds"), 0);
  EXPECT_EQ(params.size(), 15u);
}

}  // namespace
