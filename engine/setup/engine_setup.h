#pragma once
// The one place that assembles the program's engine from its modules: the command table, the
// project library and the services every module gives the engine. The application, the
// control port and tests that need the whole program's behaviour create engines here; a test
// of one layer may use that layer's own creator instead.

#include <memory>

#include "engine/engine/command_table.h"

namespace engine {
class Engine;
struct EngineServices;
}  // namespace engine

namespace setup {

// Every module's command records, joined in catalogue order. Any thread.
commands::CommandList command_list();

// The program's services around `commands`. Any thread.
engine::EngineServices services(commands::CommandList commands);

// Any thread. A new engine at `sample_rate` with an "Untitled" project and every module installed.
std::shared_ptr<engine::Engine> new_engine(double sample_rate = 48000);
// The same with other services (a test's own records, say).
std::shared_ptr<engine::Engine> new_engine(double sample_rate, engine::EngineServices services);

// The program's start-up, once: the user's sound favourites and folders, and the online sound
// library's catalogue (refreshed on its own thread when stale).
void start_sound_library();

// The application's start-up: the engine's plugin preset store opens the `presets` folder of
// the settings folder (`presets` in the working folder when there is no settings folder), so
// what it learns persists. Without this call the store lives in memory only.
void open_preset_store(engine::Engine& engine);

}  // namespace setup
