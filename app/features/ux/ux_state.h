#pragma once
// Facts about how the user works with the window that outlive a run: ux.json in the settings
// folder (news seen, sound browser open, audition on click, the picker's recent entries and
// the panel layout per project), and the one interface preference of ui.json.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app::ux {

struct UxState {
  std::optional<std::filesystem::path> ux_path;  // none: nothing is written (capture runs)
  bool news_seen = false;
  bool sounds_open = false;
  bool audition = true;
  std::vector<std::string> recent;                    // newest first, at most 12
  nlohmann::json layouts = nlohmann::json::object();  // per project path, or "untitled"
};

// The file's object: keys in byte order; "news_seen" is "0.3-create" when seen, else "".
nlohmann::json to_json(const UxState& state);
// Each key read on its own; a wrong type gives that field's start value.
void read_json(UxState& state, const nlohmann::json& object);

// What reading a file found.
enum class FileRead { missing, read, moved_aside };

// Reads the file at `path` into `state`. A file that cannot be read or is not a JSON object
// is renamed to "<name>.bad" beside it (an earlier one replaced), so that the next save does
// not destroy what the user may want back, and the start values stay.
FileRead load_ux_state(UxState& state, const std::filesystem::path& path);
// Writes the compact object to `ux_path` (folders made as needed); failures are dropped.
void save_ux_state(const UxState& state);

// Puts `entry` first in the recent list (removed where it was), at most 12 entries.
void push_recent(UxState& state, const std::string& entry);
// Stores a layout under `key`; while more than 60 entries remain, the first key is removed.
void put_layout(UxState& state, const std::string& key, nlohmann::json layout);

// ui.json: the audio clip editor's default view. true for "notes".
struct UiPrefs {
  bool audio_editor_notes = false;
};

FileRead load_ui_prefs(UiPrefs& prefs, const std::filesystem::path& path);
// Writes {"audio_editor":"notes"} or {"audio_editor":"waveform"} over the file, making its
// folder when missing; a failed write is ignored (the preference is not worth an error).
void save_ui_prefs(const UiPrefs& prefs, const std::filesystem::path& path);

}  // namespace app::ux
