#pragma once
// User presets of the built-in devices: one JSON file per preset in a folder per device
// type, presets/<type>/<name>.json under the settings folder, type and name in a safe file
// name form. No state of its own: every call works on the files, on the caller's thread,
// without a lock (two writers of one preset are kept apart only by the temporary file and
// the rename).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/param_map.h"
#include "engine/util/result.h"

namespace fx_presets {

struct UserPreset {
  std::string name;  // as the user gave it
  std::string type;  // the registry type name it belongs to
  std::string category;
  std::string about;
  std::vector<std::string> tags;
  dsp::ParamMap params;
  std::optional<std::string> state;  // the device's state text
};

std::filesystem::path settings_dir();

// The file-name form of a type or preset name: trimmed of white space; letters, digits,
// space and & ' + - . kept, every other character "_"; "preset" when nothing is left.
std::string safe_name(std::string_view name);

// The folder of a type's presets (created by nobody but save). Moves the presets of
// Videz's former type name first.
std::filesystem::path dir(std::string_view type);
std::filesystem::path file_path(std::string_view type, std::string_view name);

// The readable presets of one type, or of every type folder, sorted by type and then by
// lower-cased name. What cannot be read is left out.
std::vector<UserPreset> list(std::optional<std::string_view> type);

// The first preset of the type whose lower-cased name equals `name` trimmed and lower-cased.
std::optional<UserPreset> find(std::string_view type, std::string_view name);

// Why the file that a preset of this name would have (file_path) cannot be read as a preset;
// none when it reads or there is no such file.
std::optional<std::string> unreadable(std::string_view type, std::string_view name);

// Writes the preset (replacing one of the same name up to letter case or file-name form)
// and returns its file. A name longer than util::k_name_chars characters is refused.
util::Result<std::filesystem::path> save(const UserPreset& preset);

// Moves the preset's file to the trash.
util::Status remove(std::string_view type, std::string_view name);

util::Status rename(std::string_view type, std::string_view old_name, std::string_view new_name);

// The preset's file text (the pretty JSON of the project file, no line break at the end)
// and back.
std::string to_json(const UserPreset& preset);
std::optional<UserPreset> parse_preset(std::string_view text);
std::optional<UserPreset> read_json_file(const std::filesystem::path& path);

// Moves presets and favourites kept under Videz's former type name, once.
void migrate_legacy();

}  // namespace fx_presets
