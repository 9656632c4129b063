/*
 * Copies, cuts, pastes and duplicates either notes of the focused piano roll or whole clips, with
 * the notes tried first. The clipboard holds one kind at a time, since copying one clears the
 * other, and stores positions relative to the earliest item so that a paste can place the group
 * anywhere. The project is not edited here: changes go out as commands or as a clip's new note
 * list. Clips made by a command are selected only when its reply arrives, while added notes are
 * selected at once by their expected indexes.
 */
#include "app/app/clipboard.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/app/app.h"
#include "app/app/edit_actions.h"
#include "app/app/editors/editor_actions.h"
#include "app/app/view_sink.h"
#include "app/app/views/editor_tab_view.h"
#include "app/features/editors/piano_roll.h"
#include "engine/model/json_value.h"
#include "engine/model/project.h"
#include "engine/tempo/tempo_record.h"
#include "ui/actions/actions.h"

namespace app::app {
namespace {

// The type under which the view states keep the clipboard. It is local to this file, so other code
// reaches the board through `clipboard`.
struct ClipboardRecord {
  Clipboard board;
};

std::size_t track_index(const model::Project& p, std::string_view id) {
  for (std::size_t i = 0; i < p.tracks.size(); ++i)
    if (p.tracks[i].id == id) return i;
  // The number of tracks stands for "not found", so callers must compare with the size before
  // using the result as an index.
  return p.tracks.size();
}

// The selected clips with the track each lies on, in project order.
std::vector<std::pair<std::size_t, const model::Clip*>> selected_clips(const App& app) {
  // The clip pointers lead into the current project snapshot and must not be kept beyond it.
  // Selected ids that no longer name a clip are left out.
  std::vector<std::pair<std::size_t, const model::Clip*>> out;
  for (const std::string& id : selected_clip_ids(app))
    if (const auto found = find_clip(*app.project, id))
      out.emplace_back(track_index(*app.project, found->first->id), found->second);
  // Puts the topmost track first, which `copy_selection` relies on for its track offsets. Clips on
  // the same track keep the order of the selection.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// The selected notes of the clip, in list order.
std::vector<model::Note> picked_notes(const model::Clip& clip, const std::vector<std::size_t>& picked) {
  std::vector<model::Note> out;
  // Walks the clip's notes rather than the picked indexes, so an index past the end of the list is
  // ignored and a repeated one yields its note once.
  for (std::size_t i = 0; i < clip.notes.size(); ++i)
    if (std::find(picked.begin(), picked.end(), i) != picked.end()) out.push_back(clip.notes[i]);
  return out;
}

// The earliest start and the latest end of notes, in beats.
std::pair<double, double> span_of(const std::vector<model::Note>& notes) {
  // An empty list would return plus and minus infinity; the callers check for notes first.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  for (const model::Note& n : notes) {
    first = std::min(first, n.start);
    last = std::max(last, n.start + n.length);
  }
  return {first, last};
}

// Sends the clip's notes with `added` appended and selects the added ones; the roll shows the
// new list until the snapshot has it.
void add_notes(App& app, const model::Clip& clip, const std::vector<model::Note>& added, const char* done) {
  std::vector<model::Note> next = clip.notes;
  next.insert(next.end(), added.begin(), added.end());
  AppViewIo io(app);
  editors::send_notes(io.io(), views::editor_tab_view(app.view_table).records().piano_roll, clip,
                      std::move(next), clip.notes);
  app.selection.selected_notes.clear();
  // The added notes stand behind the existing ones, so their indexes start at the old count: with
  // 5 notes before and 2 added, 5 and 6 are selected. This holds only while the notes are appended
  // at the end.
  for (std::size_t i = 0; i < added.size(); ++i)
    app.selection.selected_notes.push_back(clip.notes.size() + i);
  app.show_status(done, false);
}

std::string count_text(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// What the pastes did to the clips under them ("under" of each answer), as the status line
// says it; empty when they lay over none.
std::string under_text(const nlohmann::json& under, std::size_t pasted) {
  // One or two clips are named one by one; from three on they are counted by what happened to
  // them.
  if (under.empty()) return {};
  const auto did_text = [](const nlohmann::json& e) {
    const std::string did = e.value("did", std::string());
    return did == "split" ? std::string("split in two") : did;
  };
  std::string what;
  if (under.size() <= 2) {
    for (std::size_t i = 0; i < under.size(); ++i) {
      if (i > 0) what += " and ";
      what += "\u201c" + under[i].value("name", std::string()) + "\u201d is " + did_text(under[i]);
    }
  } else {
    // A list instead of a map keeps the kinds in the order they first occur.
    std::vector<std::pair<std::string, std::size_t>> counts;
    for (const nlohmann::json& e : under) {
      const std::string did = did_text(e);
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == did; });
      if (it == counts.end()) {
        counts.emplace_back(did, 1);
      } else {
        ++it->second;
      }
    }
    what = "of the clips under " + std::string(pasted == 1 ? "it" : "them") + ", ";
    for (std::size_t i = 0; i < counts.size(); ++i) {
      if (i > 0) what += i + 1 == counts.size() ? " and " : ", ";
      // Only the first group carries the verb. Two entries "split" and one "shortened" under a
      // single pasted clip read "of the clips under it, 2 are split in two and 1 shortened".
      what += std::to_string(counts[i].second) + (i == 0 ? (counts[i].second == 1 ? " is " : " are ") : " ") +
              counts[i].first;
    }
  }
  return std::string(pasted == 1 ? "The pasted clip lies" : "The pasted clips lie") + " on top: " + what +
         ". " + shortcuts::shortcut_text("undo") + " takes the paste back.";
}

// A reply handler that selects each clip the commands of one paste or duplicate made: the
// first reply replaces the selection, the next ones join it. What a paste did to the clips
// under it goes on the status line, said of `pasted` clips.
ReplyFn select_made_clips(std::size_t pasted = 1) {
  struct Made {
    bool first = true;
    nlohmann::json under = nlohmann::json::array();
  };
  // Shared by all copies of the handler, so the replies of one action see the same `first` flag
  // and add to the same list.
  auto made = std::make_shared<Made>();
  return [made, pasted](App& a, const commands::CmdResult& r) {
    // A failed command leaves `first` as it is, so the first one that succeeds still replaces the
    // old selection.
    if (!r) {
      report_command_error(a, r);
      return;
    }
    const std::string id = r->is_object() ? r->value("id", std::string()) : std::string();
    if (id.empty()) return;
    if (const auto it = r->find("under"); it != r->end() && it->is_array() && !it->empty()) {
      // The entries gather over the replies and the status line is written anew from all of them,
      // so the last message covers the whole paste.
      for (const nlohmann::json& e : *it) made->under.push_back(e);
      a.show_status(under_text(made->under, pasted), false);
    }
    // The reply can arrive before the snapshot in use contains the new clip; a swap is tried so
    // that the clip can be found below.
    if (!find_clip(*a.project, id) && a.mailbox) a.swap_snapshot();
    if (std::exchange(made->first, false)) {
      select_clip(a.selection, *a.project, id);
    } else if (find_clip(*a.project, id)) {
      a.selection.selected_clips.push_back(id);
    }
  };
}

// True means the request was dealt with, even if only by a hint. With a focused roll and no
// selected notes it is still true, so the callers do not go on to copy or cut clips instead.
bool copy_notes(App& app, bool cut) {
  const model::Clip* clip = editors::focused_roll_clip(app);
  if (clip == nullptr) return false;
  const std::vector<model::Note> picked = picked_notes(*clip, app.selection.selected_notes);
  if (picked.empty()) {
    app.show_status(std::string("Select notes to ") + (cut ? "cut" : "copy") + " first.", false);
    return true;
  }
  Clipboard& board = clipboard(app);
  board.clips.clear();
  board.notes = picked;
  // Makes the earliest note start at 0: notes at beats 4.5 and 6 are stored at 0 and 1.5.
  const double first = span_of(picked).first;
  for (model::Note& n : board.notes) n.start -= first;
  const std::string what = count_text(picked.size(), "note", "notes");
  if (!cut) {
    app.show_status("Copied " + what + ".", false);
    return true;
  }
  std::vector<model::Note> kept;
  for (std::size_t i = 0; i < clip->notes.size(); ++i)
    if (std::find(app.selection.selected_notes.begin(), app.selection.selected_notes.end(), i) ==
        app.selection.selected_notes.end())
      kept.push_back(clip->notes[i]);
  AppViewIo io(app);
  editors::send_notes(io.io(), views::editor_tab_view(app.view_table).records().piano_roll, *clip,
                      std::move(kept), clip->notes);
  // The selected indexes referred to the list before the cut and would now point at other notes.
  app.selection.selected_notes.clear();
  app.show_status("Cut " + what + ".", false);
  return true;
}

}  // namespace

Clipboard& clipboard(App& app) { return app.view_states.of<ClipboardRecord>().board; }

void copy_selection(App& app) {
  if (copy_notes(app, false)) return;
  const auto picked = selected_clips(app);
  if (picked.empty()) {
    app.show_status("Select clips (or notes in the piano roll) to copy them.", false);
    return;
  }
  Clipboard& board = clipboard(app);
  board.notes.clear();
  board.clips.clear();
  double first = std::numeric_limits<double>::infinity();
  // Offsets are taken from the earliest start and the topmost track, which need not belong to the
  // same clip. Clips at 8 s on track 2 and 6 s on track 4 are stored with track offsets 0 and 2
  // and time offsets 2 and 0.
  for (const auto& [track, clip] : picked) first = std::min(first, clip->start);
  for (const auto& [track, clip] : picked)
    board.clips.push_back({track - picked.front().first, clip->start - first, *clip});
  app.show_status("Copied " + count_text(picked.size(), "clip", "clips") + ".", false);
}

void cut_selection(App& app) {
  if (copy_notes(app, true)) return;
  const std::vector<std::string> ids = selected_clip_ids(app);
  if (ids.empty()) {
    app.show_status("Select clips (or notes in the piano roll) to cut them.", false);
    return;
  }
  // Must come before the deletions, while the clips can still be read from the project. Its
  // "Copied" message is replaced by the one at the end.
  copy_selection(app);
  // One gesture value goes with each deletion, marking them as parts of a single cut.
  const std::string gesture = multi_gesture(app.frame_time);
  for (const std::string& id : ids) send_command(app, "clip_delete", {{"clip", id}, {"gesture", gesture}});
  app.selection.selected_clip.reset();
  app.selection.selected_clips.clear();
  app.selection.selected_notes.clear();
  app.show_status("Cut " + count_text(ids.size(), "clip", "clips") + ".", false);
}

void paste_clipboard(App& app) {
  Clipboard& board = clipboard(app);
  const model::Project& p = *app.project;
  const ::tempo::TempoMap map = ::tempo::map_of(p);
  const double at = std::max(app.transport.position, 0.0);
  if (!board.notes.empty()) {
    const model::Clip* clip = editors::focused_roll_clip(app);
    if (clip == nullptr) {
      app.show_status("Notes paste into the piano roll: open a MIDI clip there and click its notes first.",
                      false);
      return;
    }
    // Clips are placed in seconds but notes in beats from their clip's start, so the playhead is
    // converted through the tempo map. At a steady 120 beats per minute, a clip at 4 s and a
    // playhead at 5 s are beats 8 and 10, which gives a base of 2. A playhead before the clip
    // gives 0, the clip's start.
    const double clip_beat = map.sec_to_beat(clip->start);
    const double base = std::max(map.sec_to_beat(at) - clip_beat, 0.0);
    std::vector<model::Note> added = board.notes;
    for (model::Note& n : added) n.start += base;
    // A note that starts after the clip's end would never sound: nothing is pasted then.
    const double clip_beats = map.sec_to_beat(clip->start + clip->length) - clip_beat;
    // One late note refuses the whole paste. In a clip of 8 beats a note starting at 8 is refused,
    // while one starting at 7.5 may run past the end.
    if (std::any_of(added.begin(), added.end(),
                    [&](const model::Note& n) { return n.start >= clip_beats; })) {
      app.show_status(
          "The notes would land after the end of the clip: move the playhead into the clip, or "
          "lengthen the clip first.",
          false);
      return;
    }
    add_notes(app, *clip, added, ("Pasted " + count_text(added.size(), "note", "notes") + ".").c_str());
    return;
  }
  if (board.clips.empty()) {
    app.show_status("Nothing to paste: copy clips or notes first.", false);
    return;
  }
  // A missing selection and a selected track that no longer exists both give the track count, so
  // one test catches them.
  const std::size_t top =
      app.selection.selected_track ? track_index(p, *app.selection.selected_track) : p.tracks.size();
  if (top >= p.tracks.size()) {
    app.show_status("Select the track to paste onto.", false);
    return;
  }
  // Every clip must land on a track of its kind, or nothing is pasted.
  for (const CopiedClip& c : board.clips)
    if (top + c.track_offset >= p.tracks.size()) {
      app.show_status("The copied clips span more tracks than there are from the selected one down.", false);
      return;
    }
  // The kinds are checked for all clips before the first command is sent, so a mismatch cannot
  // leave half a paste. The loop above has already made sure that these track indexes exist.
  for (const CopiedClip& c : board.clips) {
    const std::size_t to = top + c.track_offset;
    const bool audio = c.clip.kind == model::ClipKind::audio;
    const model::TrackKind want = audio ? model::TrackKind::audio : model::TrackKind::instrument;
    if (p.tracks[to].kind != want) {
      app.show_status(audio ? "Audio clips paste onto audio tracks: select an audio track."
                            : "MIDI clips paste onto instrument tracks: select an instrument track.",
                      false);
      return;
    }
  }
  const std::string gesture = multi_gesture(app.frame_time);
  const ReplyFn select = select_made_clips(board.clips.size());
  // The time offsets are in seconds, so the clips keep their distances in seconds whatever the
  // tempo at the playhead.
  for (const CopiedClip& c : board.clips) {
    const model::Track& to = p.tracks[top + c.track_offset];
    send_command(app, "clip_paste",
                 {{"track", to.id},
                  {"start", at + c.time_offset},
                  {"clip", model::to_json(c.clip)},
                  {"gesture", gesture}},
                 select);
  }
}

void duplicate_selection(App& app) {
  // Unlike copy and cut, a focused roll without selected notes falls through to the selected
  // clips.
  if (const model::Clip* clip = editors::focused_roll_clip(app)) {
    const std::vector<model::Note> picked = picked_notes(*clip, app.selection.selected_notes);
    if (!picked.empty()) {
      const auto [first, last] = span_of(picked);
      std::vector<model::Note> added = picked;
      // Moves the copies by the length of the span, so they begin where the latest note ends:
      // notes covering beats 1 to 3 are repeated from beat 3.
      for (model::Note& n : added) n.start += last - first;
      add_notes(app, *clip, added, ("Duplicated " + count_text(added.size(), "note", "notes") + ".").c_str());
      return;
    }
  }
  const auto picked = selected_clips(app);
  if (picked.empty()) return;
  // The copies follow the whole selection, each as far after its clip as the selection is long.
  double first = std::numeric_limits<double>::infinity(), last = -first;
  for (const auto& [track, clip] : picked) {
    first = std::min(first, clip->start);
    last = std::max(last, clip->start + clip->length);
  }
  const std::string gesture = multi_gesture(app.frame_time);
  const ReplyFn select = select_made_clips();
  // Gaps inside the selection are kept: clips at 0 to 4 s and 6 to 8 s span 8 s, so their copies
  // start at 8 s and 14 s.
  for (const auto& [track, clip] : picked)
    send_command(app, "clip_duplicate",
                 {{"clip", clip->id}, {"start", clip->start + (last - first)}, {"gesture", gesture}}, select);
}

}  // namespace app::app
