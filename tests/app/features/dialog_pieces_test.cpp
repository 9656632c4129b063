// The pieces of the cloud and feedback dialogs: the share request's title follows the chosen
// file until the user types one, Create link needs a real file and no other job, the confirm
// body's buttons report their clicks, and a disabled feedback button takes none.
#include "app/features/cloud/dialog_pieces.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <fstream>

#include "app/app/projects/files_panel.h"
#include "app/features/cloud/dialog_widgets.h"
#include "app/features/feedback/feedback_buttons.h"
#include "app/kit/shortcuts/shortcut_tooltip.h"
#include "app/kit/views/list_pieces.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/support/temp_dir.h"

namespace {

using test_app::down;
using test_app::move;
using test_app::up;

// One request goes through all the steps, so each choice is judged against the title and file that
// the step before it left behind.
TEST(SharePieces, TheTitleFollowsTheChosenFileUntilTyped) {
  app::cloud_ui::ShareRequest r;
  app::cloud_ui::choose_share_file(r, "/mixes/Take 3.wav");
  EXPECT_EQ(r.title, "Take 3");
  app::cloud_ui::choose_share_file(r, "/mixes/Take 4.flac");
  EXPECT_EQ(r.title, "Take 4");  // the title was the old file's name: it follows
  r.title = "Summer song";
  app::cloud_ui::choose_share_file(r, "/mixes/Final.wav");
  EXPECT_EQ(r.title, "Summer song");  // typed: it stays
  EXPECT_EQ(r.file, "/mixes/Final.wav");
  // A title of spaces alone counts as untyped, so the next choice replaces it with the new file's
  // name.
  r.title = "   ";
  app::cloud_ui::choose_share_file(r, "/mixes/Other.mp3");
  EXPECT_EQ(r.title, "Other");
  // The 120-character limit counts characters: a long name of two-byte letters keeps 120.
  r.title.clear();
  std::string long_name;
  // 130 letters of two bytes make 260 bytes. Cut to 120 letters that leaves the 240 bytes expected
  // below, while a limit counted in bytes would leave 120.
  for (int i = 0; i < 130; ++i) long_name += "\u00e9";
  app::cloud_ui::choose_share_file(r, "/mixes/" + long_name + ".wav");
  EXPECT_EQ(r.title.size(), 240u);
}

TEST(SharePieces, CreateLinkNeedsAFileAndNoOtherJob) {
  test_support::TempDir dir{"tembrix-share"};
  const auto file = dir.path() / "mix.wav";
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is on disk before the first check that needs it.
  std::ofstream(file) << "RIFF";
  app::cloud_ui::ShareRequest r;
  EXPECT_FALSE(app::cloud_ui::can_create_link(r, false, false));
  r.file = file.string();
  EXPECT_TRUE(app::cloud_ui::can_create_link(r, false, false));
  EXPECT_FALSE(app::cloud_ui::can_create_link(r, true, false));
  // The request still holds the path after this. The refusal that follows can only come from
  // looking at the disk again at the time of the call.
  std::filesystem::remove(file);
  EXPECT_FALSE(app::cloud_ui::can_create_link(r, false, false));  // deleted since it was chosen
  EXPECT_TRUE(app::cloud_ui::can_create_link(r, false, true));    // the fixtures skip the check
}

TEST(DialogPieces, ConfirmBodyAndFeedbackButtons) {
  test_app::HeadlessUi ui{900, 600};
  // Overwritten in each frame along with the rectangles and `disabled_clicked`. An expectation
  // therefore sees only the last frame drawn, which after a click is the frame of the release.
  app::cloud_ui::DialogChoice choice;
  ImVec2 row_min, row_max, fb_min, fb_max;
  bool disabled_clicked = false;
  const auto draw = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      choice = app::cloud_ui::confirm_dialog_body(
          400, "Delete this link?", "People with the link can no longer play it.", "Delete Link");
      // ImGui's item rectangle is that of the last item submitted, so the button row's has to be
      // read before the feedback button is drawn and replaces it.
      row_min = ImGui::GetItemRectMin();
      row_max = ImGui::GetItemRectMax();
      disabled_clicked = app::feedback_ui::feedback_button("Send", true, false).clicked;
      fb_min = ImGui::GetItemRectMin();
      fb_max = ImGui::GetItemRectMax();
    });
  };
  // A first frame with the pointer out of the way fills in the rectangles from which the click
  // positions are worked out.
  draw({{move(1, 1)}});
  EXPECT_EQ(row_max.y - row_min.y, 28);
  EXPECT_GE(fb_max.x - fb_min.x, 80);
  const float cy = (row_min.y + row_max.y) / 2;
  // Press and release go in separate frames, as ImGui's buttons by default report a click on the
  // release. The point is 10 inside the row's right edge, where the confirm button ends.
  draw({{move(row_max.x - 10, cy), down(row_max.x - 10, cy)}});
  draw({{up(row_max.x - 10, cy)}});
  EXPECT_TRUE(choice.confirm);
  EXPECT_FALSE(choice.cancel);
  // Cancel, 84 wide, ends 8 left of the confirm button, which is as wide as its label at 12.5
  // points plus 32.
  const float cancel_right = row_max.x - (panels::widgets::text_width("Delete Link", 12.5f) + 32) - 8;
  // Cancel spans 84 points, so 80 left of its right edge is 4 points inside its left one. A
  // narrower button or a shifted row would make this click miss.
  draw({{move(cancel_right - 80, cy), down(cancel_right - 80, cy)}});
  draw({{up(cancel_right - 80, cy)}});
  EXPECT_TRUE(choice.cancel);
  EXPECT_FALSE(choice.confirm);
  draw({{move(cancel_right + 4, cy), down(cancel_right + 4, cy)}});
  draw({{up(cancel_right + 4, cy)}});
  EXPECT_FALSE(choice.cancel || choice.confirm);  // the gap between them
  const float fy = (fb_min.y + fb_max.y) / 2;
  draw({{move(fb_min.x + 10, fy), down(fb_min.x + 10, fy)}});
  draw({{up(fb_min.x + 10, fy)}});
  EXPECT_FALSE(disabled_clicked);
  // Inside a dialog that leaves it just its own width, the body wraps as it does in open space.
  const auto body_height = [&](float room) {
    float h = 0;
    ui.frame({}, [&](const app::views::Area&) {
      // The 420-point body gets a child 424 wide in one call and 860 in the other. If it wrapped
      // to less than its own width in the tight one, the text could take more lines and the
      // heights would differ.
      ImGui::BeginChild("dialog", ImVec2(room, 400));
      const float top = ImGui::GetCursorScreenPos().y;
      app::cloud_ui::confirm_dialog_body(
          420, "Delete Night Drive from your cloud?",
          "All 14 versions of Night Drive will be deleted from your cloud and cannot be "
          "brought back. The project on this computer is not touched.",
          "Delete from cloud");
      // The cursor belongs to the child window, so the distance has to be taken before EndChild
      // returns to the parent.
      h = ImGui::GetCursorScreenPos().y - top;
      ImGui::EndChild();
    });
    return h;
  };
  EXPECT_EQ(body_height(424), body_height(860));
}

}  // namespace

namespace {

// The cloud dialogs' two buttons stand in the same footer row as every other dialog's: 14
// points below the item before it, besides the item spacing.
TEST(DialogPieces, ConfirmButtonsSitInTheFooterRow) {
  test_app::HeadlessUi ui{900, 600};
  const auto row_gap = [&](bool confirm) {
    float gap = 0;
    ui.frame({}, [&](const app::views::Area&) {
      // The vertical spacing is fixed at 6 so that the result doesn't depend on the style: 6 plus
      // the footer's 14 gives the 20 expected for both kinds of row.
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
      ImGui::Dummy(ImVec2(100, 20));
      // Read before the row is drawn, since the row's own items then become ImGui's last item.
      const float above = ImGui::GetItemRectMax().y;
      float top = 0;
      if (confirm) {
        (void)app::cloud_ui::confirm_buttons("Delete link", app::widgets::ButtonStyle::danger, true);
        top = ImGui::GetItemRectMin().y;
        EXPECT_EQ(ImGui::GetItemRectMax().y - top, 28);
      } else {
        app::cloud_ui::dialog_button_row([&](app::cloud_ui::DialogRow& row) { top = row.row().top; });
      }
      gap = top - above;
      ImGui::PopStyleVar();
    });
    return gap;
  };
  EXPECT_EQ(row_gap(false), 20);
  EXPECT_EQ(row_gap(true), 20);
}

TEST(PopupPieces, FileRowMenuDropdownOptionsAndShortcutStrip) {
  using app::projects_ui::file_row_menu_items;
  EXPECT_EQ(file_row_menu_items(false, "backups"),
            (std::vector<std::string>{"Show in Folder", "Restore This Autosave"}));
  EXPECT_EQ(file_row_menu_items(true, "audio"),
            (std::vector<std::string>{"Show in Folder", "Add to a New Track"}));
  EXPECT_EQ(file_row_menu_items(false, "missing"), (std::vector<std::string>{"Show in Folder"}));

  test_app::HeadlessUi ui{600, 400};
  static const char* const k_options[] = {"C", "C#", "D"};
  std::optional<std::size_t> picked;
  ImVec2 first_min, first_max;
  float strip = 0, expected = 0;
  const auto draw = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      // The group turns the whole list into one item, so the rectangle read after it covers all
      // the rows and can be divided into row heights.
      ImGui::BeginGroup();
      panels::widgets::dropdown_options(k_options, 7, picked);  // the current index is outside the list
      ImGui::EndGroup();
      first_min = ImGui::GetItemRectMin();
      first_max = ImGui::GetItemRectMax();
      const std::vector<std::string> keys{"Ctrl", "Shift", "Z"};
      strip = app::shortcuts::shortcut_strip_width(keys);
      // The strip should be 4 points plus, for each key, its pill and 3 more: with three keys, the
      // three pill widths plus 13.
      expected = 4;
      for (const auto& k : keys) expected += app::widgets::tag_pill_width(k) + 3;
    });
  };
  draw({{test_app::move(1, 1)}});
  // Three rows: the third is picked by its index.
  const float row = (first_max.y - first_min.y) / 3;
  // Two and a half rows down is the middle of the third row, whose index is 2.
  const float y = first_min.y + row * 2.5f;
  draw({{test_app::move(40, y), test_app::down(40, y)}});
  draw({{test_app::up(40, y)}});
  EXPECT_EQ(picked, 2u);
  EXPECT_FLOAT_EQ(strip, expected);
  // Without keys the width is 0, not the 4 points the sum above starts from.
  EXPECT_EQ(app::shortcuts::shortcut_strip_width({}), 0);
}

}  // namespace

namespace {

TEST(ListPieces, OptionListRemoveButtonAndLearnRow) {
  test_app::HeadlessUi ui{600, 400};
  // Two entries share a name on purpose. Each still takes a row of its own, which the division by
  // 3 below counts on.
  const std::vector<std::string> options{"Built-in Output", "USB Audio", "USB Audio"};
  std::optional<std::string> chosen;
  std::optional<std::size_t> removed;
  bool cancel = false, armed = false;
  ImVec2 list_min, list_max, remove_min, remove_max, row_max;
  const auto draw = [&](const app::shell::RawInput& in) {
    ui.frame(in, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginGroup();
      app::audio_settings::option_list(options, "USB Audio", chosen);
      ImGui::EndGroup();
      list_min = ImGui::GetItemRectMin();
      list_max = ImGui::GetItemRectMax();
      ImGui::SetCursorScreenPos(ImVec2(20, 150));
      ImGui::TextUnformatted("CC 7 -> Volume");
      // The 7 is the value handed back in `removed` on a click, which lets the caller tell which
      // row's button was pressed.
      app::midi_ui::remove_button(7, removed);
      remove_min = ImGui::GetItemRectMin();
      remove_max = ImGui::GetItemRectMax();
      ImGui::SetCursorScreenPos(ImVec2(20, 250));
      // `armed` is captured by reference, so a change to it shows only once another frame is
      // drawn.
      app::views::learn_strip_row("Move a controller", armed, cancel);
      row_max = ImGui::GetItemRectMax();
    });
  };
  const auto click = [&](float x, float y) {
    draw({{test_app::move(x, y), test_app::down(x, y)}});
    draw({{test_app::up(x, y)}});
  };
  draw({{test_app::move(1, 1)}});
  const float row = (list_max.y - list_min.y) / 3;
  click(40, list_min.y + row * 0.5f);
  EXPECT_EQ(chosen, "Built-in Output");
  click((remove_min.x + remove_max.x) / 2, (remove_min.y + remove_max.y) / 2);
  EXPECT_EQ(removed, 7u);
  // Not armed: no Cancel button, nothing to click at the row's end.
  const ImVec2 unarmed_end = row_max;
  // The row starts at y 250, so 258 falls within its text line, and 30 points past the unarmed end
  // is where a Cancel button could stand.
  click(unarmed_end.x + 30, 250 + 8);
  EXPECT_FALSE(cancel);
  armed = true;
  // Redrawn before the next click so that `row_max` includes the Cancel button, whose place is
  // taken from it.
  draw({{test_app::move(1, 1)}});
  EXPECT_GT(row_max.x, unarmed_end.x);  // the Cancel button follows the texts
  click(row_max.x - 10, 250 + 8);
  EXPECT_TRUE(cancel);
}

}  // namespace

namespace {

TEST(ListPieces, ScrollListsKeepToTheirHeight) {
  test_app::HeadlessUi ui{600, 900};
  ImVec2 long_min, long_max, short_min, short_max;
  const auto draw = [&] {
    ui.frame({{test_app::move(1, 1)}}, [&](const app::views::Area&) {
      ImGui::SetCursorScreenPos(ImVec2(20, 20));
      ImGui::BeginGroup();
      app::views::scroll_list(
          "long", app::views::k_automation_menu_height,
          [] {
            // The number makes each label different, and ImGui derives a row's identity from its
            // label.
            for (int i = 0; i < 100; ++i) ImGui::Selectable(("Param " + std::to_string(i)).c_str());
          },
          app::views::k_automation_menu_width);
      ImGui::EndGroup();
      long_min = ImGui::GetItemRectMin();
      long_max = ImGui::GetItemRectMax();
      ImGui::SetCursorScreenPos(ImVec2(300, 20));
      ImGui::BeginGroup();
      app::views::scroll_list("short", app::views::k_controller_menu_height,
                              [] { ImGui::Selectable("CC 1"); });
      ImGui::EndGroup();
      short_min = ImGui::GetItemRectMin();
      short_max = ImGui::GetItemRectMax();
    });
  };
  draw();
  // ImGui knows a window's content size only after its items were submitted, so a height that
  // follows the content settles in a later frame. The second frame's sizes are the ones checked.
  draw();
  EXPECT_LE(long_max.y - long_min.y, app::views::k_automation_menu_height + 1);
  // Together with the line above this holds the long list to within a point of its set height: a
  // hundred rows neither stretch it nor leave it short.
  EXPECT_GE(long_max.y - long_min.y, app::views::k_automation_menu_height - 1);
  EXPECT_GE(long_max.x - long_min.x, app::views::k_automation_menu_width);
  EXPECT_LT(short_max.y - short_min.y, 60);  // one row: the area shrinks to it
}

}  // namespace
