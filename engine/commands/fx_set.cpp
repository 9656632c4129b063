/*
 * Carries out one fx_set call as a single edit, with only the restart preparation done ahead of
 * it. For a built-in device the parameters are read through its type's rows and handed on to the
 * device change. For a hosted plugin, texts first become 0..1 numbers through the running plugin,
 * the numbers are set on it live, and the automation step follows. Both paths end in
 * cmd_fx_bypass_isolate, whose result is the command's result. fx_set_record joins the handler
 * with the functions for schema, learning, reach and the step line.
 */
#include "engine/commands/fx_set.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/catalog/args.h"
#include "engine/catalog/normalize.h"
#include "engine/catalog/schema.h"
#include "engine/commands/automation_follow.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/fx_cmds.h"
#include "engine/commands/learn_targets.h"
#include "engine/engine/engine.h"
#include "engine/step_text/step_text.h"
#include "engine/util/unicode.h"

namespace commands {

namespace s = support;

namespace {

// A built-in device reads texts through its own rows where its row says so (Videz), every other
// device through the families' words (a hosted plugin's texts are the plugin's to read, first,
// below).
util::Result<std::optional<dsp::ParamMap>> read_params(const model::Plugin& device, const Json& args) {
  // For a hosted plugin the args arrive here after read_hosted_texts, so texts the plugin
  // understood are already numbers.
  if (device.kind == model::PluginKind::builtin) return device_params(device.type, args);
  return arg_params(args);
}

// The hosted plugin's parameter a name given by the caller means: the first whose name is the
// same ignoring case (any script's letters, as automation reads them).
std::vector<engine::ExtParam>::const_iterator hosted_param(const std::vector<engine::ExtParam>& list,
                                                           std::string_view name) {
  // The wanted name is lowered once and each list name as it is compared, so "CUTOFF" finds
  // "Cutoff". The iterator belongs to the caller's list, which must outlive it; list.end() means
  // no such name.
  const std::string wanted = util::unicode_lower(name);
  return std::find_if(list.begin(), list.end(),
                      [&](const engine::ExtParam& e) { return util::unicode_lower(e.name) == wanted; });
}

// A running hosted plugin takes the (0..1) values at once, each matched by name ignoring case.
util::Status set_live_params(engine::EngineState& state, const model::Plugin& device,
                             const dsp::ParamMap& params) {
  auto it = state.ext.find(device.id);
  // With no running instance there is nothing to set, and that counts as success: the rest of the
  // edit, such as bypass, still goes ahead.
  if (it == state.ext.end() || !it->second) return {};
  const std::vector<engine::ExtParam> list = it->second->params();
  for (const auto& [name, value] : params) {
    const auto p = hosted_param(list, name);
    if (p == list.end())
      return util::fail("'" + device.name + "' has no parameter '" + name + "' — see fx_params");
    // Out-of-range numbers are pulled to the nearest end instead of refused: 1.4 is set as 1.0.
    it->second->set_param(p->index, s::clamp(value, 0.0, 1.0));
  }
  return {};
}

// A running hosted plugin reads a value given as text ("-18 dB", "Dark") itself: each text
// becomes the 0..1 value the plugin reads in it, its parameter found by name as for numbers.
util::Result<Json> read_hosted_texts(engine::EngineState& state, const model::Plugin& device,
                                     const Json& args) {
  const auto given = args.find("params");
  if (given == args.end() || !given->is_object()) return args;
  // Without any text value the args go back unchanged, before the plugin is looked up. Numbers
  // alone therefore do not need a running plugin at this step.
  if (std::none_of(given->begin(), given->end(), [](const Json& v) { return v.is_string(); })) return args;
  auto it = state.ext.find(device.id);
  // The loop walks `args` and writes into this copy, so replacing a value does not disturb the
  // iteration.
  Json out = args;
  std::vector<engine::ExtParam> list;
  if (it != state.ext.end() && it->second) list = it->second->params();
  for (const auto& [name, value] : given->items()) {
    if (!value.is_string()) continue;
    const std::string& text = value.get_ref<const std::string&>();
    // Only the plugin can say what its texts mean, so a text for a plugin that is not running is
    // an error, while numbers in the same position pass.
    if (it == state.ext.end() || !it->second)
      return util::fail("'" + device.name + "' is not running, so it cannot read '" + text +
                        "': reload it, or give a value from 0 to 1");
    const auto p = hosted_param(list, name);
    if (p == list.end())
      return util::fail("'" + device.name + "' has no parameter '" + name + "' — see fx_params");
    const std::optional<double> v = it->second->value_for_text(p->index, text);
    if (!v) return util::fail("'" + device.name + "' cannot read '" + text + "' as a value of " + p->name);
    // The number takes the text's place under the name the caller used, so arg_params and
    // set_live_params then treat it like any number given directly. If the plugin reads "Dark" as
    // 0.25, the params hold 0.25.
    out["params"][name] = *v;
  }
  return out;
}

}  // namespace

engine::EditReach fx_set_reach(const model::Project& project, const Json& args) {
  return engine::reach_of_track_arg(project, args, "target");
}

CmdResult cmd_fx_set(engine::Engine& engine, const Json& args) {
  auto target = commands::req_str(args, "target");
  if (!target) return util::fail(target.error());
  auto plugin = commands::req_str(args, "plugin");
  if (!plugin) return util::fail(plugin.error());
  // Stays empty when the call does not mention isolation; prepare_restart is then not called at
  // all.
  const std::optional<bool> isolate = commands::arg_bool(args, "isolate");
  // This has to come before the edit below, which holds the engine lock while its function runs;
  // loading a plugin under that lock could block on the main thread.
  const std::optional<std::string> restart_state =
      isolate ? prepare_restart(engine, *target, *plugin, *isolate) : std::nullopt;
  // The device is found and changed in one edit, so it cannot go between the two.
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    // The device is taken as a copy, so the steps below work from its state at lookup and reach
    // the live plugin and the project's device through device.id, not through this object.
    util::Result<model::Plugin> found = engine::plugin_on(state, *target, *plugin);
    if (!found) return util::fail(found.error());
    const model::Plugin device = std::move(*found);
    // Only hosted plugins get their texts translated here; a built-in device's texts stay in place
    // for device_params to read.
    util::Result<Json> read_args = device.kind == model::PluginKind::external
                                       ? read_hosted_texts(state, device, args)
                                       : util::Result<Json>(args);
    if (!read_args) return util::fail(read_args.error());
    auto params = read_params(device, *read_args);
    if (!params) return util::fail(params.error());
    if (device.kind == model::PluginKind::external) {
      // An empty optional means the call named no parameters, as with a plain bypass; the live
      // plugin is then left alone.
      if (*params) {
        if (auto set = set_live_params(state, device, **params); !set) return util::fail(set.error());
      }
      // Comes after the live values were accepted, so a name the plugin does not have ends the
      // edit before this step is reached. It gets the optional itself and is called without
      // parameters too.
      write_live_param_automation(engine, state, *target, device, *params);
    }
    // Takes the caller's own args, since bypass and isolate are read from there; the translated
    // parameter values travel separately in `params`.
    return cmd_fx_bypass_isolate(state, device.id, args, *params, restart_state);
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string fx_set_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::track_label, step_text::device_label,
      step_text::params_text;
  // Collects the parts in a fixed order, bypass first and parameters second, and joins them with
  // commas. A call with bypass false and parameters reads "<device> on <track>: enable,
  // <parameters>". Isolation alone adds no part, so such a line ends in "no change".
  std::vector<std::string> changes;
  // A bypass that is missing or not a boolean is left out of the line instead of being read as
  // false.
  if (const Json* b = member(args, "bypass"); b != nullptr && b->is_boolean())
    changes.push_back(*b == true ? "bypass" : "enable");
  if (std::string params = params_text(args); !params.empty()) changes.push_back(std::move(params));
  std::string line = device_label(project, args, "target", "plugin") + " on " +
                     track_label(project, arg_or_null(args, "target")) + ": ";
  if (changes.empty()) return line + "no change";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
  return line;
}

}  // namespace

Command fx_set_record() {
  using namespace schema;
  // The two required names match the req_str checks in cmd_fx_set. The handler drops the command
  // name it is given, because this record serves one command only.
  return {.spec = schema_object(
              "fx_set",
              "Change an effect's parameters and/or bypass. Built-ins take real units (dB, Hz, ms). VST3/AU "
              "parameters are addressed by name with a normalised 0–1 value (see fx_params).",
              props({
                  {"target", str(k_track_or_master)},
                  {"plugin", str("Plugin id, type or name on that target")},
                  {"params", object("name → value")},
                  {"bypass", boolean()},
                  {"isolate",
                   boolean("VST3/AU only. true (default) runs the plugin in its own process so a crash "
                           "cannot stop the session; false runs it inside the app for the lowest overhead. "
                           "Changing it restarts the plugin with its settings kept.")},
              }),
              {"target", "plugin"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_set(e, a); },
          .rewrite = &device_keys,
          .learn = &fx_set_target,
          .reach = &fx_set_reach,
          .describe = &fx_set_line};
}

}  // namespace commands
