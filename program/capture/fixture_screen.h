#pragma once
// Screenshot runs: the throw-away fixture library is built before the first frame and the
// application is put into the screen the --select fixture asks for.

namespace app::projects_ui {
struct ProjectDialog;
}
namespace app::app {
struct App;
}  // namespace app::app

namespace app::capture {

using ::app::app::App;

struct NewProjectPrefill;

// Main thread, once, from App::create in a screenshot run. Builds the fixture library (the
// engine then uses the fixture's settings, library and Trash), takes a fresh project snapshot
// and applies the fixture's screen with what the interface has: the projects home with its
// highlighted row, search text and a library refresh; the project files view; the project
// dialogs of the home's dialog slot (New Project filled in, Rename, Duplicate, Move to Trash,
// Library and Autosave, unsaved changes before quitting); the File menu's actions for Save As,
// Save as Template, Collect Files and Clean Up Unused Audio; the shortcut overlay; and for the
// "beat" fixture the new beat opened as after Make a beat. Paths under the fixture's library
// show as under "~/Music/Tembrix" from then on (registered once per process).
void apply_fixture_library(App& app);

// Main thread, each frame: at the first frame (while the usage state's run-flags mark is clear)
// records the run flags; a no-audio screenshot then shows the sample device error.
void fixture_first_frame(App& app);

// Main thread, from App::create with --select notes-check: two note edits (`audio_tune`) on the
// selected clip (the demo's vocal), the clip editor shown; the reply of the second prints the
// notes-check report to standard output and shows "Note edits". Nothing without a selected clip.
void start_notes_check(App& app);
// "notes": the selected clip's sung notes, then each note moved to the nearest note of the key
// through the vocal notes editor, whose status then says "Corrected".
void start_notes_correct(App& app);

// Fills the New Project dialog with a fixture's name, tempo, key, scale and the index of its
// START FROM template; the sample-rate choice stays as it is.
void prefill_new_project(projects_ui::ProjectDialog& dialog, const capture::NewProjectPrefill& prefill);

}  // namespace app::capture
