#pragma once
// The library joined to the engine: each engine made by the command library gets one
// library host (its library record and lock) for as long as it lives, and the library's
// commands reach it through the engine's command table.

#include <memory>
#include <string_view>

#include "engine/engine/command_table.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace library {

class Host;

// Gives a new engine its library host. Once per engine, before commands run.
void attach(const std::shared_ptr<engine::Engine>& engine);
// The library host of an attached engine, or null.
std::shared_ptr<Host> host_of(engine::Engine& engine);

}  // namespace library

namespace commands::library {

// The library's command records, in catalogue order; they answer "unknown command" for an
// engine no host is attached to.
CommandList command_list();

}  // namespace commands::library
