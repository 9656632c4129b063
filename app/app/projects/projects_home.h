#pragma once
// The projects home: every project of the library with its length, tempo, key and size,
// the recent ones as cards, missing ones with Remove from List. Drawn in place of the
// arrangement while the projects view is shown; main thread, inside a frame.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ui/projects_model/home_model.h"
#include "ui/projects_model/project_dialog.h"

namespace app::views {
struct Area;
struct ViewIo;
}  // namespace app::views

namespace app::projects_ui {

// The window's copy of the library between frames: the newest projects_list, library_get and
// templates_list answers, and the projects view's own fields. The project actions keep it current.
struct HomeState {
  std::optional<std::vector<LibraryEntry>> library;  // none until the first reply
  nlohmann::json library_reply;                      // library_get; null until read or when it failed
  std::vector<projects_ui::TemplateInfo> templates;
  bool in_flight = false;
  bool stale = true;
  std::optional<std::string> busy;  // the running project job's text
  int sort = k_sort_recent;
  std::optional<std::string> selected;  // a project path
  std::string search;                   // the projects view's search field
  float scroll = 0;                     // points the list is scrolled up by the mouse wheel
  // The projects home shown instead of the main layout; the project dialog to draw next; the
  // frame time of the last project status poll.
  bool show_home = false;
  std::optional<projects_ui::ProjectDialog> project_dialog;
  double status_poll_at = -10;
  // The welcome screen: shown once (its first showing starts the starter kit's download), and
  // the make-a-beat request waiting for that kit since `beat_asked_at` (frame time).
  bool welcome_shown = false;
  bool beat_pending = false;
  double beat_asked_at = 0;
};

}  // namespace app::projects_ui

namespace app::firstrun {

// Draws the home from its record `state` (asking for the library while it is stale) and returns
// what was asked for. The home shows as the projects view's body (app/app/projects/home_host.h).
std::optional<HomeAction> projects_home(const views::ViewIo& io, projects_ui::HomeState& state,
                                        const views::Area& area);

}  // namespace app::firstrun
