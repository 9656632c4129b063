// The voice knobs' value texts (pure).
#include "ui/actions/value_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(VoiceValueTexts, TargetLevelAndFormant) {
  using app::inspector::vocal_rhythm::formant_text;
  using app::inspector::vocal_rhythm::target_level_text;
  // Rounds to whole decibels, so -18.4 gives -18 and 3.6 gives 4. A positive level carries no plus
  // sign, and -0.2 rounds to a plain 0 without a minus.
  EXPECT_EQ(target_level_text(-18.4), "-18 dB");
  EXPECT_EQ(target_level_text(-6), "-6 dB");
  EXPECT_EQ(target_level_text(3.6), "4 dB");
  EXPECT_EQ(target_level_text(-0.2), "0 dB");
  // The scope's line captions round as the knob does: halves away from zero, never "-0".
  using app::inspector::vocal_rhythm::level_line_caption;
  EXPECT_EQ(level_line_caption("TARGET", -18.4), "TARGET -18 DB");
  EXPECT_EQ(level_line_caption("TARGET", -18.5), "TARGET -19 DB");
  EXPECT_EQ(level_line_caption("GATE", -0.4), "GATE 0 DB");
  EXPECT_EQ(level_line_caption("GATE", 2.5), "GATE 3 DB");
  struct Case {
    double v;
    const char* text;
  };
  // The cut lies at 0.005: 0.004 in either direction reads as a bare "0 st", while 0.005 already
  // counts as a shift and shows its sign even though one decimal leaves "+0.0 st".
  for (const Case& c : {Case{0.004, "0 st"}, Case{-0.004, "0 st"}, Case{0.005, "+0.0 st"},
                        Case{0.02, "+0.0 st"}, Case{1.26, "+1.3 st"}, Case{-2, "-2.0 st"}, Case{0, "0 st"}})
    EXPECT_EQ(formant_text(c.v), c.text) << c.v;
}

}  // namespace

#include <nlohmann/json.hpp>

#include "ui/actions/talk_texts.h"

namespace {

TEST(TalkTexts, KeyLabelAndInputDevices) {
  using app::talk::talk_key_label;
  EXPECT_EQ(talk_key_label(""), "off");
  EXPECT_EQ(talk_key_label("F5"), "F5");
  // These two key names are shown as the character itself; "F5" passes through unchanged and an
  // empty name reads "off".
  EXPECT_EQ(talk_key_label("Backtick"), "`");
  EXPECT_EQ(talk_key_label("Backslash"), "\\");
  using app::talk::input_device_entry;
  using app::talk::InputDevice;
  using nlohmann::json;
  EXPECT_EQ(input_device_entry({{"name", "USB Mic"}}), (InputDevice{"USB Mic", 1}));
  EXPECT_EQ(input_device_entry({{"name", "Interface"}, {"channels", 8}}), (InputDevice{"Interface", 8}));
  // A missing or negative channel count becomes 1, but a name that isn't a string rejects the
  // whole entry.
  EXPECT_EQ(input_device_entry({{"name", "Odd"}, {"channels", -2}}), (InputDevice{"Odd", 1}));
  EXPECT_EQ(input_device_entry({{"name", 3}}), std::nullopt);
  EXPECT_EQ(input_device_entry(json::array()), std::nullopt);
}

}  // namespace
