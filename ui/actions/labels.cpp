/*
 * Builds the display text of a learned MIDI link from the link and the project. target_label
 * resolves the track and device ids afresh on each call, so a rename shows at once and a missing
 * id falls back to fixed words.
 */
#include "ui/actions/labels.h"

#include <fmt/format.h>

#include "engine/model/project.h"

namespace app::midi_ui {

namespace {

// Any device of the project with the link's device id, wherever it sits now.
const model::Plugin* find_device(const model::Project& project, const model::MidiMap& map) {
  // The link must have a plugin id, since it is dereferenced unchecked; target_label returns early
  // without one.
  for (const model::Plugin* d : project.all_plugins())
    if (d->id == *map.plugin) return d;
  return nullptr;
}

std::string control_name(const std::string& param) {
  if (param == "arm") return "Record arm";
  if (param == "pan") return "Pan";
  if (param == "mute") return "Mute";
  if (param == "solo") return "Solo";
  if (param == "volume") return "Volume";
  // Other names are device parameters: "filter_cutoff" reads "filter cutoff", with its case kept.
  std::string name = param;
  for (char& c : name)
    if (c == '_') c = ' ';
  return name;
}

}  // namespace

std::string cc_label(const model::MidiMap& map) {
  std::string label = fmt::format("CC {}", map.cc);
  // Channel 0 adds no channel text: CC 74 on channel 2 gives "CC 74 · ch 2", on channel 0 just "CC
  // 74".
  if (map.ch != 0) label += fmt::format(" \u00b7 ch {}", map.ch);
  if (map.port) label += " \u00b7 " + *map.port;
  return label;
}

std::string target_label(const model::Project& project, const model::MidiMap& map) {
  std::string track = "a deleted track";
  if (map.track == "master") {
    track = "Master";
  } else {
    for (const model::Track& t : project.tracks)
      if (t.id == map.track) track = t.name;
  }
  if (!map.plugin) return control_name(map.param) + ", " + track;
  const model::Plugin* device = find_device(project, map);
  return fmt::format("{}, {} on {}", control_name(map.param), device ? device->name : "a removed plugin",
                     track);
}

}  // namespace app::midi_ui
