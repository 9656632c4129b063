/*
 * Runs two tables of texts through commands::grid_beats: one pairs accepted grids with their
 * length in beats, the other pairs refused ones with the exact error text.
 */
#include "engine/catalog/grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Grid, ValuesInBeats) {
  // A fraction counts in whole notes of four beats, so 3/16 is 4 * 3 / 16 = 0.75, while a number
  // without a slash is already in beats. T scales by 2/3 (1/8T: 0.5 * 2/3 = 1/3), D or a trailing
  // dot by 3/2.
  const std::vector<std::pair<const char*, double>> cases = {
      {"1/4", 1.0},         {"1/8", 0.5},         {"1/16", 0.25},   {"1/8T", 1.0 / 3.0},
      {"1/16t", 1.0 / 6.0}, {"1/8D", 0.75},       {"1/8d", 0.75},   {"1/4.", 1.5},
      {"1/1", 4.0},         {"3/16", 0.75},       {" 1 / 8 ", 0.5}, {"0.5", 0.5},
      {"2", 2.0},           {"1/8 T", 1.0 / 3.0}, {"\t1/4\n", 1.0}, {"\u00a01/4\u3000", 1.0},
      {"+2", 2.0},          {"1e-1", 0.1},        {"1.5/4", 1.5},
  };
  for (const auto& [text, beats] : cases) {
    const auto got = commands::grid_beats(text);
    ASSERT_TRUE(got.ok()) << text << ": " << got.error();
    EXPECT_DOUBLE_EQ(got.value(), beats) << text;
  }
}

TEST(Grid, Errors) {
  // Texts without a slash are quoted back trimmed, so " bar " appears as 'bar'; those with one get
  // the short message. 1e-300/1e300 has two positive parts, but their quotient underflows to zero.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"", "bad grid '' — use e.g. 1/16, 1/8T"},
      {"0", "bad grid '0' — use e.g. 1/16, 1/8T"},
      {"-1", "bad grid '-1' — use e.g. 1/16, 1/8T"},
      {"8T", "bad grid '8T' — use e.g. 1/16, 1/8T"},
      {"2t", "bad grid '2t' — use e.g. 1/16, 1/8T"},
      {" bar ", "bad grid 'bar' — use e.g. 1/16, 1/8T"},
      {"2 bars", "bad grid '2 bars' — use e.g. 1/16, 1/8T"},
      {"quarter", "bad grid 'quarter' — use e.g. 1/16, 1/8T"},
      {"0.5.", "bad grid '0.5.' — use e.g. 1/16, 1/8T"},
      {"inf", "bad grid 'inf' — use e.g. 1/16, 1/8T"},
      {"0/4", "bad grid"},
      {"1/0", "bad grid"},
      {"-1/4", "bad grid"},
      {"a/b", "bad grid"},
      {"1/8x", "bad grid"},
      {"1/2/4", "bad grid"},
      {"/4", "bad grid"},
      {"1e-300/1e300", "bad grid"},
  };
  for (const auto& [text, message] : cases) {
    const auto got = commands::grid_beats(text);
    ASSERT_FALSE(got.ok()) << text << " gave " << got.value();
    EXPECT_EQ(got.error(), message) << text;
  }
}

}  // namespace
