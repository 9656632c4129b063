// The modulation popup's bodies: what a click or a drag reports (no drawing checked here beyond
// the changes it leaves).
#include "app/features/editors/popup_bodies.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/features/inspector/panels/tide_names.h"
#include "app/kit/widgets/widgets.h"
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
  // The label box takes the colour of the source's kind.
  namespace tide = app::inspector::tide;
  EXPECT_EQ(tide::source_colour(2), panels::theme::rgb(0x9e, 0xf0, 0xd2));
  EXPECT_EQ(tide::source_colour(16), panels::theme::rgb(0xe6, 0xdf, 0xc4));
  EXPECT_EQ(tide::source_colour(11), panels::theme::rgb(0x8a, 0xab, 0xb1));
}

TEST(ModulationPopup, TheRemoveButtonSendsDepthZero) {
  test_app::HeadlessUi ui{600, 200};
  std::vector<ed::ModChange> changes;
  ImVec2 button;
  const auto draw = [&](const app::views::Area&) {
    ImGui::SetCursorScreenPos(ImVec2(10, 10));
    ed::mod_row(3, 0.4, 0, changes);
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

// The list as the knob menu holds it: a popup, its "Add another source" submenu, the list in
// that. A source in use stays disabled; a click on another adds it and closes every level.
TEST(ModulationPopup, ASourceClickedInTheSubmenuClosesTheWholeMenu) {
  test_app::HeadlessUi ui{800, 600};
  std::vector<ed::ModChange> changes;
  bool open = true, menu_shown = false;
  const auto draw = [&](const app::views::Area&) {
    if (open) ImGui::OpenPopup("knob");
    open = false;
    ImGui::SetNextWindowPos(ImVec2(20, 20));
    menu_shown = app::widgets::begin_popup("knob");
    if (!menu_shown) return;
    if (app::widgets::begin_menu("Add another source")) {
      ed::mod_source_list([](std::uint32_t s) { return s == 1; }, changes);
      ImGui::EndMenu();
    }
    ImGui::EndPopup();
  };
  ui.frame({}, draw);
  const std::optional<ImVec2> entry = test_app::popup_row(0);
  ASSERT_TRUE(entry);
  for (int i = 0; i < 3; ++i) ui.frame({{test_app::move(entry->x, entry->y)}}, draw);
  // The submenu holds the ENVELOPES caption (14 high), then Amp Env (in use) and Env 2.
  const std::optional<ImVec2> sub = test_app::submenu_content();
  ASSERT_TRUE(sub) << "the submenu did not open";
  const float x = sub->x + 8;
  const float first = sub->y + 14 + ImGui::GetStyle().ItemSpacing.y + ImGui::GetFrameHeight() / 2;
  const auto click = [&](float y) {
    ui.frame({{test_app::move(x, y)}}, draw);
    ui.frame({{test_app::down(x, y)}}, draw);
    ui.frame({{test_app::up(x, y)}}, draw);
    ui.frame({}, draw);
  };
  click(first);
  EXPECT_TRUE(changes.empty()) << "a source in use was added again";
  ASSERT_TRUE(menu_shown);
  click(first + ImGui::GetFrameHeightWithSpacing());
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0], (ed::ModChange{2, 0.3}));
  EXPECT_FALSE(menu_shown) << "the knob menu stayed open";
  EXPECT_FALSE(test_app::popup_row(0).has_value()) << "a menu stayed open";
}

}  // namespace
