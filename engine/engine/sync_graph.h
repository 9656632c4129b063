#pragma once
// The pieces of the graph sync (engine::sync_graph, declared with the engine) that other
// code needs: which assets still need decoding, and the state texts of hosted plugins that
// the engine remembers as its own. The devices themselves are built with the session
// (engine/engine/session.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace model {
struct Asset;
}

namespace engine {

struct EngineState;

// The project's assets without decoded audio, in the order of their ids; valid while the
// project is not changed. Caller holds the engine lock.
std::vector<const model::Asset*> missing_assets(const EngineState& state);

// 64-bit FNV-1a over the bytes of a state text.
std::uint64_t state_hash(std::string_view text) noexcept;

// After putting `text` into the running plugin of `device_id` (a preset, an editor commit):
// remembers the text as one the engine set, so an undo or redo that brings it back pushes it
// into the plugin again. Caller holds the engine lock.
void note_known_state(EngineState& state, std::string_view device_id, std::string_view text);

// Gives running plugins the state texts that came back in the project (undo, redo) when the
// engine had itself set them before; the last step of sync_graph. Caller holds the engine lock.
void apply_plugin_states(EngineState& state);

}  // namespace engine
