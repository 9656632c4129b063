#pragma once
// The take commands' handlers and what they share: each handler runs under the engine lock on
// the state it is given (the routing in takes_cmds.cpp takes the lock and makes the undo
// step). Command thread.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/commands/takes_cmds.h"

namespace tempo {
class TempoMap;
}  // namespace tempo

namespace takes::commands {

// Whether a clip's take group may be changed: "not a take group" for a clip without one, the
// flattened text for a flattened comp, in that order.
util::Status editable_group(const model::Clip& clip);

// A take group's place: (track index, clip index).
using Place = std::pair<std::size_t, std::size_t>;

// The track, clip and take group at a place that holds a group.
struct Found {
  model::Track& track;
  model::Clip& clip;
  ::takes::TakeGroup& group;
};
Found at_place(model::Project& p, Place place);
// The group at a place as group_json describes it.
Json described(const model::Project& p, Place place);
// The index of the track with the id, if there is one.
std::optional<std::size_t> track_index(const model::Project& project, std::string_view id);

// Listing, choosing what plays and auditioning (takes_select_cmds.cpp).
CmdResult cmd_list(const engine::EngineState& state, const Json& args);
CmdResult cmd_select(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_audition(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
// Flattening a comp and bringing its lanes back (takes_flatten.cpp).
CmdResult cmd_flatten(engine::EngineState& state, const Json& args);
CmdResult cmd_unflatten(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
// Gathering clips into takes and editing takes (takes_edit_cmds.cpp).
CmdResult cmd_from_clips(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_add(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_remove(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_rename(engine::EngineState& state, const Json& args);
CmdResult cmd_set_fields(engine::EngineState& state, const Json& args);
// Comping: segments set by hand, the comp chosen by the scores, a boundary moved
// (takes_comp_cmds.cpp).
CmdResult cmd_comp_set(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_comp_auto(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);
CmdResult cmd_boundary(engine::EngineState& state, const Json& args, const tempo::TempoMap& map);

}  // namespace takes::commands
