#pragma once
// The projects home: drawn by the frame loop in place of the main layout while it is shown.
// The host draws the header (mark, "Back to", the four buttons, the search field) and a
// scrolling body; the body (the library list, templates and welcome cards) reports at most one
// choice a frame, and the host carries it out. Main thread.

#include <functional>
#include <optional>
#include <string>

#include "app/views/view.h"

namespace model {
struct Project;
}

namespace app::home {

// What the user chose on the home this frame.
struct Choice {
  enum class Kind {
    open,         // path: a project folder
    new_project,  // name: the template, empty for none
    open_other,   // a folder chosen anywhere
    sample_session,
    hide,
    library_dialog,
    rename,     // path
    duplicate,  // path, name
    trash,      // path
    reveal,     // path
    locate,     // path: the missing entry
    forget,     // path: the missing entry
    cloud,
  };
  Kind kind = Kind::hide;
  std::string path;
  std::string name;
};

// The dialog the project dialogs draw next (their slot); set by the home's choices.
struct ProjectDialog {
  enum class Kind {
    new_project,
    open_folder,
    sample_session,
    library,
    rename,
    duplicate,
    trash,
    locate,
    unsaved_changes,  // holds `then`: the action to run once answered
    error,
  };
  Kind kind = Kind::new_project;
  std::string path;
  std::string name;                   // proposed name, or the error's title
  std::string text;                   // an error's text
  std::optional<std::string> folder;  // where a new project goes
  double bpm = 120;
  std::optional<std::string> template_name;
  std::optional<Choice> then;
};

// "Back to <name>" when a project is open (it has a folder or a track); a name of 31 or more
// characters (code points) is cut to its first 29 and "…".
std::optional<std::string> back_label(const model::Project& project);

// Carries out a choice. Opening the project already open only hides the home; opening another,
// another folder or the sample session first asks about unsaved changes.
void carry_out(app::App& app, const Choice& choice);
// The same after the unsaved-changes prompt was answered (no second check).
void carry_out_unchecked(app::App& app, const Choice& choice);

// Runs "project_locate" for a missing entry and the folder the user chose: "Project located"
// in the status line, or the error dialog "That folder is not the project"; then the list is
// asked for again.
void locate_project(app::App& app, const std::string& missing, const std::string& folder);

// The body drawn under the header; one choice or none. Until the library list registers its
// own, a plain list of the last "projects_list" reply is drawn.
using BodyFn = std::function<std::optional<Choice>(app::App& app, const views::Area& area)>;
void register_body(BodyFn body);

// Asks for the project list while the home shows and it is wanted or missing (one request in
// flight at most).
void poll_project_list(app::App& app);
// Draws the home over the whole window and carries out its choice.
void projects_home_screen(app::App& app, panels::Rect screen);

}  // namespace app::home
