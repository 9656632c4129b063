// The modulation popup's bodies: what a click or a drag reports (no drawing checked here beyond
// the changes it leaves).
#include "app/features/editors/popup_bodies.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/app/headless_ui.h"

namespace {

namespace ed = app::editors;

TEST(ModulationPopup, DepthsStayClearOfZeroAndNewSourcesStartByKind) {
  struct Case {
    double previous, next, want;
  };
  for (const Case& c : {Case{0.3, 0.2, 0.2}, Case{0.3, 0.001, 0.005}, Case{0.3, -0.001, -0.005},
                        Case{0.3, 0.0, 0.005}, Case{-0.3, 0.0, -0.005}, Case{0.3, -0.6, -0.6}})
    EXPECT_DOUBLE_EQ(ed::dragged_depth(c.previous, c.next), c.want) << c.previous << " to " << c.next;
  EXPECT_DOUBLE_EQ(ed::new_source_depth(5), 0.2);
  EXPECT_DOUBLE_EQ(ed::new_source_depth(8), 0.2);
  EXPECT_DOUBLE_EQ(ed::new_source_depth(4), 0.3);
  EXPECT_DOUBLE_EQ(ed::new_source_depth(9), 0.3);
  EXPECT_EQ(ed::source_colour(2), panels::theme::rgb(0x9e, 0xf0, 0xd2));
  EXPECT_EQ(ed::source_colour(16), panels::theme::rgb(0xe6, 0xdf, 0xc4));
  EXPECT_EQ(ed::source_colour(11), panels::theme::rgb(0x8a, 0xab, 0xb1));
}

TEST(ModulationPopup, TheRemoveButtonSendsDepthZero) {
  test_app::HeadlessUi ui{600, 200};
  std::vector<ed::ModChange> changes;
  ImVec2 button;
  const auto draw = [&](const app::views::Area&) {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ed::mod_row(3, "LFO 3", 0.4, 0, changes);
    button = ImGui::GetItemRectMin();
    button.x += 4;
    button.y += 4;
  };
  ui.frame({}, draw);
  ui.frame({{test_app::move(button.x, button.y)}}, draw);
  ui.frame({{test_app::down(button.x, button.y)}}, draw);
  ui.frame({{test_app::up(button.x, button.y)}}, draw);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (ed::ModChange{3, 0.0}));
}

}  // namespace
