// The vocal rhythm devices' words: modes, stereo modes, switches and step patterns.
#include "engine/dsp/vocal_rhythm/texts.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using dsp::vocal_rhythm::enum_value;

// Feeds words to enum_value under a parameter's name and checks the number, or the empty result
// for a word that parameter does not know. The same text can differ by parameter: "1" is a step in
// a pattern but no word for delta.
TEST(VocalRhythmTexts, WordsAndPatternsByParameter) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<double> value;
  };
  // The first step of a pattern is bit 0, and a short pattern repeats to fill eight: "x." sets
  // bits 0, 2, 4 and 6, 1 + 4 + 16 + 64 = 85. Nine steps, or none, are refused.
  const Case cases[] = {
      {"mode", "TAPE STOP", 3},
      {"mode", "Tape-Stop", 3},
      {"mode", " half ", 0},
      {"mode", "\u00a0Stutter\u00a0", 1},  // no-break spaces around it
      {"mode", "glitch", 1},
      {"mode", "backwards", 2},
      {"mode", "live", std::nullopt},
      {"stereo", " Mid/Side ", 1},
      {"stereo", "centre", 2},
      {"stereo", "side only", 3},
      {"active", "on", 1},
      {"delta", "FALSE", 0},
      {"delta", "1", std::nullopt},
      {"pattern", ".......x", 128},
      {"pattern", "...x...x", 136},
      {"pattern", "x", 255},
      {"pattern", "x.", 85},
      {"pattern", "x-x-", 85},
      {"pattern", "x|x,x x", 255},
      {"pattern", "xy", std::nullopt},
      {"pattern", "........x", std::nullopt},
      {"pattern", " , ", std::nullopt},
      {"pattern", "o0-1", 136},
      {"robot_note", "Bb", 10},
      {"robot_note", " f# ", 6},
      {"robot_note", "H", std::nullopt},
      {"gain", "on", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(enum_value(c.name, c.text), c.value) << c.name << " " << c.text;
  EXPECT_EQ(dsp::vocal_rhythm::pattern_steps("x|x, x_x"), "xxxx");
}

}  // namespace
