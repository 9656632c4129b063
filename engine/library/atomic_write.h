#pragma once
// The one writer of every file the library keeps (project files, thumbnails, autosaves,
// templates, settings, session): readers see the old contents or the new, never a mix.
// Any thread; takes no lock. Two writers of one target at once may fail one of them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/util/result.h"

namespace library {

// Writes ".<name>.tmp-<pid>-<random>" beside the target, flushes it to the disk, renames it
// over the target and syncs the folder; then removes leftovers of earlier interrupted writes.
// `interrupt_after` (fault injection) writes only that many bytes of the temporary file and
// fails with "write interrupted (simulated crash)", leaving the target as it was.
// ".<name>.tmp-<pid>-<random>" beside the target: where a file or folder is built before one
// rename puts it in place.
std::filesystem::path temp_sibling(const std::filesystem::path& target);
// Syncs the folder holding `path`, so that a rename into it survives a crash.
void sync_parent(const std::filesystem::path& path);

// Removes the temporary files in `folder` that writes died before renaming: names of the form
// above whose process no longer runs. A running writer's, this process's included, stay.
// Any thread; failures are passed over.
void remove_stale_temporaries(const std::filesystem::path& folder);

util::Status write_atomic(const std::filesystem::path& path, std::string_view bytes,
                          std::optional<std::size_t> interrupt_after = std::nullopt);

}  // namespace library
