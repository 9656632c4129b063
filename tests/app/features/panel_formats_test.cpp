// The value texts the device panels hand to their knobs and picture axes: each formatter's
// thresholds and decimals, and the panels' own texts built on them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/features/inspector/panels/curves.h"

namespace {

namespace ip = app::inspector::panels;

struct FormatCase {
  std::string (*format)(double);
  double value;
  const char* text;
};

TEST(PanelFormats, KnobTextsAtTheirThresholds) {
  // The decimals follow the value before rounding, so fmt_ms gives "10.00 ms" for 9.999 but "10.0
  // ms" for 10. In fmt_count halves round away from zero (2.5 to 3, -2.5 to -3), and
  // fmt_signed_pct shows -0.001 as "+0 %", not "-0 %".
  const FormatCase cases[] = {
      {&ip::fmt_width_pct, 0.0049, "mono"},
      {&ip::fmt_width_pct, 0.005, "1 %"},
      {&ip::fmt_width_pct, 1.0, "100 %"},
      {&ip::fmt_early, 0.0199, "tail only"},
      {&ip::fmt_early, 0.02, "2 %"},
      {&ip::fmt_early, 0.98, "98 %"},
      {&ip::fmt_early, 0.981, "early only"},
      {&ip::fmt_hz2, 0.5, "0.50 Hz"},
      {&ip::fmt_hz2, 12.345, "12.35 Hz"},
      {&ip::fmt_rate, 0.999, "1.00 Hz"},
      {&ip::fmt_rate, 1.0, "1.0 Hz"},
      {&ip::fmt_rate, 7.26, "7.3 Hz"},
      {&ip::fmt_count, 2.5, "3"},
      {&ip::fmt_count, -2.5, "-3"},
      {&ip::fmt_count, 4.49, "4"},
      {&ip::fmt_signed_pct, 0.25, "+25 %"},
      {&ip::fmt_signed_pct, -0.4, "-40 %"},
      {&ip::fmt_signed_pct, -0.001, "+0 %"},
      {&ip::fmt_ms_tenths, 5.0, "5.0 ms"},
      {&ip::fmt_ms, 9.999, "10.00 ms"},
      {&ip::fmt_ms, 10, "10.0 ms"},
      {&ip::fmt_ms, 99.94, "99.9 ms"},
      {&ip::fmt_ms, 100, "100 ms"},
      {&ip::fmt_degrees, 90.4, "90\u00b0"},
      {&ip::fmt_micros, 800, "800 \u00b5s"},
      {&ip::fmt_hard_soft, 0.019, "hard"},
      {&ip::fmt_hard_soft, 0.35, "35 %"},
      {&ip::fmt_hard_soft, 0.981, "soft"},
      {&ip::fmt_mono_below, 19.99, "off"},
      {&ip::fmt_mono_below, 20, "20.0 Hz"},
      {&ip::fmt_mono_below, 120, "120 Hz"},
      {&ip::fmt_off_pct, 0.0049, "off"},
      {&ip::fmt_off_pct, 0.3, "30 %"},
      {&ip::fmt_pct, 0.004, "0 %"},
      {&ip::fmt_pct, -0.004, "0 %"},
      {&ip::fmt_secs_hundredths, 0.8, "0.80 s"},
      {&ip::fmt_secs, 9.94, "9.9 s"},
      {&ip::fmt_secs, 12.4, "12 s"},
  };
  for (const FormatCase& c : cases) EXPECT_EQ(c.format(c.value), c.text) << c.value;
}

TEST(PanelFormats, AxisLabels) {
  // A value this close to zero, on either side, becomes a bare "0" with no unit or sign.
  EXPECT_EQ(ip::fmt_axis_ms(0.00005f), "0");
  EXPECT_EQ(ip::fmt_axis_ms(-0.00005f), "0");
  EXPECT_EQ(ip::fmt_axis_ms(-1.5f), "-1.5 ms");
  EXPECT_EQ(ip::fmt_axis_ms(2.26f), "2.3 ms");
  EXPECT_EQ(ip::fmt_axis_hz(100), "100 Hz");
  // From 1000 the unit changes to kHz; the decimals shrink as the number grows, keeping three
  // digits: 1.00, 10.0, 100.
  EXPECT_EQ(ip::fmt_axis_hz(1000), "1.00 kHz");
  EXPECT_EQ(ip::fmt_axis_hz(10000), "10.0 kHz");
  EXPECT_EQ(ip::fmt_axis_hz(50), "50.0 Hz");
}

TEST(PanelFormats, FrequencyGridNumbersByWidth) {
  struct Case {
    float width;
    std::vector<std::string> labels;
    float x100;  // where the 100 Hz line stands, on the pixel's centre
  } cases[] = {
      {250, {"100", "1k"}, 58.5f},  // 10k would end past the right edge; no multiples this narrow
      {300, {"100", "1k", "10k", "50", "200", "500", "2k", "5k"}, 70.5f},
      {600, {"100", "1k", "10k", "30", "50", "200", "300", "500", "2k", "3k", "5k"}, 140.5f},
  };
  for (const Case& c : cases) {
    // The axis is logarithmic over three decades, 20 to 20000. At width 300, 100 Hz falls at
    // log10(5) / 3 * 300 = 69.9, which rounds to pixel 70 and gives x 70.5.
    const std::vector<ip::FreqLine> lines = ip::freq_lines({0, 0, c.width, 100}, {0, c.width, 20, 20000});
    std::vector<std::string> labels;
    // Lines without a label are skipped, and the comparison checks order too: decades come first,
    // then the multiples in rising frequency.
    for (const ip::FreqLine& l : lines)
      if (!l.label.empty()) labels.push_back(l.label);
    EXPECT_EQ(labels, c.labels) << c.width;
    // Every multiple 2..9 gets a line, the range's own ends none: 3 decades and 23 multiples.
    ASSERT_EQ(lines.size(), 26u);
    // The 23 multiples are 30 to 90 (7), 200 to 900 (8) and 2k to 9k (8). The first entry is 100
    // Hz, the lowest decade; front() needs the size asserted beforehand.
    EXPECT_TRUE(lines.front().decade);
    EXPECT_EQ(lines.front().x, c.x100);
  }
}

}  // namespace
