/*
 * Takes a command name with JSON arguments and finds the handler that answers it. A call first
 * passes the normaliser, which may rewrite it, then the installed modules, then the table of core
 * names, and last the fallback routes chosen by prefix or name. Modules, routes and the normaliser
 * sit in process-wide atomic slots that new_engine fills, so engines in one process share them.
 * dispatch answers with JSON and dispatch_text with text; both follow the same order and turn
 * library exceptions into error answers.
 */
#include "engine/commands/dispatcher.h"

#include <array>
#include <atomic>
#include <exception>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/catalog/catalog.h"
#include "engine/commands/automation_cmds.h"
#include "engine/commands/analysis_cmds.h"
#include "engine/commands/audio_quantize.h"
#include "engine/commands/audio_tune.h"
#include "engine/commands/clip_cmds.h"
#include "engine/commands/clip_reverse_denoise.h"
#include "engine/commands/core_handlers.h"
#include "engine/commands/duck.h"
#include "engine/commands/even_out.h"
#include "engine/commands/fx_cmds.h"
#include "engine/commands/fx_set.h"
#include "engine/commands/midi_clip_cmds.h"
#include "engine/commands/overview_cmd.h"
#include "engine/commands/phase_cmd.h"
#include "engine/commands/mix_cmds.h"
#include "engine/commands/plugdrive_cmds.h"
#include "engine/commands/plugin_inspect.h"
#include "engine/commands/project_get_text.h"
#include "engine/commands/record_live_cmd.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/commands/crossfade_cmd.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/commands/strip_silence.h"
#include "engine/commands/takes_cmds.h"
#include "engine/commands/tempo_cmds.h"
#include "engine/dsp/videz/legacy.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/commands/track_clone.h"
#include "engine/commands/track_cmds.h"
#include "engine/engine/engine.h"
#include "engine/engine/load_status.h"

namespace commands {

namespace {

// One slot per enum value, null until something is installed. The atomics let a slot be read by
// one thread while another installs into it.
std::array<std::atomic<ModuleFn>, static_cast<std::size_t>(Module::count)> g_modules{};
std::array<std::atomic<RouteFn>, static_cast<std::size_t>(Route::count)> g_routes{};
std::atomic<Normalizer> g_normalizer{nullptr};

// Returns null for a route that nobody has installed, so callers must test the result. The acquire
// load pairs with the release store in install_route.
RouteFn route(Route r) { return g_routes[static_cast<std::size_t>(r)].load(std::memory_order_acquire); }

using CoreFn = CmdResult (*)(engine::Engine& engine, std::string_view name, const Json& args);

// Declared ahead because the table below refers to it, while its body needs unknown, which comes
// after the table.
CmdResult export_command(engine::Engine& e, std::string_view name, const Json& a);

// The core names. Rows are looked up by exact name; their order means nothing.
const std::unordered_map<std::string_view, CoreFn>& core_table() {
  // Built once, on the first call, and only read afterwards. The keys are views of string
  // literals, which live as long as the program. The lambdas adapt handlers that don't take the
  // command name; functions that already have the full signature are listed directly.
  static const std::unordered_map<std::string_view, CoreFn> table = {
      // Undo history and project.
      {"undo", [](engine::Engine& e, std::string_view, const Json&) { return cmd_undo(e); }},
      {"redo", [](engine::Engine& e, std::string_view, const Json&) { return cmd_redo(e); }},
      {"project_get", [](engine::Engine& e, std::string_view, const Json&) { return cmd_project_get(e); }},
      {"project_set",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_project_set(e, a); }},
      // Transport and audio devices.
      {"transport_play",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_play(e, a); }},
      {"transport_stop",
       [](engine::Engine& e, std::string_view, const Json&) { return cmd_transport_stop(e); }},
      {"transport_seek",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_seek(e, a); }},
      {"transport_record",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_record(e, a); }},
      {"transport_set",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_transport_set(e, a); }},
      {"audio_devices",
       [](engine::Engine& e, std::string_view, const Json&) { return cmd_audio_devices(e); }},
      {"audio_configure",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_audio_configure(e, a); }},
      {"audio_control_panel",
       [](engine::Engine& e, std::string_view, const Json&) { return cmd_audio_control_panel(e); }},
      {"midi_devices", [](engine::Engine& e, std::string_view, const Json&) { return cmd_midi_devices(e); }},
      // Export.
      {"export_mix", export_command},
      {"export_stems", export_command},
      {"export_targets", export_command},
      {"export_status", export_command},
      {"export_cancel", export_command},
      // Track, master, effect chain, sidechain and clip handlers.
      {"track_add", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_track_add(e, a); }},
      {"track_remove",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_track_remove(e, a); }},
      {"track_set", [](engine::Engine& e, std::string_view, const Json& a) { return run_track_set(e, a); }},
      {"track_set_instrument",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_track_set_instrument(e, a); }},
      {"master_set", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_master_set(e, a); }},
      {"fx_add", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_add(e, a); }},
      {"fx_move", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_move(e, a); }},
      {"fx_remove", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_remove(e, a); }},
      {"fx_set", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_set(e, a); }},
      {"fx_params", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_params(e, a); }},
      {"fx_reload", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_reload(e, a); }},
      {"fx_status", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_status(e, a); }},
      {"fx_open_editor",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_open_editor(e, a); }},
      {"eq_band_add",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_eq_band_add(e, a); }},
      {"plugins_scan",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_plugins_scan(e, a); }},
      {"plugins_list",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_plugins_list(e, a); }},
      {"fx_sidechain",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_fx_sidechain(e, a); }},
      {"duck", [](engine::Engine& e, std::string_view, const Json& a) { return sidechain::cmd_duck(e, a); }},
      {"clip_set", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_set(e, a); }},
      {"clip_move", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_move(e, a); }},
      {"clip_import",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_import(e, a); }},
      {"clip_duplicate",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_duplicate(e, a); }},
      {"clip_delete",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_delete(e, a); }},
      {"clip_revert",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_revert(e, a); }},
      {"clip_split", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_split(e, a); }},
      {"midi_clip_create",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_clip_create(e, a); }},
      {"midi_notes_set",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_notes_set(e, a); }},
      {"audio_quantize",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_audio_quantize_any(e, a); }},
      {"audio_tune", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_audio_tune(e, a); }},
      {"audio_strip_silence",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_strip_silence(e, a); }},
      {"audio_level", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_even_out(e, a); }},
      {"audio_denoise", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_denoise(e, a); }},
      {"audio_reverse", [](engine::Engine& e, std::string_view, const Json& a) { return cmd_reverse(e, a); }},
      {"midi_quantize",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_quantize(e, a); }},
      {"midi_transpose",
       [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_transpose(e, a); }},
      // Measuring and mix gain commands.
      {"analyze", cmd_analyze},
      {"spectrogram", cmd_spectrogram},
      {"pitch_notes", cmd_pitch_notes},
      {"onsets", cmd_onsets},
      {"asset_peaks", cmd_asset_peaks},
      {"latency_get", cmd_latency_get},
      {"audio_normalize", cmd_audio_normalize},
      {"mix_gain_stage", cmd_mix_gain_stage},
      {"master_match_loudness", cmd_master_match_loudness},
  };
  return table;
}

CmdResult unknown(std::string_view name) { return util::fail("unknown command '" + std::string(name) + "'"); }

// The export names share this entry, and the name is passed on so that the route can tell them
// apart. Without an installed route they answer like an unknown command.
CmdResult export_command(engine::Engine& e, std::string_view name, const Json& a) {
  if (RouteFn fn = route(Route::export_)) return fn(e, name, a);
  return unknown(name);
}

bool starts_with(std::string_view name, std::string_view prefix) {
  // substr cuts at the end of a shorter name, so \"take\" compared with \"take_\" is simply
  // unequal and nothing is read out of range.
  return name.substr(0, prefix.size()) == prefix;
}

// Exact names, as they share the \"tonecast_\" prefix with commands that go to another route.
bool is_tonecast_song(std::string_view name) {
  return name == "tonecast_scan" || name == "tonecast_scan_status" || name == "tonecast_scan_cancel" ||
         name == "tonecast_capture_song";
}

bool is_tempo_name(std::string_view name) {
  // Listed name by name because a prefix would not do: \"clip_\" also begins core names such as
  // clip_split. The array size must match the list, since a spare entry would be an empty view and
  // would match an empty name.
  static constexpr std::array<std::string_view, 18> k_names = {"tempo_get",
                                                               "tempo_set",
                                                               "time_sig_set",
                                                               "tempo_detect",
                                                               "tempo_point_set",
                                                               "tempo_point_remove",
                                                               "tempo_map_from_audio",
                                                               "tempo_conform",
                                                               "clip_stretch",
                                                               "clip_pitch",
                                                               "clip_warp_quantize",
                                                               "clip_warp_marker_add",
                                                               "clip_warp_marker_move",
                                                               "clip_warp_marker_remove",
                                                               "clip_warp_transients",
                                                               "clip_warp_set",
                                                               "clip_warp_get",
                                                               "clip_warp_auto"};
  for (std::string_view n : k_names) {
    if (n == name) return true;
  }
  return false;
}

// The fallback routes, in order; nullopt when no rule takes the name.
std::optional<std::pair<Route, std::string>> fallback_route(std::string_view name) {
  // The pair owns its copy of the name, because the legacy lookup below can return a different
  // name from the one that came in.
  auto to = [&](Route r) { return std::optional(std::pair{r, std::string(name)}); };
  // The rules are tried from top to bottom and the first match decides, even if its route turns
  // out not to be installed.
  if (starts_with(name, "synth_") || starts_with(name, "fx_preset") || name == "midi_note_expression") {
    return to(Route::tide);
  }
  if (starts_with(name, "breaker_")) return to(Route::breaker);
  if (starts_with(name, "sampled_")) return to(Route::sampled);
  if (starts_with(name, "videz_")) return to(Route::videz);
  // The Videz device's former command prefix.
  if (auto current = dsp::videz::legacy::command(name)) return std::pair{Route::videz, std::move(*current)};
  // Must come before the general \"tonecast_\" rule, which would otherwise take these names too.
  if (is_tonecast_song(name)) return to(Route::tonecast_song);
  if (starts_with(name, "tonecast_")) return to(Route::tonecast);
  if (starts_with(name, "current_")) return to(Route::current);
  if (is_tempo_name(name)) return to(Route::tempo);
  if (starts_with(name, "reference_")) return to(Route::reference);
  // Both prefixes are needed: \"takes_\" doesn't begin with \"take_\", as the fifth character
  // differs.
  if (starts_with(name, "takes_") || starts_with(name, "take_")) return to(Route::takes);
  if (starts_with(name, "automation_") || starts_with(name, "marker_") || name == "sections_suggest") {
    return to(Route::automation);
  }
  return std::nullopt;
}

}  // namespace

void install_module(Module module, ModuleFn fn) noexcept {
  // Installing again replaces the earlier function, and a null pointer empties the slot.
  // Module::count is the array's size and not a valid slot.
  g_modules[static_cast<std::size_t>(module)].store(fn, std::memory_order_release);
}

void install_route(Route r, RouteFn fn) noexcept {
  // The release store makes whatever the installing thread wrote before it visible to a thread
  // that then loads this pointer.
  g_routes[static_cast<std::size_t>(r)].store(fn, std::memory_order_release);
}

void install_normalizer(Normalizer fn) noexcept { g_normalizer.store(fn, std::memory_order_release); }

namespace {

using TextResult = util::Result<std::string>;

// Asks the modules in the order of the Module enum, not the order of installation, and stops at
// the first that answers. An answer that holds an error is still an answer: it ends the search,
// while nullopt means the module doesn't know the name.
ModuleAnswer ask_modules(engine::Engine& engine, std::string_view name, const Json& args) {
  for (auto& slot : g_modules) {
    if (ModuleFn fn = slot.load(std::memory_order_acquire)) {
      if (ModuleAnswer answer = fn(engine, name, args)) return answer;
    }
  }
  return std::nullopt;
}

// The core names and the fallback routes.
CmdResult route_core(engine::Engine& engine, std::string_view name, const Json& args) {
  const auto& core = core_table();
  // An exact core name wins over the prefix rules, so those see just the names that the table
  // lacks.
  if (auto it = core.find(name); it != core.end()) return it->second(engine, name, args);
  if (auto target = fallback_route(name)) {
    // The name passed on is the one from the rule, which differs from the caller's for a former
    // command prefix. It is a string inside target, which outlives the call.
    if (RouteFn fn = route(target->first)) return fn(engine, target->second, args);
  }
  // Reached both when no rule takes the name and when its route has no function installed.
  return unknown(name);
}

// Every stage after the normaliser.
CmdResult route_command(engine::Engine& engine, std::string_view name, const Json& args) {
  // Modules come first, so one of them can take over a core name or a name that a fallback route
  // would handle.
  if (ModuleAnswer answer = ask_modules(engine, name, args)) return std::move(*answer);
  return route_core(engine, name, args);
}

TextResult as_text(const CmdResult& result) {
  // Errors pass through with their message; only successful answers are turned into text.
  if (!result) return util::fail(result.error());
  return engine::answer_text(*result);
}

// route_command with the answer as text; a module may claim "project_get" before the core does.
TextResult route_text(engine::Engine& engine, std::string_view name, const Json& args) {
  if (ModuleAnswer answer = ask_modules(engine, name, args)) return as_text(*answer);
  // project_get has a handler of its own that produces text, so the answer isn't built as JSON and
  // converted afterwards. This line must stay ahead of route_core, whose table also holds the
  // name.
  if (name == "project_get") return cmd_project_get_text(engine);
  return as_text(route_core(engine, name, args));
}

// Runs the router on the call, rewritten when the normaliser rewrites it. A rewritten command
// is canonical, so one command is at most two passes; the second pass skips the normaliser
// rather than trusting it to answer nothing.
template <class Route>
auto normalized(Route route, engine::Engine& engine, std::string_view name, const Json& args) {
  // Inside this template Route is the type of the router function and hides the enum of that name,
  // as the parameter route hides the lookup function. The same code thus serves route_command and
  // route_text and returns whatever type the router returns.
  if (Normalizer normalize = g_normalizer.load(std::memory_order_acquire)) {
    // The rewritten name and arguments live until the end of this statement, so the router can
    // take them by view and reference.
    if (auto rewritten = normalize(name, args)) return route(engine, rewritten->name, rewritten->args);
  }
  return route(engine, name, args);
}

// The module edge: a library exception out of a handler becomes an error answer.
util::Error failed(std::string_view name, const std::exception& e) {
  return util::fail("command '" + std::string(name) + "' failed: " + e.what());
}

}  // namespace

// The try covers the whole function body, including the normaliser and the modules. An exception
// is reported under the name the caller used, even if the call was rewritten on the way.
CmdResult dispatch(engine::Engine& engine, std::string_view name, const Json& args) try {
  return normalized(&route_command, engine, name, args);
} catch (const std::exception& e) {
  return failed(name, e);
}

// The counterpart of dispatch for callers that want text, with the same handling of exceptions.
TextResult dispatch_text(engine::Engine& engine, std::string_view name, const Json& args) try {
  return normalized(&route_text, engine, name, args);
} catch (const std::exception& e) {
  return failed(name, e);
}

// Creates an engine and connects it to this dispatcher. The slots filled here are global, so a
// second engine stores the same function pointers again and replaces nothing with something else.
std::shared_ptr<engine::Engine> new_engine(double sample_rate) {
  std::shared_ptr<engine::Engine> engine = engine::Engine::create(sample_rate);
  // Hands the engine both entry points as function pointers, so that it can run commands itself.
  engine->set_dispatcher(&dispatch, &dispatch_text);
  // From here on calls are rewritten before routing; until then the null slot sends them on
  // unchanged.
  install_normalizer(&normalize);
  install_module(Module::track_clone, &track_clone::dispatch);
  install_module(Module::timeline, &timeline_cmds::dispatch);
  // Tempo and takes are installed as routes, so they are reached by the name rules in
  // fallback_route and only after the modules and the core table have passed.
  install_route(Route::tempo, &tempo_cmds::dispatch_tempo);
  install_route(Route::takes, &takes::commands::dispatch);
  install_module(Module::rec_live, &rec_live::dispatch);
  // Command specs are registered under a text key and apart from the handlers: installing a
  // handler doesn't describe its commands, and a spec doesn't route them.
  install_specs("rec_live", &rec_live::specs);
  install_specs("takes::commands", &takes::commands::specs);
  install_specs("timeline_cmds", &timeline_cmds::specs);
  install_specs("tempo_cmds", &tempo_cmds::specs);
  // One module for the stretch, warp and crossfade commands.
  install_module(Module::crossfade, &crossfade::dispatch);
  install_specs("crossfade", &crossfade::specs);
  stretch::cmds::install_tempo_seam();
  automation_cmd::install();
  // The order of these calls doesn't decide which module is asked first; the enum does.
  install_module(Module::phase, &phase_cmd::run);
  install_module(Module::overview, &overview_cmd::run);
  install_module(Module::plugdrive, &plugdrive::cmds::dispatch);
  install_specs("plugdrive::cmds", &plugdrive::cmds::specs);
  return engine;
}

}  // namespace commands
