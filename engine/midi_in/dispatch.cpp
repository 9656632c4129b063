/*
 * Turns the MIDI commands' JSON arguments into calls on the learning, mapping and clip-editing
 * code, and shapes the answers as JSON. Learning goes through set_learn and learn_view, which
 * share the engine's learn state, while the mapping list is read under a read guard and changed
 * inside commands::edit. Bad arguments come back as an error text that tells the caller what to
 * give. command_list at the end ties each handler to its schema and to the line that describes a
 * step.
 */
#include "engine/midi_in/dispatch.h"

#include <nlohmann/json.hpp>

#include "engine/catalog/schema.h"
#include "engine/commands/edit.h"
#include "engine/commands/learn_targets.h"
#include "engine/commands/midi_map_cmds.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/midi_in/learn.h"
#include "engine/midi_in/mapping.h"
#include "engine/model/records_codec.h"
#include "engine/step_text/step_text.h"

namespace commands::midi_in {

using namespace ::midi_in;
namespace {

using commands::CmdResult;
using nlohmann::json;

json map_json(const std::optional<model::MidiMap>& m) {
  return m ? model::codec::to_value(*m) : json(nullptr);
}

// A missing key, a value that is not a string and arguments that are not an object all give none,
// so callers report them alike.
std::optional<std::string> text_arg(const json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Compares without regard to ASCII case: "MASTER" matches, "master " does not, since the length
// must be exactly 6. The length test also keeps the loop inside the text.
bool is_master(std::string_view text) {
  if (text.size() != 6) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "master"[i]) return false;
  }
  return true;
}

// The target is worked out before any learn state changes, so an error return leaves a running
// learn as it was. `param` is looked at only when learning is being switched on.
CmdResult cmd_learn(engine::Engine& engine, const json& args) {
  bool on = !engine.shared().midi_control.learning();
  // A present `on` replaces the toggle, and a value that is not a boolean counts as off.
  if (args.is_object() && args.contains("on")) on = args["on"].is_boolean() && args["on"].get<bool>();
  std::optional<model::MidiMap> target;
  if (on) {
    if (auto param = text_arg(args, "param")) {
      auto track = text_arg(args, "track");
      if (!track) return commands::error("track is required with param");
      if (auto plugin = text_arg(args, "plugin")) {
        // The arguments have the shape of the fx_set command that mapping_command builds, with 0
        // standing where the value goes.
        target = commands::fx_set_target(
            engine, json{{"target", *track}, {"plugin", *plugin}, {"params", {{*param, 0}}}});
      } else {
        // The command's short names differ from the argument names of track_set for two controls:
        // "arm" becomes "armed" and "volume" becomes "volume_db", while "pan", "mute" and "solo"
        // pass through unchanged.
        const std::string key = *param == "arm" ? "armed" : *param == "volume" ? "volume_db" : *param;
        target = commands::track_set_target(engine, json{{"track", *track}, {key, 0}});
      }
      if (!target) return commands::error("no control '" + *param + "' on that track or plugin");
    }
  }
  // Called even when learning is already on, which clears pending halves and replaces an earlier
  // one-shot target.
  set_learn(engine, on, std::move(target));
  const LearnView v = learn_view(engine);
  return json{{"learning", on}, {"one", v.one_shot}};
}

// Works on one copy of the learn state, so the fields of the answer belong to the same moment even
// if a pairing happens meanwhile.
CmdResult cmd_learn_state(engine::Engine& engine) {
  const LearnView v = learn_view(engine);
  // One half present means the other is awaited: a touched control waits for "cc", a moved
  // controller for "control". With neither half present the answer is "either".
  const char* waiting = v.target && !v.hit ? "cc" : v.hit && !v.target ? "control" : "either";
  json move = nullptr;
  if (v.hit) {
    // The port is stored as an id, and an id without a name is reported as null.
    auto name = midi_route::port_name(v.hit->port);
    move = {{"port", name ? json(*name) : json(nullptr)}, {"ch", v.hit->channel}, {"cc", v.hit->cc}};
  }
  return json{{"learning", v.learning},
              {"waiting_for", waiting},
              {"touched", map_json(v.target)},
              {"move", move},
              {"last", map_json(v.last)}};
}

// The read guard is held for the whole loop because the rows are built from references into the
// project.
CmdResult cmd_map_list(engine::Engine& engine) {
  const engine::ReadGuard state = engine.read_state();
  const model::Project& p = state->project;
  json rows = json::array();
  for (std::size_t i = 0; i < p.midi_map.size(); ++i) {
    const model::MidiMap& m = p.midi_map[i];
    // A mapping can outlive its track. The row is still listed under this text, so that it can be
    // seen and removed by its index.
    std::string track = "(deleted track)";
    if (m.track == "master") {
      track = "Master";
    } else if (const model::Track* t = p.track(m.track)) {
      track = t->name;
    }
    json plugin = nullptr;
    if (m.plugin) {
      // Stays when no plugin in the project has the mapping's id. A null plugin, by contrast,
      // means the mapping drives a track control.
      plugin = "(removed)";
      for (const model::Plugin* d : p.all_plugins()) {
        if (d->id == *m.plugin) {
          plugin = d->name;
          break;
        }
      }
    }
    // `index` is the position midi_map_remove takes. Removing a row moves the later ones down by
    // one, so after removing index 1 the old index 2 is 1 and the list should be read again.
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

// Three ways to choose, tried in this order: a usable index, then all=true, then the control named
// by track, plugin and param. The first that applies decides and the others are ignored, so index
// 0 together with all=true removes one mapping.
CmdResult cmd_map_remove(engine::Engine& engine, const json& args) {
  return commands::edit(engine, [&args](engine::EngineState& state) -> CmdResult {
    auto& list = state.project.midi_map;
    const json* index = args.is_object() && args.contains("index") ? &args["index"] : nullptr;
    // JSON parsed from text holds 3 as unsigned, but a value built from a C++ int is signed, so
    // both kinds are accepted. A negative or fractional index does not count as an index and falls
    // through to the next choice.
    if (index != nullptr && (index->is_number_unsigned() || (index->is_number_integer() && *index >= 0))) {
      const auto i = index->get<std::uint64_t>();
      // Must come before the erase: with 3 mappings index 3 is refused, since erasing at end() is
      // undefined.
      if (i >= list.size()) return commands::error("no such mapping");
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (args.is_object() && args.contains("all") && args["all"] == true) {
      list.clear();
    } else if (!args.is_object() || !args.contains("param")) {
      return commands::error("give index (see midi_map_list), a control (track, plugin, param) or all=true");
    } else {
      const std::string param = args["param"].is_string() ? args["param"].get<std::string>() : std::string();
      auto track = text_arg(args, "track");
      if (!track) return commands::error("track is required with param");
      // The master is stored under this fixed id rather than as a track, so it bypasses
      // resolve_track. Other texts, a name or an id, are resolved to the id that mappings hold.
      std::string id = "master";
      if (!is_master(*track)) {
        auto resolved = commands::resolve_track(state.project, *track);
        if (!resolved) return commands::error(resolved.error());
        id = *resolved;
      }
      const std::optional<std::string> plugin = text_arg(args, "plugin");
      const std::size_t before = list.size();
      // Removes all mappings of the control, so two controllers learned to one fader both go. An
      // absent plugin equals only an absent plugin: without the argument, a track's "volume" is
      // matched but not a parameter called "volume" of a plugin on that track.
      std::erase_if(list, [&](const model::MidiMap& m) {
        return m.track == id && m.plugin == plugin && m.param == param;
      });
      // An unchanged size means nothing matched, which is reported instead of passing as a
      // successful removal.
      if (list.size() == before) return commands::error("nothing is learned to that control");
    }
    return json{{"mappings", list.size()}};
  });
}

// Checks the controller first and the clip last, then leaves the edit itself to cmd_midi_ctl_set.
// A missing controller becomes empty text, which controller_num does not recognise, so it gets the
// same error as an unknown name.
CmdResult cmd_ctl_set(engine::Engine& engine, const json& args) {
  // Besides 0 to 119 this can be 128 for bend or 129 for aftertouch, which are reached by name and
  // not by number.
  auto num = controller_num(text_arg(args, "controller").value_or(""));
  if (!num) {
    return commands::error("controller: sustain, bend, mod, aftertouch, expression, or \"cc N\" (0-119)");
  }
  std::vector<std::pair<double, double>> points;
  if (args.is_object() && args.contains("points") && args["points"].is_array()) {
    for (const json& item : args["points"]) {
      // Items that are not a pair of numbers are skipped: [[0, 64], ["a", 1]] passes on the single
      // point (0, 64).
      if (item.is_array() && item.size() == 2 && item[0].is_number() && item[1].is_number()) {
        points.emplace_back(item[0].get<double>(), item[1].get<double>());
      }
    }
  }
  auto clip = text_arg(args, "clip");
  if (!clip) return commands::error("clip is required");
  return commands::cmd_midi_ctl_set(engine, *clip, *num, points);
}

// This wrapper and the next take the arguments they do not use, to give the same signature as the
// other handlers in the table.
CmdResult learn_state_cmd(engine::Engine& engine, const json&) { return cmd_learn_state(engine); }

CmdResult map_list_cmd(engine::Engine& engine, const json&) { return cmd_map_list(engine); }

}  // namespace

// The touch gets the current time as its stamp from learn_touch's default argument, so this should
// be called as the control moves, with no lock held, since a pairing runs a command.
void on_touched(engine::Engine& engine, const model::MidiMap& target) { learn_touch(engine, target); }

namespace {

// The assistant's step lines of the commands below.
std::string midi_learn_line(const commands::Json& args, const model::Project&) {
  using step_text::member;
  const commands::Json* on = member(args, "on");
  // The line is made from the arguments alone, without the engine's state: an explicit false reads
  // as stopping, while a call without `on` reads "MIDI learn" whichever way the toggle goes.
  return on != nullptr && *on == false ? "Stop MIDI learn" : "MIDI learn";
}

std::string midi_ctl_set_line(const commands::Json& args, const model::Project&) {
  using step_text::text_of;
  // Null when there is no such text, so the line falls back to a general wording.
  const std::string* controller = text_of(args, "controller");
  return "Draw " + (controller != nullptr ? *controller : std::string("a controller")) + " in a MIDI clip";
}

}  // namespace

// Each record joins a schema, a handler and a description. The last argument of schema_object is
// true for the two commands that just read state and false for the four that change something.
// Conditions a list of required names cannot express, such as `track` being needed once `param` is
// given, are enforced in the handlers. midi_map_add is also what learn_pair sends when a pair
// completes, so its `map` argument has to keep accepting the form that model::codec::to_value
// produces.
commands::CommandList command_list() {
  using commands::call;
  using commands::schema_object;
  using namespace commands::schema;
  return {
      {.spec = schema_object(
           "midi_learn",
           "MIDI learn: on, the next control moved in Tembrix (a plugin knob, a fader, pan, mute, solo, "
           "record arm) and the next knob/fader/button moved on a MIDI controller, in either order, are "
           "linked; it stays on for more until turned off. Without `on` the command toggles learning. With "
           "`param` (together with `track`, and with `plugin` for a plugin parameter; the track controls are "
           "volume, pan, mute, solo and arm) it learns only that control from the next controller moved and "
           "then stops, which is what the right-click MIDI Learn item does.",
           props({
               {"on", boolean()},
               {"track", str("track id or name, or master")},
               {"plugin", str("plugin id")},
               {"param", str()},
           }),
           {}, false),
       .handler = &call<&cmd_learn>,
       .describe = &midi_learn_line},
      {.spec =
           schema_object("midi_learn_state",
                         "While learning: what is waiting for its other half, and the last control learned.",
                         none(), {}, true),
       .handler = &call<&learn_state_cmd>,
       .describe = [](const commands::Json&, const model::Project&) -> std::string {
         return "Check MIDI learn";
       }},
      {.spec = schema_object("midi_map_list", "Hardware controls learned to this project's controls.", none(),
                             {}, true),
       .handler = &call<&map_list_cmd>,
       .describe = [](const commands::Json&, const model::Project&) -> std::string {
         return "List learned MIDI controls";
       }},
      {.spec = schema_object(
           "midi_map_add", "Link a hardware CC to a control directly (what midi_learn does).",
           props({{"map", object("{port?: input name, ch: 0 any or 1-16, cc: 0-119, track: id or \"master\", "
                                 "plugin?: plugin id, param: volume|pan|mute|solo|arm or the plugin "
                                 "parameter name, min, max, stepped?, log?}")}}),
           {"map"}, false),
       .handler = &call<&commands::cmd_midi_map_add>,
       .describe = [](const commands::Json&, const model::Project&) -> std::string {
         return "Learn a MIDI control";
       }},
      {.spec = schema_object("midi_map_remove",
                             "Forget a learned control: by index (from midi_map_list), by control (track, "
                             "plugin?, param), or all of them.",
                             props({
                                 {"index", integer()},
                                 {"track", str()},
                                 {"plugin", str()},
                                 {"param", str()},
                                 {"all", boolean()},
                             }),
                             {}, false),
       .handler = &call<&cmd_map_remove>,
       .describe = [](const commands::Json&, const model::Project&) -> std::string {
         return "Forget a learned MIDI control";
       }},
      {.spec = schema_object(
           "midi_ctl_set",
           "Replace one controller's moves in a MIDI clip (the sustain pedal, pitch bend, mod wheel or any "
           "CC), as played back with the notes, never on an automation lane. Points are [beats from the clip "
           "start, value]: CC 0-127; bend -1..1 (0 = centre); aftertouch 0-127.",
           props({
               {"clip", str("MIDI clip id")},
               {"controller",
                str("\"sustain\", \"bend\", \"mod\", \"aftertouch\", \"expression\", or \"cc N\"")},
               {"points", with(array("[[beat, value], ...]; empty clears it"), "items",
                               Json{{"type", "array"}, {"items", Json{{"type", "number"}}}})},
           }),
           {"clip", "controller", "points"}, false),
       .handler = &call<&cmd_ctl_set>,
       .describe = &midi_ctl_set_line},
  };
}

}  // namespace commands::midi_in
