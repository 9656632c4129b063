// The generated content of the demo and screenshot modes.

#include "program/capture/fixture_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FixtureDataTest, RecordingInputsAreDeterministic) {
  const auto low = app::capture::demo_input_audio({"Mic 1", "Guitar"}, 4000);
  ASSERT_EQ(low.size(), 2u);
  EXPECT_EQ(low[0].name, "Mic 1");
  EXPECT_EQ(low[0].samples.size(), 52000u);  // made at 8000 Hz
  EXPECT_EQ(low[0].samples[0], 0.0f);        // the envelope starts at 0
  EXPECT_EQ(low, app::capture::demo_input_audio({"Mic 1", "Guitar"}, 4000)) << "not deterministic";
  EXPECT_NE(low[0].samples, low[1].samples);
  float peak = 0;
  for (float v : low[1].samples) peak = std::max(peak, std::abs(v));
  EXPECT_GT(peak, 0.1f);
  EXPECT_LT(peak, 1.0f);
  // Half a second of near-silence after each 2.7-second phrase.
  const std::size_t quiet = static_cast<std::size_t>(2.9 * 8000);
  EXPECT_LT(std::abs(low[1].samples[quiet]), 0.1f);
  EXPECT_EQ(app::capture::demo_input_audio({"x"}, 48000)[0].samples.size(), 312000u);
}

TEST(FixtureDataTest, WarpMovesSkipMissingMarkers) {
  const auto five = app::capture::demo_warp_markers({0, 1, 2, 3, 4});
  ASSERT_EQ(five.size(), 1u);
  EXPECT_EQ(five[0].from, 3);
  EXPECT_DOUBLE_EQ(five[0].to, 3.045);
  const auto ten = app::capture::demo_warp_markers({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(ten.size(), 3u);
  EXPECT_DOUBLE_EQ(ten[1].to, 5.97);
  EXPECT_DOUBLE_EQ(ten[2].to, 9.05);
}

TEST(FixtureDataTest, ShareLinksAndPreviews) {
  const auto links = app::capture::fixture_links("https://share.example");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].url, "https://share.example/s/?l=FixtureLink01");
  EXPECT_EQ(links[1].title, "Low Tide, rough master for the label");
  EXPECT_FALSE(links[1].download);
  EXPECT_EQ(links[2].seconds, 147u);
  for (const auto& l : links) {
    ASSERT_EQ(l.preview.size(), 600u);
    // Fixed heights at both ends: at most 89 and 76.
    EXPECT_LE(l.preview.front(), 89);
    EXPECT_GE(l.preview.front(), static_cast<int>(0.72 * 89.25));
    EXPECT_LE(l.preview.back(), 76);
  }
  // Seed 1, column 0: sin 0 = 0, so 0.72 x 89.25 = 64.26.
  EXPECT_EQ(links[0].preview[0], 64);
  // Columns alternate between the two inner heights: the tallest stays under 230.
  int tall = 0;
  for (auto b : links[0].preview) {
    EXPECT_LE(b, 229);
    tall += b > 141;
  }
  EXPECT_GT(tall, 0);
  // Worked in 32-bit floats: seed 3's column 412 reads 170 (169 in doubles).
  EXPECT_EQ(links[2].preview[412], 170);
}

}  // namespace
