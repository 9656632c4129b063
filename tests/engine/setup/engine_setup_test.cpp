// The assembled engine: one command table of every module's records, served as the catalogue
// in its fixed order, each module's list whole; the modules answer their commands.

#include "engine/setup/engine_setup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/control_engine/engine_backend.h"
#include "engine/dsp/breaker/library/installs.h"
#include "engine/dsp/breaker/state.h"
#include "engine/engine/command_table.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Returns its own vector of the specs in the engine's command table, in table order. A caller that
// refers to one entry has to keep the vector in a variable for as long as the reference is used.
std::vector<commands::CmdSpec> served(engine::Engine& engine) { return engine.services().commands->specs(); }

std::vector<std::string> names(engine::Engine& engine) {
  std::vector<std::string> out;
  for (const commands::CmdSpec& spec : served(engine)) out.push_back(spec.name);
  return out;
}

// The catalogue as served, in order.
const std::vector<std::string> k_catalogue_order = {
    "project_get",
    "project_new",
    "project_save",
    "project_save_as",
    "project_load",
    "project_status",
    "projects_list",
    "project_duplicate",
    "project_rename",
    "project_trash",
    "project_locate",
    "project_forget",
    "project_reveal",
    "project_files",
    "project_cleanup",
    "project_collect",
    "project_autosave",
    "project_backups",
    "project_restore",
    "recovery_dismiss",
    "library_get",
    "library_set",
    "templates_list",
    "template_save",
    "template_trash",
    "project_set",
    "undo",
    "redo",
    "audio_devices",
    "audio_configure",
    "audio_control_panel",
    "midi_devices",
    "midi_learn",
    "midi_learn_state",
    "midi_map_list",
    "midi_map_add",
    "midi_map_remove",
    "midi_ctl_set",
    "transport_play",
    "transport_stop",
    "transport_seek",
    "transport_record",
    "transport_set",
    "track_add",
    "track_remove",
    "track_set",
    "track_set_instrument",
    "clip_import",
    "clip_set",
    "clip_move",
    "clip_split",
    "clip_duplicate",
    "clip_delete",
    "clip_revert",
    "master_set",
    "midi_clip_create",
    "midi_notes_set",
    "midi_quantize",
    "midi_transpose",
    "plugins_scan",
    "plugins_list",
    "fx_add",
    "fx_set",
    "fx_params",
    "eq_band_add",
    "fx_sidechain",
    "duck",
    "latency_get",
    "fx_remove",
    "fx_move",
    "fx_open_editor",
    "fx_reload",
    "fx_status",
    "analyze",
    "spectrogram",
    "pitch_notes",
    "onsets",
    "asset_peaks",
    "audio_quantize",
    "audio_tune",
    "audio_strip_silence",
    "audio_level",
    "audio_denoise",
    "audio_normalize",
    "audio_reverse",
    "mix_gain_stage",
    "master_match_loudness",
    "takes_list",
    "takes_score",
    "takes_comp_auto",
    "takes_comp_set",
    "takes_boundary",
    "takes_select",
    "takes_audition",
    "takes_flatten",
    "takes_unflatten",
    "takes_from_clips",
    "take_add",
    "take_remove",
    "take_rename",
    "take_set",
    "track_duplicate",
    "fx_copy",
    "reference_add",
    "reference_remove",
    "reference_set",
    "reference_list",
    "reference_ab",
    "reference_compare",
    "reference_match",
    "plugins_status",
    "fx_replace",
    "sound_list",
    "sound_add",
    "sound_preview",
    "sound_preview_stop",
    "sound_favorite",
    "sound_folders",
    "track_create",
    "record_now",
    "pattern_set",
    "pattern_get",
    "automation_ramp",
    "automation_offset",
    "automation_set",
    "automation_get",
    "automation_clear",
    "automation_lane",
    "automation_mode",
    "automation_targets",
    "marker_add",
    "marker_set",
    "marker_remove",
    "marker_list",
    "sections_suggest",
    "export_mix",
    "export_stems",
    "export_targets",
    "export_status",
    "export_cancel",
    "render_status",
    "render_cancel",
    "tempo_get",
    "tempo_set",
    "tempo_point_set",
    "tempo_point_remove",
    "time_sig_set",
    "tempo_detect",
    "tempo_map_from_audio",
    "tempo_conform",
    "clip_stretch",
    "clip_pitch",
    "clip_warp_set",
    "clip_warp_get",
    "clip_warp_auto",
    "clip_warp_marker_add",
    "clip_warp_marker_move",
    "clip_warp_marker_remove",
    "clip_warp_quantize",
    "clip_warp_transients",
    "synth_patch",
    "synth_describe",
    "synth_presets",
    "synth_wavetable_make",
    "synth_resample",
    "synth_preset_save",
    "fx_preset_save",
    "fx_presets",
    "fx_preset_load",
    "fx_preset_rename",
    "fx_preset_delete",
    "midi_note_expression",
    "synth_tables",
    "breaker_kits",
    "breaker_kit_load",
    "breaker_describe",
    "breaker_pad_set",
    "breaker_mic_set",
    "breaker_sample_assign",
    "breaker_kit_save",
    "breaker_pack_install",
    "breaker_mix",
    "breaker_kit_calibrate",
    "breaker_extract",
    "breaker_extract_status",
    "breaker_extract_cancel",
    "breaker_audition",
    "sampled_instruments",
    "sampled_load",
    "sampled_describe",
    "sampled_articulation",
    "sampled_audition",
    "sampled_import_sfz",
    "videz_patch",
    "videz_describe",
    "videz_presets",
    "videz_arp",
    "videz_seq",
    "videz_audition",
    "videz_preset_save",
    "tonecast_capture",
    "tonecast_status",
    "tonecast_cancel",
    "tonecast_describe",
    "tonecast_set",
    "tonecast_ab",
    "tonecast_rigs",
    "tonecast_save",
    "tonecast_load",
    "tonecast_rig",
    // The song scan of Tonecast and the song capture it leads to.
    "tonecast_scan",
    "tonecast_scan_status",
    "tonecast_scan_cancel",
    "tonecast_capture_song",
    "current_sets",
    "current_set",
    "current_describe",
    "current_chord",
    "current_progressions",
    "current_write",
    "current_suggest",
    "current_capture",
    "current_print",
    "current_audition",
    "current_scale_lock",
    // The vocal devices' commands.
    "vocal_tune",
    "monitor_latency",
    "vocoder",
    // Chop, the piano roll's held notes, and Salvage.
    "chop",
    "chop_slice",
    "chop_audition",
    "chop_describe",
    "note_preview",
    "salvage_crate",
    "salvage",
    // The plugin preset commands, then driving a plugin's own editor.
    "preset_list",
    "preset_search",
    "preset_load",
    "preset_preview",
    "preset_snapshot",
    "preset_snapshot_delete",
    "preset_pick_in_plugin",
    "preset_index_start",
    "preset_index_stop",
    "preset_index_status",
    "preset_browse_read",
    "preset_find_in_plugin",
    "preset_recipe_learn",
    "preset_recipe_get",
    "preset_recipe_set",
    "preset_recipe_export",
    "preset_recipe_import",
    "preset_folders",
    "plugin_editor_capture",
    "plugin_editor_click",
    "plugin_editor_drag",
    "plugin_editor_key",
    "plugin_editor_menu",
    "plugin_editor_scroll",
    "plugin_editor_close",
    "plugin_anatomy",
    "hear_check",
    "rider_write",
    "tone_fix",
    "mix_overview",
    "phase_check",
    "fx_effect",
    // The assistant's feedback draft.
    "feedback_send",
    "clip_crossfade",
    "clip_to_new_track",
    "clip_paste",
    "record_live",
    "meter_get",
    "meter_set",
    "meter_remove",
    "loop_set",
    "loop_nudge",
    "click_track_add",
    "click_set",
    "click_bounce",
    "audio_test_tone",
    // The project video's commands.
    "video_import",
    "video_offset",
    "video_set",
    "video_remove",
    "video_relink",
    "video_get",
    "video_hit_add",
    "video_hit_remove",
    "video_cuts",
    "video_locate",
    "video_export",
    "studio_guide",
    "studio_list",
    "studio_add_image",
    "studio_submit",
    "studio_write_plugin",
    "studio_listen",
    "studio_make_art",
    "studio_write_panel",
    "studio_view_panel",
};

// Index of the first entry equal to name, or -1 when there is none: in the catalogue project_get
// gives 0 and project_new 1. Since -1 is less than any real index, a missing name would pass a
// less-than check as the smaller side, so it has to be ruled out first.
std::ptrdiff_t position(const std::vector<std::string>& list, std::string_view name) {
  const auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : it - list.begin();
}

// Points the settings and library folders at one temporary directory. SetUp runs before the test
// body, so an engine created in a test finds both variables already set.
class EngineSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TEMBRIX_SETTINGS_DIR", root_.c_str(), 1);
    setenv("TEMBRIX_LIBRARY_DIR", root_.c_str(), 1);
  }
  test_support::TempDir tmp_{"tembrix-setup"};
  // Members are initialised in the order they are declared, so root_ has to stay below tmp_, whose
  // path it takes. Both are ready before SetUp runs.
  fs::path root_ = tmp_.path();
};

TEST_F(EngineSetup, ModuleEntriesStandInTheirSlots) {
  std::shared_ptr<engine::Engine> engine = setup::new_engine(48000);
  const std::vector<std::string> list = names(*engine);
  // Slots before the sampled-instrument entries, then after them, in the catalogue's order.
  const std::ptrdiff_t clone = position(list, "track_duplicate");
  const std::ptrdiff_t export_ = position(list, "export_mix");
  const std::ptrdiff_t sampled = position(list, "sampled_import_sfz");
  const std::ptrdiff_t tone = position(list, "audio_test_tone");
  ASSERT_GE(clone, 0);
  ASSERT_GE(export_, 0);
  ASSERT_GE(tone, 0);
  EXPECT_LT(clone, export_);
  // sampled has no check against -1 of its own: export_ is at least 0 here, so a missing
  // sampled_import_sfz fails this comparison.
  EXPECT_LT(export_, sampled);
  EXPECT_LT(sampled, tone);
  EXPECT_EQ(std::count(list.begin(), list.end(), "audio_test_tone"), 1);

  // Held in a variable so that entry, a reference into the vector, stays valid. The index cast
  // below relies on the earlier check of tone, as -1 would turn into a huge size_t.
  const auto specs = served(*engine);
  const commands::CmdSpec& entry = specs[static_cast<std::size_t>(tone)];
  EXPECT_TRUE(entry.read_only);
  EXPECT_EQ(entry.schema["properties"]["level_db"]["type"], "number");
  // No argument is required, so the empty object passed below is a complete call and the refusal
  // comes from the closed output, not from the arguments.
  EXPECT_TRUE(entry.schema["required"].empty());

  // Its handler answers: without an open output it refuses with its own message.
  commands::CmdResult played = engine->command("audio_test_tone", nlohmann::json::object());
  ASSERT_FALSE(played.ok());
  EXPECT_TRUE(played.error().starts_with("no audio output is open")) << played.error();
}

// Works on the list before a table is made from it, so a wrong record is reported under its own
// name through SCOPED_TRACE. The last line then checks that CommandTable::make accepts the same
// list.
TEST_F(EngineSetup, EveryCommandHasASchemaAHandlerAndOneName) {
  const commands::CommandList list = setup::command_list();
  std::set<std::string> taken;
  for (const commands::Command& c : list) {
    SCOPED_TRACE(c.spec.name);
    EXPECT_FALSE(c.spec.name.empty());
    EXPECT_TRUE(c.spec.schema.is_object());
    EXPECT_EQ(c.spec.schema.value("type", ""), "object");
    EXPECT_NE(c.handler, nullptr);
    // insert reports false for a string already in the set. Names and aliases share one set, so an
    // alias may repeat neither a command's name nor another alias: with fx_get leading to
    // fx_params, no other record may be called fx_get.
    EXPECT_TRUE(taken.insert(c.spec.name).second);
    for (const std::string& alias : c.aliases) EXPECT_TRUE(taken.insert(alias).second) << alias;
  }
  EXPECT_TRUE(commands::CommandTable::make(list).ok());
}

// The whole list is compared, so a command that is added, removed, renamed or moved fails here
// until k_catalogue_order is changed in the same place.
TEST_F(EngineSetup, TheCatalogueKeepsItsOrder) {
  const auto engine = setup::new_engine(48000);
  EXPECT_EQ(names(*engine), k_catalogue_order);
  // The control port serves the same table.
  control::EngineBackend backend(engine);
  EXPECT_EQ(backend.catalog(), served(*engine));
}

TEST_F(EngineSetup, FormerAndAlternativeNamesFindTheirRecords) {
  const auto engine = setup::new_engine(48000);
  const commands::CommandTable& table = *engine->services().commands;
  // The first name is the one looked up, the second the name in the record found. Four are aliases
  // whose record carries another name; the last two are the records' own names, which must lead to
  // themselves.
  const std::pair<const char*, const char*> cases[] = {
      {"fx_get", "fx_params"},      {"derazir_patch", "videz_patch"},
      {"derazir_seq", "videz_seq"}, {"derazir_preset_save", "videz_preset_save"},
      {"fx_params", "fx_params"},   {"clip_warp_auto", "clip_warp_auto"},
  };
  for (const auto& [name, record] : cases) {
    const commands::Command* c = table.find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->spec.name, record);
  }
  // Lookup goes by whole names: a bare prefix finds nothing, fx_gets is not cut back to the alias
  // fx_get, and derazir_get shows that the old prefix alone does not make a name known.
  for (const char* gone : {"derazir_", "videz_", "derazir_get", "fx_gets", "reference_play"}) {
    EXPECT_EQ(table.find(gone), nullptr) << gone;
  }
}

TEST_F(EngineSetup, TheTempoAndWarpNamesAreAnswered) {
  const auto engine = setup::new_engine(48000);
  for (const char* name :
       {"tempo_get", "tempo_set", "time_sig_set", "tempo_detect", "tempo_conform", "tempo_point_set",
        "tempo_point_remove", "tempo_map_from_audio", "clip_stretch", "clip_pitch", "clip_warp_set",
        "clip_warp_get", "clip_warp_auto", "clip_warp_quantize", "clip_warp_marker_add",
        "clip_warp_marker_move", "clip_warp_marker_remove", "clip_warp_transients"}) {
    // A command that needs arguments may refuse the empty object, so a failed result is accepted
    // here. Only an error that contains "unknown command" fails the test, because then the name
    // itself was not recognised.
    const auto r = engine->command(name, nlohmann::json::object());
    if (!r.ok()) {
      EXPECT_EQ(r.error().find("unknown command"), std::string::npos) << name << ": " << r.error();
    }
  }
}

// Every entry of the command table (what the control port serves) has the argument schema's four members;
// "required" is a list even when empty. Entries in a model tool's form (Plugin Studio's) keep the
// schemas outside agents were given them with.
TEST_F(EngineSetup, EveryCatalogueSchemaHasItsRequiredList) {
  for (const commands::Command& c : setup::command_list()) {
    if (c.spec.tool_form) continue;
    SCOPED_TRACE(c.spec.name);
    const nlohmann::json& schema = c.spec.schema;
    EXPECT_EQ(schema.value("type", ""), "object");
    // The default passed to value() is true, so a schema that leaves additionalProperties out
    // fails just like one that allows extra arguments. JSON Schema reads a missing entry as
    // allowing them.
    EXPECT_EQ(schema.value("additionalProperties", true), false);
    // Each contains() stands before the lookups it guards: schema is const, and the const
    // operator[] of nlohmann::json does not add a missing key but requires it to exist.
    const bool listed = schema.contains("properties") && schema["properties"].is_object() &&
                        schema.contains("required") && schema["required"].is_array();
    EXPECT_TRUE(listed) << "properties and a required list";
    if (!listed) continue;
    // A required argument has to be described under properties. With additionalProperties false,
    // one that is not described there could never be given in a valid call.
    for (const nlohmann::json& name : schema["required"])
      EXPECT_TRUE(schema["properties"].contains(name)) << name;
  }
}

// An installed kit reaches the Breakers that ask for it, by kit id or by the name of the kit
// folder: a new plan and one change for the views. A kit no Breaker asks for changes nothing.
TEST_F(EngineSetup, AnInstalledKitRepublishesThePlanOfTheBreakersAskingForIt) {
  struct Case {
    std::optional<std::string> kit_id, kit;
    bool heard;
  };
  // The kit announced below is boom-room. It matches as a kit_id and as the last folder of a kit
  // path, with or without the closing slash. With the slash, filename() of a std::filesystem path
  // is empty, so that row fails if the folder name is taken by filename() alone. Another kit, or
  // none, must stay unheard.
  const Case cases[] = {
      {"boom-room", std::nullopt, true},
      {std::nullopt, "/kits/installed/boom-room", true},
      {std::nullopt, "/kits/installed/boom-room/", true},
      {"tight-room", "/kits/installed/tight-room", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kit_id.value_or(c.kit.value_or("no kit")));
    const auto engine = setup::new_engine(48000);
    int changes = 0;
    // The unheard cases expect 0 calls although a track is added below, so the test counts on a
    // direct edit under the state lock not calling the listener by itself.
    engine->set_listener([&changes](std::uint64_t, const model::Project&) { ++changes; });
    std::uint64_t before = 0;
    {
      auto state = engine->lock_state();
      dsp::breaker::state::State kit;
      kit.kit_id = c.kit_id;
      kit.kit = c.kit;
      model::Track track = model::Track::new_(model::TrackKind::instrument, "Drums", 0);
      track.instrument = model::Plugin{};
      track.instrument->id = "fx_drums";
      track.instrument->type = "breaker";
      track.instrument->state = kit.encode();
      state->project.tracks.push_back(std::move(track));
      // Read under the same lock as the edit, so a higher count later means a plan made after the
      // track was in place. The block ends before notify_installed, so this thread no longer holds
      // the state while the engine makes its new plan.
      before = state->plans;
    }
    dsp::breaker::library::notify_installed("boom-room");
    EXPECT_EQ(engine->lock_state()->plans > before, c.heard);
    EXPECT_EQ(changes, c.heard ? 1 : 0);
  }
}

// Each engine registers for installed kits while it lives; its listener goes with it.
TEST_F(EngineSetup, AnEnginesKitListenerGoesWithIt) {
  // The count covers every registered listener in the process, so the test compares with the value
  // at its start instead of assuming zero.
  const std::size_t before = dsp::breaker::library::install_listener_count();
  auto first = setup::new_engine(48000);
  auto second = setup::new_engine(48000);
  EXPECT_EQ(dsp::breaker::library::install_listener_count(), before + 2);
  // Gives up the test's only pointer to this engine. The count has to drop at once and by exactly
  // one, since second is still alive and must stay registered.
  first.reset();
  EXPECT_EQ(dsp::breaker::library::install_listener_count(), before + 1);
  second.reset();
  EXPECT_EQ(dsp::breaker::library::install_listener_count(), before);
}

}  // namespace
