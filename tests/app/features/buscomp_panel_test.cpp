// The bus compressor panel: its stepped pickers show the nearest step and send the step (the
// release's together with the automatic switch), and its threshold line sits on the meter's
// scale; clicking the step already shown sends nothing.
#include "app/features/inspector/panels/buscomp_panel.h"

#include <gtest/gtest.h>

#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

TEST(BusCompPanel, StepsAndThresholdLine) {
  const double ratios[] = {2, 4, 10}, attacks[] = {0.1, 0.3, 1, 3, 10, 30};
  struct Case {
    std::span<const double> steps;
    double value;
    std::size_t step;
  };
  for (const Case& c : {Case{ratios, 3, 1}, Case{ratios, 0, 0}, Case{attacks, 2, 3}, Case{attacks, 0.2, 1}})
    EXPECT_EQ(ip::nearest_ratio_step(c.steps, c.value), c.step) << c.value;
  EXPECT_FLOAT_EQ(ip::bus_threshold_y(0, 75, -48), 75);
  EXPECT_FLOAT_EQ(ip::bus_threshold_y(0, 75, 6), 21);
}

TEST(BusCompPanel, ReleasePickTurnsAutoOffInOneEdit) {
  test_app::PanelHarness h("buscomp", nullptr, {0, 0, 600, 320});  // narrow: u = 26, g = 10, knob 30
  // The well's top is 320 − 8 − (64 + 8) = 240; pickers from 240 + 8 + 15 − 9 = 254.
  const float y = 265, release_left = 8 + 10 + 3 * 26 + 10 + 6 * 26 + 10;
  const float x = release_left + (5 * 26 + 14) / 5.0f * 2.5f;  // ".6"
  h.click(x, y);
  const auto sent = h.rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "fx_set");
  EXPECT_EQ(sent[0].args.at("params"), (nlohmann::json{{"auto_release", 0.0}, {"release_s", 0.6}}));
  EXPECT_FALSE(sent[0].args.contains("gesture"));
}

TEST(BusCompPanel, ClickingTheSelectedStepSendsNothing) {
  test_app::PanelHarness h("buscomp", nullptr, {0, 0, 600, 320});
  // The ratio picker starts at 8 + 10; its second segment ("4", the default ratio) is 26 wide.
  h.click(8 + 10 + 26 * 1.5f, 265);
  EXPECT_TRUE(h.rec.sent().empty());
  h.click(8 + 10 + 26 * 2.5f, 265);  // "10"
  const auto sent = h.rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.at("params"), (nlohmann::json{{"ratio", 10.0}}));
}

}  // namespace
