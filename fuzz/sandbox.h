#pragma once
// Keeps what the fuzzed paths write inside one scratch folder of the fuzzing process.

#include <nlohmann/json_fwd.hpp>

namespace fuzz {

// Makes a scratch folder, points the settings, library and trash folders and HOME there and
// makes it the working folder, so relative paths land in it. Call once per process.
void use_sandbox_folders();

// False when any text in `args` could name a place outside the working folder (an absolute
// path, "..", a home or variable expansion): such inputs are passed over rather than run.
bool stays_in_sandbox(const nlohmann::json& args);

}  // namespace fuzz
