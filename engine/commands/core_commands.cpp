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

// A click track is added by the timeline module, every other kind here.
CmdResult track_add(E& e, N, const Json& a) {
  if (timeline_cmds::adds_click(a)) return timeline_cmds::add_click_track(e, a);
  return cmd_track_add(e, a);
}

}  // namespace

// The core commands this library answers, in served order; each record takes the schema of
// the catalogue's entry of its name and sets its handler and fields here.
CommandList core_project() {
  return with_schemas(
      specs(),
      {{.spec = {"project_get"},
        .handler = [](E& e, N, const Json&) { return cmd_project_get(e); },
        .text = [](E& e, const Json&) -> util::Result<std::string> { return cmd_project_get_text(e); },
        .tells_listener = true}});
}

CommandList core_history_devices() {
  return with_schemas(
      specs(),
      {
          {.spec = {"project_set"}, .handler = [](E& e, N, const Json& a) { return cmd_project_set(e, a); }},
          {.spec = {"undo"}, .handler = [](E& e, N, const Json&) { return cmd_undo(e); }},
          {.spec = {"redo"}, .handler = [](E& e, N, const Json&) { return cmd_redo(e); }},
          {.spec = {"audio_devices"}, .handler = [](E& e, N, const Json&) { return cmd_audio_devices(e); }},
          {.spec = {"audio_configure"},
           .handler = [](E& e, N, const Json& a) { return cmd_audio_configure(e, a); }},
          {.spec = {"audio_control_panel"},
           .handler = [](E& e, N, const Json&) { return cmd_audio_control_panel(e); }},
          {.spec = {"midi_devices"}, .handler = [](E& e, N, const Json&) { return cmd_midi_devices(e); }},
      });
}

CommandList core_editing() {
  return with_schemas(
      specs(),
      {
          {.spec = {"transport_play"},
           .handler = [](E& e, N, const Json& a) { return cmd_transport_play(e, a); }},
          {.spec = {"transport_stop"}, .handler = [](E& e, N, const Json&) { return cmd_transport_stop(e); }},
          {.spec = {"transport_seek"},
           .handler = [](E& e, N, const Json& a) { return cmd_transport_seek(e, a); }},
          {.spec = {"transport_record"},
           .handler = [](E& e, N, const Json& a) { return cmd_transport_record(e, a); }},
          {.spec = {"transport_set"},
           .handler = [](E& e, N, const Json& a) { return cmd_transport_set(e, a); }},
          {.spec = {"track_add"}, .handler = &track_add},
          {.spec = {"track_remove"},
           .handler = [](E& e, N, const Json& a) { return cmd_track_remove(e, a); }},
          {.spec = {"track_set"},
           .handler = [](E& e, N, const Json& a) { return run_track_set(e, a); },
           .rewrite = &track_keys,
           .learn = &track_set_target,
           .reach = &track_set_reach},
          {.spec = {"track_set_instrument"},
           .handler = [](E& e, N, const Json& a) { return cmd_track_set_instrument(e, a); }},
          {.spec = {"clip_import"}, .handler = [](E& e, N, const Json& a) { return cmd_clip_import(e, a); }},
          {.spec = {"clip_set"},
           .handler = [](E& e, N, const Json& a) { return cmd_clip_set(e, a); },
           .reach = &clip_reach},
          {.spec = {"clip_move"},
           .handler = [](E& e, N, const Json& a) { return cmd_clip_move(e, a); },
           .reach = &clip_move_reach},
          {.spec = {"clip_split"}, .handler = [](E& e, N, const Json& a) { return cmd_clip_split(e, a); }},
          {.spec = {"clip_duplicate"},
           .handler = [](E& e, N, const Json& a) { return cmd_clip_duplicate(e, a); },
           .reach = &clip_reach},
          {.spec = {"clip_delete"},
           .handler = [](E& e, N, const Json& a) { return cmd_clip_delete(e, a); },
           .reach = &clip_reach},
          {.spec = {"clip_revert"}, .handler = [](E& e, N, const Json& a) { return cmd_clip_revert(e, a); }},
          {.spec = {"master_set"}, .handler = [](E& e, N, const Json& a) { return cmd_master_set(e, a); }},
          {.spec = {"midi_clip_create"},
           .handler = [](E& e, N, const Json& a) { return cmd_midi_clip_create(e, a); }},
          {.spec = {"midi_notes_set"},
           .handler = [](E& e, N, const Json& a) { return cmd_midi_notes_set(e, a); },
           .reach = &clip_notes_reach},
          {.spec = {"midi_quantize"},
           .handler = [](E& e, N, const Json& a) { return cmd_midi_quantize(e, a); },
           .reach = &clip_notes_reach},
          {.spec = {"midi_transpose"},
           .handler = [](E& e, N, const Json& a) { return cmd_midi_transpose(e, a); },
           .reach = &clip_notes_reach},
          {.spec = {"plugins_scan"},
           .handler = [](E& e, N, const Json& a) { return cmd_plugins_scan(e, a); }},
          {.spec = {"plugins_list"},
           .handler = [](E& e, N, const Json& a) { return cmd_plugins_list(e, a); }},
          {.spec = {"fx_add"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_add(e, a); },
           .reach = &fx_add_reach},
          {.spec = {"fx_set"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_set(e, a); },
           .rewrite = &device_keys,
           .learn = &fx_set_target,
           .reach = &fx_set_reach},
          {.spec = {"fx_params"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_params(e, a); },
           .aliases = {"fx_get"},
           .rewrite = &device_keys},
          {.spec = {"eq_band_add"}, .handler = [](E& e, N, const Json& a) { return cmd_eq_band_add(e, a); }},
          {.spec = {"fx_sidechain"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_sidechain(e, a); }},
          {.spec = {"duck"}, .handler = [](E& e, N, const Json& a) { return sidechain::cmd_duck(e, a); }},
          {.spec = {"latency_get"}, .handler = cmd_latency_get},
          {.spec = {"fx_remove"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_remove(e, a); },
           .rewrite = &device_keys,
           .reach = &fx_remove_reach},
          {.spec = {"fx_move"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_move(e, a); },
           .reach = &fx_move_reach},
          {.spec = {"fx_open_editor"},
           .handler = [](E& e, N, const Json& a) { return cmd_fx_open_editor(e, a); }},
          {.spec = {"fx_reload"}, .handler = [](E& e, N, const Json& a) { return cmd_fx_reload(e, a); }},
          {.spec = {"fx_status"}, .handler = [](E& e, N, const Json& a) { return cmd_fx_status(e, a); }},
          {.spec = {"analyze"}, .handler = cmd_analyze, .renders = true},
          {.spec = {"spectrogram"}, .handler = cmd_spectrogram, .renders = true},
          {.spec = {"pitch_notes"}, .handler = cmd_pitch_notes, .renders = true},
          {.spec = {"onsets"}, .handler = cmd_onsets, .renders = true},
          {.spec = {"asset_peaks"}, .handler = cmd_asset_peaks, .for_assistant = false},  // a wall of numbers
          {.spec = {"audio_quantize"},
           .handler = [](E& e, N, const Json& a) { return cmd_audio_quantize_any(e, a); }},
          {.spec = {"audio_tune"}, .handler = [](E& e, N, const Json& a) { return cmd_audio_tune(e, a); }},
          {.spec = {"audio_strip_silence"},
           .handler = [](E& e, N, const Json& a) { return cmd_strip_silence(e, a); }},
          {.spec = {"audio_level"}, .handler = [](E& e, N, const Json& a) { return cmd_even_out(e, a); }},
          {.spec = {"audio_denoise"}, .handler = [](E& e, N, const Json& a) { return cmd_denoise(e, a); }},
          {.spec = {"audio_normalize"}, .handler = cmd_audio_normalize},
          {.spec = {"audio_reverse"}, .handler = [](E& e, N, const Json& a) { return cmd_reverse(e, a); }},
          {.spec = {"mix_gain_stage"}, .handler = cmd_mix_gain_stage, .renders = true},
          {.spec = {"master_match_loudness"}, .handler = cmd_master_match_loudness, .renders = true},
      });
}

void add_services(engine::EngineServices& services) {
  automation_cmd::add_services(services);
  services.stretch = stretch::cmds::tempo_seam();
}

}  // namespace commands
