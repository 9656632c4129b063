// The label beside the pointer while an insert is dragged: its pill, text and copy badge.
#include "app/kit/widgets/insert_drag_label.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "panels/widgets.h"
#include "tests/app/headless_ui.h"

namespace {

using app::track_inserts::insert_drag_label;

TEST(InsertDragLabel, ACopyIsSixteenPointsWiderWithItsTextFurtherRight) {
  const auto move = insert_drag_label(100, false, {200, 300});
  const auto copy = insert_drag_label(100, true, {200, 300});
  // With the pointer at (200, 300), the pill starts 14 right and 10 below; its 116 width is the
  // 100-point text plus 8 at each side, so the text starts at 222.
  EXPECT_EQ(move.pill, (panels::Rect{214, 310, 330, 330}));
  EXPECT_FLOAT_EQ(move.text_x, 222);
  EXPECT_FALSE(move.badge);
  EXPECT_FLOAT_EQ(copy.pill.width() - move.pill.width(), 16);
  EXPECT_FLOAT_EQ(copy.text_x - move.text_x, 16);
  EXPECT_TRUE(copy.badge);
  // The centre sits 10 points in from the pill's left edge, 214, and halfway between 310 and 330.
  EXPECT_EQ(copy.badge_centre, (panels::Vec2{224, 320}));
}

TEST(InsertDragLabel, PaintsThePillAndOnlyACopysBadge) {
  test_app::HeadlessUi ui(800, 600);
  auto draw = [&](bool copy) {
    ui.frame({{test_app::move(5, 590)}}, [copy](const app::views::Area&) {
      app::track_inserts::paint_insert_drag_label(ImGui::GetWindowDrawList(), "Move EQ to Bass", copy,
                                                  {100, 100});
    });
  };
  draw(false);
  EXPECT_GT(test_app::painted(0x24272c, 114, 110, 300, 130), 0u);
  EXPECT_EQ(test_app::painted(0xe3a545, 100, 100, 140, 140), 0u);
  draw(true);
  // The same offsets from (100, 100) put the badge's centre at (124, 120); the box reaches 8
  // points each way.
  EXPECT_GT(test_app::painted(0xe3a545, 116, 112, 132, 128), 0u);
}

}  // namespace
