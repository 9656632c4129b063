// The Voice panel: its knob texts and words, the harmonics it draws, and the pitch view of a
// fresh panel.
#include "app/features/inspector/panels/voice_panel.h"

#include <gtest/gtest.h>

#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/vocal_kit.h"
#include "app/kit/inspector/param_units.h"
#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

TEST(VoicePanel, TextsAndHarmonics) {
  EXPECT_EQ(ip::voice_pitch_text(0.004, false, 9), "0 st");
  EXPECT_EQ(ip::voice_pitch_text(0.06, false, 9), "+0.1 st");
  EXPECT_EQ(ip::voice_pitch_text(3, true, 9), "ROBOT A");
  EXPECT_EQ(ip::voice_pitch_text(3, true, 14), "ROBOT B");
  EXPECT_EQ(ip::voice_formant_text(-2), "-2.0 st");
  EXPECT_STREQ(ip::voice_pitch_word(0.004), "AS SUNG");
  EXPECT_STREQ(ip::voice_pitch_word(0.06), "HIGHER");
  EXPECT_STREQ(ip::voice_pitch_word(-1), "LOWER");
  EXPECT_STREQ(ip::voice_formant_word(1), "SMALLER \u00b7 BRIGHTER");
  EXPECT_STREQ(ip::voice_formant_word(0), "NATURAL");
  EXPECT_EQ(ip::voice_harmonic_count(100), 79);
  EXPECT_EQ(ip::voice_harmonic_count(4100), 1);
  // The envelope's first formant stands out of its slope.
  EXPECT_GT(ip::voice_envelope_db(700), ip::voice_envelope_db(500));
  EXPECT_GE(ip::voice_envelope_height(20000), 0);
}

// Every C row is labelled; D and E join while the view spans under 20 semitones, on a plot of
// an ordinary height too, and stay off only where their labels would run into each other.
TEST(VoicePanel, GridLabels) {
  struct Case {
    int note;
    float span, plot_height;
    const char* label;
  } const cases[] = {
      {60, 20, 150, "C4"}, {62, 20, 150, ""},  {62, 19.9f, 150, "D4"}, {64, 19, 150, "E4"},
      {64, 14, 120, "E4"}, {65, 14, 150, ""},  {67, 14, 150, ""},      {48, 30, 40, "C3"},
      {62, 19, 60, ""},    {64, 18, 81, "E4"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ip::voice_grid_label(c.note, c.span, c.plot_height), c.label)
        << c.note << " " << c.span << " " << c.plot_height;
}

// The large knob of the vocal panels runs 260 points per range, 1200 with Shift: from the
// centre of PITCH (-12 … 12 st) a quarter of the range is 65 points up, or 300 with Shift.
TEST(VoicePanel, TheLargeKnobDragsAQuarterRangePer65Points) {
  const dsp::ParamSpec* row = app::inspector::units::find_row("voice", "pitch");
  ASSERT_NE(row, nullptr);
  const ip::DragMapping drag = ip::vocal_knob_mapping(*row);
  EXPECT_NEAR(drag(0, {0, 100}, {0, 35}, false), 6, 1e-9);
  EXPECT_NEAR(drag(0, {0, 100}, {0, -200}, true), 6, 1e-9);
  EXPECT_NEAR(drag(0, {0, 100}, {0, 165}, false), -6, 1e-9);
}

TEST(VoicePanel, FreshViewFollowsThePitchKnob) {
  test_app::PanelHarness h("voice", {{"pitch", 12}}, {0, 0, 900, 420});
  h.frame();
  const ip::VoicePanel& panel =
      *ip::fx_panels(test_app::inspector_view(*h.rec.app).record()).voice.begin()->second;
  EXPECT_FLOAT_EQ(panel.view().centre, 63);
  EXPECT_FLOAT_EQ(panel.view().span, 20);
}

}  // namespace
