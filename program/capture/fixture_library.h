#pragma once
// The screenshot fixture library: in a screenshot run the program never touches the user's
// library, settings or Trash. It points the engine at a fresh folder "tembrix-shots-<pid>" in
// the temporary folder (Library, settings, Trash, sources) and, for the library fixtures named
// by --select, fills it with five made-up projects, their audio, autosaves and a recent list
// with believable ages, and says which screen the interface should show.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/util/result.h"
#include "headless/demo/first_beat.h"

namespace engine {
class Engine;
}

namespace app::capture {

// The dialog a fixture opens.
enum class FixtureDialog : std::uint8_t {
  none,
  rename_project,     // folder, name
  duplicate_project,  // folder, name, copy_audio
  move_to_trash,      // folder, name, size_bytes
  unsaved_changes,    // before quitting
  restore_autosave,   // recovery
  new_project,        // prefill
  save_as,
  save_as_template,
  collect_files,   // with a dry run of project_collect
  clean_up_audio,  // with a dry run of project_cleanup
  library_settings,
  shortcuts,
};

// What the New Project dialog is filled with (key 0 = C … 11 = B; scale 0 major, 1 minor, …;
// template: the index in its START FROM list).
struct NewProjectPrefill {
  std::string name;
  std::uint32_t key = 0;
  std::uint32_t scale = 0;
  std::uint32_t template_choice = 0;
  double bpm = 120;
};

// The screen the interface puts itself into for the fixture.
struct FixtureScreen {
  std::filesystem::path folder;  // the fixture folder
  // A library fixture ran (else only the folder set-up); the interface then shows paths under
  // folder/Library as under "~/Music/Tembrix" for the rest of the process.
  bool library_fixture = false;
  bool show_home = false;
  bool show_files = false;
  std::optional<std::string> highlighted;  // a project folder in the home
  std::string search;
  FixtureDialog dialog = FixtureDialog::none;
  std::string dialog_folder;
  std::string dialog_name;
  bool copy_audio = false;
  std::uint64_t size_bytes = 0;
  std::optional<std::string> recovery;  // the session offer (compact JSON) to restore
  std::optional<NewProjectPrefill> prefill;
  bool first_sound_shown = false;  // home-beat-wait: as if the user had heard a first sound
  // The "beat" fixture's starter outcome: its reply, or its error text.
  std::optional<::app::demo::BeatReply> beat;
  std::optional<std::string> beat_error;
  bool refresh_library = false;
};

// Whether a --select word is one of the library fixtures.
bool is_library_fixture(std::string_view select);
// "tembrix-shots-<pid>" in this user's private temporary folder (platform::private_temp_dir),
// or the folder error.
util::Result<std::filesystem::path> fixture_folder();
// Removes the leftovers of earlier runs in `temp` (this user's private temporary folder):
// entries named "tembrix-shots-…" whose own modification time is more than 1,800 s old.
// Errors are ignored.
void remove_stale_fixture_folders(const std::filesystem::path& temp);

// Main thread, once, in a screenshot run before the first frame. Commands that fail are
// logged ("tembrix: fixture <command>: <error>") and skipped; file errors are ignored.
FixtureScreen build_fixture_library(engine::Engine& engine, const std::optional<std::string>& select);

}  // namespace app::capture
