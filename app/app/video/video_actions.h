#pragma once
// The video actions of the action table, the video lane and the viewer: import a video, find
// its picture cuts, drop a hit point, show or hide the viewer, and the two dialogs that take a
// file: "Export with video" (a copy of the video with the mix as its sound) and "Where is the
// video now?" (relink a moved file). Every change is a video command to the engine; the slow
// ones (import, cuts, export, relink) run on threads of their own, never in the frame loop.
// Replies write the status line, and a dialog's error stays in the dialog where the user acted.
// Main thread.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/kit/views/view_context.h"

namespace model {
struct Project;
}
namespace app::app {
struct App;
}

namespace app::video_ui {

// The replies' status texts. An import: "<name>: <width>×<height>, <fps> fps, <duration> s";
// cuts: "<count> picture cuts found, <added> new hit points"; an export: "Wrote <file name>".
std::string import_summary(const nlohmann::json& answer);
std::string cuts_summary(const nlohmann::json& answer);
std::string wrote_text(const nlohmann::json& answer);
// The export's file: `folder` / `name`, with ".mp4" added to a name without an extension.
std::string export_path(const std::string& folder, const std::string& name);
// "<project name> - with video.mp4", the name made safe for a file.
std::string suggested_export_name(const model::Project& project);

struct ExportDialog {
  std::string name;    // the file name as typed
  std::string folder;  // where the copy goes
  bool running = false;
  std::string error;  // the last refusal, shown in the dialog
};

struct RelinkDialog {
  std::string path;      // the file typed or chosen
  std::string was;       // where the project expected it
  bool missing = false;  // and found nothing there or beside the project
  bool running = false;
  std::string error;
};

// The actions' state: the open dialog (one at a time) and a cut search in flight.
class VideoActions {
 public:
  std::optional<ExportDialog> export_dialog;
  std::optional<RelinkDialog> relink_dialog;
  bool finding_cuts = false;

  void open_export(const model::Project& project);
  void open_relink(const model::Project& project);
  // Draws the open dialog; its buttons send through `sink`. True in the frame a relink's
  // success arrives (the caller forgets where it found the file).
  bool draw(const views::Snapshot& snapshot, views::CommandSink& sink);
  // Sends video_cuts with apply for the project's video (one search at a time).
  void find_cuts(const model::Project& project, views::CommandSink& sink);

 private:
  // Where the replies of the commands in flight land for the next drawing.
  struct Inbox {
    std::optional<commands::CmdResult> exported, relinked;
    bool cuts_done = false;
  };
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::string cuts_video_;  // the video the running search is for
  bool take_replies(const model::Project& project);
  void export_body(const views::Snapshot& snapshot, views::CommandSink& sink, bool& close);
  void relink_body(views::CommandSink& sink, bool& close);
};

VideoActions& video_actions(app::App& app);

// Handles video_hit, video_cuts, video_import, video_export and video_viewer; false for any
// other id.
bool video_action(app::App& app, std::string_view id);
// Imports the video file at `path` placed at `start` (s); the viewer shows.
void import_video(app::App& app, const std::string& path, double start);
// Opens the dialog that asks where the project's video file is now.
void relink_video(app::App& app);
// Each frame after the layout: the open dialog.
void video_actions_step(app::App& app);

}  // namespace app::video_ui
