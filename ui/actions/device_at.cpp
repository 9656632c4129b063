/*
 * Works in two steps: a search for the stored plugin by pointer, then a copy that takes the
 * automated parameter values. The project is only read.
 */
#include "ui/actions/device_at.h"

#include <utility>
#include <vector>

#include "engine/automation/lanes.h"
#include "engine/model/project.h"
#include "ui/actions/selection.h"

namespace app::app {

namespace {

const model::Plugin* in_chain(const std::vector<model::Plugin>& chain, std::string_view id) {
  for (const model::Plugin& d : chain)
    if (d.id == id) return &d;
  return nullptr;
}

// The master is tested first, as it is not a track. In a track the chain wins over the instrument
// and MIDI effect when ids coincide. The pointer leads into `project`.
const model::Plugin* stored_device(const model::Project& project, std::string_view target,
                                   std::string_view id) {
  if (target == k_master) return in_chain(project.master.chain, id);
  const model::Track* t = find_track(project, target);
  if (t == nullptr) return nullptr;
  if (const model::Plugin* d = in_chain(t->chain, id)) return d;
  if (t->instrument && t->instrument->id == id) return &*t->instrument;
  if (t->midi_fx && t->midi_fx->id == id) return &*t->midi_fx;
  return nullptr;
}

}  // namespace

std::optional<model::Plugin> find_device(const model::Project& project, std::string_view target,
                                         std::string_view device_id, double time) {
  const model::Plugin* stored = stored_device(project, target, device_id);
  if (stored == nullptr) return std::nullopt;
  model::Plugin device = *stored;
  const automation::Automation* lanes = automation::of(project, target);
  if (lanes == nullptr) return device;
  // An empty result keeps the stored parameters; otherwise the returned map replaces them whole,
  // with no merging here.
  if (std::optional<dsp::ParamMap> played = automation::overlay(*lanes, device, time))
    device.params = std::move(*played);
  return device;
}

}  // namespace app::app
