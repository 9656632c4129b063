#pragma once
// An engine answering the commands of the command layer (engine/commands) only, for tests and
// benchmarks of that layer and the ones just above it; the program's engine comes from
// setup::new_engine.

#include <memory>

#include "engine/engine/command_table.h"

namespace engine {
class Engine;
}

namespace test_support {

// The core commands and the command layer's modules, in catalogue order. Any thread.
commands::CommandList commands_list();
// An engine answering commands_list(), then `more` (a test's module from above the layer),
// with the layer's services. Any thread.
std::shared_ptr<engine::Engine> commands_engine(double sample_rate = 48000, commands::CommandList more = {});

}  // namespace test_support
