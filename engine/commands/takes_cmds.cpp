// The take commands' records: each handler under the engine lock, the edits as one undo step.

#include "engine/commands/takes_cmds.h"

#include <nlohmann/json.hpp>

#include "engine/commands/edit.h"
#include "engine/commands/takes_handlers.h"
#include "engine/commands/takes_score_cmd.h"
#include "engine/engine/engine.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"

namespace commands::takes {

namespace {

using StateFn = CmdResult (*)(engine::EngineState&, const Json&);
using MappedFn = CmdResult (*)(engine::EngineState&, const Json&, const tempo::TempoMap&);

template <auto Fn>
CmdResult take_read(engine::Engine& engine, std::string_view, const Json& args) {
  const engine::ReadGuard state = engine.read_state();
  return Fn(*state, args);
}

template <StateFn Fn>
CmdResult take_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult { return Fn(state, args); });
}

// An edit reading times against the project's tempo map as it stands under the lock.
template <MappedFn Fn>
CmdResult take_timed_edit(engine::Engine& engine, std::string_view, const Json& args) {
  return ::commands::edit(engine, [&](engine::EngineState& state) -> CmdResult {
    const tempo::TempoMap map = tempo::map_of(state.project);
    return Fn(state, args, map);
  });
}

}  // namespace

::commands::CommandList command_list() {
  return ::commands::routed(specs(),
                            {
                                {"takes_list", &take_read<&cmd_list>},
                                {"takes_score", &take_read<&score_report>},
                                {.name = "takes_comp_auto",
                                 .handler = &take_timed_edit<&cmd_comp_auto>,
                                 .feature = &usage::counts_as<tembrix_analytics::FeatureKind::CompAuto>},
                                {"takes_comp_set", &take_timed_edit<&cmd_comp_set>},
                                {"takes_boundary", &take_timed_edit<&cmd_boundary>},
                                {"takes_select", &take_timed_edit<&cmd_select>},
                                {"takes_audition", &take_timed_edit<&cmd_audition>},
                                {"takes_flatten", &take_edit<&cmd_flatten>},
                                {"takes_unflatten", &take_timed_edit<&cmd_unflatten>},
                                {"takes_from_clips", &take_timed_edit<&cmd_from_clips>},
                                {"take_add", &take_timed_edit<&cmd_add>},
                                {"take_remove", &take_timed_edit<&cmd_remove>},
                                {"take_rename", &take_edit<&cmd_rename>},
                                {"take_set", &take_edit<&cmd_set_fields>},
                            });
}

}  // namespace commands::takes
