// The bass enhancer panel's test note and harmonic bars, and its meter text.
#include "app/features/inspector/panels/bass_panel.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

namespace ip = app::inspector::panels;

TEST(BassPanel, NoteAndHarmonicBars) {
  const auto bars = ip::bass_note_bars(100, 0.5, 0, 48000);
  EXPECT_FLOAT_EQ(bars[0].x, 55);
  EXPECT_FLOAT_EQ(bars[0].y, -6);
  for (int k = 2; k <= 4; ++k)
    EXPECT_FLOAT_EQ(bars[static_cast<std::size_t>(k - 1)].x, 55.0f * static_cast<float>(k));
  // Weaker for each higher harmonic here, the 2nd held down by the high-pass at the crossover.
  EXPECT_LT(bars[1].y, 20 * std::log10(0.9 * 0.5 * 0.5 * 1.3));
  EXPECT_GT(bars[2].y, bars[3].y);
  // A low crossover keeps its note at 25 Hz; no amount, no harmonics.
  const auto none = ip::bass_note_bars(40, 0, -12, 48000);
  EXPECT_FLOAT_EQ(none[0].x, 25);
  EXPECT_FLOAT_EQ(none[0].y, -18);
  for (std::size_t k = 1; k < 4; ++k) EXPECT_FLOAT_EQ(none[k].y, -120);
  EXPECT_EQ(ip::bass_meter_text(false, -10), "\u2014");
  EXPECT_EQ(ip::bass_meter_text(true, -60), "\u2014");
  EXPECT_EQ(ip::bass_meter_text(true, -12.4), "-12");
}

// The header's captions stand 14 and 12 points apart, each only when it ends before the
// graph's right edge less 8; the row stops at the first that does not fit.
TEST(BassPanel, HeaderCaptionsOnlyWhereTheyFit) {
  const std::array<float, 3> widths = {40, 25, 90};
  struct Case {
    float limit;
    std::vector<float> lefts;
  };
  const Case cases[] = {{300, {8, 62, 99}},  // all three
                        {189, {8, 62}},      // ADDED HARMONICS would end at 189
                        {87, {8}},           // BASS would end at 87
                        {48, {}},            // even LOW END would end at 48
                        {10, {}}};
  for (const Case& c : cases) EXPECT_EQ(ip::bass_header_lefts(8, c.limit, widths), c.lefts) << c.limit;
}

}  // namespace
