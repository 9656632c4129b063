#pragma once
// Keeps what the fuzzed paths write inside one scratch folder of the fuzzing process.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>

namespace fuzz {

// Makes the process's scratch folder (in this user's private temporary folder; removed when
// the process exits normally), points the settings, library and trash folders and HOME there
// and makes it the working folder, so relative paths land in it. Later calls return the same
// folder and change nothing.
const std::filesystem::path& use_sandbox_folders();

// False when any text in `args` could name a place outside the working folder (an absolute
// path, "..", a home or variable expansion): such inputs are passed over rather than run.
bool stays_in_sandbox(const nlohmann::json& args);

}  // namespace fuzz
