#pragma once
// The argument keys some commands take besides the ones their handler reads, rewritten by the
// commands' records before the handler runs, and a routing test audio_quantize runs. Pure
// functions of the arguments; any thread.

#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace commands {

// The device commands (fx_set, fx_params, fx_remove): "id" under "plugin" and "track" under
// "target". A key already given under its own name wins; the alternative then stays as it
// is. Nothing when no key moves or the arguments are not an object.
std::optional<nlohmann::json> device_keys(const nlohmann::json& args);

// fx_effect, which reads the device under "id": "plugin" under "id" and "track" under "target".
std::optional<nlohmann::json> effect_keys(const nlohmann::json& args);

// track_set: "target" under "track" ("name" there is the new name, never the track).
std::optional<nlohmann::json> track_keys(const nlohmann::json& args);

// False only for arguments whose "mode" is exactly "slice" (cut at transients); every other
// audio_quantize call goes to the elastic quantize.
bool quantize_is_elastic(const nlohmann::json& args);

}  // namespace commands
