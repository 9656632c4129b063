/*
 * Adds, removes, reorders and restarts the effects in a track's or the master's chain, and
 * describes the first three as catalogue commands. The handlers find their target and device by
 * name or id inside the edit callback, so the lookup and the change see the same project. Reach
 * functions tell beforehand how much of the project a command touches and must stay in step with
 * what its handler does. Moving a plugin in or out of its helper process takes two steps:
 * prepare_restart first, then cmd_fx_bypass_isolate with the state text it returned.
 */
#include "engine/commands/fx_cmds.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/base64/base64.h"
#include "engine/catalog/args.h"
#include "engine/catalog/normalize.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/plugin_states.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/host_seam/plugin_host.h"
#include "engine/model/json_value.h"
#include "engine/model/plugin_state.h"
#include "engine/step_text/step_text.h"
#include "engine/usage/command_use.h"
#include "engine/util/ascii.h"

namespace commands {

namespace s = support;

namespace {

// A JSON number as a chain position: truncated, negative and NaN give 0, huge ones the end.
std::size_t position(double v) {
  // 2.9 gives 2. The comparison is written so that NaN fails it, and the upper limit lies just
  // under 2^64, because converting a larger double to a 64-bit integer is undefined. Callers still
  // limit the result to the length of the chain.
  if (!(v > 0)) return 0;
  if (v >= 1.8e19) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(v);
}

// Target and device of fx_remove and fx_move, looked up inside the edit that changes them.
util::Result<model::Plugin> find_on_target(engine::EngineState& state, const Json& args,
                                           std::string& target) {
  // `target` is handed back because both callers need it again to fetch the chain. The device
  // comes back by value, so it stays usable while the chain changes. It may also be the track's
  // instrument, which is not in the chain; the callers have to handle that case.
  auto t = commands::req_str(args, "target");
  if (!t) return util::fail(t.error());
  target = std::move(*t);
  auto plugin = commands::req_str(args, "plugin");
  if (!plugin) return util::fail(plugin.error());
  return engine::plugin_on(state.project, target, *plugin);
}

}  // namespace

// A sidechain key names a second track, which a reach worked out from "target" alone would miss.
engine::EditReach fx_add_reach(const model::Project& project, const Json& args) {
  if (commands::arg_member(args, "sidechain") != nullptr) return engine::EditReach::everything();
  return engine::reach_of_track_arg(project, args, "target");
}

// The arguments are read before the edit starts, so a malformed call fails without opening one.
// What depends on the project, such as the type, the key source and the chain, is resolved inside.
CmdResult cmd_fx_add(engine::Engine& engine, const Json& args) {
  auto target = commands::req_str(args, "target");
  if (!target) return util::fail(target.error());
  auto type = commands::req_str(args, "type");
  if (!type) return util::fail(type.error());
  auto params = arg_params(args);
  if (!params) return util::fail(params.error());
  const auto key_source = commands::arg_str(args, "sidechain");
  const bool post_fader = commands::arg_bool(args, "post_fader").value_or(false);
  std::optional<double> index;
  // An index that is not a number is treated like a missing one, and the effect goes to the end.
  if (const Json* i = commands::arg_member(args, "index"); i != nullptr && i->is_number())
    index = i->get<double>();

  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto made = engine::builtin_plugin(st, *type, *params);
    if (!made) return util::fail(made.error());
    auto& [device, instrument] = *made;
    if (instrument) {
      return util::fail("'" + device.name +
                        "' is an instrument — use track_set_instrument on an instrument track");
    }
    // A described type whose processor this build lacks would sit on the track and do nothing.
    if (device.kind == model::PluginKind::builtin && dsp::create(device.type) == nullptr) {
      return util::fail("'" + device.name + "' (type " + device.type +
                        ") has no processor in this build yet: added, it would not sound");
    }
    // The key is set while the device is still a local value, so a refused key means that nothing
    // has been inserted.
    if (key_source) {
      auto key = apply_sidechain_key(st.project, device, *target, *key_source, post_fader);
      if (!key) return util::fail(key.error());
      device.sidechain = std::move(*key);
    }
    // The answer has to be built here, because the device is moved into the chain below.
    Json out = model::to_json(device);
    auto chain = engine::chain_of_target(st.project, *target);
    if (!chain) return util::fail(chain.error());
    std::vector<model::Plugin>& list = **chain;
    // In a chain of three, index 1 lands between the first and second effects, and 9 is cut to 3,
    // which appends.
    const std::size_t at = index ? std::min(position(*index), list.size()) : list.size();
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(device));
    return out;
  });
}

// Moving keeps to one chain and captures no plugin states, so the target alone is enough, unlike
// in fx_remove_reach.
engine::EditReach fx_move_reach(const model::Project& project, const Json& args) {
  return engine::reach_of_track_arg(project, args, "target");
}

// cmd_fx_remove captures plugin states across the whole engine state, not just for the target. As
// soon as a track holds a plugin that is not built in, as instrument, MIDI effect or insert, the
// reach therefore has to be everything.
engine::EditReach fx_remove_reach(const model::Project& project, const Json& args) {
  const auto hosted = [](const model::Plugin& p) { return p.kind != model::PluginKind::builtin; };
  for (const model::Track& t : project.tracks) {
    if ((t.instrument && hosted(*t.instrument)) || (t.midi_fx && hosted(*t.midi_fx)) ||
        std::any_of(t.chain.begin(), t.chain.end(), hosted))
      return engine::EditReach::everything();
  }
  return engine::reach_of_track_arg(project, args, "target");
}

CmdResult cmd_fx_remove(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    std::string target;
    auto found = find_on_target(st, args, target);
    if (!found) return util::fail(found.error());
    // Kept as an own value, since its id and name are needed after the chain entry is gone.
    const model::Plugin device = std::move(*found);
    // Captured while the device is still in the project, so its current settings can be part of
    // what is kept. The chain pointer is fetched afterwards and so can't be left stale by anything
    // the capture writes.
    capture_plugin_states(st);
    auto chain = engine::chain_of_target(st.project, target);
    if (!chain) return util::fail(chain.error());
    const auto removed = std::erase_if(**chain, [&](const model::Plugin& p) { return p.id == device.id; });
    // The device was found on the target but not in its chain, which leaves the instrument.
    if (removed == 0) {
      return util::fail(
          "that is the track's instrument, not an insert — replace it with track_set_instrument");
    }
    return Json{{"removed", device.name}};
  });
}

CmdResult cmd_fx_move(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    std::string target;
    auto found = find_on_target(st, args, target);
    if (!found) return util::fail(found.error());
    const model::Plugin device = std::move(*found);
    auto index = commands::req_f64(args, "index");
    if (!index) return util::fail(index.error());
    // The position counts in the chain without the moved device. In A, B, C, moving A to 1 first
    // leaves B, C and then gives B, A, C.
    const std::size_t wanted = position(*index);
    auto chain = engine::chain_of_target(st.project, target);
    if (!chain) return util::fail(chain.error());
    std::vector<model::Plugin>& list = **chain;
    auto it =
        std::find_if(list.begin(), list.end(), [&](const model::Plugin& p) { return p.id == device.id; });
    if (it == list.end()) return util::fail("not an insert");
    // Taken out before the erase, which shifts the later elements and makes `it` invalid.
    model::Plugin moving = std::move(*it);
    list.erase(it);
    // Measured after the erase, so a large index lands exactly at the end of the shortened chain.
    const std::size_t at = std::min(wanted, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
    Json order = Json::array();
    for (const auto& p : list) order.push_back(p.name);
    return Json{{"order", std::move(order)}};
  });
}

// First step of an isolation change: reads the live plugin's settings and has the host prepare a
// second load in the wanted mode. Returns the settings as base64 for cmd_fx_bypass_isolate. It
// returns nothing when no restart applies: the plugin is not found, not external, already in that
// mode or not loaded.
std::optional<std::string> prepare_restart(engine::Engine& engine, std::string_view target,
                                           std::string_view plugin, bool isolate) {
  constexpr std::uint32_t k_load_block = 1024;  // the block every live device is loaded with
  std::shared_ptr<engine::PluginHost> host;
  std::shared_ptr<engine::ExtPlugin> live;
  model::Plugin device;
  double rate = 0;
  {
    // The lock is held just long enough to copy what is needed. Fetching the state and preparing
    // the load happen after it is released, so a slow plugin doesn't hold up the engine; the
    // shared pointers keep the host and the device alive meanwhile.
    const engine::ReadGuard state = engine.read_state();
    util::Result<model::Plugin> found = engine::plugin_on(state->project, target, plugin);
    if (!found || found->kind != model::PluginKind::external || found->isolate == isolate)
      return std::nullopt;
    device = std::move(*found);
    host = state->plugin_host;
    if (auto it = state->ext.find(device.id); it != state->ext.end()) live = it->second;
    rate = state->sample_rate;
  }
  if (!host || !live) return std::nullopt;
  const std::vector<std::uint8_t> bytes = live->get_state();
  host->prepare(device.type, k_load_block, engine::LoadOptions{device.name, isolate}, rate, bytes);
  return base64::encode(bytes);
}

// Runs inside an edit that the caller has opened. "bypass" and "isolate" are each optional, and a
// missing one leaves its setting alone. With both absent and no parameters, it just answers the
// device as it stands.
CmdResult cmd_fx_bypass_isolate(engine::EngineState& st, const std::string& device_id, const Json& args,
                                const std::optional<dsp::ParamMap>& params,
                                const std::optional<std::string>& restart_state) {
  const auto bypass = commands::arg_bool(args, "bypass");
  const auto isolate = commands::arg_bool(args, "isolate");
  model::Plugin* device = engine::plugin_by_id_mut(st, device_id);
  if (device == nullptr) return util::fail("plugin vanished");
  if (bypass) device->bypass = *bypass;
  if (isolate) {
    if (device->kind == model::PluginKind::builtin) {
      return util::fail("'" + device->name + "' is built in; only VST3/AU plugins can be isolated");
    }
    // Asking for the mode that is already set causes no restart and no capture.
    if (device->isolate != *isolate) {
      // The plugin restarts in or out of its helper process; its settings go with it.
      if (restart_state) {
        model::set_plugin_state(st.project, device_id, *restart_state);
      } else {
        // Without a state from prepare_restart, the settings are captured now, before the flag
        // changes.
        capture_plugin_states(st);
      }
      // Looked up again because both branches above can write to the project, after which the old
      // pointer may no longer be valid.
      device = engine::plugin_by_id_mut(st.project, device_id);
      if (device == nullptr) return util::fail("plugin vanished");
      device->isolate = *isolate;
    }
  }
  // Parameters are merged for built-in devices; for hosted plugins they are passed over here
  // without an error.
  if (device->kind == model::PluginKind::builtin && params) {
    if (auto merged = dsp::merge_params(device->type, device->params, *params); !merged) {
      return util::fail(merged.error());
    }
  }
  return model::to_json(*device);
}

// Takes an id and not a pointer: the caller found the device before this edit began, and it may
// have been removed in between. The reference given to `edit` is good only during the call and
// must not be kept.
CmdResult edit_plugin(engine::Engine& engine, const std::string& device_id, const Json& args,
                      const PluginEdit& edit) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Plugin* device = engine::plugin_by_id_mut(st.project, device_id);
    if (device == nullptr) return util::fail("plugin vanished");
    return edit(*device, args);
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string fx_add_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::text_of, step_text::track_label, step_text::params_text;
  // A step line is also written for incomplete arguments, so a missing type shows as "?" instead
  // of failing.
  const std::string* type = text_of(args, "type");
  const std::string params = params_text(args);
  return "Add " + (type != nullptr ? *type : std::string("?")) + " to " +
         track_label(project, arg_or_null(args, "target")) + (params.empty() ? params : ": " + params);
}

std::string fx_remove_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::track_label, step_text::device_label;
  return "Remove " + device_label(project, args, "target", "plugin") + " from " +
         track_label(project, arg_or_null(args, "target"));
}

std::string fx_move_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::number_of, step_text::track_label, step_text::device_label,
      step_text::shortest;
  // Kept as a double: an index past the range of an integer still reads as a number.
  const double slot = std::trunc(number_of(args, "index").value_or(0)) + 1;
  return "Move " + device_label(project, args, "target", "plugin") + " to slot " + shortest(slot) + " on " +
         track_label(project, arg_or_null(args, "target"));
}

// The effect types the description of fx_add lists, in their places there, each with its note.
std::string effect_types() {
  // An entry's `listed` number is its place in the text, and 0 or less leaves it out. The stable
  // sort keeps entries with equal numbers in table order.
  std::vector<const dsp::BuiltinInfo*> listed;
  for (const dsp::BuiltinInfo& entry : dsp::builtins())
    if (entry.listed > 0) listed.push_back(&entry);
  std::stable_sort(listed.begin(), listed.end(), [](const dsp::BuiltinInfo* a, const dsp::BuiltinInfo* b) {
    return a->listed < b->listed;
  });
  std::string text;
  for (const dsp::BuiltinInfo* entry : listed) {
    if (!text.empty()) text += ", ";
    text += entry->name;
    if (!entry->gloss.empty()) text += " (" + std::string(entry->gloss) + ")";
  }
  return text;
}

// A Vocal Tune counts as one added; any other effect by where it comes from.
std::optional<analytics::Feature> fx_add_use(const Json& args) {
  namespace ta = analytics;
  // The order of the tests matters: a Vocal Tune has to be recognised before the general cases,
  // and whatever is neither prefixed nor in the built-in table counts as hosted.
  const std::string type = arg_str(args, "type").value_or("");
  if (auto tune = usage::vocal_tune_added(type)) return tune;
  if (type.starts_with("tmb:")) return ta::Feature{ta::FeatureKind::AddEffect, ta::DeviceSource::Community};
  const bool builtin = dsp::builtin_info(type) != nullptr;
  return ta::Feature{ta::FeatureKind::AddEffect,
                     builtin ? ta::DeviceSource::Builtin : ta::DeviceSource::Hosted};
}

}  // namespace

// The list of types is drawn from the built-in table each time the record is made, so a newly
// listed effect shows up without an edit here. The band names and the effects that accept a
// sidechain are written by hand and need updating with the code they describe.
Command fx_add_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "fx_add",
          "Insert an effect on a track or the master. Built-in types: " + effect_types() +
              ". "
              "plugins_list gives every parameter and range. The "
              "eq has 24 bands named b1…b24 with the properties bN_on, bN_type, bN_freq, bN_gain, bN_q, "
              "bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range and bN_bypass; setting any property of a band "
              "turns it on, and the older hp_/ls_/hs_/lp_ names still work. `type` may instead be a VST3/AU "
              "plugin given by uid or name.",
          props({
              {"target", str(k_track_or_master)},
              {"type", str("Built-in type or plugin uid/name")},
              {"params", object("Initial parameters (built-ins). See plugins_list for names and ranges.")},
              {"index", integer("Position in the chain (default: end)")},
              {"sidechain", str("compressor, buscomp, gate, multiband, pump: track or bus id/name whose "
                                "signal keys this effect (same as calling fx_sidechain afterwards)")},
              {"post_fader", boolean("With sidechain: take the key after the source's fader. Default false "
                                     "(before the fader, so a muted or turned-down source still keys)")},
          }),
          {"target", "type"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_add(e, a); },
      .reach = &fx_add_reach,
      .describe = &fx_add_line,
      .feature = &fx_add_use};
}

// Needs the wider fx_remove_reach; reusing the one for moving would leave out the other tracks
// whose plugin states are captured.
Command fx_remove_record() {
  using namespace schema;
  return {.spec = schema_object("fx_remove", "Remove an effect.",
                                props({{"target", str(k_track_or_master)}, {"plugin", str()}}),
                                {"target", "plugin"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_remove(e, a); },
          .rewrite = &device_keys,
          .reach = &fx_remove_reach,
          .describe = &fx_remove_line};
}

// "index" is required here, whereas fx_add falls back to the end of the chain. The handler
// enforces this too, through req_f64.
Command fx_move_record() {
  using namespace schema;
  return {.spec = schema_object(
              "fx_move", "Reorder an effect within its chain.",
              props({{"target", str(k_track_or_master)}, {"plugin", str()}, {"index", integer()}}),
              {"target", "plugin", "index"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_move(e, a); },
          .reach = &fx_move_reach,
          .describe = &fx_move_line};
}

}  // namespace commands
