#pragma once
// Moving items to the desktop Trash (the freedesktop Trash: the item goes into the Trash's
// "files" folder and a "<name>.trashinfo" file in "info" records where it came from and when,
// so that file managers can put it back). Safe from any thread.

#include <filesystem>
#include <optional>

#include "engine/util/result.h"

namespace platform {

// Moves a file, folder or symbolic link (the link itself) to the Trash and returns its new
// path there. Items on another file system than the home folder go to that file system's own
// Trash folder. Errors read "cannot move <path> to the Trash: <reason>"; the item then stays.
util::Result<std::optional<std::filesystem::path>> move_to_system_trash(const std::filesystem::path& path);

// How the user's things leave their places: into `folder` when given, else into
// $TEMBRIX_TRASH_DIR when set, else the desktop Trash. In a trash folder an item whose name is
// taken gets " 2", " 3", ... after its whole name ("take.wav 2"). Returns where the item now
// lies (none when the Trash does not say).
util::Result<std::optional<std::filesystem::path>> move_to_trash(
    const std::filesystem::path& path, const std::optional<std::filesystem::path>& folder);

}  // namespace platform
