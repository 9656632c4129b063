#pragma once
// How the window opens, creates, saves, renames, duplicates, trashes and closes projects: every
// change is a library command; this module adds the flow around them (the unsaved-changes gate,
// a save that must finish before the next step, the status texts and notices) and keeps the
// window's copy of the library list, settings and templates current. Main thread only; replies
// run on the main thread in a later frame.

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/util/cmd_result.h"
#include "ui/projects_model/home_model.h"
#include "ui/projects_model/project_dialog.h"

namespace app::app {
struct App;
}
namespace engine {
class Engine;
}
namespace library {
class Host;
}

namespace app::projects_ui {

using ::app::app::App;

// The project job: `name` on a one-shot thread with a busy label; on success the done text is
// the status (with missing audio as an error), and a command whose record puts another
// project in the open one's place (`Command::on_project`) starts the window afresh (the home
// hides, the selection empties, the song is fitted); on an error the notice "That didn't
// work". The library is read again either way.
void run_project_command(App& app, std::string_view name, nlohmann::json args, std::string done_text);

// The sample session's work, off the main thread: the demo song built as the open project,
// then -6 dB on the master and counted as saved, also when the build stopped part way; the ids
// of the first selection ("track", "clip", "device"), or the build's error.
commands::CmdResult sample_session_job(engine::Engine& engine, library::Host& host);
// The starter beat's work, off the main thread: a saved "First beat" project with a drum track
// playing the installed kit `kit` (the built-in kit without one); "track", "kit" (as the
// starter reply has it, but a kit not installed yet keeps its id: the beat waits for it on the
// built-in kit) and "clip" when made, or the starter's error.
commands::CmdResult beat_job(engine::Engine& engine, const std::optional<std::string>& kit);
void on_project_job_done(App& app, const std::string& name, const std::string& done_text,
                         const commands::CmdResult& reply);

// What a normal run shows first, once the window exists: Restore Autosave when start-up found
// an autosave of a run that ended without closing (over the home when no folder was named);
// else, with no folder named, the last project when the library settings ask to reopen it and
// its project file is there, or the home.
void start_screen(App& app, std::optional<nlohmann::json> recovery, bool folder_named);

// The unsaved-changes gate: runs `step` now when the open project is clean, else parks it in the
// unsaved-changes prompt (the dialog that was open is dropped).
void pass_gate(App& app, PendingStep step);
// Carries out a step once nothing stands in its way.
void open_or_create_project(App& app, PendingStep step);

// Starts the make-a-beat project with an installed kit's name or, after the wait for the starter
// kit ran out, its pack id (neither: the built-in kit). The pending beat request ends; the step
// passes the unsaved-changes gate, then builds the beat on a thread of its own.
void start_beat_project(App& app, std::optional<std::string> kit_name, std::optional<std::string> kit_pack);

// Saves the open project (a never-saved one first asks for a name and a place), then runs
// `step` after a successful save.
void save_project(App& app, std::optional<PendingStep> step);
void on_saved(App& app, const commands::CmdResult& reply, std::optional<PendingStep> step);
// The reply of the Save As dialog's command: an error brings the dialog back as it was left.
void on_saved_as(App& app, const commands::CmdResult& reply, ProjectDialog dialog);
void on_saved_before_cleanup(App& app, const commands::CmdResult& reply, std::uint64_t count);

// Dialog openers.
void open_new_project_dialog(App& app, std::optional<std::size_t> template_index);
void open_save_as_dialog(App& app, bool as_copy);
void open_template_dialog(App& app);
// Opens the dialog empty and asks for its dry run; the reply fills it while it is still open.
void start_cleanup(App& app);
void start_collect(App& app);
void run_cleanup(App& app, std::uint64_t count);

// Carries out what the home or its bar asked for. Opening the project already open only hides
// the home; whatever replaces the open project first passes the unsaved-changes gate.
void carry_out(App& app, const firstrun::HomeAction& action);

// Runs "project_locate" for a missing entry and the folder the user chose: "Project located"
// in the status line, or the notice "That folder is not the project"; then the list is asked
// for again.
void locate_project(App& app, const std::string& missing, const std::string& folder);

struct HomeState;

// Carries out the project dialog's answer of a frame (the dialog view draws it) and returns what
// the dialog slot holds next (none closes it).
std::optional<ProjectDialog> resolve_dialog(App& app, ProjectDialog dialog, const DialogInput& input);

// Shows a folder in the file manager (the open project's without a path), unless outside
// effects are suppressed.
void reveal_project(App& app, std::optional<std::string> path);

// Re-reads the library settings and the templates (quick reads on this thread).
void refresh_library(App& app);
// Asks for the projects list while it is stale or missing and none is in flight.
void request_projects_list(App& app);
// After anything that changes the library: the list is stale, the dirty check and the status
// poll rerun, the settings and templates are read again.
void library_changed(App& app);

// The open project's folder and its name; none while the project has never been saved to a
// folder.
std::optional<std::pair<std::filesystem::path, std::string>> project_location(const App& app);

}  // namespace app::projects_ui

namespace app::projects_ui {

// The application commands, from the menu, the keys, the top bar, the drag-and-drop overlays
// and the update installer.
struct AppCommand {
  enum class Kind {
    NewProject,
    OpenFolder,
    OpenRecent,  // index into the library's recent list
    ClearRecent,
    Save,
    SaveAs,
    SaveCopy,
    SaveTemplate,
    ToggleProjects,
    ToggleFiles,
    Export,
    Reveal,
    Collect,
    CleanUp,
    Close,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    ToggleAssistant,
    AudioSettings,
    LibrarySettings,
    Privacy,
    ShowShortcuts,
    Website,
    Quit,
    Action,  // a row of the action table, by its id
  };
  Kind kind = Kind::NewProject;
  std::size_t index = 0;
  std::string action;
};
// The command of a menu item ("new", "save_as", "recent:3", "undo" ...), or of an id of the
// action table as a whole; none for other ids.
std::optional<AppCommand> app_command_for(std::string_view id);
void handle_app_command(App& app, const AppCommand& command);

}  // namespace app::projects_ui
