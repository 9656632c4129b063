// The project files panel drawn without a display over a real engine and library: a never-saved
// project offers Save Project… and reads nothing; a saved one reads its folder, lists its groups,
// collapses one, keeps Clean Up… shut while nothing is unused, and a file dragged out of the
// list and released over the arrangement becomes a dropped file.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "app/app/app.h"
#include "app/app/projects/files_panel.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/kit/shell/shell.h"
#include "engine/model/project.h"
#include "panels/theme.h"
#include "panels/widgets.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/temp_dir.h"

namespace {

using test_app::down;
using test_app::move;
using test_app::up;

// The panel fills 320 × 700 from the window's corner: tiles from y 82, buttons from y 138, the
// list from y 173 (group headers 26 high, rows 25).
constexpr panels::Rect k_files_rect{0, 0, 320, 700};

class FilesPanel : public ::testing::Test {
 protected:
  FilesPanel() {
    env_.set("HOME", (dir_.path() / "home").c_str());
    env_.set("TEMBRIX_SETTINGS_DIR", (dir_.path() / "settings").c_str());
    env_.set("TEMBRIX_LIBRARY_DIR", (dir_.path() / "library").c_str());
    a_ = std::make_unique<test_app::RecordedApp>();
  }
  void frame(app::shell::RawInput in) {
    ui_.frame(in, [&](const app::views::Area&) {
      app::views::child_area("files_test", k_files_rect, [&](const app::views::Area& area) {
        view().draw(app::app::AppViewIo(*a_->app).io(), area);
      });
    });
  }
  // The panel's view object the application holds: the folder's replies fill its record.
  app::projects_ui::FilesPanelView& view() {
    return *a_->app->view_table.find<app::projects_ui::FilesPanelView>(app::views::Slot::project_files);
  }
  void click(float x, float y) {
    frame({{move(x, y), down(x, y)}});
    frame({{up(x, y)}});
  }
  platform_test::EnvGuard env_;
  test_support::TempDir dir_{"tembrix-files"};
  test_app::HeadlessUi ui_{1200, 800};
  std::unique_ptr<test_app::RecordedApp> a_;
};

TEST_F(FilesPanel, ANeverSavedProjectOffersToSave) {
  frame({{move(5, 5)}});
  EXPECT_TRUE(a_->sent().empty());
  EXPECT_TRUE(a_->app->reply_fns.empty());  // no project_files on a thread either
  click(60, 124);                           // Save Project…
  ASSERT_TRUE(app::projects_ui::home_state(*a_->app).project_dialog);
  EXPECT_EQ(app::projects_ui::home_state(*a_->app).project_dialog->kind,
            app::projects_ui::ProjectDialog::Kind::SaveAs);
}

TEST_F(FilesPanel, ASavedProjectListsItsFolder) {
  a_->setup("project_new", {{"name", "Files"}, {"save", true}});
  app::projects_ui::FilesPanelState& st = view().record();
  frame({{move(5, 5)}});
  EXPECT_TRUE(st.in_flight);
  ASSERT_TRUE(a_->settle([&] { return !st.in_flight; }));
  ASSERT_TRUE(st.answer.is_object());
  frame({{move(5, 5)}});
  EXPECT_FALSE(st.in_flight);  // fresh: not asked again
  const auto groups = app::projects_ui::file_group_list(st.answer);
  ASSERT_GE(groups.size(), 2u);
  EXPECT_EQ(groups[0].id, "project");
  EXPECT_EQ(groups[1].id, "audio");
  EXPECT_TRUE(st.status.is_object());  // the autosave line's answer

  // The action buttons are as wide as their labels: their 1-point outlines still lie on whole
  // pixels, the second button's on every side.
  const float w1 = panels::widgets::text_width("Show in Folder", 11.5f) + 20;
  const float w2 = panels::widgets::text_width("Collect\u2026", 11.5f) + 20;
  const std::uint32_t line = panels::theme::packed(panels::theme::k_line);
  const auto button = [line](const char* what, float left, float right) {
    return test_app::OutlineCase{
        what,  line, left, 138,
        right, 162,  4,    {std::round(left) + 0.5, std::round(right) - 0.5, 138.5, 161.5}};
  };
  // The three tiles above them split the width in thirds (94.67 points each here).
  const float tw = (308.0f - 12 - 12) / 3;
  const auto tile = [line](const char* what, float left, float right) {
    return test_app::OutlineCase{
        what, line, left, 82, right, 128, 4, {std::round(left) + 0.5, std::round(right) - 0.5, 82.5, 127.5}};
  };
  const test_app::OutlineCase outlines[] = {
      button("Show in Folder", 12, 12 + w1), button("Collect", 18 + w1, 18 + w1 + w2),
      tile("ON DISK", 12, 12 + tw), tile("UNUSED AUDIO", 12 + tw + 6, 12 + 2 * tw + 6),
      tile("EXTERNAL", 12 + 2 * tw + 12, 308)};
  test_app::expect_outlines(outlines);

  // Clean Up… is shut: nothing is unused.
  click(150, 150);
  EXPECT_FALSE(app::projects_ui::home_state(*a_->app).project_dialog);

  // The audio group's header (after the project group and its one row) collapses and opens.
  click(100, 173 + 26 + 25 + 13);
  EXPECT_TRUE(st.collapsed.contains("audio"));
  click(100, 173 + 26 + 25 + 13);
  EXPECT_FALSE(st.collapsed.contains("audio"));

  // The project file's row dragged out over the arrangement is dropped there.
  (void)app::shell::take_dropped_files();
  const float ry = 173 + 26 + 12;
  frame({{move(100, ry), down(100, ry)}});
  frame({{move(130, ry + 4)}});
  frame({{move(160, ry + 8)}});
  ASSERT_TRUE(st.dragged);
  frame({{move(600, 300)}});
  frame({{up(600, 300)}});
  frame({{move(600, 300)}});
  EXPECT_FALSE(st.dragged);
  const std::vector<std::string> dropped = app::shell::take_dropped_files();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], groups[0].files.at(0).at("path").get<std::string>());

  // A change of the project is read again, at most every 0.8 s.
  a_->setup("track_add", {{"kind", "audio"}});
  a_->app->frame_time += 1.0;
  frame({{move(5, 5)}});
  EXPECT_TRUE(st.in_flight);
  ASSERT_TRUE(a_->settle([&] { return !st.in_flight; }));
}

}  // namespace
