#pragma once
// Sound-library choices turned into devices on tracks: an instrument device from a catalogue
// item, effect chains and presets appended to an insert chain, and one insert replaced by
// another effect. Command sources only (nlohmann in the result type).

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/plugin.h"
#include "engine/sounds/item.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
struct EngineState;
}  // namespace engine

namespace sounds {

struct FxPreset;

// A new instrument device record for the item; the project is not changed. Caller holds the
// engine lock (hosted plugins are listed under it).
util::Result<model::Plugin> set_instrument(const engine::EngineState& state, const Item& item);

// Appends a built-in effect, an effect preset or a chain to the inserts of a track or of the
// master, as one edit. `target` is "master" (any case) or a track id or name.
commands::CmdResult add_chain(engine::Engine& engine, std::string_view target, std::string_view id,
                              std::string_view sound, std::string_view kind);

struct ReplaceRequest {
  std::string target;  // "master" or a track id or name
  std::string plugin;  // the insert to replace, by id, type or name
  const FxPreset* preset = nullptr;
  std::string with;  // the new effect's type when no preset is given
  std::map<std::string, double> params;
};
// Puts a new effect in the place of an insert, as one edit.
commands::CmdResult replace_effect(engine::Engine& engine, const ReplaceRequest& request);

}  // namespace sounds
