#pragma once
// The projects home: every project of the library with its length, tempo, key and size,
// the recent ones as cards, missing ones with Remove from List. Drawn in place of the
// arrangement while the projects view is shown; main thread, inside a frame.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/firstrun/home_model.h"

namespace app::app {
struct App;
}
namespace app::views {
struct Area;
}

namespace app::firstrun {

// The home's data between frames: the newest projects_list and library_get answers.
struct HomeState {
  std::optional<std::vector<LibraryEntry>> library;  // none until the first reply
  nlohmann::json library_reply;                      // library_get, for the folders line
  bool in_flight = false;
  bool stale = true;
  int sort = k_sort_recent;
  std::optional<std::string> selected;  // a project path
  std::string search;
  float scroll = 0;  // points the list is scrolled up by the mouse wheel
};

// The home's state, made on first use.
HomeState& home_state(app::App& app);

// Draws the home (asking for the library while it is stale) and returns what was asked for.
std::optional<HomeAction> projects_home(app::App& app, const views::Area& area);

// Carries out an action: opens a project (the projects view closes when it opened), or
// removes a missing one from the list; the library is read again afterwards.
void run_home_action(app::App& app, const HomeAction& action);

// The projects view: the home, then its action.
void projects_view(app::App& app, const views::Area& area);

}  // namespace app::firstrun
