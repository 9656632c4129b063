#pragma once
// The core commands' records, one per command, each written whole (schema, handler and fields)
// beside its handler in the file named above it; core_commands.cpp lists them in served order.

#include "engine/engine/command_table.h"

namespace commands {

// project_cmds.cpp: the project and the undo history
Command project_get_record();
Command project_set_record();
Command undo_record();
Command redo_record();

// transport_cmds.cpp: the audio and MIDI devices and the transport
Command audio_devices_record();
Command audio_configure_record();
Command audio_control_panel_record();
Command midi_devices_record();
Command transport_play_record();
Command transport_stop_record();
Command transport_seek_record();
Command transport_record_record();
Command transport_set_record();

// track_cmds.cpp: tracks and the master fader
Command track_add_record();
Command track_remove_record();
Command track_set_record();
Command track_set_instrument_record();
Command master_set_record();

// clip_cmds.cpp: clips
Command clip_import_record();
Command clip_set_record();
Command clip_move_record();
Command clip_split_record();
Command clip_duplicate_record();
Command clip_delete_record();
Command clip_revert_record();

// midi_clip_cmds.cpp: MIDI clips
Command midi_clip_create_record();
Command midi_notes_set_record();
Command midi_quantize_record();
Command midi_transpose_record();

// plugin_inspect.cpp: the plugin catalogue, device parameters, editors and load status
Command plugins_scan_record();
Command plugins_list_record();
Command fx_params_record();
Command eq_band_add_record();
Command fx_open_editor_record();
Command fx_reload_record();
Command fx_status_record();

// fx_cmds.cpp: adding, removing and moving devices
Command fx_add_record();
Command fx_remove_record();
Command fx_move_record();

// fx_set.cpp
Command fx_set_record();

// sidechain_cmds.cpp
Command fx_sidechain_record();

// duck.cpp
Command duck_record();

// analysis_cmds.cpp: latency and the analysis views
Command latency_get_record();
Command analyze_record();
Command spectrogram_record();
Command pitch_notes_record();
Command onsets_record();
Command asset_peaks_record();

// audio_quantize.cpp
Command audio_quantize_record();

// audio_tune.cpp
Command audio_tune_record();

// strip_silence.cpp
Command audio_strip_silence_record();

// even_out.cpp
Command audio_level_record();

// clip_reverse_denoise.cpp
Command audio_denoise_record();
Command audio_reverse_record();

// mix_cmds.cpp: loudness
Command audio_normalize_record();
Command mix_gain_stage_record();
Command master_match_loudness_record();

}  // namespace commands
