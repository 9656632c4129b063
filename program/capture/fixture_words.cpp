#include "program/capture/fixture_words.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "app/app/app.h"
#include "app/app/midi_strip.h"
#include "app/app/palette/palette_state.h"
#include "app/app/replies.h"
#include "app/app/routines.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/editors/piano_roll.h"
#include "app/features/inspector/panels/eq_panel.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "app/features/inspector/panels/tonecast_panel.h"
#include "app/features/inspector/param_model.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/sounds/sounds_panel.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/sounds/online.h"
#include "program/capture/assistant_fixture.h"
#include "program/capture/capture_run.h"
#include "program/capture/device_demo.h"
#include "program/capture/fixture_data.h"
#include "program/capture/studio_fixture.h"
#include "ui/actions/sound_rules.h"

namespace app::capture {

namespace {

using Json = nlohmann::json;

constexpr double k_closeup_width = 1200;  // points the close-up clip spans
constexpr double k_warp_nudge_ms = 60;    // how far "warp-drag" moves its marker

// Runs a fixture command at once; a failure is reported and start-up goes on.
bool fixture_command(App& app, const char* name, Json args) {
  const commands::CmdResult r = app.engine->command(name, std::move(args));
  if (!r) {
    std::fprintf(stderr, "tembrix: demo %s: %s\n", name, r.error().c_str());
    return false;
  }
  return true;
}

// The snapshot after the fixture's commands, taken at once (not through the mailbox).
void fixture_snapshot(App& app) {
  app.project = std::make_shared<const model::Project>(app.engine->project());
  ++app.generation;
}

// The longest clip of the first audio track that has clips.
const model::Clip* closeup_clip(const model::Project& p) {
  for (const model::Track& t : p.tracks) {
    if (t.kind != model::TrackKind::audio || t.clips.empty()) continue;
    return &*std::max_element(t.clips.begin(), t.clips.end(),
                              [](const model::Clip& a, const model::Clip& b) { return a.length < b.length; });
  }
  return nullptr;
}

// The first MIDI clip of the song.
const model::Clip* first_midi_clip(const model::Project& p) {
  for (const model::Track& t : p.tracks)
    for (const model::Clip& c : t.clips)
      if (c.kind == model::ClipKind::midi) return &c;
  return nullptr;
}

// The pedal down just after each bar line and up half a beat before the next, over the clip.
Json pedal_points(const model::Clip& clip, double bpm) {
  const double beats = clip.length * std::max(bpm, 1.0) / 60;
  Json points = Json::array();
  for (double bar = 0; bar + 1 < beats; bar += 4) {
    points.push_back(Json::array({bar + 0.05, 127}));
    points.push_back(Json::array({std::min(bar + 3.5, beats), 0}));
  }
  return points;
}

// The clip a "track_create" reply names, when the project has it.
std::optional<std::string> made_clip(const Json& reply, const model::Project& p) {
  if (!reply.is_object() || !reply.contains("clip") || !reply["clip"].is_string()) return std::nullopt;
  const std::string id = reply["clip"].get<std::string>();
  for (const model::Track& t : p.tracks)
    for (const model::Clip& c : t.clips)
      if (c.id == id) return id;
  return std::nullopt;
}

// "sounds-lib=<tab>:<text>": once the online library has listed its sounds (checked every
// 50 ms for at most 15 s), the sounds browser on that tab ("midi", "loops", else every sound)
// with the text in its search field.
void open_library_tab(App& app, std::string_view value) {
  const std::size_t colon = value.find(':');
  const std::string_view tab = value.substr(0, colon);
  const std::string_view text =
      colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (::sounds::online::status().value("count", 0) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sounds_ui::SoundsBrowserState& s = sounds_ui::sounds_view(app.view_table).record();
  const std::string_view wanted = tab == "midi" ? "MIDI" : tab == "loops" ? "Loops" : "All";
  for (std::size_t i = 0; i < sounds_ui::sound_filters().size(); ++i)
    if (sounds_ui::sound_filters()[i].label == wanted) s.filter = static_cast<int>(i);
  s.search = std::string(text);
  app.shared_views.sounds.entries.reset();  // listed again, with the library's sounds
  app.panels.sounds_open = true;
  app.panels.files_open = false;
}

// The arrangement's fixture words: meters, the loop, selections, close-ups, headers, tempo.
bool apply_arrangement_fixture(App& app, std::string_view word) {
  if (word == "meter" || word == "click") {
    fixture_command(app, "meter_set", {{"bar", 5}, {"sig", "17/8"}});
    fixture_command(app, "meter_set", {{"bar", 7}, {"sig", "7/8"}});
    fixture_command(app, "meter_set", {{"bar", 9}, {"sig", "4/4"}});
    if (word == "click") fixture_command(app, "click_track_add", {{"sound", "wood"}});
    fixture_snapshot(app);
  } else if (word == "loop-drag") {
    fixture_command(app, "loop_set", {{"bars", "9-17"}});
    fixture_snapshot(app);
  } else if (word == "tracks-multi") {
    const auto& tracks = app.project->tracks;
    app.selection.selected_tracks.clear();
    for (std::size_t i = 1; i < std::min<std::size_t>(tracks.size(), 4); ++i)
      app.selection.selected_tracks.push_back(tracks[i].id);
    if (tracks.size() > 1) app.selection.selected_track = tracks[1].id;
    app.selection.selected_clip.reset();
    app.selection.selected_clips.clear();
    app.selection.selected_device.reset();
  } else if (word == "cut-tool" || word == "crossfade") {
    const model::Clip* clip = closeup_clip(*app.project);
    if (clip == nullptr) return true;
    const std::string id = clip->id;
    const double start = clip->start, length = clip->length;
    app.shared_views.arrange.px_per_sec = k_closeup_width / std::max(length, 1.0);
    app.shared_views.arrange.view_start = std::max(0.0, start - length / 10);
    app.selection.selected_device.reset();
    if (word == "crossfade") {
      if (fixture_command(app, "clip_split", {{"clip", id}, {"time", start + length / 2}})) {
        const commands::CmdResult r = app.engine->command(
            "clip_crossfade", {{"clip", id}, {"length", std::clamp(length * 0.06, 0.05, 0.6)}});
        if (!r) std::fprintf(stderr, "tembrix: crossfade demo: %s\n", r.error().c_str());
      }
      fixture_snapshot(app);
      select_clip(app.selection, *app.project, id);
    }
  } else if (word == "hdr-fx-pop") {
    // Headers low enough for their insert badges, the fullest chain's popup held open, its
    // track scrolled into view (the last of the fullest, as the header picks it).
    constexpr float k_height = 56;
    app.shared_views.arrange.track_height = k_height;
    if (auto* arrangement = app.view_table.find<arrange::ArrangementView>(views::Slot::arrangement))
      arrangement->record().chain_popup_scene = true;
    std::size_t most = 0, at = 0;
    for (std::size_t i = 0; i < app.project->tracks.size(); ++i) {
      const std::size_t n = app.project->tracks[i].chain.size();
      if (n > 0 && n >= most) most = n, at = i;
    }
    app.shared_views.arrange.vscroll = static_cast<float>(at > 0 ? at - 1 : 0) * k_height;
  } else if (word == "tempo") {
    // Tempo changes the tempo lane draws: a ramp up, a jump down, and a meter change.
    const double bpm = app.project->bpm;
    fixture_command(app, "tempo_set",
                    {{"points",
                      {{{"bar", 1}, {"bpm", bpm}, {"ramp", true}},
                       {{"bar", 5}, {"bpm", bpm + 14}},
                       {{"bar", 9}, {"bpm", bpm - 8}, {"ramp", true}},
                       {{"bar", 13}, {"bpm", bpm}}}},
                     {"time_sigs", {{{"bar", 1}, {"sig", "4/4"}}, {{"bar", 9}, {"sig", "3/4"}}}}});
    fixture_snapshot(app);
  } else {
    return false;
  }
  return true;
}

// The fixture words that put a device or an edited clip in view: a plugin, warp, pedal, steps.
bool apply_editor_fixture(App& app, std::string_view word, const DemoSong& demo) {
  if (word == "ext") {
    if (!demo.vocal_track) return true;
    const char* type = std::getenv("TEMBRIX_EXT_PLUGIN");
    send_command_threaded(app, "fx_add",
                          {{"target", *demo.vocal_track}, {"type", type != nullptr ? type : ""}},
                          ::app::app::select_added_device(*demo.vocal_track));
  } else if (word == "takes") {
    // The track the takes demo recorded its passes on, with its first audio clip in the clip
    // editor and its take lanes shown.
    fixture_snapshot(app);
    app::select_track_by_id(app, demo.vocal_track);
  } else if (word == "warp") {
    // The vocal with anchors on its transients, three of them moved; shown in the clip editor.
    if (!demo.vocal_clip) return true;
    const std::string& clip = *demo.vocal_clip;
    if (!fixture_command(app, "clip_warp_auto", {{"clip", clip}})) return true;
    const commands::CmdResult got = app.engine->command("clip_warp_get", {{"clip", clip}});
    if (!got) {
      std::fprintf(stderr, "tembrix: demo clip_warp_get: %s\n", got.error().c_str());
      return true;
    }
    Json moves = Json::array();
    for (const WarpMove& m : demo_warp_markers(app::warp_marker_times(got->value("markers", Json::array()))))
      moves.push_back({{"from", m.from}, {"to", m.to}});
    fixture_command(app, "clip_warp_set", {{"clip", clip}, {"move", std::move(moves)}});
    fixture_snapshot(app);
    select_clip(app.selection, *app.project, clip);
    app.panels.lower_tab = layout::LowerTab::editor;
  } else if (word == "warp-edit" || word == "warp-drag") {
    // The vocal with a warp marker placed on its first transient ("warp-drag": nudged later too),
    // in the clip editor.
    if (!demo.vocal_clip) return true;
    const std::string& clip = *demo.vocal_clip;
    const commands::CmdResult found = app.engine->command("clip_warp_transients", {{"clip", clip}});
    if (!found) {
      std::fprintf(stderr, "tembrix: demo clip_warp_transients: %s\n", found.error().c_str());
      return true;
    }
    const Json& transients = found->is_object() ? found->value("transients", Json::array()) : Json::array();
    if (!transients.empty() && transients[0].is_object() &&
        transients[0].value("source", Json()).is_number()) {
      const double src = transients[0]["source"].get<double>();
      if (fixture_command(app, "clip_warp_marker_add", {{"clip", clip}, {"src_time", src}}) &&
          word == "warp-drag")
        fixture_command(app, "clip_warp_marker_move",
                        {{"clip", clip}, {"src", src}, {"nudge_ms", k_warp_nudge_ms}});
    }
    fixture_snapshot(app);
    select_clip(app.selection, *app.project, clip);
    app.panels.lower_tab = layout::LowerTab::editor;
    app.panels.lower_collapsed = false;
  } else if (word == "pedal" || word == "learn") {
    // The sustain pedal on the first MIDI clip, held through each bar and let up before the next,
    // in the clip editor; "learn" also arms MIDI learn.
    const model::Clip* clip = first_midi_clip(*app.project);
    if (clip == nullptr) return true;
    const std::string id = clip->id;
    fixture_command(
        app, "midi_ctl_set",
        {{"clip", id}, {"controller", "sustain"}, {"points", pedal_points(*clip, app.project->bpm)}});
    fixture_snapshot(app);
    select_clip(app.selection, *app.project, id);
    app.panels.lower_tab = layout::LowerTab::editor;
    app.panels.lower_collapsed = false;
    views::editor_tab_view(app.view_table).records().piano_roll.lane = 64;  // the sustain lane under the roll
    if (word == "learn") midi_ui::toggle_midi_learn(app);
  } else {
    return false;
  }
  return true;
}

// The device panel words of the demo's devices: the panel in its own window, an equaliser band
// selected, the Tonecast capture tab.
bool apply_device_panel_fixture(App& app, std::string_view word) {
  if (word == "panel-expand" || word.starts_with("eq-band=")) {
    // The device's panel in its own window (the wide layout); "eq-band=N" also selects band N
    // of the equaliser shown (it stays selected while that band is on).
    app.shared_views.inspector.float_panel = true;
    const int band = word.starts_with("eq-band=") ? std::atoi(std::string(word.substr(8)).c_str()) : 0;
    if (band >= 1 && band <= 24) inspector::panels::fx_panels(demo_inspector(app)).eq->ui.selected = band - 1;
  } else if (word == "tonecast-capture" || word == "tonecast-capture-docked") {
    // The Tonecast panel on its capture tab, in its own window (the wide layout) or docked in
    // the inspector (the compact one).
    app.shared_views.inspector.float_panel = word == "tonecast-capture";
    auto& panels = inspector::panels::fx_panels(demo_inspector(app));
    if (!panels.tonecast) panels.tonecast = std::make_unique<inspector::tonecast::TonecastPanel>();
    panels.tonecast->state().tonecast_capture_open = true;
  } else {
    return false;
  }
  return true;
}

// The fixture words that open a panel, an overlay or a window, and the new drum pattern; they
// need no demo song.
bool apply_panel_fixture(App& app, std::string_view word) {
  if (word == "step") {
    // A drum pattern made at the start, in the step grid, with the sounds browser open.
    const commands::CmdResult made =
        app.engine->command("track_create", {{"type", "drums"}, {"pattern", "Boom Bap"}, {"start", 0}});
    if (!made) {
      std::fprintf(stderr, "tembrix: demo track_create: %s\n", made.error().c_str());
      return true;
    }
    fixture_snapshot(app);
    if (const std::optional<std::string> clip = made_clip(*made, *app.project)) {
      select_clip(app.selection, *app.project, *clip);
      app.panels.lower_tab = layout::LowerTab::editor;
      app.panels.lower_collapsed = false;
    }
    app.panels.sounds_open = true;
    app.panels.files_open = false;
  } else if (word == "shortcuts-overlay") {
    shortcuts::overlay_state(app).open = true;
  } else if (word == "pick-inst-slot" || word == "pick-replace" || word == "pick-fx") {
    // The device picker opens on the frame the scene is served: the instrument picker from the
    // instrument slot, the effect picker replacing the first effect, or adding an effect.
    if (Capture* run = capture_of(app))
      run->picker_scene = word == "pick-inst-slot" ? "pick-inst" : std::string(word);
  } else if (word == "whatsnew") {
    app.shared_views.news.shown = true;
  } else if (word == "palette" || word.starts_with("palette=")) {
    const std::string_view query = word.size() > 8 ? word.substr(8) : std::string_view();
    palette::open_palette(app, query);
    shortcuts::overlay_state(app).open = false;
  } else if (word == "sounds") {
    app.panels.sounds_open = true;
    app.panels.files_open = false;
  } else if (word == "sounds-plugins") {
    // The sounds browser with the plugins tab of the lower panel.
    app.panels.sounds_open = true;
    app.panels.files_open = false;
    app.panels.lower_tab = layout::LowerTab::plugins;
    app.panels.lower_collapsed = false;
  } else if (word == "sounds-lib" || word.starts_with("sounds-lib=")) {
    open_library_tab(app, word.size() > 11 ? word.substr(11) : std::string_view());
  } else {
    return false;
  }
  return true;
}

}  // namespace

void apply_fixture_word(App& app, std::string_view word, const DemoSong& demo) {
  if (apply_assistant_fixture(app, word)) return;
  if (apply_talk_fixture(app, word)) return;
  if (apply_studio_fixture(app, word)) return;
  if (apply_arrangement_fixture(app, word)) return;
  if (apply_editor_fixture(app, word, demo)) return;
  if (apply_device_panel_fixture(app, word)) return;
  apply_any_run_word(app, word);
}

void apply_any_run_word(App& app, std::string_view word) { (void)apply_panel_fixture(app, word); }

}  // namespace app::capture
