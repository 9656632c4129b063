#pragma once
// Keeping automation in step with edits: dropping lanes of devices that went, moving lanes
// with moved clips, and recording control moves made while playing into write passes.
// Engine thread, under the engine lock, inside the edit wrapper.

#include <optional>
#include <string_view>

#include "engine/automation/param_desc.h"
#include "engine/model/automation.h"
#include "engine/model/param_map.h"

namespace engine {
class Engine;
struct EngineState;
class Snapshot;
struct ProjectChanges;
}  // namespace engine
namespace model {
struct Plugin;
struct Project;
}  // namespace model

namespace commands::automation_cmd {

// The edit wrapper's follow-up: prune, follow moved clips, record changed values while playing;
// on the targets `changes` names only.
void after_edit(engine::Engine& engine, engine::EngineState& state, const engine::Snapshot& before,
                const engine::ProjectChanges& changes);
// Shifts the points under clips the edit moved (tracks whose automation the edit left alone),
// on the tracks whose clips `changes` names.
void follow_clips(model::Project& edited, const engine::Snapshot& before,
                  const engine::ProjectChanges& changes);
// Records one changed value at play time `t` into its pass and rewrites the lane.
void record_change(engine::EngineState& state, const std::string& target, const automation::ParamDesc& desc,
                   automation::Mode mode, double value_before, double value, double t);

}  // namespace commands::automation_cmd

namespace commands {

// After a command set parameters of a running hosted plugin: while the transport plays and the
// target's mode writes, records the values into the device's lanes. Inside the command's
// edit, engine lock held.
void write_live_param_automation(engine::Engine& engine, engine::EngineState& state, std::string_view target,
                                 const model::Plugin& device, const std::optional<dsp::ParamMap>& values);

}  // namespace commands
