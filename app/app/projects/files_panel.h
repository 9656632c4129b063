#pragma once
// The PROJECT FILES panel of the left zone: what the open project's folder holds (sizes, unused
// audio, files outside it, missing files, backups and bounces) and the autosave state, with
// Show in Folder, Collect…, Clean Up…, restoring an autosave, adding a file to a new track and
// dragging a file onto the arrangement. It reads project_files and project_status; it sends
// no edit of the project itself. Main thread, inside a frame.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kit/views/view.h"
#include "engine/util/cmd_result.h"
#include "ui/projects_model/project_files.h"

namespace app::app {
struct App;
}
namespace app::views {
struct ViewIo;
}

namespace app::projects_ui {

// Seconds of frame time that must have passed, and more, before project_status is read again.
inline constexpr double k_status_poll = 5.0;

// The panel's own record between frames; the answer outlives hiding the panel.
struct FilesPanelState {
  nlohmann::json answer;  // the last project_files reply; null before one and after a failure
  nlohmann::json status;  // the last project_status answer
  bool in_flight = false;
  bool stale = true;
  std::uint64_t asked_generation = 0;
  double asked_at = -10;                                       // frame time of the last request
  std::set<std::string> collapsed;                             // group ids
  std::optional<std::pair<std::string, std::string>> dragged;  // (path, name) of a row being dragged
};

// The reply of project_files, into the panel's record: a success is kept, a failure forgets
// the answer.
void on_project_files(app::App& app, const commands::CmdResult& reply);
// A project opened or the library changed: the panel reads the folder again.
void project_files_stale(app::App& app);

// What the row menu of a file asks for.
struct FileMenuChoice {
  std::optional<std::string> reveal, add_to_track, restore;
};
// The items of a file row's menu, in order (the texts shown).
std::vector<std::string> file_row_menu_items(bool can_add, const std::string& group);
// The context menu of a file row: "Show in Folder", "Add to a New Track" (when `can_add`) and,
// for the group "backups", "Restore This Autosave". Draws into the open popup.
void file_row_menu(const std::string& path, bool can_add, const std::string& group, FileMenuChoice& choice);

// The panel in the left zone's area, drawn from the snapshot and its record `state`; the folder's
// listing, the status and the panel's buttons go through the application's requests.
void project_files_panel(const views::ViewIo& io, FilesPanelState& state, const views::Area& area);

// The project files slot's view object: it owns the panel's record.
class FilesPanelView final : public views::View {
 public:
  void draw(const views::ViewIo& io, const views::Area& area) override {
    project_files_panel(io, record_, area);
  }

  // The record the panel keeps between frames (the folder's replies and tests reach it).
  FilesPanelState& record() { return record_; }

 private:
  FilesPanelState record_;
};

}  // namespace app::projects_ui
