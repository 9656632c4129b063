#pragma once
// The pattern commands: pattern_get reads a MIDI clip back as a step pattern without
// changing anything; pattern_set writes a pattern from its lanes into a clip as one edit.

#include <optional>

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace sounds {

commands::CmdResult pattern_get(engine::Engine& engine, const commands::Json& args);
// The command pattern_set.
commands::CmdResult pattern_cmd(engine::Engine& engine, const commands::Json& args);
// The edit behind pattern_set: reads lanes, length, bars and merge, picks or makes the clip
// and writes the pattern. `swing` none: the clip's own swing when rewriting, else 50.
commands::CmdResult pattern_write(engine::Engine& engine, const commands::Json& args, double grid,
                                  std::optional<double> swing);

}  // namespace sounds
