// The rider panel: its level mapping and texts, the target line dragged as one gesture, the
// write-to-lane button's command, and its scope's rules on whole pixel rows.
#include "app/features/inspector/panels/rider_panel.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/features/inspector/param_model.h"
#include "tests/app/panel_harness.h"

namespace {

namespace ip = app::inspector::panels;

TEST(RiderPanel, LevelsAndTexts) {
  EXPECT_FLOAT_EQ(ip::rider_level_y(0, 66, -66), 66);
  EXPECT_FLOAT_EQ(ip::rider_level_y(0, 66, -80), 66);
  EXPECT_FLOAT_EQ(ip::rider_level_y(0, 66, 0), 0);
  EXPECT_FLOAT_EQ(ip::rider_level_y(0, 66, -18), 18);
  EXPECT_EQ(ip::rider_mark_text(0), "0");
  EXPECT_EQ(ip::rider_mark_text(6), "+6");
  EXPECT_EQ(ip::rider_mark_text(-6), "-6");
  EXPECT_EQ(ip::rider_gain_text(0.04), "0.0 dB");
  EXPECT_EQ(ip::rider_gain_text(2.44), "+2.4 dB");
  const std::pair<double, const char*> targets[] = {{-18.4, "-18 dB"}, {-6, "-6 dB"}, {-18.5, "-19 dB"},
                                                    {-0.4, "0 dB"},    {0.4, "0 dB"}, {3, "3 dB"}};
  for (const auto& [db, text] : targets) EXPECT_EQ(ip::target_level_text(db), text) << db;
}

TEST(RiderPanel, TargetDragAndWriteToLane) {
  test_app::PanelHarness h("rider", nullptr, {0, 0, 600, 360});
  const auto frame = [&](std::vector<app::shell::RawEvent> events) { h.frame(std::move(events)); };
  // Narrow: the scope from (8, 8) to (461.6, 272); the level plot from 29 to split − 1.
  const float split = 272 - std::max((272.0f - 29) * 0.34f, 40.0f), P = split - 1;
  const model::Plugin& d = h.device();
  const double target =
      app::inspector::param_value(test_app::inspector_view(*h.rec.app).record(), d, "target_db");
  const float y = ip::rider_level_y(29, P, target), per_db = (P - 29) / 66;
  frame({test_app::move(200, y)});
  frame({test_app::down(200, y)});
  for (int i = 1; i <= 6; ++i) frame({test_app::move(200, y - per_db * static_cast<float>(i))});
  frame({test_app::up(200, y - per_db * 6)});
  auto sent = h.rec.sent();
  ASSERT_FALSE(sent.empty());
  for (const auto& s : sent) EXPECT_EQ(s.args.at("gesture"), sent.front().args.at("gesture"));
  // Six dB of travel, to within a pixel.
  EXPECT_NEAR(sent.back().args.at("params").at("target_db").get<double>(), target + 6, 1 / per_db);
  // The button at the column's bottom.
  h.click(530, 256);
  sent = h.rec.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "rider_write");
  EXPECT_EQ(sent[0].args, (nlohmann::json{{"target", h.track}, {"plugin", d.id}}));
}

// The header rule and the ride strip's rule are 1-point lines in #25282d: each on one pixel row
// even where the strip's split falls between pixels (the narrow scope's split is at 189.38).
TEST(RiderPanel, ScopeRulesLieOnPixelRows) {
  test_app::PanelHarness h("rider", nullptr, {0, 0, 600, 360});
  h.frame();
  const std::vector<float> centres = test_app::line_rows(IM_COL32(0x25, 0x28, 0x2d, 0), 10, 270);
  // The header rule at top + 20.5 and the strip's rule on the row above the split.
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_NEAR(centres[0], 28.5f, 0.01f);
  EXPECT_NEAR(centres[1], 188.5f, 0.01f);
}

}  // namespace
