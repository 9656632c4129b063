#pragma once
// Looking into devices and the plugin host: parameter lists, hosted plugin health, the
// plugin's own window, scanning and the list of what can be added, and adding an EQ band.
// Any thread but an audio callback; each takes the engine lock itself.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_seam/plugin_info.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct ExtParam;
}  // namespace engine

namespace dsp {
struct BuiltinInfo;
}

namespace commands {

CmdResult cmd_fx_params(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_reload(engine::Engine& engine, const Json& args);
CmdResult cmd_fx_open_editor(engine::Engine& engine, const Json& args);
CmdResult cmd_eq_band_add(engine::Engine& engine, const Json& args);
CmdResult cmd_plugins_scan(engine::Engine& engine, const Json& args);
CmdResult cmd_plugins_list(engine::Engine& engine, const Json& args);

// Whether `a` or `b`, lower-cased (full Unicode), contains `query` (already lower-cased); an
// empty query is in everything.
bool text_match(std::string_view a, std::string_view b, std::string_view query);

// The next scanned plugin from `at` (which it moves past it) that the plugin list's filter
// passes: the query in its name or vendor, the kind as for built-ins; null at `end`.
using ScannedIt = std::vector<host::PluginInfo>::const_iterator;
const host::PluginInfo* next_matching_plugin(ScannedIt& at, ScannedIt end,
                                             const std::optional<std::string>& query,
                                             const std::optional<std::string>& kind);

// The plugin list's filter of a built-in device: the query in its display name or "builtin",
// else in its type id; the kind "instrument" passes instruments only, any other kind the rest.
bool builtin_matches(const dsp::BuiltinInfo& info, const std::optional<std::string>& query,
                     const std::optional<std::string>& kind);

// A hosted parameter as fx_params lists it: normalised value and default (null when not
// finite), "min" 0.0 and "max" 1.0, its unit label and display text.
Json ext_param_json(const engine::ExtParam& param);

}  // namespace commands
