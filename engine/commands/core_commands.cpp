/*
 * Gathers the core commands into three lists by calling one record function per command, and fills
 * in the services this library provides. The lists hold no logic of their own: what a command
 * accepts and does is settled in its record, while its place between the braces settles where it
 * is served.
 */
#include "engine/commands/core_commands.h"

#include "engine/commands/automation_cmds.h"
#include "engine/commands/core_records.h"
#include "engine/commands/stretch_cmds.h"
#include "engine/engine/services.h"

namespace commands {

// The core commands this library answers, in served order; each record is written beside its
// handler.
CommandList core_project() { return {project_get_record()}; }

// Kept apart from the other lists because records of other modules are served between them; moving
// an entry to another list also moves it past those records.
CommandList core_history_devices() {
  return {project_set_record(),
          undo_record(),
          redo_record(),
          audio_devices_record(),
          audio_configure_record(),
          audio_control_panel_record(),
          midi_devices_record()};
}

// The order here does not follow the source files: audio_reverse, for one, stands between
// audio_normalize and mix_gain_stage. A record declared in core_records.h joins this list only
// when its function is called here, and sorting the entries by file or name would change the
// served order.
CommandList core_editing() {
  return {transport_play_record(),
          transport_stop_record(),
          transport_seek_record(),
          transport_record_record(),
          transport_set_record(),
          track_add_record(),
          track_remove_record(),
          track_set_record(),
          track_set_instrument_record(),
          clip_import_record(),
          clip_set_record(),
          clip_move_record(),
          clip_split_record(),
          clip_duplicate_record(),
          clip_delete_record(),
          clip_revert_record(),
          master_set_record(),
          midi_clip_create_record(),
          midi_notes_set_record(),
          midi_quantize_record(),
          midi_transpose_record(),
          plugins_scan_record(),
          plugins_list_record(),
          fx_add_record(),
          fx_set_record(),
          fx_params_record(),
          eq_band_add_record(),
          fx_sidechain_record(),
          duck_record(),
          latency_get_record(),
          fx_remove_record(),
          fx_move_record(),
          fx_open_editor_record(),
          fx_reload_record(),
          fx_status_record(),
          analyze_record(),
          spectrogram_record(),
          pitch_notes_record(),
          onsets_record(),
          asset_peaks_record(),
          audio_quantize_record(),
          audio_tune_record(),
          audio_strip_silence_record(),
          audio_level_record(),
          audio_denoise_record(),
          audio_normalize_record(),
          audio_reverse_record(),
          mix_gain_stage_record(),
          master_match_loudness_record()};
}

// Writes into the caller's struct: the automation module fills in its part first, then the stretch
// field gets the tempo seam.
void add_services(engine::EngineServices& services) {
  automation_cmd::add_services(services);
  services.stretch = stretch::cmds::tempo_seam();
}

}  // namespace commands
