// The note-value menus: their rows in order and the row a current choice ticks, and a click
// that changes the choice.
#include "app/features/inspector/space/note_menus.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <vector>

#include "tests/app/headless_ui.h"

namespace {

namespace sp = app::inspector::space;

TEST(NoteMenus, RowsAndTicks) {
  const std::vector<std::string_view> notes(sp::note_values().begin(), sp::note_values().end());
  EXPECT_EQ(notes, (std::vector<std::string_view>{"1/4", "1/8", "1/16", "1/32", "1/8T", "1/16T", "1/8D"}));
  const std::vector<std::string_view> grid(sp::grid_values().begin(), sp::grid_values().end());
  EXPECT_EQ(grid, (std::vector<std::string_view>{"1/4", "1/8", "1/16", "1/8T", "1/16T"}));
  struct Case {
    std::span<const std::string_view> rows;
    const char* current;
    std::size_t ticked;
  };
  // A choice that is not among the rows gives the row count, one past the last index: "1/8D" is
  // index 6 of the seven note values but yields 5 for the five grid rows.
  for (const Case& c : {Case{sp::note_values(), "1/8D", 6}, Case{sp::grid_values(), "1/8D", 5},
                        Case{sp::note_values(), "1/64", 7}, Case{sp::grid_values(), "1/16T", 4}})
    EXPECT_EQ(sp::ticked_row(c.rows, c.current), c.ticked) << c.current;
}

TEST(NoteMenus, ClickingARowMakesItTheChoice) {
  test_app::HeadlessUi ui(400, 400);
  std::string current = "1/16";
  bool changed = false;
  ImVec2 row_at;
  const auto frame = [&](std::vector<app::shell::RawEvent> events) {
    ui.frame({std::move(events)}, [&](const app::views::Area&) {
      // Opening stops once the frame count passes 2, so the pointer frames below act on a popup
      // that is already up and do not reopen it.
      if (ImGui::GetFrameCount() <= 2) ImGui::OpenPopup("notes");
      if (ImGui::BeginPopup("notes")) {
        row_at = ImGui::GetCursorScreenPos();
        // The menu call stands left of the || so that it still runs, and draws its rows, after
        // changed has become true.
        changed = sp::note_value_menu(current) || changed;
        ImGui::EndPopup();
      }
    });
  };
  frame({});
  frame({});
  // The fourth row, "1/32".
  const float h = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  // Row index 3 spans 3h to 4h below the first row's top, so 3.5h lands in its middle.
  const float x = row_at.x + 10, y = row_at.y + h * 3.5f;
  frame({test_app::move(x, y)});
  frame({test_app::down(x, y)});
  frame({test_app::up(x, y)});
  EXPECT_TRUE(changed);
  EXPECT_EQ(current, "1/32");
}

}  // namespace
