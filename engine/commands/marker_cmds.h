#pragma once
// Markers: marker_add, marker_set, marker_remove, marker_list and sections_suggest. The
// changing ones are project edits; the marker list stays sorted by time (stable).

#include <string>
#include <string_view>

#include "engine/model/automation.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace commands::automation_cmd {

using commands::Json;

// A marker's id from its id or a section name ("chorus 2", "last verse").
util::Result<std::string> marker_ref(const model::Project& project, std::string_view text);
Json marker_row(const model::Project& project, const automation::Marker& marker);

// The marker commands' handlers; each takes the engine lock itself.
commands::CmdResult marker_add(engine::Engine& engine, std::string_view name, const Json& args);
commands::CmdResult marker_set(engine::Engine& engine, std::string_view name, const Json& args);
commands::CmdResult marker_remove(engine::Engine& engine, std::string_view name, const Json& args);
commands::CmdResult marker_list(engine::Engine& engine, std::string_view name, const Json& args);

}  // namespace commands::automation_cmd
