#pragma once
// Files only the user may read (tokens, credentials). Safe from any thread.

#include <filesystem>
#include <string_view>

#include "engine/util/result.h"

namespace platform {

// Replaces the file at the path with one of mode 0600 holding exactly these bytes. The bytes
// go to a new file beside it that is synced and renamed into place, so the path holds either
// the old file or the complete new one, and never a file others could read. Errors are the
// system's description.
util::Status write_private(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
