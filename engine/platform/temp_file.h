#pragma once
// The temporary file beside a target that a writer fills before one rename puts it in place.
// It is always made anew and exclusively (O_EXCL): whatever stood at its name, a leftover of
// an interrupted write or a link someone put there, is removed first and never written
// through. Safe from any thread.

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "engine/util/result.h"

namespace platform {

// An open descriptor for writing of the new file at `path` (the caller closes it). Errors are
// the system's words.
util::Result<int> create_temporary(const std::filesystem::path& path, mode_t mode = 0666);

// The new file at `path` holding exactly these bytes, flushed to the disk and closed; the
// caller renames it into place. On an error nothing is left at `path`, and `error_number`,
// when given, receives the system's number of the error the text names.
util::Status write_temporary(const std::filesystem::path& path, std::string_view bytes,
                             int* error_number = nullptr);

}  // namespace platform
