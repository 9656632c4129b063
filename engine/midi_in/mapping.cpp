#include "engine/midi_in/mapping.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/util/ascii.h"

namespace midi_in {
namespace {

using nlohmann::json;

struct TrackControl {
  std::string_view key;
  std::string_view param;
  double min;
  double max;
  bool stepped;
};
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

std::optional<model::MidiMap> target_of_command(engine::Engine& engine, std::string_view name,
                                                const json& args) {
  if (!args.is_object()) return std::nullopt;
  if (name == "track_set") {
    auto it = args.find("track");
    if (it == args.end() || !it->is_string()) return std::nullopt;
    engine::StateGuard state = engine.lock_state();
    auto id = commands::resolve_track(state->project, it->get<std::string>());
    if (!id) return std::nullopt;
    const model::Track* track = state->project.track(*id);
    const bool bus = track != nullptr && track->kind == model::TrackKind::bus;
    for (const TrackControl& c : k_track_controls) {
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
  if (name != "fx_set") return std::nullopt;
  auto params = args.find("params");
  if (params == args.end() || !params->is_object() || params->size() != 1) return std::nullopt;
  const std::string param = params->begin().key();
  auto target = args.find("target");
  auto plugin = args.find("plugin");
  if (target == args.end() || !target->is_string()) return std::nullopt;
  engine::StateGuard state = engine.lock_state();
  std::string track;
  if (auto id = commands::resolve_track(state->project, target->get<std::string>())) {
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
    m.log = row.min > 0 && unit_in(row.unit, {"Hz", "ms", ":1", "Q"});
    return m;
  }
  return std::nullopt;
}

util::Result<std::pair<std::string, json>> mapping_command(const model::MidiMap& map, std::uint8_t value) {
  const double p = static_cast<double>(value) / 127.0;
  double x =
      map.log && map.min > 0 ? map.min * std::pow(map.max / map.min, p) : map.min + p * (map.max - map.min);
  if (map.stepped) x = std::round(x);
  const std::string gesture = "midi-" + map.track + "-" + map.plugin.value_or("") + "-" + map.param;
  const json number = std::isfinite(x) ? json(x) : json(nullptr);
  if (!map.plugin) {
    json args = {{"track", map.track}, {"gesture", gesture}, {"from_midi", true}};
    if (map.param == "volume") {
      args["volume_db"] = number;
    } else if (map.param == "pan") {
      args["pan"] = number;
    } else if (map.param == "mute" || map.param == "solo" || map.param == "arm") {
      args[map.param == "arm" ? "armed" : map.param] = p >= 0.5;
    } else {
      return util::fail("unknown track control '" + map.param + "'");
    }
    return std::pair<std::string, json>{"track_set", std::move(args)};
  }
  json args = {{"target", map.track},
               {"plugin", *map.plugin},
               {"params", {{map.param, number}}},
               {"gesture", gesture},
               {"from_midi", true}};
  return std::pair<std::string, json>{"fx_set", std::move(args)};
}

commands::CmdResult apply_mapping(engine::Engine& engine, const model::MidiMap& map, std::uint8_t value) {
  auto cmd = mapping_command(map, value);
  if (!cmd) return util::fail(cmd.error());
  return engine.command(cmd->first, std::move(cmd->second));
}

std::optional<std::uint8_t> controller_num(std::string_view text) {
  const std::string t = util::ascii_lower(util::trim_ascii(text));
  struct Named {
    std::string_view name;
    std::uint8_t num;
  };
  static constexpr Named k_names[] = {{"mod", 1},         {"modwheel", 1},       {"mod wheel", 1},
                                      {"modulation", 1},  {"breath", 2},         {"volume", 7},
                                      {"expression", 11}, {"sustain", 64},       {"pedal", 64},
                                      {"damper", 64},     {"sustain pedal", 64}, {"sostenuto", 66},
                                      {"soft", 67},       {"soft pedal", 67},    {"bend", 128},
                                      {"pitch", 128},     {"pitchbend", 128},    {"pitch bend", 128},
                                      {"pressure", 129},  {"aftertouch", 129},   {"channel pressure", 129}};
  for (const Named& n : k_names)
    if (t == n.name) return n.num;
  std::string_view rest = t;
  while (rest.substr(0, 2) == "cc") rest.remove_prefix(2);
  rest = util::trim_ascii(rest);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || rest.size() > 3) return std::nullopt;
  unsigned v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (v > 119) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

}  // namespace midi_in
