#pragma once
// The command router and the one way to make a ready engine. Every name travels, in this
// order and until one claims it: the name normaliser (which may rewrite the command and
// start again), the chain of module dispatchers, the core names, the prefix routes; a name
// nothing claims is "unknown command '<name>'". Names are matched exactly and
// case-sensitively; prefix routes test the leading bytes only.
//
// Modules and route targets of other subsystems install themselves here once at start-up;
// one that is not installed claims nothing, so its names are unknown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/catalog/normalize.h"
#include "engine/util/cmd_result.h"

namespace engine {
class Engine;
}

namespace commands {

// A new engine at `sample_rate` with the router installed: what the application, the control
// port and tests use.
std::shared_ptr<engine::Engine> new_engine(double sample_rate = 48000);

// Any thread, no lock held (each handler takes the engine lock itself).
CmdResult dispatch(engine::Engine& engine, std::string_view name, const Json& args);

// The same command, routed the same way, answering with its value as compact JSON text (keys
// in byte order): "project_get" writes its text straight from the project, every other
// command's value is dumped. Any thread, no lock held.
util::Result<std::string> dispatch_text(engine::Engine& engine, std::string_view name, const Json& args);

// Module dispatchers, in the order they are asked.
enum class Module : std::uint8_t {
  library,
  sounds,
  io_fail,
  midi_in,
  track_clone,
  tune,
  vocoder,
  chop,
  note_preview,
  salvage,
  fx_effect,
  phase,
  overview,
  tone_fix,
  rider,
  presets,
  plugdrive,
  rec_live,
  timeline,
  feedback,
  crossfade,
  video,
  count
};
using ModuleFn = ModuleAnswer (*)(engine::Engine& engine, std::string_view name, const Json& args);
void install_module(Module module, ModuleFn fn) noexcept;

// Handlers of other subsystems reached by name: the export names among the core names, and
// the fallback routes in the order they are tried.
enum class Route : std::uint8_t {
  export_,        // export_mix, export_stems, export_targets, export_status, export_cancel
  tide,           // synth_*, fx_preset*, midi_note_expression
  breaker,        // breaker_*
  sampled,        // sampled_*
  videz,          // videz_* (and derazir_*, renamed)
  tonecast_song,  // tonecast_scan, tonecast_scan_status, tonecast_scan_cancel, tonecast_capture_song
  tonecast,       // tonecast_*
  current,        // current_*
  tempo,          // the tempo and warp names
  reference,      // reference_*
  takes,          // takes_*, take_*
  automation,     // automation_*, marker_*, sections_suggest
  count
};
using RouteFn = CmdResult (*)(engine::Engine& engine, std::string_view name, const Json& args);
void install_route(Route route, RouteFn fn) noexcept;

// The name and argument normaliser: a new name with new arguments, or nullopt when the
// command is already canonical. new_engine installs the catalogue's commands::normalize.
using Normalizer = std::optional<Rewrite> (*)(std::string_view name, const Json& args);
void install_normalizer(Normalizer fn) noexcept;

}  // namespace commands
