#pragma once
// The engine's persistence record: the settings in use, what was last saved and autosaved,
// and the session's recovery offer. It lives in the engine beside the project, under its own
// lock (the library lock); when both locks are held, the engine state lock comes first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/library/settings.h"
#include "engine/model/project.h"

namespace engine {

struct LibraryState {
  std::optional<std::uint64_t> last_saved;     // Unix seconds of the last save or load
  std::optional<std::uint64_t> last_autosave;  // Unix seconds, this run
  // Fault injection: the next project save writes only this many bytes, then fails.
  std::optional<std::size_t> save_interruption;
  // Fault injection: the next collect fails after copying this many files.
  std::optional<std::size_t> copy_interruption;
  std::optional<std::filesystem::path> settings_path;  // the settings.json in use
  // None until read or first changed; the defaults stand in.
  std::optional<library::Settings> settings;
  // The settings file was there but could not be used: it is kept aside before the first
  // write replaces it, so the user's text (and other owners' keys) survive.
  bool settings_unusable = false;
  std::optional<model::Project> saved_snapshot;
  std::optional<model::Project> autosaved_snapshot;
  std::optional<std::string> last_autosave_file;
  std::optional<nlohmann::json> recovery;  // the crash-recovery offer
  bool session_active = false;
  bool autosave_started = false;
  std::optional<std::filesystem::path> trash_override;
  std::map<std::string, std::string, std::less<>> audio_files;  // asset id to file path
};

}  // namespace engine
