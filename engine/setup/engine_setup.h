#pragma once
// The one place that assembles the program's engine from its modules: the command router,
// the project library and every module dispatcher that joins the chain. The application, the
// control port and tests that need the whole program's behaviour create engines here; a test
// of one layer may use that layer's own creator instead.

#include <memory>

namespace engine {
class Engine;
}

namespace setup {

// Any thread. A new engine at `sample_rate` with an "Untitled" project and every module installed.
std::shared_ptr<engine::Engine> new_engine(double sample_rate = 48000);

// The program's start-up, once: the user's sound favourites and folders, and the online sound
// library's catalogue (refreshed on its own thread when stale).
void start_sound_library();

}  // namespace setup
