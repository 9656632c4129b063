#pragma once
// Sidechain keys of dynamics devices: checking a requested key source, recognising the
// words that mean "no key", reporting a key, and the command that sets or clears one.

#include <optional>
#include <string_view>

#include "engine/model/plugin.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace commands {

// A key for `device` sitting on `target`, keyed from `source` (a track or bus reference).
// Changes nothing; the error texts name what is wrong.
util::Result<model::SideKey> apply_sidechain_key(const model::Project& project, const model::Plugin& device,
                                                 std::string_view target, std::string_view source,
                                                 bool post_fader);

// Empty, "off", "none", "null", "self" or "internal" in any letter case.
bool is_none_source(std::string_view text);

// null, or {"source", "source_name", "post_fader"}.
Json sidechain_json(const model::Project& project, const std::optional<model::SideKey>& key);

// fx_sidechain: sets, switches or clears the key of a device. Takes the engine lock itself.
CmdResult cmd_fx_sidechain(engine::Engine& engine, const Json& args);

}  // namespace commands
