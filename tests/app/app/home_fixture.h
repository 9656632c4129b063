#pragma once
// The projects home drawn without a display in a 1200 × 800 window over a real engine, with
// HOME, the settings and the library in a temporary folder of the test's own.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

#include "app/app/projects/projects_home.h"
#include "app/app/projects/projects_home_app.h"
#include "app/app/view_sink.h"
#include "tests/app/headless_ui.h"
#include "tests/engine/platform/test_env.h"
#include "tests/support/temp_dir.h"

namespace test_app {

class HomeTest : public ::testing::Test {
 protected:
  explicit HomeTest(std::string_view folder) : dir_{folder} {
    env_.set("HOME", (dir_.path() / "home").c_str());
    env_.set("TEMBRIX_SETTINGS_DIR", (dir_.path() / "settings").c_str());
    env_.set("TEMBRIX_LIBRARY_DIR", (dir_.path() / "library").c_str());
  }
  // Starts the application; a fixture that sets more of the environment does so first.
  void start() { a_ = std::make_unique<RecordedApp>(); }

  std::optional<app::firstrun::HomeAction> frame(app::shell::RawInput in) {
    std::optional<app::firstrun::HomeAction> action;
    ui_.frame(in, [&](const app::views::Area& area) {
      action = app::firstrun::projects_home(app::app::AppViewIo(*a_->app).io(),
                                            app::projects_ui::home_state(*a_->app), area);
    });
    return action;
  }
  std::optional<app::firstrun::HomeAction> click(float x, float y) {
    frame({{move(x, y), down(x, y)}});
    return frame({{up(x, y)}});
  }

  platform_test::EnvGuard env_;
  test_support::TempDir dir_;
  HeadlessUi ui_{1200, 800};
  std::unique_ptr<RecordedApp> a_;
};

}  // namespace test_app
