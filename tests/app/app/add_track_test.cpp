// New tracks from the action keys: each sends one "track_create" from the playhead's bar, and
// its reply selects the new track and says what to do next.
#include "app/app/shortcuts/add_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app/app.h"
#include "app/app/cloud/cloud.h"
#include "app/app/export_window.h"
#include "app/app/menu/menu_app.h"
#include "app/app/projects/projects_home_app.h"
#include "app/features/cloud/cloud_state.h"
#include "engine/engine/engine.h"
#include "engine/engine/io_shared.h"
#include "engine/model/project.h"
#include "tests/app/headless_ui.h"
#include "ui/actions/actions.h"
#include "ui/actions/context_menus.h"

namespace {

using Json = nlohmann::json;

// Runs the action, checks what it sent, and hands the engine's answer to the reply.
Json run_new_track(test_app::RecordedApp& a, const char* action, const char* kind, const Json& want_args) {
  EXPECT_TRUE(app::shortcuts::run_action(*a.app, action));
  const auto sent = a.sent();
  EXPECT_EQ(sent.size(), 1u);
  if (sent.size() != 1) return Json();
  EXPECT_EQ(sent[0].name, "track_create");
  EXPECT_EQ(sent[0].args, want_args);
  const commands::CmdResult result = a.engine->command(sent[0].name, sent[0].args);
  EXPECT_TRUE(result) << result.error();
  app::shortcuts::on_track_created(kind)(*a.app, result);
  return result ? *result : Json();
}

TEST(AddTrack, EachKindStartsAtTheBarAndSaysWhatIsNext) {
  test_app::RecordedApp a;
  a.app->transport.position = 5.0;  // bar 3 at 120 bpm in 4/4 starts at 4 s
  a.app->transport.playing = false;

  const Json audio =
      run_new_track(a, "new_audio", "audio", {{"type", "audio"}, {"start", 4.0}, {"arm", true}});
  ASSERT_TRUE(audio.contains("id"));
  EXPECT_EQ(a.app->selection.selected_track, audio["id"].get<std::string>());
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text, audio.value("name", "Audio") + " is armed on input 1. Press R to record.");
  EXPECT_FALSE(a.app->status->error);

  const Json keys = run_new_track(a, "new_instrument", "instrument",
                                  {{"type", "instrument"}, {"start", 4.0}, {"arm", false}});
  EXPECT_EQ(a.app->status->text, keys.value("name", "Instrument") +
                                     " is ready: double-click its lane for a clip, or record with R.");

  a.app->panels.lower_tab = app::layout::LowerTab::mixer;
  a.app->panels.lower_collapsed = true;
  a.app->shared_views.editor.drums_in_piano_roll = true;
  const Json drums =
      run_new_track(a, "new_drums", "drums", {{"type", "drums"}, {"start", 4.0}, {"arm", false}});
  ASSERT_TRUE(drums.contains("clip") && drums["clip"].is_string());
  EXPECT_EQ(a.app->selection.selected_clip, drums["clip"].get<std::string>());
  EXPECT_EQ(a.app->panels.lower_tab, app::layout::LowerTab::editor);
  EXPECT_FALSE(a.app->panels.lower_collapsed);
  EXPECT_FALSE(a.app->shared_views.editor.drums_in_piano_roll);  // on its step grid
  EXPECT_EQ(a.app->status->text, "Drum track ready: click steps in the grid, Space to hear it.");

  // While playing the track starts at 0; a bus says nothing.
  a.app->transport.playing = true;
  a.app->status.reset();
  const Json bus = run_new_track(a, "new_bus", "bus", {{"type", "bus"}, {"start", 0.0}, {"arm", false}});
  EXPECT_EQ(a.app->selection.selected_track, bus["id"].get<std::string>());
  EXPECT_FALSE(a.app->status);
}

// The click track and a track's copy: each reply selects the new track and names it.
TEST(AddTrack, ClickTrackAndDuplicateSelectTheNewTrack) {
  test_app::RecordedApp a;
  const Json made = a.setup("track_create", {{"type", "instrument"}, {"name", "Keys"}});
  const std::string keys = made["id"];
  const auto copied = [](const char* name) {
    return std::string(name) + " made, with all its inserts and settings. " +
           app::shortcuts::shortcut_text("undo") + " takes it back.";
  };

  struct Case {
    const char* action;  // none: the track header menu's "Duplicate track"
    const char* command;
    std::string status;
  };
  const Case cases[] = {
      {"new_click", "click_track_add",
       "Click track added. It is heard but kept out of the mix; choose its output in its panel."},
      {"duplicate_track", "track_duplicate", copied("Keys copy")},
      {nullptr, "track_duplicate", copied("Keys copy 2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action ? c.action : "track header menu");
    a.app->selection.selected_track = keys;
    a.app->status.reset();
    if (c.action != nullptr)
      ASSERT_TRUE(app::shortcuts::run_action(*a.app, c.action));
    else
      app::menu::perform(*a.app, {app::menu::MenuAction::Kind::local,
                                  std::string(app::menu::k_duplicate_track), Json{{"track", keys}}.dump()});
    const auto sent = a.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, c.command);
    std::vector<std::string> before;
    for (const model::Track& t : a.app->project->tracks) before.push_back(t.id);
    ASSERT_TRUE(a.apply(sent));
    std::vector<std::string> added;
    for (const model::Track& t : a.app->project->tracks)
      if (std::find(before.begin(), before.end(), t.id) == before.end()) added.push_back(t.id);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(a.app->selection.selected_track, added[0]);
    ASSERT_TRUE(a.app->status);
    EXPECT_EQ(a.app->status->text, c.status);
    EXPECT_FALSE(a.app->status->error);
  }
}

TEST(AddTrack, AnErrorGoesToTheStatusLine) {
  test_app::RecordedApp a;
  for (const auto& reply : {app::shortcuts::on_track_created("audio"), app::shortcuts::on_click_track_added(),
                            app::shortcuts::on_track_duplicated()}) {
    a.app->status.reset();
    reply(*a.app, commands::error("unknown type 'tuba'"));
    ASSERT_TRUE(a.app->status);
    EXPECT_EQ(a.app->status->text, "unknown type 'tuba'");
    EXPECT_TRUE(a.app->status->error);
  }
}

// The track menu's "Show inserts in track headers" row does what the key command does: it flips
// the headers' inserts and says which way in the status line.
TEST(TrackMenu, TheInsertsToggleSaysWhatItDid) {
  test_app::RecordedApp a;
  a.setup("track_create", {{"type", "audio"}, {"name", "Vox"}});
  ASSERT_TRUE(a.app->project && !a.app->project->tracks.empty());
  const model::Track track = a.app->project->tracks.front();
  for (const bool hidden : {true, false}) {
    const app::menu::Menu menu =
        app::menu::track_header_menu(track, {}, !a.app->shared_views.arrange.headers_hide_inserts, {});
    const app::menu::MenuEntry* row = app::menu::find_entry(menu, "Show inserts in track headers");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->checked, hidden == true);
    // A header insert's drag or focused pill does not outlive the headers' change.
    app::arrange::ArrangeState& headers = test_app::arrangement_view(*a.app).record();
    headers.header_insert_drag = app::mixer::InsertDrag{track.id, {}, 0, true, {10, 10}};
    headers.focused_insert = std::pair{track.id, std::string("eq")};
    app::menu::perform(*a.app, row->action);
    EXPECT_EQ(a.app->shared_views.arrange.headers_hide_inserts, hidden);
    EXPECT_FALSE(headers.header_insert_drag);
    EXPECT_FALSE(headers.focused_insert);
    ASSERT_TRUE(a.app->status);
    EXPECT_EQ(a.app->status->text,
              hidden ? "Inserts hidden from the track headers." : "Inserts shown in the track headers.");
    EXPECT_FALSE(a.app->status->error);
  }
}

// Record Now over an engine with an output and two inputs: the take track it records on and
// the status it gives. Each run counts in one bar; the count-in is stopped before the next.
TEST(RecordNow, RecordsOnTheEmptySelectedTrackOrMakesOne) {
  test_app::RecordedApp a;
  io::Shared& sh = a.engine->shared();
  sh.output_open.store(true);
  sh.input_channels.store(2);
  const std::string vox = a.setup("track_create", {{"type", "audio"}, {"name", "Vox"}})["id"];
  const std::string bus = a.setup("track_create", {{"type", "bus"}, {"name", "Group"}})["id"];

  struct Case {
    std::string selected;
    bool makes_track;
  };
  const Case cases[] = {{vox, false}, {bus, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    const std::size_t before = a.app->project->tracks.size();
    a.app->selection.selected_track = c.selected;
    a.app->status.reset();
    ASSERT_TRUE(app::shortcuts::run_action(*a.app, "record_now"));
    ASSERT_TRUE(a.settle([&] { return a.app->status.has_value(); }));
    EXPECT_EQ(a.app->status->text, "Counting in 1 bar\u2026 Space stops.");
    EXPECT_FALSE(a.app->status->error);
    const model::Project& p = *a.app->project;
    ASSERT_EQ(p.tracks.size(), before + (c.makes_track ? 1 : 0));
    const std::string take = c.makes_track ? p.tracks.back().id : c.selected;
    EXPECT_EQ(a.app->selection.selected_track, take);
    for (const model::Track& t : p.tracks) EXPECT_EQ(t.armed, t.id == take) << t.name;
    ASSERT_TRUE(a.engine->command("sound_preview_stop", Json::object()));
    ASSERT_TRUE(a.engine->command("transport_stop", Json::object()));
    a.setup("track_set", {{"track", take}, {"armed", false}});
  }

  // While counting in, the action stops.
  a.app->transport.count_in = true;
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "record_now"));
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "transport_stop");
  sh.output_open.store(false);
}

TEST(RecordNow, TheReplySaysWhetherItCountsIn) {
  test_app::RecordedApp a;
  a.app->selection.selected_track = "kept";
  struct Case {
    Json reply;
    const char* status;
  };
  const Case cases[] = {
      {{{"recording", false}, {"count_in", 2}, {"created_track", nullptr}},
       "Counting in 2 bars\u2026 Space stops."},
      {{{"recording", true}, {"count_in", 0}, {"created_track", nullptr}}, "Recording. Space stops."},
      {Json::object(), "Recording. Space stops."},
  };
  for (const Case& c : cases) {
    app::shortcuts::on_record_started()(*a.app, commands::CmdResult(c.reply));
    ASSERT_TRUE(a.app->status);
    EXPECT_EQ(a.app->status->text, c.status);
    EXPECT_EQ(a.app->selection.selected_track, "kept");  // no track made: the selection stays
  }
  app::shortcuts::on_record_started()(*a.app,
                                      commands::error("no audio output is open — use audio_configure"));
  EXPECT_EQ(a.app->status->text, "no audio output is open — use audio_configure");
  EXPECT_TRUE(a.app->status->error);
}

}  // namespace

// The bar keys step by the song's bars, tempo changes included: at 120 bpm bar 3 starts at
// 4 s and, played at 60 bpm from there, lasts 4 s.
TEST(ActionKeys, BarStepsFollowTheTempoMap) {
  test_app::RecordedApp a;
  a.setup("tempo_point_set", {{"bar", 3}, {"bpm", 60}});
  struct Case {
    const char* action;
    double from, to;
  };
  for (const Case& c :
       {Case{"forward_bar", 5.0, 8.0}, Case{"forward_bar", 8.0, 12.0}, Case{"back_bar", 8.01, 4.0},
        Case{"back_bar", 9.0, 8.0}, Case{"back_bar", 4.5, 4.0}, Case{"back_bar", 0.0, 0.0}}) {
    SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.from));
    a.app->transport.position = c.from;
    ASSERT_TRUE(app::shortcuts::run_action(*a.app, c.action));
    const auto sent = a.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "transport_seek");
    EXPECT_NEAR(sent[0].args.value("time", -1.0), c.to, 1e-9);
  }
}

// The nudge keys move the selected clip by one step of the arrangement's grid at its start: a
// bar of 6/8 at 120 bpm is 3 quarter-note beats (1.5 s), a sixteenth 0.125 s; never before 0.
TEST(ActionKeys, ClipNudgeStepsByTheGrid) {
  test_app::RecordedApp a;
  a.setup("project_set", {{"bpm", 120.0}, {"time_sig", {6, 8}}});
  const std::string keys = a.setup("track_create", {{"type", "instrument"}})["id"];
  const std::string clip =
      a.setup("midi_clip_create", {{"track", keys}, {"start", 2.0}, {"length", 1.0}})["id"];
  a.app->selection.selected_clip = clip;
  struct Case {
    const char* action;
    app::tempo_ui::Grid grid;
    double to;
  };
  for (const Case& c : {Case{"nudge_right", app::tempo_ui::Grid::bar(), 3.5},
                        Case{"nudge_left", app::tempo_ui::Grid::bar(), 0.5},
                        Case{"nudge_left", app::tempo_ui::Grid::note(16), 1.875}}) {
    SCOPED_TRACE(c.action);
    a.app->shared_views.arrange.grid = c.grid;
    ASSERT_TRUE(app::shortcuts::run_action(*a.app, c.action));
    const auto sent = a.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "clip_move");
    EXPECT_EQ(sent[0].args.value("clip", ""), clip);
    EXPECT_NEAR(sent[0].args.value("start", -1.0), c.to, 1e-9);
  }
  a.setup("clip_move", {{"clip", clip}, {"start", 0.5}});
  a.app->shared_views.arrange.grid = app::tempo_ui::Grid::bar();
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "nudge_left"));
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args.value("start", -1.0), 0.0);
}

// Stepping through the tracks scrolls the rows so the selected one shows, and back up again.
TEST(ActionKeys, TrackStepsScrollTheRowIntoView) {
  test_app::RecordedApp a;
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(a.setup("track_create", {{"type", "audio"}})["id"]);
  a.app->regions.arrangement = {0, 0, 1600, 330};  // 300 points of rows under the ruler
  a.app->selection.selected_track = ids[0];
  auto& arrange = a.app->shared_views.arrange;
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(app::shortcuts::run_action(*a.app, "track_down"));
  EXPECT_EQ(a.app->selection.selected_track, ids[6]);
  // Row 6 starts 408 points down; 300 - 68 points of it above show the whole row.
  EXPECT_FLOAT_EQ(arrange.vscroll, 408 - (300 - arrange.track_height));
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(app::shortcuts::run_action(*a.app, "track_up"));
  EXPECT_EQ(a.app->selection.selected_track, ids[0]);
  EXPECT_FLOAT_EQ(arrange.vscroll, 0);
}

// In a lower panel too narrow for the inspector beside the mixer, the keys act as the tab and
// the chip do: the inspector key puts the inspector in the mixer's place and takes it out
// again; the current tab's key then brings the mixer back instead of folding the panel.
TEST(ActionKeys, LowerTabKeysGiveBackThePlaceOfAnInspectorShownInPlace) {
  test_app::RecordedApp a;
  auto& panels = a.app->panels;
  const bool& in_place = a.app->shared_views.editor.inspector_in_place;
  a.app->regions.lower = {0, 600, 800, 900};  // 800 wide: under the mixer's 400 + 450
  panels.lower_tab = app::layout::LowerTab::mixer;
  panels.lower_collapsed = true;
  panels.inspector_open = false;
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "inspector"));
  EXPECT_TRUE(panels.inspector_open && in_place);
  EXPECT_FALSE(panels.lower_collapsed);
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "inspector"));
  EXPECT_TRUE(panels.inspector_open);
  EXPECT_FALSE(in_place);
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "inspector"));
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "mixer"));
  EXPECT_FALSE(in_place);
  EXPECT_FALSE(panels.lower_collapsed);
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "mixer"));
  EXPECT_TRUE(panels.lower_collapsed);
  // Wide enough for both, the inspector key only shows or hides it beside the content.
  a.app->regions.lower = {0, 600, 1600, 900};
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "inspector"));
  EXPECT_FALSE(panels.inspector_open);
  EXPECT_TRUE(panels.lower_collapsed);
}

// The backup key opens the cloud panel, where its notices show: a project never saved is
// asked to be saved first.
TEST(ActionKeys, BackupKeyShowsItsNoticeInTheOpenedCloudPanel) {
  test_app::RecordedApp a;
  app::cloud_ui::CloudStore& store = app::cloud_ui::store_of(*a.app);
  ASSERT_FALSE(app::cloud_ui::is_panel_open(store));
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "cloud_backup"));
  EXPECT_TRUE(app::cloud_ui::is_panel_open(store));
  std::optional<std::string> notice;
  app::cloud_ui::with_state(store, [&](app::cloud_ui::CloudState& s) {
    if (s.notice) notice = s.notice->text;
  });
  EXPECT_EQ(notice, "Save the project first: a backup needs its folder.");
}

// The files and export keys leave the projects home for what they open.
TEST(ActionKeys, FilesAndExportHideTheProjectsHome) {
  test_app::RecordedApp a;
  a.setup("track_create", {{"type", "audio"}});
  auto& home = app::projects_ui::home_state(*a.app);
  home.show_home = true;
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "files"));
  EXPECT_TRUE(a.app->panels.files_open);
  EXPECT_FALSE(home.show_home);
  home.show_home = true;
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "export"));
  EXPECT_TRUE(app::export_ui::dialog_of(*a.app).open);
  EXPECT_FALSE(home.show_home);
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "export"));  // a second press closes it
  EXPECT_FALSE(app::export_ui::dialog_of(*a.app).open);
}

// The delete key on a selected track that is not among the picked ones removes that track
// and says so, with the way back.
TEST(ActionKeys, DeleteTrackRemovesTheSelectedTrackAndSaysSo) {
  test_app::RecordedApp a;
  const std::string keep = a.setup("track_create", {{"type", "audio"}})["id"];
  const std::string gone = a.setup("track_create", {{"type", "audio"}})["id"];
  a.app->selection.selected_track = gone;
  a.app->selection.selected_tracks = {keep};
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "delete_track"));
  const auto sent = a.sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "track_remove");
  ASSERT_TRUE(a.apply(sent));
  ASSERT_EQ(a.app->project->tracks.size(), 1u);
  EXPECT_EQ(a.app->project->tracks[0].id, keep);
  ASSERT_TRUE(a.app->status);
  EXPECT_EQ(a.app->status->text,
            "Deleted 1 track  \u00b7  Undo (" + app::shortcuts::shortcut_text("undo") + ")");
  EXPECT_FALSE(a.app->status->error);
}

// Space stops whatever runs (playing, recording or counting in) and starts a stopped transport.
TEST(ActionKeys, PlayStopsARunningTransport) {
  test_app::RecordedApp a;
  struct Case {
    bool playing, recording, count_in;
    const char* sends;
  };
  for (const Case& c :
       {Case{false, false, false, "transport_play"}, Case{true, false, false, "transport_stop"},
        Case{false, true, false, "transport_stop"}, Case{false, false, true, "transport_stop"}}) {
    SCOPED_TRACE(std::string(c.sends) + (c.recording ? " while recording" : ""));
    a.app->transport.playing = c.playing;
    a.app->transport.recording = c.recording;
    a.app->transport.count_in = c.count_in;
    ASSERT_TRUE(app::shortcuts::run_action(*a.app, "play"));
    const auto sent = a.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, c.sends);
  }
}

// Duplicate with neither a clip nor a track selected does nothing and says nothing.
TEST(ActionKeys, DuplicateWithNothingSelectedDoesNothing) {
  test_app::RecordedApp a;
  a.setup("track_create", {{"type", "audio"}});
  a.app->selection = {};
  a.app->status.reset();
  ASSERT_TRUE(app::shortcuts::run_action(*a.app, "duplicate"));
  EXPECT_TRUE(a.sent().empty());
  EXPECT_FALSE(a.app->status);
}

// The steps key flips the drum editor's view without a selected clip or on a drum track, else
// the melodic editor's, and shows the editor tab unfolded.
TEST(ActionKeys, StepsKeyFlipsTheEditorOfTheSelectedClip) {
  test_app::RecordedApp a;
  const std::string drum_clip = a.setup("track_create", {{"type", "drums"}})["clip"];
  const std::string keys = a.setup("track_create", {{"type", "instrument"}})["id"];
  const std::string melodic =
      a.setup("midi_clip_create", {{"track", keys}, {"start", 0.0}, {"length", 1.0}})["id"];
  struct Case {
    std::optional<std::string> clip;
    bool drums;
  };
  auto& editor = a.app->shared_views.editor;
  for (const Case& c : {Case{std::nullopt, true}, Case{drum_clip, true}, Case{melodic, false}}) {
    SCOPED_TRACE(c.clip.value_or("no clip"));
    a.app->selection = {};
    a.app->selection.selected_clip = c.clip;
    a.app->panels.lower_tab = app::layout::LowerTab::mixer;
    a.app->panels.lower_collapsed = true;
    const bool drums = editor.drums_in_piano_roll, melodic_steps = editor.melodic_in_step_grid;
    ASSERT_TRUE(app::shortcuts::run_action(*a.app, "steps"));
    EXPECT_EQ(editor.drums_in_piano_roll, c.drums ? !drums : drums);
    EXPECT_EQ(editor.melodic_in_step_grid, c.drums ? melodic_steps : !melodic_steps);
    EXPECT_EQ(a.app->panels.lower_tab, app::layout::LowerTab::editor);
    EXPECT_FALSE(a.app->panels.lower_collapsed);
  }
}
