#pragma once
// Saving the open project into a folder as project.json (gathering its audio there), reading
// a project folder back, installing a read project in the engine, and the recent list.

#include <cstddef>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "engine/model/project.h"
#include "engine/util/result.h"

namespace library {

class Host;

// Saves the open project into `folder`. `copy_audio` gathers the audio files that lie in the
// project's folder or among unsaved recordings into the folder; `copy_only` writes a copy and
// leaves the open project as it was; `name` renames the saved project. Result:
// {"saved", "path", "name", "audio_copied_bytes"} (plus "copy": true). A failure up to the
// write of project.json leaves the open project and the library record as they were, and
// removes the folder when this save made it (with what it copied there).
// Any thread but an audio callback; takes the state lock for the save.
util::Result<nlohmann::json> save_project(Host& host, const std::filesystem::path& folder, bool copy_audio,
                                          bool copy_only, const std::optional<std::string>& name);

// A whole file as text: "cannot read <file>: <reason>".
util::Result<std::string> read_text_file(const std::filesystem::path& file);

// The folder's project.json as a document: "cannot read <file>: <reason>" or
// "not an Tembrix project: <parser message>".
util::Result<model::Project> read_project_file(const std::filesystem::path& folder);

// Removes the temporaries of writes that died before their rename from a project folder being
// opened and from its .tembrix folder (project.json, thumbnail and the like).
void remove_stale_project_temporaries(const std::filesystem::path& folder);
// Makes `project` the open project at the engine's rate; `baseline` (or a copy of the project)
// becomes the saved copy. Stops playback first.
void install_project(Host& host, model::Project project,
                     std::optional<model::Project> baseline = std::nullopt);

// Whether `path` names the open project's folder (false for a project never saved).
bool is_open_project(Host& host, const std::filesystem::path& path);

// Moves or adds the folder to the front of the recent list (at most 30) and writes the
// settings when a settings file is in use.
util::Status remember_recent(Host& host, const std::string& folder, const std::string& name);

// The open project's backups: its folder's "backups", or for a project never saved the
// settings folder's "unsaved-backups"; none without either.
std::optional<std::filesystem::path> backups_dir(Host& host);

}  // namespace library
