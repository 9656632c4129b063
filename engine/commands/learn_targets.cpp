/*
 * Works out which control a MIDI knob should be mapped to from the arguments of a track or effect
 * command. Each function checks the JSON shape, resolves the names under a read lock, and fills a
 * MidiMap with the control's range and its stepped or logarithmic behaviour. Anything that does
 * not point to one known control gives nullopt, not an error.
 */
#include "engine/commands/learn_targets.h"

#include <array>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/util/ascii.h"

namespace commands {

namespace {

using nlohmann::json;

// One row ties the argument name in the command to the parameter name stored in the map, which can
// differ: "armed" is stored as "arm".
struct TrackControl {
  std::string_view key;
  std::string_view param;
  double min;
  double max;
  bool stepped;
};
// Row order is priority: when a call sets both volume_db and pan, the volume is the one mapped.
constexpr std::array<TrackControl, 5> k_track_controls{{
    {"volume_db", "volume", -60, 6, false},
    {"pan", "pan", -1, 1, false},
    {"mute", "mute", 0, 1, true},
    {"solo", "solo", 0, 1, true},
    {"armed", "arm", 0, 1, true},
}};

bool unit_in(std::string_view unit, std::initializer_list<std::string_view> units) {
  for (auto u : units)
    if (unit == u) return true;
  return false;
}

}  // namespace

std::optional<model::MidiMap> track_set_target(engine::Engine& engine, const json& args) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find("track");
  if (it == args.end() || !it->is_string()) return std::nullopt;
  const engine::ReadGuard state = engine.read_state();
  auto id = resolve_track(state->project, it->get<std::string>());
  if (!id) return std::nullopt;
  const model::Track* track = state->project.track(*id);
  const bool bus = track != nullptr && track->kind == model::TrackKind::bus;
  for (const TrackControl& c : k_track_controls) {
    // A bus is not mapped for arming, so the search goes on past this row.
    if (c.key == "armed" && bus) continue;
    if (!args.contains(c.key)) continue;
    model::MidiMap m;
    m.track = *id;
    m.param = std::string(c.param);
    m.min = c.min;
    m.max = c.max;
    m.stepped = c.stepped;
    return m;
  }
  return std::nullopt;
}

std::optional<model::MidiMap> fx_set_target(engine::Engine& engine, const json& args) {
  if (!args.is_object()) return std::nullopt;
  auto params = args.find("params");
  // With two or more parameters it would be unclear which one the knob should take, so exactly one
  // is required.
  if (params == args.end() || !params->is_object() || params->size() != 1) return std::nullopt;
  const std::string param = params->begin().key();
  auto target = args.find("target");
  auto plugin = args.find("plugin");
  if (target == args.end() || !target->is_string()) return std::nullopt;
  const engine::ReadGuard state = engine.read_state();
  std::string track;
  // Tracks are tried before the word "master", which is matched in any case and stored in lower
  // case.
  if (auto id = resolve_track(state->project, target->get<std::string>())) {
    track = *id;
  } else if (util::ascii_lower(target->get<std::string>()) == "master") {
    track = "master";
  } else {
    return std::nullopt;
  }
  if (plugin == args.end() || !plugin->is_string()) return std::nullopt;
  // Found as the parameter command finds it, so whatever fx_set accepted can be learned.
  const auto found = engine::plugin_on(state->project, track, plugin->get<std::string>());
  if (!found) return std::nullopt;
  const model::Plugin* device = &found.value();
  model::MidiMap m;
  m.track = track;
  m.plugin = device->id;
  m.param = param;
  // Hosted parameters are normalised, so the range is fixed and the name is kept as given, without
  // a check.
  if (device->kind == model::PluginKind::external) {
    m.min = 0;
    m.max = 1;
    return m;
  }
  const dsp::BuiltinInfo* info = dsp::builtin_info(device->type);
  if (info == nullptr) return std::nullopt;
  for (const dsp::ParamSpec& row : info->params) {
    if (row.name != param) continue;
    m.min = row.min;
    m.max = row.max;
    m.stepped =
        unit_in(row.unit, {"vel", "enum", "bool", "note", "band", "steps", "bands", "voices", "stages"});
    // A logarithmic range cannot start at zero: a 20 to 20000 Hz row becomes logarithmic, while a
    // 0 to 500 ms row stays linear.
    m.log = row.min > 0 && unit_in(row.unit, {"Hz", "ms", ":1", "Q"});
    return m;
  }
  return std::nullopt;
}

}  // namespace commands
