#pragma once
// Files and folders only the user may read (tokens, credentials, work files). Safe from any
// thread.

#include <filesystem>
#include <string_view>

#include "engine/platform/folders.h"
#include "engine/util/result.h"

namespace platform {

// Replaces the file at the path with one of mode 0600 holding exactly these bytes. The bytes
// go to a new file beside it that is synced and renamed into place, so the path holds either
// the old file or the complete new one, and never a file others could read. Errors are the
// system's description.
util::Status write_private(const std::filesystem::path& path, std::string_view bytes);

// This user's own folder in the temporary folder `temp`, for work files nobody else may see
// or swap (the demo's audio, the screenshot fixtures' libraries, the stand-in for a home
// folder): "tembrix-<uid>", made with mode 0700 when missing and used only when it is a folder
// itself (not a link) of this user's that nobody else may enter. When another user holds the
// name, or the folder is open to others, a fresh private "tembrix-<uid>-XXXXXX" is made once
// per temporary folder and process instead. Errors are the system's description.
util::Result<std::filesystem::path> private_temp_dir(const std::filesystem::path& temp = temp_dir());

}  // namespace platform
