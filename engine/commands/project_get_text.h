#pragma once
// The answer of "project_get" written straight to JSON text, as the control port sends it:
// the same value as cmd_project_get's (the project, each instrument and chain device with its
// load status and "latency_samples", the top-level "total_samples"), written compact with the
// keys of every object in byte order, without building the value first.

#include <string>

namespace engine {
class Engine;
}

namespace commands {

// Takes the engine lock while it writes. `reserve` extra bytes are kept free at the end of
// the text's capacity for a caller that wraps the answer.
std::string cmd_project_get_text(engine::Engine& engine, std::size_t reserve = 64);

}  // namespace commands
