// The voice knobs' value texts (pure).
#include "app/inspector/vocal_rhythm/value_texts.h"

#include <gtest/gtest.h>

namespace {

TEST(VoiceValueTexts, TargetLevelAndFormant) {
  using app::inspector::vocal_rhythm::formant_text;
  using app::inspector::vocal_rhythm::target_level_text;
  // The level text is a whole number of decibels, and -0.2 has to come out as "0 dB", never "-0
  // dB".
  EXPECT_EQ(target_level_text(-18.4), "-18 dB");
  EXPECT_EQ(target_level_text(-6), "-6 dB");
  EXPECT_EQ(target_level_text(3.6), "4 dB");
  EXPECT_EQ(target_level_text(-0.2), "0 dB");
  struct Case {
    double v;
    const char* text;
  };
  // Magnitudes under 0.005 give the bare "0 st"; from 0.005 on, sign and one decimal appear, so
  // 0.02 reads "+0.0 st".
  for (const Case& c : {Case{0.004, "0 st"}, Case{-0.004, "0 st"}, Case{0.005, "+0.0 st"},
                        Case{0.02, "+0.0 st"}, Case{1.26, "+1.3 st"}, Case{-2, "-2.0 st"}, Case{0, "0 st"}})
    EXPECT_EQ(formant_text(c.v), c.text) << c.v;
}

}  // namespace
