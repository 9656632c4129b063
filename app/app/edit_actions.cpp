/*
 * Applies select all, delete, nudge and split to whatever the app's selection names. The project
 * is only read here; edits leave as commands, while the selection and the shared view state are
 * changed directly. delete_selection tries one kind of selection after another, and a helper that
 * returns true has used up the key press. Selections hold ids and indices that can outlive what
 * they name, so they are looked up again before use. Actions that send one command per clip take
 * the clips from selected_clip_ids and tie the commands together with one multi_gesture text.
 */
#include "app/app/edit_actions.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app/app.h"
#include "app/app/arrange/automation_lanes_app.h"
#include "app/app/arrange/track_selection_app.h"
#include "app/app/editors/editor_actions.h"
#include "app/app/routines.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/arrange/arrangement_view.h"
#include "app/features/arrange/automation_lanes.h"
#include "app/features/editors/editor_kit.h"
#include "app/features/editors/vocal_notes.h"
#include "app/features/inspector/inspector_view.h"
#include "app/features/inspector/panels/fx_panels.h"
#include "engine/automation/lanes.h"
#include "engine/tempo/tempo_record.h"

namespace app::app {

std::string multi_gesture(double frame_time) {
  // A frame time of 12.3456 gives "multi-12345". A negative time is raised to 0 first, because
  // casting a negative double to an unsigned integer is undefined. Equal frame times give equal
  // text, so an action must build it once and reuse it.
  const double ms = std::max(0.0, frame_time * 1000.0);
  return "multi-" + std::to_string(static_cast<std::uint64_t>(ms));
}

std::vector<std::string> selected_clip_ids(const App& app) {
  std::vector<std::string> ids;
  auto add = [&](const std::string& id) {
    // Ids the project no longer has are dropped. With B primary and A, B and a deleted clip as the
    // further ones, the result is B, A.
    if (find_clip(*app.project, id) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  };
  // Without a primary clip nothing is selected for the clip actions, whatever further clips
  // are left over.
  if (!app.selection.selected_clip) return ids;
  // A primary id whose clip is gone is skipped, but the further clips are still added.
  add(*app.selection.selected_clip);
  for (const std::string& id : app.selection.selected_clips) add(id);
  return ids;
}

void select_all(App& app) {
  Selection& s = app.selection;
  // With the note area of the clip editor focused, every note of its MIDI clip.
  if (s.notes_focus && app.panels.lower_tab == layout::LowerTab::editor && s.selected_clip)
    if (auto found = find_clip(*app.project, *s.selected_clip);
        found && found->second->kind == model::ClipKind::midi) {
      // selected_notes holds positions in the clip's note list, not ids: three notes give 0, 1, 2.
      // A clip without notes ends with an empty selection, and the arrangement is still left
      // alone.
      s.selected_notes.resize(found->second->notes.size());
      for (std::size_t i = 0; i < s.selected_notes.size(); ++i) s.selected_notes[i] = i;
      return;
    }
  // Otherwise every clip (the first is the primary one) and every track; the selected track
  // stays when it still exists.
  const std::optional<std::string> track = s.selected_track;
  // The selected track was copied above because the loop below overwrites it at the first clip.
  s.selected_clips.clear();
  s.selected_clip.reset();
  for (const model::Track& t : app.project->tracks)
    for (const model::Clip& c : t.clips) {
      // The first clip in track order becomes the primary one. The others go into the further
      // list, which therefore does not repeat the primary.
      if (!s.selected_clip) {
        s.selected_clip = c.id;
        s.selected_track = t.id;
      } else {
        s.selected_clips.push_back(c.id);
      }
    }
  const auto& tracks = app.project->tracks;
  // A project without tracks gives no selected track, so front() is not called on an empty list.
  if (track && find_track(*app.project, *track))
    s.selected_track = track;
  else
    s.selected_track = tracks.empty() ? std::nullopt : std::optional<std::string>(tracks.front().id);
  // The list includes the selected track, which is what delete_selected_track requires before it
  // removes anything.
  s.selected_tracks.clear();
  for (const model::Track& t : tracks) s.selected_tracks.push_back(t.id);
  // With the focus gone, focused_roll_clip returns null and the transpose keys no longer act on
  // notes.
  s.notes_focus = false;
}

bool delete_selected_track(App& app) {
  const Selection& s = app.selection;
  // Being the selected track is not enough; it must also be in the multi-selection. With A
  // selected and an empty list nothing is removed, while A selected with A and C listed removes
  // both.
  if (!s.selected_track || std::find(s.selected_tracks.begin(), s.selected_tracks.end(), *s.selected_track) ==
                               s.selected_tracks.end())
    return false;
  std::vector<std::string> ids;
  // Walking the project's tracks instead of the selection puts the ids in project order and leaves
  // out those of tracks that no longer exist.
  for (const model::Track& t : app.project->tracks)
    if (std::find(s.selected_tracks.begin(), s.selected_tracks.end(), t.id) != s.selected_tracks.end())
      ids.push_back(t.id);
  if (ids.empty()) return false;
  // One command for the whole selection; its reply empties the selection and says what went.
  arrange_edit::remove_tracks(app, ids);
  return true;
}

namespace {

// The automation range selection's points, when the range holds any: removed, and the range
// cleared. A range over no point stays, and the key goes on to what else is selected.
bool delete_automation_range(App& app) {
  // A reference into the shared view state, so that the reset below clears the real selection and
  // not a copy.
  std::optional<arrange::TimeSelection>& range = app.shared_views.arrange.automation_range;
  if (!range) return false;
  // Copied, as are the start and end below, because the lane is still needed for the command after
  // the range has been reset.
  const arrange::LaneRef lane = range->lane;
  const automation::Automation* a = automation::of(*app.project, lane.track);
  const automation::Lane* l = a ? automation::lane(*a, lane.key) : nullptr;
  if (l == nullptr) return false;
  const double from = range->start(), to = range->end();
  // Points within 0.000001 of either edge count as inside. For a range from 2 to 4, a point at
  // 1.9999995 is removed and one at 1.9999 is kept.
  std::vector<automation::Point> kept;
  for (const automation::Point& p : l->points)
    if (p.t < from - 0.000001 || p.t > to + 0.000001) kept.push_back(p);
  if (kept.size() == l->points.size()) return false;
  range.reset();
  // The lane is sent as its full list of remaining points, which is empty when the range covered
  // them all.
  automation_ui::send_automation_set(app, lane.track, lane.key, kept);
  return true;
}

// The selected automation point: taken out of the selection whether or not it still names a
// point; a point that is there is removed.
bool delete_automation_point(App& app) {
  std::optional<arrange::PointSelection>& selected = app.shared_views.arrange.automation_point;
  if (!selected) return false;
  // Taken out before the reset, which would otherwise destroy the lane and index used below.
  const arrange::PointSelection point = std::move(*selected);
  selected.reset();
  const automation::Automation* a = automation::of(*app.project, point.lane.track);
  const automation::Lane* l = a ? automation::lane(*a, point.lane.key) : nullptr;
  // The index is a position in the lane and can be past its end once points have gone. Returning
  // false then lets the key act on the next kind of selection.
  if (l == nullptr || point.index >= l->points.size()) return false;
  std::vector<automation::Point> kept = l->points;
  kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(point.index));
  automation_ui::send_automation_set(app, point.lane.track, point.lane.key, kept);
  return true;
}

// The insert slot picked, while its device is the selected one: removed from the track's
// inserts. The slot's selection goes either way.
bool delete_insert(App& app) {
  Selection& s = app.selection;
  if (!s.insert_selection) return false;
  // The slot is moved into a local so that it can still be compared and sent after the selection
  // is cleared.
  const DeviceRef slot = std::move(*s.insert_selection);
  s.insert_selection.reset();
  const model::Track* track = find_track(*app.project, slot.track);
  // The picked slot and the selected device must name the same device on the same track; otherwise
  // the key goes on to the next kind of selection.
  if (!s.selected_device || !(*s.selected_device == slot) || track == nullptr) return false;
  // The device must still be in the track's chain, since both selections can name a plugin that
  // has been removed.
  const bool inserted = std::any_of(track->chain.begin(), track->chain.end(),
                                    [&](const model::Plugin& d) { return d.id == slot.device; });
  if (!inserted) return false;
  send_command(app, "fx_remove", {{"target", slot.track}, {"plugin", slot.device}});
  s.selected_device.reset();
  return true;
}

// The insert a track header's pill focused, removed while its track still has it.
bool delete_focused_insert(App& app) {
  auto* view = app.view_table.find<arrange::ArrangementView>(views::Slot::arrangement);
  if (view == nullptr || !view->record().focused_insert) return false;
  // A copy of the pair, because the record is reset a few lines down. track and device refer into
  // this copy and stay valid for the command.
  const auto focused = *view->record().focused_insert;
  const auto& track = focused.first;
  const auto& device = focused.second;
  view->record().focused_insert.reset();
  const model::Track* t = find_track(*app.project, track);
  if (t == nullptr ||
      std::none_of(t->chain.begin(), t->chain.end(), [&](const model::Plugin& d) { return d.id == device; }))
    return false;
  send_command(app, "fx_remove", {{"target", track}, {"plugin", device}});
  return true;
}

}  // namespace

void delete_selection(App& app) {
  Selection& s = app.selection;
  // The order of these calls is the priority of the Delete key. Moving one changes what is deleted
  // when several kinds of selection exist at once.
  if (delete_automation_range(app)) return;
  if (delete_automation_point(app)) return;
  if (auto* view = app.view_table.find<inspector::InspectorView>(views::Slot::inspector)) {
    // The inspector's panel gets its own chance at the key and sends what it needs through this
    // sink.
    AppSink sink(app);
    if (inspector::panels::fx_panel_delete_key(snapshot_of(app), sink, view->record())) return;
  }
  if (delete_insert(app)) return;
  if (delete_focused_insert(app)) return;
  if (app.panels.lower_tab == layout::LowerTab::editor && s.selected_clip) {
    // The selected id may name no clip. midi is then false, and the vocal branch tests found again
    // before using it.
    const auto found = find_clip(*app.project, *s.selected_clip);
    const bool midi = found && found->second->kind == model::ClipKind::midi;
    if (midi && !s.selected_notes.empty()) {
      // The command takes the notes that remain, so the list is built from those not selected: of
      // four notes with 1 and 3 selected, 0 and 2 are kept.
      std::vector<model::Note> kept;
      const auto& notes = found->second->notes;
      for (std::size_t i = 0; i < notes.size(); ++i)
        if (std::find(s.selected_notes.begin(), s.selected_notes.end(), i) == s.selected_notes.end())
          kept.push_back(notes[i]);
      // The indices refer to the old list and would point at other notes once the shorter one is
      // in place.
      s.selected_notes.clear();
      send_command(app, "midi_notes_set", editors::note_edit_args(found->second->id, kept, notes));
      return;
    }
    // Notes of a tuned audio clip in the vocal notes editor: their edits are cleared, the notes
    // themselves stay selected.
    if (s.vocal_editor_active && !s.selected_notes.empty() && found && !midi) {
      const model::Clip& clip = *found->second;
      // Only selected notes that carry an edit are collected, matched by the index stored in the
      // edit. A clip without tuning data yields none.
      std::vector<std::size_t> edited;
      if (clip.tune)
        for (const model::NoteEdit& e : clip.tune->notes)
          if (std::find(s.selected_notes.begin(), s.selected_notes.end(), e.index) != s.selected_notes.end())
            edited.push_back(static_cast<std::size_t>(e.index));
      // The key ends here even with nothing to clear. Falling through could delete the whole clip
      // when the user was aiming at its notes.
      if (edited.empty()) {
        app.show_status("The selected notes have no edits to clear.", false);
        return;
      }
      AppViewIo io(app);
      editors::clear_note_edits(io.io(), views::editor_tab_view(app.view_table).records().vocal_notes,
                                clip.id, edited, note_edit_clear_items(edited));
      return;
    }
    // Tried before the clips, so that Delete with markers selected does not take the clip that
    // holds them.
    if (editors::delete_warp_markers(app)) return;
  }
  // These are copies of the ids, so the loop below does not depend on the selection or the project
  // staying unchanged while commands are sent.
  const std::vector<std::string> ids = selected_clip_ids(app);
  if (!ids.empty()) {
    const std::string gesture = multi_gesture(app.frame_time);
    for (const std::string& id : ids) send_command(app, "clip_delete", {{"clip", id}, {"gesture", gesture}});
    s.selected_clip.reset();
    s.selected_clips.clear();
    s.selected_notes.clear();
    return;
  }
  // Reached when selected_clip_ids found nothing. If no track is removed either, leftover clip ids
  // are dropped here.
  if (!delete_selected_track(app)) {
    s.selected_clip.reset();
    s.selected_clips.clear();
  }
}

// Any direction above 0 moves later; 0 and below move earlier.
void nudge_selection(App& app, int direction) {
  const ::tempo::TempoMap map = ::tempo::map_of(*app.project);
  const views::ArrangeShared& arrangement = app.shared_views.arrange;
  const std::string gesture = multi_gesture(app.frame_time);
  for (const std::string& id : selected_clip_ids(app)) {
    // Looked up again for each clip. The result is not tested because selected_clip_ids has just
    // found the same id.
    auto found = find_clip(*app.project, id);
    // One step of the arrangement's grid at the clip's start, along the tempo map.
    const double start = std::max(0.0, editors::grid_nudged(map, arrangement.grid, arrangement.px_per_sec,
                                                            found->second->start, direction > 0));
    // Each clip steps from its own start, so clips on either side of a tempo change can move by
    // different numbers of seconds.
    send_command(app, "clip_move", {{"clip", id}, {"start", start}, {"gesture", gesture}});
  }
}

void split_at_playhead(App& app) {
  const double t = app.transport.position;
  // The playhead must be more than 0.001 s from both edges, so neither part comes out shorter than
  // that. A clip at 2 s with length 4 s can be split between 2.001 and 5.999.
  auto inside = [t](const model::Clip& c) { return c.start + 0.001 < t && t < c.start + c.length - 0.001; };
  // The selected clip is preferred. Only if the playhead is not inside it is the selected track
  // searched.
  const model::Clip* target = nullptr;
  if (app.selection.selected_clip)
    if (auto found = find_clip(*app.project, *app.selection.selected_clip); found && inside(*found->second))
      target = found->second;
  if (target == nullptr && app.selection.selected_track)
    if (const model::Track* tr = find_track(*app.project, *app.selection.selected_track))
      for (const model::Clip& c : tr->clips)
        if (inside(c)) {
          // The loop variable is a reference into the project, so this address stays valid after
          // the loop. If clips overlap, the first in the track's list is taken.
          target = &c;
          break;
        }
  if (target == nullptr) {
    app.show_status("Put the playhead inside a clip on the selected track to split.", false);
    return;
  }
  send_command(app, "clip_split", {{"clip", target->id}, {"time", t}});
}

}  // namespace app::app
