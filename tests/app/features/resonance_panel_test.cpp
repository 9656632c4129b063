// The Resonance panel: its band smoothing, the newest frame of the cut history, and its texts.
#include "app/features/inspector/panels/resonance_panel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace ip = app::inspector::panels;

TEST(ResonancePanel, CutsRiseSmoothlyAndFallAtTheirRate) {
  std::vector<float> s = {0, 5, 10, -2};
  const std::vector<float> frame = {10, 3, 2, 0};
  ip::smooth_band_cuts(s, frame, true, 0.5f, 1);
  EXPECT_FLOAT_EQ(s[0], 5);   // up by half the gap
  EXPECT_FLOAT_EQ(s[1], 4);   // not above: down by the fall, no lower than the frame
  EXPECT_FLOAT_EQ(s[2], 9);   // falls at most `fall` a frame
  EXPECT_FLOAT_EQ(s[3], -1);  // a value below 0 rises toward 0
  ip::smooth_band_cuts(s, frame, false, 0.5f, 30);
  EXPECT_FLOAT_EQ(s[0], 0);
  EXPECT_FLOAT_EQ(s[3], -0.5f);
  // A history of 256 values: the newest complete frame starts where the ring's count says.
  std::vector<float> history(256);
  for (std::size_t i = 0; i < 256; ++i) history[i] = static_cast<float>(i);
  EXPECT_EQ(ip::newest_cut_frame(history, 256)[0], 128);
  EXPECT_EQ(ip::newest_cut_frame(history, 256 + 10)[0], 118);
  EXPECT_EQ(ip::newest_cut_frame(history, 256 + 10)[127], 245);
}

TEST(ResonancePanel, Texts) {
  EXPECT_EQ(ip::resonance_latency_text(48000), "LATENCY 21 MS \u00b7 COMPENSATED");
  EXPECT_EQ(ip::resonance_latency_text(96000), "LATENCY 21 MS \u00b7 COMPENSATED");
  EXPECT_EQ(ip::resonance_latency_text(44100), "LATENCY 23 MS \u00b7 COMPENSATED");
  EXPECT_EQ(ip::resonance_cut_text(0.04), "0.0 dB");
  EXPECT_EQ(ip::resonance_cut_text(3.21), "-3.2 dB");
}

}  // namespace
