/*
 * Changes two lists in the project: the hardware mappings and the controller moves inside a MIDI
 * clip. Each command first erases the entries its new data replaces and then appends, so repeating
 * a call does not pile up copies. The lists are touched only inside the function handed to edit.
 */
#include "engine/commands/midi_map_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/commands/edit.h"
#include "engine/engine/engine.h"
#include "engine/model/records_codec.h"

namespace commands {

CmdResult cmd_midi_map_add(engine::Engine& engine, const Json& args) {
  if (!args.is_object() || !args.contains("map")) return error("map is required");
  auto read = model::codec::from_value<model::MidiMap>(args["map"]);
  if (!read) return error("map: " + read.error());
  const model::MidiMap map = std::move(read.value());
  if (map.cc >= 120) return error("CC 120-127 are channel mode messages and cannot be learned");
  return edit(engine, [&map](engine::EngineState& state) -> CmdResult {
    auto& list = state.project.midi_map;
    // Channel 0 and an absent port overlap with every channel and port. A new mapping of CC 7 on
    // channel 0 without a port therefore removes CC 7 on channel 3 of any port. The second test
    // keeps one mapping for each control.
    std::erase_if(list, [&](const model::MidiMap& m) {
      const bool same_hw = m.cc == map.cc && (m.ch == map.ch || m.ch == 0 || map.ch == 0) &&
                           (m.port == map.port || !m.port || !map.port);
      const bool same_control = m.track == map.track && m.plugin == map.plugin && m.param == map.param;
      return same_hw || same_control;
    });
    list.push_back(map);
    return Json{{"mappings", list.size()}};
  });
}

CmdResult cmd_midi_ctl_set(engine::Engine& engine, std::string_view clip_id, std::uint8_t num,
                           const std::vector<std::pair<double, double>>& points) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto at = state.project.find_clip(clip_id);
    if (!at) return error("no clip '" + std::string(clip_id) + "'");
    model::Clip& clip = state.project.tracks[at->first].clips[at->second];
    if (clip.kind != model::ClipKind::midi) return error("not a MIDI clip");
    std::erase_if(clip.ctl, [num](const model::Ctl& c) { return c.num == num; });
    for (const auto& [beat, value] : points) {
      // Clamping lets NaN through, and turning NaN into an integer is undefined, so it becomes 0
      // first.
      double v = std::isnan(value) ? 0.0 : value;
      // Bend runs from -1 to 1: -1 gives 1, 0 gives 8192 and 1 gives 16383.
      v = num == 128 ? std::clamp(v, -1.0, 1.0) * 8191.0 + 8192.0 : std::clamp(v, 0.0, 127.0);
      model::Ctl c;
      c.at = std::max(std::isnan(beat) ? 0.0 : beat, 0.0);
      c.num = num;
      c.val = static_cast<std::uint16_t>(std::min(std::trunc(v), 65535.0));
      clip.ctl.push_back(c);
    }
    // Stable, so points on the same beat keep the order they were given in.
    std::stable_sort(clip.ctl.begin(), clip.ctl.end(),
                     [](const model::Ctl& a, const model::Ctl& b) { return a.at < b.at; });
    const auto count =
        std::count_if(clip.ctl.begin(), clip.ctl.end(), [num](const model::Ctl& c) { return c.num == num; });
    return Json{{"controller", model::Ctl::label(num)}, {"points", count}};
  });
}

}  // namespace commands
