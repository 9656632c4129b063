#pragma once
// Putting a detected tempo into the project, in two directions: tempo_map_from_audio lays the
// grid over the playing (the analysed audio stays, material that follows the tempo moves),
// tempo_conform sets one steady tempo and stretches the audio onto it. Each listens first
// with the lock released, then applies the result as one two-pass edit: one undo step.

#include <optional>
#include <string>
#include <vector>

#include "engine/commands/tempo_fit.h"
#include "engine/model/stretch.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace commands::tempo_cmds {

// Any thread, no lock held.
commands::CmdResult cmd_tempo_map_from_audio(engine::Engine& engine, const commands::Json& args);
commands::CmdResult cmd_tempo_conform(engine::Engine& engine, const commands::Json& args);

// The edits, inside the two-pass edit wrapper (engine lock held). `keep`: clips that were
// listened to and stay as they are.
commands::CmdResult apply_tempo_map(engine::EngineState& state, const FittedMap& fitted,
                                    const std::vector<std::string>& keep);
// `target`: the map the playing follows (none: the project's own); `bpm`: the steady tempo
// (none: the target's average over the song); `mode`: one stretch engine for every clip.
commands::CmdResult conform_edit(engine::EngineState& state, const std::optional<FittedMap>& target,
                                 std::optional<double> bpm, std::optional<stretch::Mode> mode);

}  // namespace commands::tempo_cmds
