/*
 * Picks one strip of hints by testing contexts in a fixed order and returning at the first that
 * applies, so the order of the tests is their priority. Rows that name an action look up their
 * keys in the action table, while mouse gestures carry labels written here. Clips and tracks have
 * their own row lists, chosen by kind. A selection that no longer matches the snapshot falls
 * through to a more general strip.
 */
#include "app/app/hints.h"

#include <algorithm>
#include <string_view>

#include "app/app/app.h"
#include "app/app/views/lower_tabs.h"
#include "app/features/arrange/arrange_state.h"
#include "app/features/views/shared_views.h"
#include "engine/model/project.h"
#include "ui/actions/actions.h"

namespace app::app {
namespace {

// A row of an action's first binding; no keys when the action is unknown or unbound.
HintRow action_row(std::string_view action, std::string verb) {
  HintRow row{{}, std::move(verb)};
  // Ids are plain strings, so renaming an action in the table leaves its row here with the verb
  // and no keys, and nothing fails to build.
  const shortcuts::Action* a = shortcuts::find_action(action);
  if (a != nullptr && !a->keys.empty()) row.keys = shortcuts::binding_parts(a->keys.front());
  return row;
}

// Gestures are not looked up in the action table, so a change to what a click or drag does must be
// repeated in these rows by hand. Empty `keys` leave the verb alone.
HintRow gesture_row(std::vector<std::string> keys, std::string verb) {
  return {std::move(keys), std::move(verb)};
}

std::string command_key() { return std::string(shortcuts::modifier_name(shortcuts::Modifier::command)); }
std::string option_key() { return std::string(shortcuts::modifier_name(shortcuts::Modifier::option)); }

// The first `n` characters (not bytes) of UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
  // `i` stops only between characters: each pass steps over one lead byte, then over the
  // continuation bytes (10xxxxxx) after it. For "née" and n = 2 it goes 0, 1, 3, so the two bytes
  // of "é" stay together. Shorter text comes back whole.
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

// Split and zoom are offered for MIDI clips only, crossfade for the other kinds only.
HintStrip clip_hints(const model::Clip& clip) {
  HintStrip h{first_chars(clip.name, 22), {}};
  if (clip.kind == model::ClipKind::midi) {
    h.rows = {action_row("split", "split"),
              action_row("split_tool", "cut tool"),
              action_row("duplicate", "duplicate"),
              action_row("nudge_left", "nudge"),
              action_row("mute_clip", "mute"),
              action_row("loop_selection", "loop it"),
              action_row("zoom_selection", "zoom to it"),
              action_row("delete", "remove")};
  } else {
    h.rows = {action_row("split_tool", "cut tool"), action_row("crossfade", "crossfade"),
              action_row("duplicate", "duplicate"), action_row("nudge_left", "nudge"),
              action_row("mute_clip", "mute"),      action_row("loop_selection", "loop it"),
              action_row("delete", "remove")};
  }
  return h;
}

// Only the instrument kind is tested for, so audio tracks and buses share the second list.
HintStrip track_hints(const model::Track& track) {
  HintStrip h{first_chars(track.name, 18), {}};
  if (track.kind == model::TrackKind::instrument) {
    h.rows = {action_row("pick_instrument", "choose instrument"),
              action_row("open_instrument", "its window"),
              action_row("add_effect", "add effect"),
              action_row("record", "record"),
              action_row("mute_track", "mute"),
              action_row("solo_track", "solo"),
              action_row("sounds", "sounds"),
              action_row("palette", "anything else")};
  } else {
    h.rows = {action_row("play", "play"),       action_row("add_effect", "add effect"),
              action_row("record", "record"),   action_row("mute_track", "mute"),
              action_row("solo_track", "solo"), action_row("arm_track", "arm"),
              action_row("sounds", "sounds"),   action_row("palette", "anything else"),
              action_row("ask", "ask")};
  }
  return h;
}

}  // namespace

HintStrip hint_strip(const App& app) {
  // Transport states come before anything selected. Counting in is tested before recording, so if
  // both flags are set the strip offers to cancel.
  if (app.transport.count_in) return {"Counting in", {action_row("play", "cancel")}};
  if (app.transport.recording)
    return {"Recording",
            {action_row("play", "stop and keep the take"), action_row("undo", "throw it away after")}};
  if (app.shared_views.sounds.dragged)
    return {
        "Drop",
        {gesture_row({}, "on a track to use it there"), gesture_row({}, "on empty space for a new track")}};
  if (app.shared_views.arrange.cut_tool)
    return {
        "Cut tool",
        {gesture_row({"Click"}, "cut the clip there"), gesture_row({option_key(), "Click"}, "off the grid"),
         action_row("crossfade", "crossfade the cut"), action_row("split_tool", "pointer")}};

  static const model::Project k_empty;
  const model::Project& p = app.project ? *app.project : k_empty;
  const Selection& sel = app.selection;
  // A clip id the snapshot does not hold counts as no clip selected.
  const auto found = sel.selected_clip ? find_clip(p, *sel.selected_clip) : std::nullopt;
  // The picked tracks count only if the selected track is one of them. If A and B are picked and
  // the selection alone moves to C, as the hardware keyboard's focus_track does, the strip shows
  // C's hints.
  if (sel.selected_track && !found &&
      std::find(sel.selected_tracks.begin(), sel.selected_tracks.end(), *sel.selected_track) !=
          sel.selected_tracks.end()) {
    // Counts the project's tracks, not the picked ids, so an id whose track is gone adds nothing:
    // two picked ids with one deleted give 1, and the single track's hints follow.
    const auto n =
        static_cast<std::size_t>(std::count_if(p.tracks.begin(), p.tracks.end(), [&](const model::Track& t) {
          return std::find(sel.selected_tracks.begin(), sel.selected_tracks.end(), t.id) !=
                 sel.selected_tracks.end();
        }));
    if (n >= 2)
      return {std::to_string(n) + " tracks",
              {action_row("delete", "delete them"), gesture_row({"Shift", "Click"}, "range"),
               gesture_row({command_key(), "Click"}, "add or remove"), action_row("undo", "undo")}};
  }

  // The editor's hints need its tab chosen and the lower panel open; otherwise the selected clip
  // gets its general hints further down.
  if (found && app.panels.lower_tab == layout::LowerTab::editor && !app.panels.lower_collapsed) {
    const model::Track& track = *found->first;
    const model::Clip& clip = *found->second;
    if (clip.kind == model::ClipKind::midi) {
      const bool drum = is_drum_track(track);
      // Each flag turns round one default: drums open in the step grid and other tracks in the
      // piano roll, so with both flags off only a drum track gets these rows.
      if ((drum && !app.shared_views.editor.drums_in_piano_roll) ||
          (!drum && app.shared_views.editor.melodic_in_step_grid))
        return {"Step grid",
                {gesture_row({"Click"}, "step on or off"), gesture_row({"Drag up/down"}, "velocity"),
                 gesture_row({"Shift", "Click"}, "accent"), gesture_row({option_key(), "Click"}, "ghost"),
                 action_row("steps", "piano roll"), action_row("play", "play")}};
      // The note grid's gestures: Ctrl draws, a plain drag moves a note or selects a box.
      return {"Piano roll",
              {gesture_row({command_key(), "Drag"}, "draw"), gesture_row({"Drag"}, "move or select"),
               gesture_row({"Right edge"}, "length"), action_row("delete", "remove"),
               action_row("steps", "step grid"), action_row("play", "play")}};
    }
    // MIDI clips have returned by now, so this is for the other kinds; without the vocal editor
    // they fall through to the clip's hints.
    if (sel.vocal_editor_active)
      return {"Notes",
              {gesture_row({"Drag up/down"}, "pitch"), gesture_row({"Drag sideways"}, "timing"),
               gesture_row({"Double-click"}, "snap to key"), action_row("delete", "clear edits")}};
  }
  if (found) return clip_hints(*found->second);

  // Tested before the selected track, so an id left over in an empty project still gets these
  // starting rows.
  if (p.tracks.empty())
    return {"New song",
            {action_row("record_now", "record"), action_row("new_instrument", "instrument"),
             action_row("new_drums", "drums"), action_row("sounds", "sounds"),
             action_row("ask", "ask the assistant")}};
  // An id the snapshot does not hold finds no track and falls to the general rows below.
  if (sel.selected_track)
    if (const model::Track* t = find_track(p, *sel.selected_track)) return track_hints(*t);
  return {"",
          {action_row("play", "play"), action_row("record", "record"), action_row("palette", "run anything"),
           action_row("shortcuts", "all shortcuts")}};
}

}  // namespace app::app
