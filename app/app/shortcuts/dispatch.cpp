// The action dispatcher: what each action id does to the application state. Every change to
// the project is an engine command; missing preconditions answer with a plain status.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/arrange/arrange_replies_app.h"
#include "app/app/arrange/instrument_slot_app.h"
#include "app/app/arrange/track_selection_app.h"
#include "app/app/clipboard.h"
#include "app/app/cloud/cloud.h"
#include "app/app/cloud/update_run.h"
#include "app/app/edit_actions.h"
#include "app/app/editors/editor_actions.h"
#include "app/app/feedback/feedback.h"
#include "app/app/midi_strip.h"
#include "app/app/palette/palette_state.h"
#include "app/app/picker/picker_app.h"
#include "app/app/projects/project_actions.h"
#include "app/app/reference/reference_panel.h"
#include "app/app/replies.h"
#include "app/app/shortcuts/add_track.h"
#include "app/app/shortcuts/clip_tools.h"
#include "app/app/shortcuts/overlay_window.h"
#include "app/app/sounds/sound_library_app.h"
#include "app/app/sounds/whats_new.h"
#include "app/app/studio/studio_app.h"
#include "app/app/ux/ux_state_app.h"
#include "app/app/video/video_actions.h"
#include "app/app/view_sink.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/arrange/instrument_slot.h"
#include "app/features/assistant/assistant_view.h"
#include "app/features/picker/picker.h"
#include "app/features/sounds/sound_library.h"
#include "app/features/studio/studio_ui.h"
#include "app/features/transport/top_bar.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/actions.h"

namespace app::shortcuts {
namespace {

// `now` is the flag's present value and the command carries its opposite, so the engine gets the
// wanted state and not a request to toggle. Callers may pass a null track: the status answer for
// that case is given here.
void set_track_flag(app::App& app, const model::Track* track, const char* flag, bool now) {
  if (track == nullptr) {
    app.show_status("Select a track first.", false);
    return;
  }
  app::send_command(app, "track_set", {{"track", track->id}, {flag, !now}});
}

void nudge_loop(app::App& app, int bars, const char* edge) {
  const model::Project& p = *app.project;
  // A loop no longer than 1e-6 counts as no loop. Written as a negated "greater than", the test
  // also catches a reversed loop and a NaN.
  if (!(p.loop_end - p.loop_start > 1e-6)) {
    app.show_status("There is no loop yet: drag in the top of the ruler to draw one.", false);
    return;
  }
  // The sign of `bars` gives the direction. "loop_back" sends -1 with the edge "both",
  // "loop_longer" sends 1 with the edge "end"; the new times are left to the engine.
  app::send_command(app, "loop_nudge", {{"bars", bars}, {"edge", edge}});
}

// The lower panel as the last frame laid it out: which editor its tab shows and its width.
views::ClipEditor lower_editor(const app::App& app) {
  return views::clip_editor(*app.project, app.selection, app.shared_views.editor,
                            ux::ui_prefs(app).audio_editor_notes);
}

// Lower-zone tab, as a click on it: a new tab shows unfolded; the current one folds, then
// unfolds, and only takes the place of an inspector shown in place. The tab's content returns.
void lower_tab(app::App& app, layout::LowerTab tab) {
  auto& panels = app.panels;
  bool& in_place = app.shared_views.editor.inspector_in_place;
  // Worked out before anything below changes, because it depends on the tab, the fold and the
  // in-place flag that this function is about to overwrite.
  const bool device_view = views::inspector_shown_in_place(panels, app.shared_views.editor, lower_editor(app),
                                                           app.regions.lower.width());
  // For the current tab: folded becomes unfolded; open becomes folded; open but covered by the
  // inspector stays open, since !false && !true is false, and clearing `in_place` below uncovers
  // the tab.
  if (panels.lower_tab != tab)
    panels.lower_collapsed = false;
  else
    panels.lower_collapsed = !panels.lower_collapsed && !device_view;
  panels.lower_tab = tab;
  in_place = false;
}

// The inspector, as its chip: beside the tab's content, or in a narrow panel in its place.
void toggle_inspector(app::App& app) {
  auto& panels = app.panels;
  // With room for both, the inspector simply opens and closes beside the tab; the fold and the
  // in-place flag are not touched.
  if (!views::lower_panel_narrow(panels, lower_editor(app), app.regions.lower.width())) {
    panels.inspector_open = !panels.inspector_open;
    return;
  }
  bool& in_place = app.shared_views.editor.inspector_in_place;
  // Reads `inspector_open` before it is forced on below. An inspector that is open and in place
  // gives way to the tab; in the other cases it takes the tab's place. In a narrow panel
  // `inspector_open` therefore ends up true both ways, and only `in_place` tells which of the two
  // shows.
  in_place = !(panels.inspector_open && in_place);
  panels.lower_collapsed = false;
  panels.inspector_open = true;
}

// Timeline zoom around the playhead when it is on screen, else around the view's middle.
void zoom(app::App& app, double factor) {
  // The floor of 100 keeps the width positive for the clamp below, also before the arrangement has
  // been laid out.
  const double w = std::max(100.0, static_cast<double>(app.regions.arrangement.width()) - 304.0);
  double x =
      (app.transport.position - app.shared_views.arrange.view_start) * app.shared_views.arrange.px_per_sec;
  x = std::clamp(x, 0.0, w);
  // The clamp has put an off-screen playhead on one of the ends, so testing for the ends finds it.
  // A playhead exactly at the left edge also counts as off screen and zooms around the middle.
  if (x <= 0 || x >= w) x = w / 2;
  // The time under `x` before the zoom; the view start is then chosen so that this time stays
  // under `x`. With 100 px/s, a view from 10 s and the playhead at 15 s, x is 500 and the anchor
  // 15; a factor of 1.4 gives 140 px/s and a view from 15 - 500/140, about 11.43 s.
  const double anchor = app.shared_views.arrange.view_start + x / app.shared_views.arrange.px_per_sec;
  app.shared_views.arrange.px_per_sec = std::clamp(app.shared_views.arrange.px_per_sec * factor, 3.0, 4000.0);
  // Uses the clamped scale, so at the 3 or 4000 limit the view does not drift. Near the start of
  // the song the floor of 0 wins over holding the anchor still.
  app.shared_views.arrange.view_start = std::max(0.0, anchor - x / app.shared_views.arrange.px_per_sec);
}

void step_track(app::App& app, int delta) {
  const auto& tracks = app.project->tracks;
  if (tracks.empty()) return;
  // Without a selected track, or with one that no longer exists, the step counts from the first
  // track: down goes to the second, up stays on the first.
  std::size_t i = 0;
  if (app.selection.selected_track)
    for (std::size_t k = 0; k < tracks.size(); ++k)
      if (tracks[k].id == *app.selection.selected_track) i = k;
  // The ends stop the step instead of wrapping. The test for 0 is needed because the index is
  // unsigned and 0 - 1 would become a huge number.
  const std::size_t n = delta > 0 ? std::min(i + 1, tracks.size() - 1) : (i == 0 ? 0 : i - 1);
  // Read before select_track is given the selection, so it tells whether several-track picking was
  // in use before the step. If it was, the picked set shrinks to the new track.
  const bool picked = !app.selection.selected_tracks.empty();
  app::select_track(app.selection, tracks[n].id);
  if (picked) app.selection.selected_tracks = {tracks[n].id};
  // Scroll the track rows so the new one shows.
  auto& arrange = app.shared_views.arrange;
  const float h = arrange.track_height;
  const float y = arrange.row_top(n, tracks.size());
  const float room = app.regions.arrangement.height() - 30;
  // Scrolls only as far as needed. With rows 80 high, room for 300 and the new row at 400, the
  // allowed scroll is 180 to 400: from 0 it moves to 180, where the row just fits at the bottom;
  // from 500 it moves back to 400, the row at the top. The inner max keeps the lower bound below
  // `y` when the room is smaller than two rows, as std::clamp needs its bounds in order.
  arrange.vscroll = std::clamp(arrange.vscroll, std::max(0.0f, y - std::max(room - h, h)), y);
}

// Actions whose windows and dialogs this build does not have yet answer plainly.
void not_yet(app::App& app, const Action& a) {
  // Menu titles may end in an ellipsis, which would read badly in mid-sentence. The character
  // takes three bytes in UTF-8, hence the cut by 3.
  std::string title(a.title);
  while (title.ends_with("\u2026")) title.resize(title.size() - 3);
  app.show_status(title + " is not available in this build yet.", false);
}

}  // namespace

void toggle_cut_tool(app::App& app) {
  bool& on = app.shared_views.arrange.cut_tool;
  on = !on;
  if (on)
    app.show_status("Cut tool: click a clip to cut it (on the grid when Snap is on, hold " +
                        std::string(modifier_name(Modifier::option)) +
                        " for anywhere). T or Esc for the pointer.",
                    false);
}

void crossfade_selection(app::App& app) {
  std::vector<std::string> audio;
  for (const std::string& id : app::selected_clip_ids(app)) {
    // Ids that are no longer in the project and MIDI clips are dropped, so two audio clips
    // selected together with a MIDI clip still count as a pair.
    const auto found = app::find_clip(*app.project, id);
    if (found && found->second->kind == model::ClipKind::audio) audio.push_back(id);
  }
  nlohmann::json args;
  // Two clips are named to the engine as a pair; a single one is sent without "with", which leaves
  // finding its neighbour to the engine. None, or three and more, get the status text and no
  // command.
  if (audio.size() == 2) {
    args = {{"clip", audio[0]}, {"with", audio[1]}};
  } else if (audio.size() == 1) {
    args = {{"clip", audio[0]}};
  } else {
    app.show_status("Select an audio clip that meets another (or the two clips) to crossfade them.", false);
    return;
  }
  app::send_command(app, "clip_crossfade", std::move(args), &on_crossfade_made);
}

void on_crossfade_made(app::App& app, const commands::CmdResult& reply) {
  if (!reply) {
    app::report_command_error(app, reply);
    return;
  }
  // The reply's shape is not relied on: a missing or non-numeric "length" reads as 0 ms, and a
  // missing or unknown "shape" as equal power. A length of 0.25 is shown as 250 ms.
  const nlohmann::json& r = *reply;
  const auto length = r.is_object() ? r.find("length") : r.end();
  const double seconds =
      r.is_object() && length != r.end() && length->is_number() ? length->get<double>() : 0;
  const auto shape = r.is_object() ? r.find("shape") : r.end();
  const std::string word =
      r.is_object() && shape != r.end() && shape->is_string() ? shape->get<std::string>() : "";
  const char* text = word == "butt"         ? "fades to the join"
                     : word == "equal_gain" ? "equal gain"
                                            : "equal power";
  app.show_status("Crossfade " + std::to_string(std::llround(seconds * 1000)) + " ms (" + text +
                      "). Drag its handle to change the length.",
                  false);
}

namespace {

// What the actions read of the moment: the project, the selected track and clip, the song's
// tempo map and the bar the playhead is in (from 0).
struct Selected {
  // The references and pointers are borrowed from run_action, where the tempo map is a local
  // variable. They hold for that one call only, so a reply callback must copy the ids it needs and
  // not keep this struct.
  const model::Project& p;
  // Null when nothing is selected or the selected id is not in the project; the same goes for
  // `clip`. Actions have to test both before use.
  const model::Track* track;
  const model::Clip* clip;
  const ::tempo::TempoMap& map;
  std::int64_t bar;
};

// Play stops a running (or counting-in) transport and starts a stopped one.
void start_or_stop(app::App& app) {
  // A count-in is tested as well as playing and recording, so the key also cancels a recording
  // that has not begun yet.
  app::send_command(app,
                    app.transport.playing || app.transport.recording || app.transport.count_in
                        ? "transport_stop"
                        : "transport_play",
                    nlohmann::json::object(), &app::on_transport_reply);
}

// The transport: play, record, the playhead by bars, the loop and the click.
bool transport_action(app::App& app, std::string_view id, const Selected& at) {
  using nlohmann::json;
  const model::Project& p = at.p;
  const model::Clip* clip = at.clip;
  const ::tempo::TempoMap& map = at.map;
  const std::int64_t bar = at.bar;
  // In this and the four groups below, true means that the id belongs to the group, even when the
  // answer was only a status text. False lets run_action try the next group, so an unmet
  // precondition must not return false.
  if (id == "play") {
    start_or_stop(app);
  } else if (id == "record") {
    transport::toggle_record(app::AppViewIo(app).io());
  } else if (id == "record_now") {
    record_now(app);
  } else if (id == "to_start") {
    app::send_command(app, "transport_seek", {{"time", 0.0}});
  } else if (id == "to_end") {
    app::send_command(app, "transport_seek", {{"time", p.end_time()}});
  } else if (id == "back_bar") {
    const double start = map.bar_to_sec(bar);
    // More than 0.02 s into a bar the playhead goes to that bar's start, otherwise to the bar
    // before, so repeated presses keep walking back. With bars of 2 s, from 5 s it goes to 4; from
    // 4.01 it goes to 2. In the first bar the index is held at 0.
    const double t = std::max(0.0, app.transport.position) - start > 0.02
                         ? start
                         : map.bar_to_sec(std::max<std::int64_t>(bar - 1, 0));
    app::send_command(app, "transport_seek", {{"time", t}});
  } else if (id == "forward_bar") {
    app::send_command(app, "transport_seek", {{"time", map.bar_to_sec(bar + 1)}});
  } else if (id == "loop") {
    app::send_command(app, "transport_set", {{"loop_enabled", !p.loop_enabled}});
  } else if (id == "loop_selection") {
    // The single clip only serves as the test for a selection; the command gets the whole list
    // from selected_clip_ids.
    if (!clip) {
      app.show_status("Select a clip to loop it.", false);
    } else {
      app::send_command(app, "loop_set", {{"clips", app::selected_clip_ids(app)}});
    }
  } else if (id == "loop_back" || id == "loop_forward") {
    // Moving sends both edges by one bar, while the shorter and longer actions below move the end
    // alone.
    nudge_loop(app, id == "loop_back" ? -1 : 1, "both");
  } else if (id == "loop_shorter" || id == "loop_longer") {
    nudge_loop(app, id == "loop_shorter" ? -1 : 1, "end");
  } else if (id == "metronome") {
    app::send_command(app, "transport_set", {{"metronome", !p.metronome}});
  } else {
    return false;
  }
  return true;
}

// Editing the selection: undo, split, delete, mute and nudge clips, snap, the editors' tools.
bool edit_action(app::App& app, std::string_view id, const Selected& at) {
  using nlohmann::json;
  const model::Clip* clip = at.clip;
  if (id == "undo" || id == "redo") {
    app::send_command(app, id, json::object());
  } else if (id == "split") {
    app::split_at_playhead(app);
  } else if (id == "select_all") {
    app::select_all(app);
  } else if (id == "delete") {
    app::delete_selection(app);
  } else if (id == "mute_clip") {
    if (!clip)
      app.show_status("Select a clip to mute it.", false);
    else
      app::send_command(app, "clip_set", {{"clip", clip->id}, {"muted", !clip->muted}});
  } else if (id == "nudge_left" || id == "nudge_right") {
    // A warp marker has first claim on the nudge keys: when one was nudged, the action ends here
    // and the clip does not move as well.
    if (editors::nudge_warp_marker(app, id == "nudge_right")) return true;
    if (!clip)
      app.show_status("Select a clip to nudge it.", false);
    else
      app::nudge_selection(app, id == "nudge_left" ? -1 : 1);
  } else if (id == "snap") {
    app.shared_views.arrange.snap = !app.shared_views.arrange.snap;
  } else if (id == "quantize") {
    editors::quantize_selected_notes(app);
  } else if (id == "steps") {
    editors::steps_action(app);
  } else if (id == "split_tool") {
    toggle_cut_tool(app);
  } else if (id == "crossfade") {
    crossfade_selection(app);
  } else {
    return false;
  }
  return true;
}

// Tracks: adding, their flags, moving the selection, duplicating and removing, the instrument.
bool track_action(app::App& app, std::string_view id, const Selected& at) {
  using nlohmann::json;
  const model::Project& p = at.p;
  const model::Track* track = at.track;
  const model::Clip* clip = at.clip;
  if (id == "new_audio") {
    add_track(app, "audio");
  } else if (id == "new_instrument") {
    add_track(app, "instrument");
  } else if (id == "new_bus") {
    add_track(app, "bus");
  } else if (id == "new_drums") {
    add_track(app, "drums");
  } else if (id == "new_click") {
    app::send_command(app, "click_track_add", json::object(), on_click_track_added());
  } else if (id == "mute_track") {
    // The null test guards reading the flag; set_track_flag then receives the null track and asks
    // for a selection.
    set_track_flag(app, track, "mute", track != nullptr && track->mute);
  } else if (id == "solo_track") {
    set_track_flag(app, track, "solo", track != nullptr && track->solo);
  } else if (id == "arm_track") {
    set_track_flag(app, track, "armed", track != nullptr && track->armed);
  } else if (id == "track_up" || id == "track_down") {
    step_track(app, id == "track_down" ? 1 : -1);
  } else if (id == "duplicate_track") {
    if (track == nullptr)
      app.show_status("Select a track to duplicate it.", false);
    else
      app::send_command(app, "track_duplicate", {{"track", track->id}}, on_track_duplicated());
  } else if (id == "duplicate") {
    // With a track selected but no clip, and no clip focused in the piano roll, duplicating means
    // the track. Going through run_action keeps one place for the command and its reply.
    if (!clip && track != nullptr && editors::focused_roll_clip(app) == nullptr)
      return run_action(app, "duplicate_track");
    app::duplicate_selection(app);
  } else if (id == "delete_track") {
    // delete_selected_track gets the first try; only when it answers false is this one track
    // removed by its id.
    if (track == nullptr)
      app.show_status("Select a track first.", false);
    else if (!app::delete_selected_track(app))
      arrange_edit::remove_tracks(app, {track->id});
  } else if (id == "open_instrument") {
    // The selected device when it still exists, else the selected track's instrument.
    const model::Plugin* device = nullptr;
    std::string owner;
    // Looks the selected device up again, as its id may outlive the device or its track. `owner`
    // is set only together with a match, so the two agree when the window is opened.
    if (const auto& sel = app.selection.selected_device) {
      const model::Track* t = sel->track == "master" ? nullptr : app::find_track(p, sel->track);
      // `t` is null both for the master and for a track that is gone, so the master chain is
      // searched in either case. The check after the loop drops a match found there for a lost
      // track.
      const std::vector<model::Plugin>& chain = t != nullptr ? t->chain : p.master.chain;
      for (const model::Plugin& d : chain)
        if (d.id == sel->device) device = &d;
      // A track's instrument is held apart from its effect chain, so the loop above cannot find
      // it.
      if (t != nullptr && t->instrument && t->instrument->id == sel->device) device = &*t->instrument;
      if (t == nullptr && sel->track != "master") device = nullptr;
      if (device != nullptr) owner = sel->track;
    }
    // Reached when no device is selected or the selected one is gone: the selected track's
    // instrument stands in, with that track as the owner.
    if (device == nullptr && track != nullptr && track->instrument) {
      device = &*track->instrument;
      owner = track->id;
    }
    if (device == nullptr)
      app.show_status("Select an instrument track or a device first.", false);
    else
      track_inserts::open_plugin_window(app, owner, *device);
  } else {
    return false;
  }
  return true;
}

// The window's layout: the lower zone, the inspector, the track headers, zoom and track height.
bool view_action(app::App& app, std::string_view id, const Selected& at) {
  auto& panels = app.panels;
  const model::Clip* clip = at.clip;
  if (id == "mixer" || id == "editor" || id == "plugins" || id == "reference") {
    // The optional is read without a test, so an id added to this condition must be a name that
    // lower_tab_from_name knows.
    lower_tab(app, *layout::lower_tab_from_name(id));
  } else if (id == "lower_full") {
    // The fold is cleared in both directions, so leaving the full view also shows an open panel.
    panels.lower_full = !panels.lower_full;
    panels.lower_collapsed = false;
  } else if (id == "lower_fold") {
    panels.lower_collapsed = !panels.lower_collapsed;
  } else if (id == "inspector") {
    toggle_inspector(app);
  } else if (id == "track_inserts") {
    app.shared_views.arrange.headers_hide_inserts = !app.shared_views.arrange.headers_hide_inserts;
    // A drag or a focused pill of a header's insert belongs to the row just shown or hidden: it
    // goes, so Delete cannot remove an insert the headers no longer show.
    if (auto* view = app.view_table.find<arrange::ArrangementView>(views::Slot::arrangement)) {
      view->record().header_insert_drag.reset();
      view->record().header_insert_drop_targets.clear();
      view->record().focused_insert.reset();
    }
    app.show_status(app.shared_views.arrange.headers_hide_inserts ? "Inserts hidden from the track headers."
                                                                  : "Inserts shown in the track headers.",
                    false);
  } else if (id == "zoom_in" || id == "zoom_out") {
    // The two factors are reciprocal: one step in and one step out give the old scale again,
    // unless a limit was met between them.
    zoom(app, id == "zoom_in" ? 1.4 : 1.0 / 1.4);
  } else if (id == "zoom_fit") {
    // Only raises a request; neither the scale nor the view start changes in this call.
    app.shared_views.arrange.fit_pending = true;
  } else if (id == "zoom_selection") {
    if (!clip) return run_action(app, "zoom_fit");
    const double w = std::max(100.0, static_cast<double>(app.regions.arrangement.width()) - 304.0);
    // Leaves 30 px free on each side of the clip. With w at 1000, a clip of 4 s from 10 s gives
    // 940 / 4 = 235 px/s and a view from about 9.87 s. The floor of 0.05 s avoids dividing by
    // zero; a very long clip meets the limit of 3 px/s and runs past the right edge.
    app.shared_views.arrange.px_per_sec = std::clamp((w - 60) / std::max(clip->length, 0.05), 3.0, 4000.0);
    app.shared_views.arrange.view_start =
        std::max(0.0, clip->start - 30 / app.shared_views.arrange.px_per_sec);
  } else if (id == "taller") {
    // Row heights move in steps of 14 between 30 and 160. A step cut short at a limit is not
    // undone exactly by the opposite one: 150 goes to 160, then to 146.
    app.shared_views.arrange.track_height = std::min(app.shared_views.arrange.track_height + 14.0f, 160.0f);
  } else if (id == "shorter") {
    app.shared_views.arrange.track_height = std::max(app.shared_views.arrange.track_height - 14.0f, 30.0f);
  } else {
    return false;
  }
  return true;
}

// Panels and windows: the palette, sounds, the assistant, export, settings, files and the cloud.
bool window_action(app::App& app, std::string_view id, const Selected& at) {
  const model::Project& p = at.p;
  auto& panels = app.panels;
  if (id == "palette") {
    palette::open_palette(app, "");
  } else if (id == "sounds") {
    sounds_ui::toggle_sounds_panel(app);
  } else if (id == "whats_new") {
    sounds_ui::toggle_whats_new(app);
  } else if (id == "pick_instrument" || id == "add_effect") {
    picker::open_picker_for_selected_track(app, id == "add_effect");
  } else if (id == "assistant_toggle") {
    panels.assistant_open = !panels.assistant_open;
  } else if (id == "plugin_studio") {
    studio_ui::toggle_studio(app);
  } else if (id == "ask") {
    // Sets the panel open where "assistant_toggle" flips it, so asking while it is already open
    // keeps it and just requests focus for the composer.
    panels.assistant_open = true;
    assistant::assistant_panel(app.view_table).record().focus_composer = true;
  } else if (id == "reference_flip") {
    if (p.references.empty())
      app.show_status("Load a reference song first: Reference tab, Add (or drop a file there).", false);
    else {
      // The flip goes through the request sink and not through a direct state change, and only
      // once a reference exists.
      app::AppRequestSink requests(app);
      reference_ui::toggle_reference_ab(requests, "toggle");
    }
  } else if (id == "shortcuts") {
    shortcuts::overlay_state(app).open = !shortcuts::overlay_state(app).open;
    shortcuts::overlay_state(app).hold_tracking = false;
  } else if (id == "midi_learn") {
    midi_ui::toggle_midi_learn(app);
  } else if (id == "feedback") {
    feedback_ui::request_open_feedback(feedback_ui::form_of(app));
  } else if (id == "cloud") {
    cloud_ui::request_open_cloud(cloud_ui::store_of(app));
  } else if (id == "cloud_backup") {
    cloud_ui::back_up_from_menu(app);
  } else if (id == "cloud_share") {
    cloud_ui::share_from_menu(app);
  } else if (id == "check_updates") {
    cloud_ui::check_updates_now(app);
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Returns false only for an id that find_action does not know. A known action returns true even if
// it merely explained in the status what is missing or that it is unavailable. Actions may call
// back in here with another id, which looks the selection up afresh.
bool run_action(app::App& app, std::string_view id) {
  const Action* action = find_action(id);
  if (action == nullptr) return false;
  const model::Project& p = *app.project;
  const model::Track* track =
      app.selection.selected_track ? app::find_track(p, *app.selection.selected_track) : nullptr;
  // A selected id that is no longer in the project gives a null clip, so the actions treat a stale
  // selection like an empty one.
  const auto found =
      app.selection.selected_clip ? app::find_clip(p, *app.selection.selected_clip) : std::nullopt;
  const model::Clip* clip = found ? found->second : nullptr;
  // A playhead exactly on a bar line counts in that bar.
  const ::tempo::TempoMap map = ::tempo::map_of(p);
  // The small addition absorbs rounding: a bar line at 4 s stored as 3.9999999 would otherwise
  // fall into the bar before. Negative positions are raised to 0 first.
  const std::int64_t bar = map.bar_beat_at_sec(std::max(0.0, app.transport.position) + 1e-6).bar;
  const Selected at{p, track, clip, map, bar};
  // The groups are tried in this order and the first to claim the id ends the search, so an id
  // listed in two groups would only reach the earlier one.
  if (transport_action(app, id, at) || edit_action(app, id, at) || track_action(app, id, at) ||
      view_action(app, id, at) || window_action(app, id, at))
    return true;
  // The empty branch is deliberate: video_action has already done the work when it returns true.
  if (video_ui::video_action(app, id)) {
  } else if (const auto command = projects_ui::app_command_for(id);
             command && command->kind != projects_ui::AppCommand::Kind::Action) {
    // Reached for application commands of a kind other than Action; those of kind Action fall
    // through to the plain "not available" answer, like ids without a command.
    projects_ui::handle_app_command(app, *command);  // the project, export, files and audio commands
  } else {
    not_yet(app, *action);
  }
  return true;
}

}  // namespace app::shortcuts
