#pragma once
// The one project dialog the window shows at a time, and the step an action takes once nothing
// stands in its way (the unsaved-changes prompt and the first save hold it). Pure values and
// their texts: the dialog view draws them and the project actions run them. Main thread only.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/projects_model/library_entry.h"
#include "ui/projects_model/project_texts.h"

namespace app::projects_ui {

// The step that replaces or ends the open project; it runs at most once.
struct PendingStep {
  enum class Kind { Quit, RunCommand, Open, Close, SampleSession, MakeBeat };
  Kind kind = Kind::Quit;
  std::string command;    // RunCommand: the command name
  std::string done_text;  // RunCommand: the status text on success
  nlohmann::json args = nlohmann::json::object();
  std::optional<std::string> kit_name, kit_pack;  // MakeBeat
  bool operator==(const PendingStep&) const = default;
};

// One template of "templates_list".
struct TemplateInfo {
  std::string name;  // the template's id, sent back as "template"
  std::string title;
  std::string about;
  std::vector<std::string> tracks;
  bool operator==(const TemplateInfo&) const = default;
};
// The "templates" array of a templates_list reply; anything else gives an empty list and
// missing or mistyped fields empty texts.
std::vector<TemplateInfo> read_template_list(const nlohmann::json& reply);

// A project of the recent list of the library settings.
struct ProjectRef {
  std::string name;
  std::string path;
  bool operator==(const ProjectRef&) const = default;
};
// The "recent" array of a library_get reply (empty for anything else).
std::vector<ProjectRef> read_recent(const nlohmann::json& settings);
// The folder that holds `path` ("/a/b/" -> "/a"); empty when there is none.
std::string parent_folder(std::string_view path);

// The tables of the New Project dialog.
inline constexpr const char* k_keys[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
inline constexpr const char* k_scales[] = {"major",    "minor",    "dorian",           "mixolydian",
                                           "lydian",   "phrygian", "minor pentatonic", "major pentatonic",
                                           "chromatic"};
inline constexpr const char* k_rate_labels[] = {"Device rate", "44.1 kHz", "48 kHz", "88.2 kHz", "96 kHz"};
inline constexpr unsigned k_rates[] = {0, 44100, 48000, 88200, 96000};
// The template that New sends when no listed template is chosen.
inline constexpr const char* empty_template_name = "empty";
// The name of the desktop's trash in every text that mentions it.
inline constexpr const char* k_trash = "Trash";

struct ProjectDialog {
  enum class Kind {
    New,
    SaveAs,
    Rename,
    Duplicate,
    Trash,
    Unsaved,
    CleanUp,
    Collect,
    Recovery,
    Template,
    Library,
    Notice,
  };
  Kind kind = Kind::Notice;
  std::string name;      // new, save_as, rename, duplicate, trash, template
  std::string location;  // new, save_as: the folder the project folder goes into
  std::string path;      // rename, duplicate, trash: the project folder
  std::string title;     // notice
  std::string message;   // notice
  double bpm = 120;
  std::size_t key = 0, scale = 0, rate = 0;
  std::size_t template_index = 0;
  std::vector<TemplateInfo> templates;  // new: a copy of the library's templates
  bool as_copy = false, copy_audio = true, first_save = false;
  bool with_audio = true;
  bool focus = true;  // the first text field takes the keyboard once
  std::uint64_t size = 0;
  std::optional<PendingStep> step;      // unsaved, save_as
  std::optional<nlohmann::json> reply;  // cleanup, collect: the dry run; recovery: the description
};

// What the user did in the open dialog this frame.
struct DialogInput {
  bool keep = true;      // false once a closing button (Cancel, Done, OK, Don't Save) was clicked
  bool dismiss = false;  // Escape with no popup open over the dialog, or a click on the backdrop
  bool enter = false;    // Return was pressed
  bool submit = false;   // the primary button (Save, Rename, Move to Trash, Restore ...)
  bool other = false;    // Don't Save, Not Now
  std::optional<nlohmann::json> library_change;  // Library and Autosave: the settings changed
};

// Dialogs as their openers fill them.
ProjectDialog rename_dialog(const LibraryEntry& entry);
ProjectDialog duplicate_dialog(const LibraryEntry& entry);
ProjectDialog trash_dialog(const LibraryEntry& entry);
ProjectDialog unsaved_dialog(PendingStep step);
ProjectDialog notice_dialog(std::string title, std::string message);
// Restore Autosave, offering the autosave that start-up found from a run that ended without
// closing (the session's offer: project, name, autosave and its time).
ProjectDialog restore_autosave_dialog(nlohmann::json offer);

// The modal's id salt and the content width in points.
std::string_view dialog_id(ProjectDialog::Kind kind);
float dialog_width(ProjectDialog::Kind kind);
// The title and the paragraph under it (empty for none); `project_name` is the open project's.
std::string dialog_title(const ProjectDialog& d, std::string_view project_name);
std::string dialog_body(const ProjectDialog& d, std::string_view project_name);

// The trimmed text, or "Untitled" when nothing is left.
std::string name_or_untitled(std::string_view text);
// "<n> <word>" with "s" unless n is 1.
std::string count_text(std::uint64_t n, std::string_view word);
// A whole number of `object` that is not negative; 0 when missing or anything else.
std::uint64_t count_of(const nlohmann::json& object, const char* key);
// A dry run's "count".
std::uint64_t reply_count(const std::optional<nlohmann::json>& reply);
// The text `object` holds under `key`; empty when missing or of another type.
std::string text_of(const nlohmann::json& object, const char* key);
// Whether `object` holds `key` as the boolean true; missing or of another type, false.
bool flag_of(const nlohmann::json& object, const char* key);

// The project_new arguments of a New Project dialog.
nlohmann::json new_project_args(const ProjectDialog& d);
// The location row's path line: "~/Music/Tembrix/Song".
std::string new_project_path_line(const ProjectDialog& d, const DisplayPrefix& prefix = {});
// Button labels that depend on the dry run.
std::string cleanup_confirm_label(const nlohmann::json& reply);
std::string cleanup_done_text(std::uint64_t count);
std::string collect_done_text(std::uint64_t count);
std::string restore_done_text(const nlohmann::json& description);

// The status after a project job that opened a project: the done text, or with missing audio
// "<done> — <n> audio file<s> could not be found" as an error.
struct JobStatus {
  std::string text;
  bool error = false;
};
JobStatus job_status(std::string_view done_text, const nlohmann::json& reply);

}  // namespace app::projects_ui

namespace app::projects_ui {

// The Library and Autosave dialog's changes (each one "library_set" argument object).
// {"folders": [picked, then every listed folder but the picked one, in order]}.
nlohmann::json default_folder_change(const nlohmann::json& settings, const std::string& picked);
// {"autosave_minutes": minutes to the nearest half}, {"autosave_keep": the nearest whole count};
// null for a value that is no finite number.
nlohmann::json autosave_minutes_change(double minutes);
nlohmann::json autosave_keep_change(double keep);
// The tag of a row of the library's folders: where new projects go (the first row, whether or
// not its folder is there), a listed folder that is gone (another row whose "exists" is false),
// or none.
enum class FolderTag : std::uint8_t { none, new_projects, not_found };
// The captions of a folder row, right to left: the first row's NEW PROJECTS GO HERE, then
// NOT FOUND when the folder is gone (the first row can carry both).
std::vector<FolderTag> folder_tags(std::size_t index, const nlohmann::json& folder);
// Whether the library reply's autosave is on; a reply that does not say counts as off.
bool autosave_on(const nlohmann::json& settings);

}  // namespace app::projects_ui
