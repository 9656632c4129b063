// The thumb glyph: drawn in its colour inside its rectangle, the down thumb mirrored, nothing
// for a transparent colour; the rating toggle shows it in the toggle's colour when on, in the
// text colour at rest.
#include "app/kit/widgets/thumb_glyph.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/kit/widgets/buttons.h"
#include "tests/app/headless_ui.h"

namespace {

TEST(ThumbGlyph, DrawnInItsRectMirroredForDown) {
  test_app::HeadlessUi ui(200, 200);
  const auto draw = [&](bool up, panels::theme::Color c) {
    ui.frame({}, [&](const app::views::Area& a) {
      app::inspector::space::paint_thumb(a.painter, {90, 90, 110, 110}, c, up);
    });
  };
  const panels::theme::Color green = panels::theme::rgb(0x58, 0xb9, 0x8a);
  draw(true, green);
  // The tip of a thumb up is above the centre; of a thumb down below it.
  EXPECT_GT(test_app::painted(0x58b98a, 90, 90, 110, 97), 0u);
  EXPECT_EQ(test_app::painted(0x58b98a, 0, 0, 200, 88), 0u);
  EXPECT_EQ(test_app::painted(0x58b98a, 0, 112, 200, 200), 0u);
  draw(false, green);
  EXPECT_GT(test_app::painted(0x58b98a, 90, 103, 110, 110), 0u);
  EXPECT_EQ(test_app::painted(0x58b98a, 90, 90, 110, 94.5f), 0u);
  draw(true, panels::theme::rgb(0x58, 0xb9, 0x8a, 0));
  EXPECT_EQ(test_app::painted(0x58b98a, 0, 0, 200, 200), 0u);
}

TEST(ThumbGlyph, RatingToggleShowsTheGlyphInItsState) {
  test_app::HeadlessUi ui(200, 200);
  struct Case {
    bool on;
    std::uint32_t glyph;
  };
  for (const Case c : {Case{true, 0x58b98a}, Case{false, 0xd9dce1}}) {
    SCOPED_TRACE(c.on);
    ui.frame({}, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(90, 90));
      app::widgets::thumb_toggle(c.on, panels::theme::rgb(0x58, 0xb9, 0x8a), "Good", true, {20, 17});
    });
    EXPECT_GT(test_app::painted(c.glyph, 90, 90, 110, 107), 0u);
  }
}

}  // namespace
