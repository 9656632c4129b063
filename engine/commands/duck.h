#pragma once
// duck: one step to make one part of a mix make room for another. Puts a compressor keyed
// from the source on the target (a track, a bus or the master), or retunes the one that is
// already keyed from that source. An edit like any other: undo, sidechain settling, plan
// publishing. Engine side; takes the engine lock itself.

#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands::sidechain {

commands::CmdResult cmd_duck(engine::Engine& engine, const commands::Json& args);

}  // namespace commands::sidechain
