#include "engine/midi_in/dispatch.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/catalog.h"
#include "engine/commands/edit.h"
#include "engine/commands/midi_map_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_in/mapping.h"
#include "engine/model/records_codec.h"

namespace midi_in {
namespace {

using commands::CmdResult;
using nlohmann::json;

json map_json(const std::optional<model::MidiMap>& m) {
  return m ? model::codec::to_value(*m) : json(nullptr);
}

std::optional<std::string> str(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool is_master(std::string_view text) {
  if (text.size() != 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "master"[i]) return false;
  }
  return true;
}

CmdResult cmd_learn(engine::Engine& engine, const json& args) {
  bool on = !engine.shared().midi_control.learning();
  if (args.is_object() && args.contains("on")) on = args["on"].is_boolean() && args["on"].get<bool>();
  std::optional<model::MidiMap> target;
  if (on) {
    if (auto param = str(args, "param")) {
      auto track = str(args, "track");
      if (!track) return commands::error("track is required with param");
      if (auto plugin = str(args, "plugin")) {
        target = target_of_command(engine, "fx_set",
                                   json{{"target", *track}, {"plugin", *plugin}, {"params", {{*param, 0}}}});
      } else {
        const std::string key = *param == "arm" ? "armed" : *param == "volume" ? "volume_db" : *param;
        target = target_of_command(engine, "track_set", json{{"track", *track}, {key, 0}});
      }
      if (!target) return commands::error("no control '" + *param + "' on that track or plugin");
    }
  }
  set_learn(engine, on, std::move(target));
  const LearnView v = learn_view(engine);
  return json{{"learning", on}, {"one", v.one_shot}};
}

CmdResult cmd_learn_state(engine::Engine& engine) {
  const LearnView v = learn_view(engine);
  const char* waiting = v.target && !v.hit ? "cc" : v.hit && !v.target ? "control" : "either";
  json move = nullptr;
  if (v.hit) {
    auto name = port_name(v.hit->port);
    move = {{"port", name ? json(*name) : json(nullptr)}, {"ch", v.hit->channel}, {"cc", v.hit->cc}};
  }
  return json{{"learning", v.learning},
              {"waiting_for", waiting},
              {"touched", map_json(v.target)},
              {"move", move},
              {"last", map_json(v.last)}};
}

CmdResult cmd_map_list(engine::Engine& engine) {
  engine::StateGuard state = engine.lock_state();
  const model::Project& p = state->project;
  json rows = json::array();
  for (std::size_t i = 0; i < p.midi_map.size(); ++i) {
    const model::MidiMap& m = p.midi_map[i];
    std::string track = "(deleted track)";
    if (m.track == "master") {
      track = "Master";
    } else if (const model::Track* t = p.track(m.track)) {
      track = t->name;
    }
    json plugin = nullptr;
    if (m.plugin) {
      plugin = "(removed)";
      for (const model::Plugin* d : p.all_plugins()) {
        if (d->id == *m.plugin) {
          plugin = d->name;
          break;
        }
      }
    }
    rows.push_back({{"index", i},
                    {"cc", m.cc},
                    {"ch", m.ch},
                    {"port", m.port ? json(*m.port) : json(nullptr)},
                    {"track", track},
                    {"plugin", plugin},
                    {"param", m.param},
                    {"map", model::codec::to_value(m)}});
  }
  return json{{"mappings", rows}};
}

CmdResult cmd_map_remove(engine::Engine& engine, const json& args) {
  return commands::edit(engine, [&args](engine::EngineState& state) -> CmdResult {
    auto& list = state.project.midi_map;
    const json* index = args.is_object() && args.contains("index") ? &args["index"] : nullptr;
    if (index != nullptr && (index->is_number_unsigned() || (index->is_number_integer() && *index >= 0))) {
      const auto i = index->get<std::uint64_t>();
      if (i >= list.size()) return commands::error("no such mapping");
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (args.is_object() && args.contains("all") && args["all"] == true) {
      list.clear();
    } else if (!args.is_object() || !args.contains("param")) {
      return commands::error("give index (see midi_map_list), a control (track, plugin, param) or all=true");
    } else {
      const std::string param = args["param"].is_string() ? args["param"].get<std::string>() : std::string();
      auto track = str(args, "track");
      if (!track) return commands::error("track is required with param");
      std::string id = "master";
      if (!is_master(*track)) {
        auto resolved = commands::resolve_track(state.project, *track);
        if (!resolved) return commands::error(resolved.error());
        id = *resolved;
      }
      const std::optional<std::string> plugin = str(args, "plugin");
      const std::size_t before = list.size();
      std::erase_if(list, [&](const model::MidiMap& m) {
        return m.track == id && m.plugin == plugin && m.param == param;
      });
      if (list.size() == before) return commands::error("nothing is learned to that control");
    }
    return json{{"mappings", list.size()}};
  });
}

CmdResult cmd_ctl_set(engine::Engine& engine, const json& args) {
  auto num = controller_num(str(args, "controller").value_or(""));
  if (!num) {
    return commands::error("controller: sustain, bend, mod, aftertouch, expression, or \"cc N\" (0-119)");
  }
  std::vector<std::pair<double, double>> points;
  if (args.is_object() && args.contains("points") && args["points"].is_array()) {
    for (const json& item : args["points"]) {
      if (item.is_array() && item.size() >= 2 && item[0].is_number() && item[1].is_number()) {
        points.emplace_back(item[0].get<double>(), item[1].get<double>());
      }
    }
  }
  auto clip = str(args, "clip");
  if (!clip) return commands::error("clip is required");
  return commands::cmd_midi_ctl_set(engine, *clip, *num, points);
}

CmdResult learn_state_cmd(engine::Engine& engine, const json&) { return cmd_learn_state(engine); }

CmdResult map_list_cmd(engine::Engine& engine, const json&) { return cmd_map_list(engine); }

}  // namespace

void on_touched(engine::Engine& engine, std::string_view name, const json& args) {
  if (auto target = target_of_command(engine, name, args)) learn_touch(engine, *target);
}

commands::CommandList command_list() {
  using commands::call;
  return commands::routed(commands::run_of(commands::specs(), "midi_learn", "midi_ctl_set"),
                          {
                              {"midi_learn", &call<&cmd_learn>},
                              {"midi_learn_state", &call<&learn_state_cmd>},
                              {"midi_map_list", &call<&map_list_cmd>},
                              {"midi_map_remove", &call<&cmd_map_remove>},
                              {"midi_map_add", &call<&commands::cmd_midi_map_add>},
                              {"midi_ctl_set", &call<&cmd_ctl_set>},
                          });
}

}  // namespace midi_in
