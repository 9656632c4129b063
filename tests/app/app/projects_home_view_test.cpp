// The projects home drawn without a display over a real engine and library: it asks for the
// library, lists its projects, opens one through its Open button and removes a missing one
// from the list; the projects view's host carries the actions out. The host drawn over fakes of
// the view io hands its body's choice to the application's requests.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/projects/home_host.h"
#include "app/app/projects/project_actions.h"
#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "app/features/views/view_io.h"
#include "app/kit/app/transport_status.h"
#include "engine/model/project.h"
#include "tests/app/app/home_fixture.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/selection.h"

namespace {

using test_app::down;
using test_app::move;
using test_app::up;

// The home fills a 1200 × 800 window: content 1128 wide from x 36; under the recent cards the
// rows start at y 382, 56 high.
class ProjectsHome : public test_app::HomeTest {
 protected:
  ProjectsHome() : HomeTest("tembrix-home") { start(); }
  // Draws once: the library is asked for on a thread of its own, and its answer taken.
  void read_library() {
    frame({{move(5, 5)}});
    const app::projects_ui::HomeState& s = app::projects_ui::home_state(*a_->app);
    ASSERT_TRUE(s.in_flight);
    EXPECT_TRUE(a_->sent().empty());  // not queued behind the edits
    ASSERT_TRUE(a_->settle([&] { return !s.in_flight; }));
  }
};

TEST_F(ProjectsHome, ListsTheLibraryAndOpensAProject) {
  const std::string alpha = a_->setup("project_new", {{"name", "Alpha"}, {"save", true}})["path"];
  a_->setup("project_new", {{"name", "Beta"}, {"save", true}});
  app::projects_ui::HomeState& s = app::projects_ui::home_state(*a_->app);
  EXPECT_FALSE(s.library);
  read_library();
  ASSERT_TRUE(s.library);
  ASSERT_EQ(s.library->size(), 2u);
  frame({{move(5, 5)}});
  EXPECT_FALSE(s.in_flight);  // not asked again while fresh

  // Sorted by name, Alpha is the first row: a click selects it, then its Open button opens it.
  s.sort = app::projects_ui::k_sort_name;
  EXPECT_FALSE(click(400, 410));
  ASSERT_TRUE(s.selected);
  const std::string path = *s.selected;
  EXPECT_EQ(std::filesystem::path(path).filename(), std::filesystem::path(alpha).filename());
  const float open_x = 36 + 1128 - 36 - 20;
  const auto action = click(open_x, 410);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, app::firstrun::HomeAction::Kind::Open);
  EXPECT_EQ(action->path, path);

  app::projects_ui::home_state(*a_->app).show_home = true;
  app::projects_ui::carry_out(*a_->app, *action);
  ASSERT_TRUE(a_->settle([&] { return !app::projects_ui::home_state(*a_->app).show_home; }));
  ASSERT_TRUE(a_->app->status);
  EXPECT_EQ(a_->app->status->text, "Opened Alpha");
  EXPECT_EQ(a_->app->project->name, "Alpha");
  EXPECT_TRUE(s.stale);
}

TEST_F(ProjectsHome, AMissingProjectIsRemovedFromTheList) {
  const std::string gone = a_->setup("project_new", {{"name", "Gone"}, {"save", true}})["path"];
  a_->setup("project_new", {{"name", "Kept"}, {"save", true}});
  std::filesystem::remove_all(gone);
  read_library();
  app::projects_ui::HomeState& s = app::projects_ui::home_state(*a_->app);
  ASSERT_TRUE(s.library);
  std::size_t missing = 0;
  for (const auto& e : *s.library) missing += e.missing ? 1 : 0;
  ASSERT_EQ(missing, 1u);

  // Sorted by name, Gone is the first row; its Remove from List button ends at the right edge.
  s.sort = app::projects_ui::k_sort_name;
  EXPECT_FALSE(click(400, 410));  // a missing row selects nothing
  EXPECT_FALSE(s.selected);
  const auto action = click(36 + 1128 - 10, 410);
  ASSERT_TRUE(action);
  EXPECT_EQ(action->kind, app::firstrun::HomeAction::Kind::Forget);
  app::projects_ui::carry_out(*a_->app, *action);  // the library forgets it at once
  EXPECT_TRUE(s.stale);
  read_library();
  ASSERT_EQ(s.library->size(), 1u);
  EXPECT_EQ(s.library->front().name, "Kept");
}

// The application as the projects view's host sees it: what it was asked, and whether replies
// are pending.
struct HomeHostRequests final : test_app::QuietRequests {
  std::vector<app::firstrun::HomeAction> carried_out;
  int list_requests = 0;
  bool pending = false;
  void request_projects_list() override { ++list_requests; }
  void carry_out_home_action(const app::firstrun::HomeAction& action) override {
    carried_out.push_back(action);
  }
  bool replies_pending() const override { return pending; }
};

struct HomeHostSink final : app::views::CommandSink {
  std::optional<double> repaint_after;
  void send(std::string_view, nlohmann::json, Reply) override {}
  void send_threaded(std::string_view, nlohmann::json, Reply) override {}
  void show_status(std::string, bool) override {}
  void request_repaint_after(double seconds) override { repaint_after = seconds; }
};

// The host draws the projects home as its body unless another body is registered; the home
// asks for the library while it has none, a body's choice reaches the application as the home's
// action, and pending replies ask for a repaint.
TEST(HomeHost, TheBodysChoiceAndRequestsGoToTheApplication) {
  using Kind = app::firstrun::HomeAction::Kind;
  const struct {
    std::optional<Kind> body_choice;  // none: the projects home itself
    bool pending;
  } cases[] = {{std::nullopt, false}, {Kind::Reveal, true}, {Kind::Library, false}};
  for (const auto& c : cases) {
    model::Project project;
    test_app::ViewWorldOf<HomeHostRequests, HomeHostSink> w(project);
    w.requests.pending = c.pending;
    app::projects_ui::HomeState state;
    if (c.body_choice)
      app::projects_ui::register_body(
          [&](const app::views::ViewIo&, app::projects_ui::HomeState& given,
              const app::views::Area&) -> std::optional<app::firstrun::HomeAction> {
            EXPECT_EQ(&given, &state);
            return app::firstrun::HomeAction{*c.body_choice, "/songs/Harbour", std::nullopt, {}};
          });
    test_app::HeadlessUi ui(1200, 800);
    ui.frame({{move(5, 5)}}, [&](const app::views::Area&) {
      app::projects_ui::projects_home_screen(w.io, state, {0, 0, 1200, 800});
    });
    app::projects_ui::register_body({});
    EXPECT_EQ(w.requests.list_requests, c.body_choice ? 0 : 1);
    if (c.body_choice) {
      ASSERT_EQ(w.requests.carried_out.size(), 1u);
      EXPECT_EQ(w.requests.carried_out[0].kind, *c.body_choice);
      EXPECT_EQ(w.requests.carried_out[0].path, "/songs/Harbour");
    } else {
      EXPECT_TRUE(w.requests.carried_out.empty());
    }
    EXPECT_EQ(w.sink.repaint_after.has_value(), c.pending);
  }
}

}  // namespace
