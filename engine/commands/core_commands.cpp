#include "engine/commands/core_commands.h"

#include <nlohmann/json.hpp>
#include <span>

#include "engine/catalog/catalog.h"
#include "engine/catalog/normalize.h"
#include "engine/commands/analysis_cmds.h"
#include "engine/commands/audio_quantize.h"
#include "engine/commands/audio_tune.h"
#include "engine/commands/automation_cmds.h"
#include "engine/commands/clip_cmds.h"
#include "engine/commands/clip_reverse_denoise.h"
#include "engine/commands/core_handlers.h"
#include "engine/commands/duck.h"
#include "engine/commands/even_out.h"
#include "engine/commands/fx_cmds.h"
#include "engine/commands/fx_set.h"
#include "engine/commands/learn_targets.h"
#include "engine/commands/midi_clip_cmds.h"
#include "engine/commands/mix_cmds.h"
#include "engine/commands/plugin_inspect.h"
#include "engine/commands/project_get_text.h"
#include "engine/commands/sidechain_cmds.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/commands/strip_silence.h"
#include "engine/commands/timeline_cmds.h"
#include "engine/commands/track_cmds.h"
#include "engine/engine/load_status.h"
#include "engine/engine/services.h"

namespace commands {

namespace {

using E = engine::Engine;
using N = std::string_view;

// The core commands this library answers, in served order; each record takes the schema of
// the catalogue's entry of its name.
constexpr Route k_history_devices[] = {
    {"project_set", [](E& e, N, const Json& a) { return cmd_project_set(e, a); }},
    {"undo", [](E& e, N, const Json&) { return cmd_undo(e); }},
    {"redo", [](E& e, N, const Json&) { return cmd_redo(e); }},
    {"audio_devices", [](E& e, N, const Json&) { return cmd_audio_devices(e); }},
    {"audio_configure", [](E& e, N, const Json& a) { return cmd_audio_configure(e, a); }},
    {"audio_control_panel", [](E& e, N, const Json&) { return cmd_audio_control_panel(e); }},
    {"midi_devices", [](E& e, N, const Json&) { return cmd_midi_devices(e); }},
};

// A click track is added by the timeline module, every other kind here.
CmdResult track_add(E& e, N, const Json& a) {
  if (timeline_cmds::adds_click(a)) return timeline_cmds::add_click_track(e, a);
  return cmd_track_add(e, a);
}

constexpr Route k_editing[] = {
    {"transport_play", [](E& e, N, const Json& a) { return cmd_transport_play(e, a); }},
    {"transport_stop", [](E& e, N, const Json&) { return cmd_transport_stop(e); }},
    {"transport_seek", [](E& e, N, const Json& a) { return cmd_transport_seek(e, a); }},
    {"transport_record", [](E& e, N, const Json& a) { return cmd_transport_record(e, a); }},
    {"transport_set", [](E& e, N, const Json& a) { return cmd_transport_set(e, a); }},
    {"track_add", &track_add},
    {"track_remove", [](E& e, N, const Json& a) { return cmd_track_remove(e, a); }},
    {"track_set", [](E& e, N, const Json& a) { return run_track_set(e, a); }},
    {"track_set_instrument", [](E& e, N, const Json& a) { return cmd_track_set_instrument(e, a); }},
    {"clip_import", [](E& e, N, const Json& a) { return cmd_clip_import(e, a); }},
    {"clip_set", [](E& e, N, const Json& a) { return cmd_clip_set(e, a); }},
    {"clip_move", [](E& e, N, const Json& a) { return cmd_clip_move(e, a); }},
    {"clip_split", [](E& e, N, const Json& a) { return cmd_clip_split(e, a); }},
    {"clip_duplicate", [](E& e, N, const Json& a) { return cmd_clip_duplicate(e, a); }},
    {"clip_delete", [](E& e, N, const Json& a) { return cmd_clip_delete(e, a); }},
    {"clip_revert", [](E& e, N, const Json& a) { return cmd_clip_revert(e, a); }},
    {"master_set", [](E& e, N, const Json& a) { return cmd_master_set(e, a); }},
    {"midi_clip_create", [](E& e, N, const Json& a) { return cmd_midi_clip_create(e, a); }},
    {"midi_notes_set", [](E& e, N, const Json& a) { return cmd_midi_notes_set(e, a); }},
    {"midi_quantize", [](E& e, N, const Json& a) { return cmd_midi_quantize(e, a); }},
    {"midi_transpose", [](E& e, N, const Json& a) { return cmd_midi_transpose(e, a); }},
    {"plugins_scan", [](E& e, N, const Json& a) { return cmd_plugins_scan(e, a); }},
    {"plugins_list", [](E& e, N, const Json& a) { return cmd_plugins_list(e, a); }},
    {"fx_add", [](E& e, N, const Json& a) { return cmd_fx_add(e, a); }},
    {"fx_set", [](E& e, N, const Json& a) { return cmd_fx_set(e, a); }},
    {"fx_params", [](E& e, N, const Json& a) { return cmd_fx_params(e, a); }},
    {"eq_band_add", [](E& e, N, const Json& a) { return cmd_eq_band_add(e, a); }},
    {"fx_sidechain", [](E& e, N, const Json& a) { return cmd_fx_sidechain(e, a); }},
    {"duck", [](E& e, N, const Json& a) { return sidechain::cmd_duck(e, a); }},
    {"latency_get", cmd_latency_get},
    {"fx_remove", [](E& e, N, const Json& a) { return cmd_fx_remove(e, a); }},
    {"fx_move", [](E& e, N, const Json& a) { return cmd_fx_move(e, a); }},
    {"fx_open_editor", [](E& e, N, const Json& a) { return cmd_fx_open_editor(e, a); }},
    {"fx_reload", [](E& e, N, const Json& a) { return cmd_fx_reload(e, a); }},
    {"fx_status", [](E& e, N, const Json& a) { return cmd_fx_status(e, a); }},
    {"analyze", cmd_analyze},
    {"spectrogram", cmd_spectrogram},
    {"pitch_notes", cmd_pitch_notes},
    {"onsets", cmd_onsets},
    {"asset_peaks", cmd_asset_peaks},
    {"audio_quantize", [](E& e, N, const Json& a) { return cmd_audio_quantize_any(e, a); }},
    {"audio_tune", [](E& e, N, const Json& a) { return cmd_audio_tune(e, a); }},
    {"audio_strip_silence", [](E& e, N, const Json& a) { return cmd_strip_silence(e, a); }},
    {"audio_level", [](E& e, N, const Json& a) { return cmd_even_out(e, a); }},
    {"audio_denoise", [](E& e, N, const Json& a) { return cmd_denoise(e, a); }},
    {"audio_normalize", cmd_audio_normalize},
    {"audio_reverse", [](E& e, N, const Json& a) { return cmd_reverse(e, a); }},
    {"mix_gain_stage", cmd_mix_gain_stage},
    {"master_match_loudness", cmd_master_match_loudness},
};

}  // namespace

CommandList core_project() {
  CommandList out =
      named(specs(), {{"project_get", [](E& e, N, const Json&) { return cmd_project_get(e); }}});
  Command& c = out.front();
  c.text = [](E& e, const Json&) -> util::Result<std::string> { return cmd_project_get_text(e); };
  c.tells_listener = true;
  return out;
}

CommandList core_history_devices() { return named(specs(), k_history_devices); }

CommandList core_editing() {
  CommandList out = named(specs(), k_editing);
  Command& track_set = record(out, "track_set");
  track_set.rewrite = &track_keys;
  track_set.learn = &track_set_target;
  Command& fx_set = record(out, "fx_set");
  fx_set.rewrite = &device_keys;
  fx_set.learn = &fx_set_target;
  record(out, "fx_remove").rewrite = &device_keys;
  for (const char* name :
       {"analyze", "spectrogram", "pitch_notes", "onsets", "mix_gain_stage", "master_match_loudness"})
    record(out, name).renders = true;
  record(out, "asset_peaks").for_assistant = false;  // a wall of numbers
  Command& fx_params = record(out, "fx_params");
  fx_params.rewrite = &device_keys;
  fx_params.aliases = {"fx_get"};
  return out;
}

void add_services(engine::EngineServices& services) {
  automation_cmd::add_services(services);
  services.stretch = stretch::cmds::tempo_seam();
}

}  // namespace commands
