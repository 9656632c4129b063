#pragma once
// The loop range commands: loop_set (seconds, bars, a bar span or clips) and loop_nudge (by
// whole bars, following meter changes), both answering with the loop as JSON.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}
namespace model {
struct Project;
}

namespace commands::timeline_cmds {

// A time argument: a number is seconds, a text is read by the time language, null or missing
// is not given; anything else: "<key> is seconds or a bar".
util::Result<std::optional<double>> time_arg(const model::Project& project, const commands::Json& args,
                                             std::string_view key);

// Inside the edit wrapper (engine lock held).
commands::CmdResult loop_set(model::Project& project, const commands::Json& args);
// Its own project edit; any thread, no lock held.
commands::CmdResult loop_nudge(engine::Engine& engine, const commands::Json& args);
// The loop with its edges as bar.beat texts; engine lock held.
commands::Json loop_json(const model::Project& project);

}  // namespace commands::timeline_cmds
