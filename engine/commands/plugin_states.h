#pragma once
// Writing the running hosted plugins' states into the project, before the project is saved
// or copied somewhere that must carry what the plugins really hold.

namespace engine {
struct EngineState;
}

namespace commands {

// Caller holds the engine lock. Asks every running hosted plugin for its state and stores it,
// as base64, in the device records with its id (track instruments and chains, master chain).
// Edits the project in place: no undo step, no listener call. The remembered state hashes
// stay as they are, so the next sync takes the new texts as seen without pushing them back.
void capture_plugin_states(engine::EngineState& state);

}  // namespace commands
