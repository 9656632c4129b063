/*
 * Builds display text for a MIDI mapping from the project passed in, keeping no state between
 * calls. target_label resolves the track first and then the device through find_device, returning
 * a fixed text at whichever step fails. cc_label reads the mapping alone, so its text does not
 * depend on the target still existing.
 */
#include "app/actions/labels.h"

#include <fmt/format.h>

#include "engine/model/project.h"

namespace app::actions {

namespace {

// Requires map.plugin to be set, which target_label checks first. The result points into project
// and must not outlive it.
const model::Plugin* find_device(const model::Project& project, const model::MidiMap& map) {
  auto in_chain = [&map](const std::vector<model::Plugin>& chain) -> const model::Plugin* {
    for (const model::Plugin& d : chain)
      if (d.id == *map.plugin) return &d;
    return nullptr;
  };
  if (map.track == "master") return in_chain(project.master.chain);
  for (const model::Track& t : project.tracks) {
    if (t.id != map.track) continue;
    if (t.instrument && t.instrument->id == *map.plugin) return &*t.instrument;
    if (t.midi_fx && t.midi_fx->id == *map.plugin) return &*t.midi_fx;
    // The search ends at the named track, so a device with this id on another track counts as
    // removed.
    return in_chain(t.chain);
  }
  return nullptr;
}

std::string control_name(const std::string& param) {
  if (param == "arm") return "Record arm";
  if (param.empty()) return param;
  std::string name = param;
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

}  // namespace

std::string cc_label(const model::MidiMap& map) {
  std::string label = fmt::format("CC {}", map.cc);
  if (map.ch != 0) label += fmt::format(" \u00b7 ch {}", map.ch);
  if (map.port) label += " \u00b7 " + *map.port;
  return label;
}

std::string target_label(const model::Project& project, const model::MidiMap& map) {
  std::string track;
  if (map.track == "master") {
    track = "Master";
  } else {
    bool found = false;
    for (const model::Track& t : project.tracks)
      if (t.id == map.track) {
        track = t.name;
        found = true;
      }
    if (!found) return "Deleted track";
  }
  if (!map.plugin) return track + " \u00b7 " + control_name(map.param);
  const model::Plugin* device = find_device(project, map);
  if (device == nullptr) return track + " \u00b7 Removed plugin";
  // A device's param is shown as stored; only track controls go through control_name ("volume"
  // gives "Volume").
  return fmt::format("{} \u00b7 {} \u00b7 {}", track, device->name, map.param);
}

}  // namespace app::actions
