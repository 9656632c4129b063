/*
 * Answers the commands that look into a project's devices and the plugin host, and builds the
 * records that register them with their schemas. The device commands take a target and a plugin
 * text and look the device up while the engine state is locked. Slow work such as a restart, a
 * scan or opening a window runs after the lock is released, on a shared pointer taken while it was
 * held. The first step that fails ends a command with its error text. The record functions at the
 * end tie a command's name and arguments to its handler, and some add a step line or a shorter
 * result for the assistant's model.
 */
#include "engine/commands/plugin_inspect.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "engine/catalog/args.h"
#include "engine/catalog/normalize.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/eq_bands_arg.h"
#include "engine/commands/fx_cmds.h"
#include "engine/commands/param_spec_json.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/load_status.h"
#include "engine/model/json_value.h"
#include "engine/step_text/step_text.h"
#include "engine/util/unicode.h"

namespace commands {

namespace s = support;

namespace {

// Target and device texts of the inspection commands, both required.
util::Result<std::pair<std::string, std::string>> target_and_plugin(const Json& args) {
  // The target is checked first, so when both texts are missing the error names the target.
  auto target = commands::req_str(args, "target");
  if (!target) return util::fail(target.error());
  auto plugin = commands::req_str(args, "plugin");
  if (!plugin) return util::fail(plugin.error());
  return std::pair{std::move(*target), std::move(*plugin)};
}

// The instance running under a device id, or null when there is none; callers turn null into their
// own error. The map belongs to the engine state, so the caller must hold the lock, but the
// returned shared pointer keeps the instance alive after the lock is gone.
std::shared_ptr<engine::ExtPlugin> live(const engine::EngineState& state, const std::string& id) {
  auto it = state.ext.find(id);
  return it == state.ext.end() ? nullptr : it->second;
}

// The health word of a hosted instance.
std::string status_word(const std::optional<engine::ExtStatus>& st) {
  // An instance that reports no status at all counts as healthy, the same reading cmd_fx_params
  // gives it.
  return std::string(st ? engine::state_name(st->state) : "ok");
}

}  // namespace

// The device's kind decides the source: a hosted plugin is asked for its live values, while a
// built-in is read from the values stored in the project, set against its parameter table. The
// read guard is held until the answer is built.
CmdResult cmd_fx_params(engine::Engine& engine, const Json& args) {
  auto names = target_and_plugin(args);
  if (!names) return util::fail(names.error());
  const bool all = commands::arg_bool(args, "all").value_or(false);
  const engine::ReadGuard state = engine.read_state();
  auto device = engine::plugin_on(state->project, names->first, names->second);
  if (!device) return util::fail(device.error());
  if (device->kind == model::PluginKind::external) {
    auto inst = live(*state, device->id);
    // A hosted device can stand in the project without a running instance, and then there are no
    // live values to list.
    if (!inst) return util::fail("that plugin is not loaded");
    Json list = Json::array();
    for (const auto& p : inst->params()) list.push_back(ext_param_json(p));
    const auto st = inst->status();
    // A healthy instance answers with a bare array. Any other state wraps the same array in an
    // object with the reason and the remedy, so readers of the result must accept both shapes.
    if (!st || st->state == engine::ExtState::ok) return list;
    return Json{{"status", status_word(st)},
                {"detail", st->detail},
                {"fix", "fx_reload restarts it with its last settings"},
                {"params", std::move(list)}};
  }
  // A device with a view of its own lists what that gives (a Tide: the rows its patch uses,
  // its choices named, its modulation destinations counted as choices); `all` lists every row.
  const dsp::BuiltinInfo* info = dsp::builtin_info(device->type);
  // The type comes from the project's record, so it may name a device the registry does not have.
  if (info == nullptr) return util::fail("unknown builtin");
  // The view returns JSON text, which is parsed into the answer here. `all` is handed on to it, so
  // none of the row filtering below applies to such a device.
  if (info->params_view != nullptr) return Json::parse(info->params_view(device->params, all));
  // An equaliser lists its globals, the bands that are on and the first free band, ready to
  // be set up; `all` lists every row.
  const bool show_all = all || !info->has(dsp::k_bands);
  // A free band is looked for only when rows will be left out. With every row listed the answer is
  // not needed and stays empty.
  const std::optional<int> next_free = show_all ? std::nullopt : dsp::eq::first_free(device->params);
  Json list = Json::array();
  for (std::size_t i = 0; i < info->params.size(); ++i) {
    const dsp::ParamSpec& row = info->params[i];
    // The filter gets the row's index, not its name, so `i` must keep counting through the skipped
    // rows too.
    if (!dsp::eq::row_listed(show_all, next_free, device->params, i)) continue;
    // Only stored values are found here. A row without one is listed at its default: with a
    // default of 1 and nothing stored, both "value" and "default" read 1.
    auto value = device->params.find(row.name);
    list.push_back(Json{{"name", row.name},
                        {"value", value != device->params.end() ? value->second : row.default_value},
                        {"min", row.min},
                        {"max", row.max},
                        {"default", row.default_value},
                        {"unit", row.unit},
                        {"text", row.help}});
  }
  return list;
}

// Works in three steps: the device is found under the read lock, restarted with no lock held, and
// announced under the writing lock. The shared pointer keeps the instance alive through the
// restart even if the project drops the device meanwhile.
CmdResult cmd_fx_reload(engine::Engine& engine, const Json& args) {
  auto names = target_and_plugin(args);
  if (!names) return util::fail(names.error());
  model::Plugin device;
  std::shared_ptr<engine::ExtPlugin> inst;
  {
    const engine::ReadGuard state = engine.read_state();
    auto found = engine::plugin_on(state->project, names->first, names->second);
    if (!found) return util::fail(found.error());
    // Moved out of the lookup's result, because the name and the record are still needed after
    // this block has released the lock.
    device = std::move(*found);
    // Tested before the instance lookup, since a built-in has no hosted instance and would
    // otherwise get the "not loaded" text.
    if (device.kind == model::PluginKind::builtin) {
      return util::fail("'" + device.name +
                        "' is built in and cannot crash on its own; fx_reload is for VST3/AU plugins");
    }
    inst = live(*state, device.id);
    if (!inst) {
      return util::fail("'" + device.name +
                        "' is not loaded (not installed, or the plugin host is unavailable)");
    }
  }
  // A restart can take seconds (a helper process starting over), so the lock is not held.
  const std::string was = status_word(inst->status());
  // A failed restart returns here, before the generation is raised, so the listener is not called
  // for it.
  if (auto reloaded = inst->reload(); !reloaded) {
    return util::fail("could not reload '" + device.name + "': " + reloaded.error());
  }
  // An instance without a status is reported with a default-built one, so the report below has a
  // status to work from in either case.
  const engine::ExtStatus now = inst->status().value_or(engine::ExtStatus{});
  {
    // Nothing in the project changed, but the views show the plugin's health: one more
    // generation makes them read it again.
    engine::StateGuard state = engine.lock_state();
    // The count is changed in place, which is why this block takes the writing guard and not the
    // read guard used for the lookup.
    ++state->plans;
    // Called while the guard is still held, so the listener is given the state together with the
    // raised count.
    engine.notify_listener(*state);
  }
  // The shared health report is the base of the answer; the two fields added below tell what was
  // restarted and its state before that.
  Json out = plugins::host_report(device, now);
  out["reloaded"] = device.name;
  out["was"] = was;
  return out;
}

// Only the lookup runs under the lock. The device record and the shared instance are carried out
// of the block for the call that opens the window.
CmdResult cmd_fx_open_editor(engine::Engine& engine, const Json& args) {
  auto names = target_and_plugin(args);
  if (!names) return util::fail(names.error());
  // A result must hold something from the start, so it begins as an empty failure. The lookup
  // replaces it before it is read.
  util::Result<model::Plugin> device = util::fail("");
  std::shared_ptr<engine::ExtPlugin> inst;
  {
    const engine::ReadGuard state = engine.read_state();
    device = engine::plugin_on(state->project, names->first, names->second);
    if (!device) return util::fail(device.error());
    inst = live(*state, device->id);
  }
  if (!inst) {
    return util::fail(
        "built-in effects are edited in the inspector; only VST3/AU plugins have their own window");
  }
  // Outside the engine lock: an in-process plugin opens its window on the main thread.
  // Whether a window came up is the plugin's business; asking for it is the answer.
  inst->show_editor(device->name);
  return Json{{"opened", device->name}};
}

namespace {

// What a band added changes: the eq on the target's track.
engine::EditReach eq_band_add_reach(const model::Project& project, const Json& args) {
  // Passes on the name of the argument that holds the track, the same "target" the handler
  // requires.
  return engine::reach_of_track_arg(project, args, "target");
}

}  // namespace

// The target is checked before the edit begins, so a call without one never starts an edit. The
// rest runs inside the lambda on the state the edit hands it.
CmdResult cmd_eq_band_add(engine::Engine& engine, const Json& args) {
  auto target = commands::req_str(args, "target");
  if (!target) return util::fail(target.error());
  // Without the argument the text "eq" goes through the same lookup as an id, type or name given
  // by the caller.
  const std::string plugin = commands::arg_str(args, "plugin").value_or("eq");
  // The eq is found and changed in one edit, so it cannot go between the two.
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    util::Result<model::Plugin> found = engine::plugin_on(st, *target, plugin);
    if (!found) return util::fail(found.error());
    // The lookup can return any device on the target, so both halves are needed: a hosted plugin
    // fails the first, and a built-in without bands fails the second.
    if (found->kind != model::PluginKind::builtin || !dsp::builtin_has(found->type, dsp::k_bands)) {
      return util::fail("'" + found->name + "' is not the built-in eq — add one with fx_add type=eq");
    }
    // The lookup result is a separate value, so a band written to it would not reach the project.
    // The record to change is fetched again by its id.
    model::Plugin* device = engine::plugin_by_id_mut(st, found->id);
    if (device == nullptr) return util::fail("plugin vanished");
    // Receives the whole argument object and not only the band settings, and its result becomes
    // the result of the edit.
    return eq_bands_arg(*device, args);
  });
}

// Either argument turns the plain scan into a rescan. With neither, scan() runs; otherwise
// rescan() gets the flag and the file name text, and a missing text is passed as nullopt.
CmdResult cmd_plugins_scan(engine::Engine& engine, const Json& args) {
  const bool retry_failed = commands::arg_bool(args, "retry_failed").value_or(false);
  // Must stay alive through the whole call, because rescan() receives only a view of its
  // characters.
  const auto retry = commands::arg_str(args, "retry");
  std::shared_ptr<engine::PluginHost> host;
  {
    const engine::ReadGuard state = engine.read_state();
    // Copying the shared pointer keeps the host alive after the guard ends, which the long scan
    // below depends on.
    host = state->plugin_host;
  }
  if (!host) return util::fail("third-party plugin hosting is not available in this build");
  // A scan loads every plugin file once and can take minutes: the lock stays free meanwhile.
  auto found =
      !retry && !retry_failed
          ? host->scan()
          : host->rescan(retry_failed, retry ? std::optional<std::string_view>(*retry) : std::nullopt);
  if (!found) return util::fail(found.error());
  const auto instruments =
      std::count_if(found->begin(), found->end(), [](const auto& p) { return p.is_instrument; });
  // Asked after the scan and not before it, so that the report can take in what the scan has just
  // found.
  const Json report = host->status();
  // The host lists the plugin files that crashed or hung while scanned under "fail".
  std::size_t failed = 0;
  // A report of another shape leaves the count at zero, so an unexpected status does not turn a
  // finished scan into an error.
  if (report.is_object()) {
    auto list = report.find("fail");
    if (list != report.end() && list->is_array()) failed = list->size();
  }
  // Instruments are part of the found plugins, not added to them: 40 plugins with 12 instruments
  // among them give found 40 and instruments 12. The failed files are counted apart.
  return Json{{"found", found->size()}, {"instruments", instruments}, {"failed", failed}};
}

namespace {

// Compares two yes-or-no answers. For an instrument, "instrument" gives true == true and passes,
// while "effect" gives false == true and is dropped. Without a kind everything passes.
bool kind_passes(const std::optional<std::string>& kind, bool instrument) {
  return !kind || (*kind == "instrument") == instrument;
}

}  // namespace

// Lowers the two names on each call but leaves the query as it is. A query of "Reverb" would
// therefore find nothing, as no lowered name holds a capital R.
bool text_match(std::string_view a, std::string_view b, std::string_view query) {
  return util::unicode_lower(a).find(query) != std::string::npos ||
         util::unicode_lower(b).find(query) != std::string::npos;
}

bool builtin_matches(const dsp::BuiltinInfo& info, const std::optional<std::string>& query,
                     const std::optional<std::string>& kind) {
  // The word "builtin" takes the place a vendor has for scanned plugins, so the query "built"
  // passes every built-in. The type id is tried separately, with an empty partner that adds no
  // hits of its own unless the query is empty.
  const bool hit = !query || text_match(info.display, "builtin", *query) || text_match(info.name, "", *query);
  return hit && kind_passes(kind, info.instrument);
}

// The iterator moves on before a plugin is tested, so the next call resumes just after the last
// hit. The pointer refers into the caller's vector, which must stay alive and unchanged while it
// is used.
const host::PluginInfo* next_matching_plugin(ScannedIt& at, ScannedIt end,
                                             const std::optional<std::string>& query,
                                             const std::optional<std::string>& kind) {
  while (at != end) {
    const host::PluginInfo& p = *at++;
    if ((!query || text_match(p.name, p.vendor, *query)) && kind_passes(kind, p.is_instrument)) return &p;
  }
  return nullptr;
}

Json ext_param_json(const engine::ExtParam& param) {
  // A NaN or infinity stored as a JSON number would still test as a number in memory and turn into
  // null only when written out. Making it null here gives both kinds of reader the same answer.
  const auto number = [](double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); };
  // The fixed range of 0 to 1 is also what short_param looks for when it decides to add the
  // plugin's display text.
  return Json{{"name", param.name}, {"value", number(param.value)},           {"min", 0.0},
              {"max", 1.0},         {"default", number(param.default_value)}, {"unit", param.label},
              {"text", param.text}};
}

// Built-ins come first, in registry order and without the engine lock, which is taken only for the
// scanned plugins. A missing plugin host is no error here: the built-ins are then the whole
// answer.
CmdResult cmd_plugins_list(engine::Engine& engine, const Json& args) {
  const auto arg_query = commands::arg_str(args, "query");
  // Lowered once, as every name is compared with it.
  const std::optional<std::string> query =
      arg_query ? std::optional<std::string>(util::unicode_lower(*arg_query)) : std::nullopt;
  const auto kind = commands::arg_str(args, "kind");
  Json out = Json::array();
  for (const auto& info : dsp::builtins()) {
    if (!builtin_matches(info, query, kind)) continue;
    std::size_t rows = info.params.size();
    // A listed_rows of zero sets no limit. The smaller number wins, so the loop cannot run past
    // the table: a limit of 30 gives 30 rows from 100, but 20 from a table of 20.
    if (info.listed_rows > 0) rows = std::min(rows, info.listed_rows);
    Json params = Json::array();
    for (std::size_t i = 0; i < rows; ++i) params.push_back(dsp::param_spec_json(info.params[i]));
    // A built-in's type name serves as its uid, in the field where scanned plugins carry the uid
    // from the host.
    out.push_back(Json{{"uid", info.name},
                       {"name", info.display},
                       {"vendor", "Tembrix"},
                       {"format", "builtin"},
                       {"is_instrument", info.instrument},
                       {"category", info.instrument ? "instrument" : "effect"},
                       {"params", std::move(params)}});
  }
  const engine::ReadGuard state = engine.read_state();
  if (!state->plugin_host) return out;
  // Kept in a local until the loop ends, because `at` and the pointers it yields refer into this
  // vector.
  const std::vector<host::PluginInfo> scanned = state->plugin_host->list();
  ScannedIt at = scanned.begin();
  // The loop has no step of its own: each call moves `at` past the plugin it returns, and null
  // ends it.
  while (const host::PluginInfo* found = next_matching_plugin(at, scanned.end(), query, kind)) {
    const host::PluginInfo& p = *found;
    out.push_back(Json{{"uid", p.uid},
                       {"name", p.name},
                       {"vendor", p.vendor},
                       {"format", p.format},
                       {"category", p.category},
                       {"is_instrument", p.is_instrument},
                       {"inputs", p.num_inputs},
                       {"outputs", p.num_outputs},
                       {"path", p.path},
                       {"version", p.version}});
  }
  return out;
}

namespace {

// What the assistant's model reads of a parameter: its value with its unit or text.
std::string short_param(const Json& param) {
  // By default dump() throws on text that is not valid UTF-8; the replace handler puts a
  // substitute character in its place. A parameter without a value reads "null".
  const std::string v =
      param.contains("value") ? param["value"].dump(-1, ' ', false, Json::error_handler_t::replace) : "null";
  // A missing field and one that is not a string both come back empty, so the tests below need no
  // checks of their own.
  const auto text_of = [&](const char* key) {
    auto it = param.find(key);
    return it != param.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const std::string u = text_of("unit");
  const std::string t = text_of("text");
  // "bool" and "enum" are marker words, not units, so they are handled before the general unit
  // rule. Otherwise a switch would read "1 bool". A missing or non-numeric value reads "off".
  if (u == "bool") {
    auto value = param.find("value");
    return value != param.end() && value->is_number() && value->get<double>() > 0.5 ? "on" : "off";
  }
  if (u == "enum") return v + " (" + t + ")";
  // A value of -6 with the unit "dB" reads "-6 dB".
  if (!u.empty()) return v + " " + u;
  const auto is = [&](const char* key, double want) {
    auto it = param.find(key);
    return it != param.end() && it->is_number() && it->get<double>() == want;
  };
  // Reached only without a unit. With a range of 0 to 1 and a default, 0.5 shown as "12kHz" reads
  // "0.5 (shows 12kHz)". A text with a space in it is left out, as the same field holds help text
  // on built-in rows.
  if (!t.empty() && is("max", 1) && is("min", 0) && param.contains("default") &&
      t.find(' ') == std::string::npos)
    return v + " (shows " + t + ")";
  return v;
}

// The assistant's model reads a parameter list as one short text per name.
void fx_params_for_model(Json& result) {
  // The object given for a hosted plugin in trouble is left alone, so the model still sees its
  // status, detail and remedy.
  if (!result.is_array()) return;
  // Keyed by name, so of several parameters with the same name the last one in the list stands.
  Json params = Json::object();
  for (const Json& param : result)
    if (param.is_object() && param.contains("name") && param["name"].is_string())
      params[param["name"].get<std::string>()] = short_param(param);
  // Replaced only now, since the loop above was still reading the old array out of `result`.
  result = {{"params", std::move(params)},
            {"note", "set with fx_set using these names; values are clamped to each parameter's range"}};
}

// The assistant's step lines of the commands below.
std::string fx_params_line(const Json& args, const model::Project& project) {
  using step_text::arg_or_null, step_text::track_label, step_text::device_label;
  return "Read " + device_label(project, args, "target", "plugin") + " settings on " +
         track_label(project, arg_or_null(args, "target"));
}

std::string fx_open_editor_line(const Json& args, const model::Project& project) {
  using step_text::device_label;
  return "Open " + device_label(project, args, "target", "plugin") + " window";
}

std::string plugins_list_line(const Json& args, const model::Project&) {
  using step_text::text_of;
  // Null when the arguments hold no query text, and the line then ends after "plugins". A query of
  // "reverb" is appended in quotes.
  const std::string* query = text_of(args, "query");
  return "Look up plugins" + (query != nullptr ? " \"" + *query + "\"" : std::string());
}

}  // namespace

Command plugins_scan_record() {
  using namespace schema;
  // The empty braces after the properties are the list of required arguments; cmd_plugins_scan has
  // a default for both. The handler's middle argument stays unnamed because the command does not
  // use it.
  return {
      .spec = schema_object(
          "plugins_scan",
          "Scan the system for VST3 and AU plugins. Slow the first time; the results are cached. Scanning "
          "can make some plugins open windows of their own, so run it only when the user asks. Files that "
          "crashed or hung in an earlier scan are skipped unless retry_failed=true (all of them) or "
          "retry=<part of the file name> (just those).",
          props({
              {"retry_failed", boolean("Also try every file recorded as failed")},
              {"retry", str("Try again only failed files whose name contains this")},
          }),
          {}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_plugins_scan(e, a); },
      .describe = [](const Json&, const model::Project&) -> std::string { return "Scan plugins"; }};
}

Command plugins_list_record() {
  using namespace schema;
  // The schema offers two kinds, while kind_passes treats any word other than "instrument" as the
  // effect side.
  return {
      .spec = schema_object("plugins_list",
                            "List available effects and instruments: built-ins with their parameter ranges, "
                            "plus scanned VST3/AU.",
                            props({
                                {"query", str("Filter by name/vendor")},
                                {"kind", with(str("Only instruments or only effects"), "enum",
                                              Json::array({"instrument", "effect"}))},
                            }),
                            {}, true),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_plugins_list(e, a); },
      .describe = &plugins_list_line};
}

Command fx_params_record() {
  using namespace schema;
  // The band and row counts in this text are written by hand, not taken from the registry, so a
  // change to those parameter tables has to be repeated here.
  return {.spec = schema_object(
              "fx_params",
              "List an effect's parameters with current values and ranges. For the built-in eq it lists the "
              "global parameters, every band that is on and the next free band; all=true lists all 24 bands. "
              "For the tide synth it lists what the patch uses (sections that are on, envelopes and LFOs "
              "that modulate something, matrix rows in use and the next free one); all=true lists all 495.",
              props({
                  {"target", str(k_track_or_master)},
                  {"plugin", str("Plugin id, type or name")},
                  {"all", boolean("eq / tide: include everything that is off or unused")},
              }),
              {"target", "plugin"}, true),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_params(e, a); },
          .aliases = {"fx_get"},
          .rewrite = &device_keys,
          .describe = &fx_params_line,
          .for_model = &fx_params_for_model};
}

Command eq_band_add_record() {
  using namespace schema;
  // The ranges and defaults below are only words for the caller. The arguments reach eq_bands_arg
  // as they came, so changes to its limits must be repeated in these texts.
  return {
      .spec = schema_object(
          "eq_band_add",
          "Add a band to a built-in eq without hunting for a free slot: turns on the first unused band (of "
          "24) with these settings and returns its number N, after which it is edited with fx_set as "
          "bN_freq, bN_gain, bN_q, bN_type, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range, bN_bypass, and "
          "removed with bN_on = 0. A dynamic band's gain moves with the level inside it: set it up by giving "
          "dyn_range (negative turns down when loud, e.g. to tame harshness only where it occurs; positive "
          "turns up) and dyn_thresh.",
          props({
              {"target", str(k_track_or_master)},
              {"plugin", str("Which eq, by plugin id (default: the first eq on the target)")},
              {"freq", num("Hz, 10–30000")},
              {"type", with_enum(str("Default bell. low_cut = high-pass, high_cut = low-pass"),
                                 {"bell", "low_shelf", "high_shelf", "low_cut", "high_cut", "notch",
                                  "band_pass", "tilt"})},
              {"gain", num("dB, -30…30 (bell, shelves, tilt). Default 0")},
              {"q", num("0.05–40. Default 1 for bells, 0.71 for shelves and cuts")},
              {"slope", num("Cuts only, dB/oct: 6, 12, 18, 24, 36, 48, 72 or 96. Default 12")},
              {"place", with_enum(str("Which part of the stereo signal the band works on. Default stereo"),
                                  {"stereo", "left", "right", "mid", "side"})},
              {"dyn_range", num("dB, -30…30. 0 (default) = ordinary static band")},
              {"dyn_thresh", num("dB, -90…0: level in the band where the gain starts to move. Default -30")},
          }),
          {"target", "freq"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_eq_band_add(e, a); },
      .reach = &eq_band_add_reach};
}

Command fx_open_editor_record() {
  using namespace schema;
  // Both arguments are listed as required because target_and_plugin fails without either.
  return {
      .spec = schema_object("fx_open_editor",
                            "Open a VST3/AU plugin's own window (\"open the synth\", \"show me the "
                            "compressor\"). plugin \"instrument\" is the track's instrument. Built-in "
                            "devices have no window of their own; they are edited in the app's inspector.",
                            props({{"target", str(k_track_or_master)}, {"plugin", str()}}),
                            {"target", "plugin"}, true),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_open_editor(e, a); },
      .describe = &fx_open_editor_line};
}

Command fx_reload_record() {
  using namespace schema;
  // "Not an undo step" holds because cmd_fx_reload raises a counter and calls the listener but
  // edits nothing in the project.
  return {
      .spec = schema_object("fx_reload",
                            "Restart a VST3/AU plugin that has crashed, stopped answering, or was held back "
                            "for crashing on load, and restore the last settings the app has for it. While a "
                            "plugin is down its track keeps playing without it (an instrument is silent). "
                            "project_get and fx_status show which plugins need this. Not an undo step.",
                            props({{"target", str(k_track_or_master)},
                                   {"plugin", str("Plugin id, type or name on that target")}}),
                            {"target", "plugin"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_reload(e, a); }};
}

Command fx_status_record() {
  using namespace schema;
  // Unlike fx_reload, nothing is required here, since a call without arguments is a valid question
  // about the whole project.
  return {
      .spec = schema_object(
          "fx_status",
          "Health of VST3/AU plugins: status (ok, crashed, unresponsive, held), why, whether each runs "
          "isolated in its own process, crashes this session and audio blocks dropped for answering late. "
          "Give target and plugin for one plugin, or neither for every hosted plugin in the project.",
          props({{"target", str(k_track_or_master)},
                 {"plugin", str("Plugin id, type or name on that target")}}),
          {}, true),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_status(e, a); }};
}

}  // namespace commands
