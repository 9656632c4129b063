#pragma once
// Autosave: a rolling history of the open project in its backups folder, without touching
// project.json. Runs on a timer, on request, and as a safety copy before the open project is
// replaced.

#include <filesystem>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

#include "engine/util/result.h"

namespace library {

class Host;

// The autosave files of a backups folder, newest first, each as
// {"file", "name", "time", "clock", "when", "bytes"}; nothing for an unreadable folder.
std::vector<nlohmann::json> backups_in(const std::filesystem::path& folder);

// Whether the autosave may hold work the saved project file lacks: it was written after
// `saved` (file times to the nanosecond, so a save and an autosave in one second are told
// apart), or `saved` is missing.
bool autosave_is_newer(const std::filesystem::path& autosave, const std::filesystem::path& saved);

// Writes one autosave and prunes the folder to the settings' autosave_keep (1 to 200).
// Result {"file", "time", "clock", "kept", "removed_old"}, or, unforced when nothing changed
// since the last save or autosave, {"skipped": true, "reason": ...}. The state lock is held
// only while the project is copied; the file is written without it.
util::Result<nlohmann::json> autosave_now(Host& host, bool force);

// The safety copy taken before the open project is replaced: none when there is nothing to
// lose, else {"unsaved_changes": true, "backup": <file or null>[, "backup_error": <text>]}.
std::optional<nlohmann::json> backup_unsaved(Host& host);

// backup_unsaved for a command about to replace the open project: a backup that cannot be
// written refuses the command (the unsaved changes would be lost), saying why and what to do.
util::Result<std::optional<nlohmann::json>> backup_before_replacing(Host& host);

// Starts the thread "tembrix-autosave" once per host: every 2 s it checks the settings and,
// when autosave is on, the interval (at least 0.05 minutes) has passed and nothing holds it
// back, runs an unforced autosave. The thread ends when the host is gone.
void start_autosave(const std::shared_ptr<Host>& host);

}  // namespace library
