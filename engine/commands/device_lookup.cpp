/*
 * Turns the target names and device ids used by commands into pointers into the project, so that
 * callers edit chains and devices in place.
 */
#include "engine/commands/device_lookup.h"

#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/model/ids.h"

namespace engine {

util::Result<std::vector<model::Plugin>*> chain_of_target(model::Project& project, std::string_view target) {
  if (target == "master") return &project.master.chain;
  auto id = commands::resolve_track(project, target);
  if (!id) return util::fail(id.error());
  // The id was just resolved against this project, so the track is used without a null check.
  return &project.track_mut(*id)->chain;
}

model::Plugin* plugin_by_id_mut(model::Project& project, std::string_view id) {
  for (auto& t : project.tracks) {
    if (t.instrument && t.instrument->id == id) return &*t.instrument;
    if (t.midi_fx && t.midi_fx->id == id) return &*t.midi_fx;
    for (auto& p : t.chain) {
      if (p.id == id) return &p;
    }
  }
  for (auto& p : project.master.chain) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

model::Plugin* plugin_by_id_mut(EngineState& state, std::string_view id) {
  // The index is a shortcut: when it has no answer, the full scan still finds the device if the
  // project holds it.
  if (model::Plugin* device = indexed_device(state.project, state.index, id)) return device;
  return plugin_by_id_mut(state.project, id);
}

}  // namespace engine
