#pragma once
// The spellings the dispatcher accepts besides the canonical ones, and two routing tests it
// runs on the same road. Pure functions of the name and the arguments; any thread.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace commands {

// A call rewritten to its canonical command name and argument keys.
struct Rewrite {
  std::string name;
  nlohmann::json args;
};

// "fx_get" runs as fx_params; the device and track commands take their alternative argument
// keys ("id"/"plugin", "track"/"target") under the key their handler reads. Nothing when the
// call is already canonical. Copies the arguments only for the commands that have alternatives.
std::optional<Rewrite> normalize(std::string_view name, const nlohmann::json& args);

// False only for arguments whose "mode" is exactly "slice" (cut at transients); every other
// audio_quantize call goes to the elastic quantize.
bool quantize_is_elastic(const nlohmann::json& args);

}  // namespace commands

namespace engine {

// The tempo and warp commands the engine's tempo dispatcher answers. Never allocates.
bool tempo_command_name(std::string_view name);

}  // namespace engine
