// The bass enhancer panel's test note and harmonic bars, and its meter text.
#include "app/features/inspector/panels/bass_panel.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
