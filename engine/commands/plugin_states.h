#pragma once
// Writing the running hosted plugins' states into the project, before the project is saved
// or copied somewhere that must carry what the plugins really hold.

#include <map>
#include <memory>
#include <string>

namespace engine {
struct EngineState;
class ExtPlugin;
}  // namespace engine

namespace commands {

// Each loaded hosted plugin's state bytes in base64 (standard alphabet, "=" padding), entered in
// `out` under its device id.
void encode_plugin_states(
    const std::map<std::string, std::shared_ptr<engine::ExtPlugin>, std::less<>>& loaded,
    std::map<std::string, std::string, std::less<>>& out);

// Caller holds the engine lock. Asks every running hosted plugin for its state and stores it,
// as base64, in the device records with its id (track instruments and chains, master chain).
// Edits the project in place: no undo step, no listener call. The remembered state hashes
// stay as they are, so the next sync takes the new texts as seen without pushing them back.
void capture_plugin_states(engine::EngineState& state);

}  // namespace commands
