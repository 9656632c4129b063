/*
 * Carries out the clip commands: import, set, move, duplicate, delete, revert and split. Each
 * handler makes its change inside one call to commands::edit, and those that act on an existing
 * clip look it up there by id, so its place in the list is current. Handlers answer with the
 * changed clip as JSON, except delete, which gives the id, and split, which gives both halves.
 * Times on the timeline are in seconds while MIDI notes inside a clip are in beats from its start,
 * so edits that move a clip's left edge or cut it convert through the tempo map. The records at
 * the end tie each handler to its argument schema and to the line that describes the step.
 */
#include "engine/commands/clip_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/clip_import.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/ids.h"
#include "engine/model/json_value.h"
#include "engine/step_text/step_text.h"
#include "engine/stretch/time_map.h"
#include "engine/takes/take_group.h"
#include "engine/tempo/tempo_record.h"
#include "engine/usage/command_use.h"

namespace commands {

namespace s = support;

namespace {

// Audio clips pair with audio tracks and MIDI clips with instrument tracks; every other pairing is
// refused.
bool fits(model::ClipKind clip, model::TrackKind track) {
  return (clip == model::ClipKind::audio && track == model::TrackKind::audio) ||
         (clip == model::ClipKind::midi && track == model::TrackKind::instrument);
}

// Points a clip that plays its stretch's rendered audio back at the source.
void unstretch_clip(model::Clip& clip) {
  if (!clip.stretch) return;
  const stretch::StretchState st = std::move(*clip.stretch);
  // The stretch record is dropped before the next test, so it goes even when the clip no longer
  // plays the rendered asset and the rest is left untouched.
  clip.stretch.reset();
  if (!clip.asset || *clip.asset != st.rendered_asset) return;
  // When the rendering is the source file itself, the clip's offset counts from the start of that
  // file, so the source offset is taken off here and added back below.
  const double base = st.rendered_asset == st.source_asset ? st.source_offset : 0.0;
  // t0 and t1 bound the clip's window within the rendering, kept inside its length. For an even
  // stretch to twice the length, a window at offset 2 lasting 4 runs from 2 to 6 and maps to
  // source times 1 to 3. The clip then starts 1 s into the source part and lasts 2 s.
  const double t0 = s::clamp(clip.offset - base, 0.0, std::max(st.length, 0.0));
  const double t1 = std::min(t0 + clip.length, st.length);
  // The mapping the rendering was made with: markers it leaves out are left out here too.
  const double s0 = stretch::src_at(st, t0);
  const double s1 = stretch::src_at(st, t1);
  // Decided before the asset is replaced. A clip whose original is some other file keeps that
  // original, so cmd_clip_revert can still go back to it.
  const bool same_source = !clip.original_asset || *clip.original_asset == st.source_asset;
  clip.asset = st.source_asset;
  clip.offset = s0 + st.source_offset;
  clip.length = std::max(s1 - s0, 0.001);
  if (same_source) {
    clip.original_asset = st.source_asset;
    // Keeps the original offset in step with the current window, so a revert that follows does not
    // undo a trim of the clip's left edge.
    clip.original_offset = clip.offset;
  }
}

// Runs `change(state, clips, index, clip_id)` in one edit on the clip that the "clip" argument
// names: its track's clip list and its index in that list.
template <class Change>
CmdResult edit_placed_clip(engine::Engine& engine, const Json& args, Change change) {
  // A missing id fails before an edit is opened. The index handed to `change` holds only until
  // that function adds to or removes from the list.
  auto clip_id = commands::req_str(args, "clip");
  if (!clip_id) return util::fail(clip_id.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto where = engine::clip_place(st.project, *clip_id);
    if (!where) return util::fail(where.error());
    return change(st, st.project.tracks[where->first].clips, where->second, *clip_id);
  });
}

// Runs `change(state, clip)` in one edit on the clip that the "clip" argument names.
template <class Change>
CmdResult edit_named_clip(engine::Engine& engine, const Json& args, Change change) {
  return edit_placed_clip(engine, args,
                          [&](engine::EngineState& st, std::vector<model::Clip>& clips, std::size_t index,
                              const std::string&) { return change(st, clips[index]); });
}

}  // namespace

CmdResult cmd_clip_import(engine::Engine& engine, const Json& args) {
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto& project = st.project;
    std::string track_id;
    // A given track must resolve. With no track, a new audio track named after the file is
    // appended and takes the clip.
    if (auto reference = commands::arg_str(args, "track")) {
      auto id = commands::resolve_track(project, *reference);
      if (!id) return util::fail(id.error());
      track_id = std::move(*id);
    } else {
      auto path = commands::req_str(args, "path");
      if (!path) return util::fail(path.error());
      model::Track track =
          model::Track::new_(model::TrackKind::audio, file_stem_name(*path, "Audio"), project.tracks.size());
      track_id = track.id;
      project.tracks.push_back(std::move(track));
    }
    if (project.track(track_id)->kind != model::TrackKind::audio)
      return util::fail("audio files go on audio tracks");
    auto path = commands::req_str(args, "path");
    if (!path) return util::fail(path.error());
    auto asset_id = import_audio_file(st, *path);
    if (!asset_id) return util::fail(asset_id.error());
    const model::Asset& asset = project.assets.at(*asset_id);
    // A missing start means 0, and a negative one is raised to 0. The clip spans the whole
    // duration of the asset.
    const double start = std::max(commands::arg_f64(args, "start").value_or(0.0), 0.0);
    model::Clip clip = model::Clip::audio(asset.name, asset.id, start, asset.duration);
    // Taken before the clip is moved into the track, since the local copy must not be read after
    // that. The other handlers that move a clip do the same.
    Json out = model::to_json(clip);
    project.track_mut(track_id)->clips.push_back(std::move(clip));
    return out;
  });
}

engine::EditReach clip_reach(const model::Project& project, const Json& args) {
  return engine::reach_of_clip_arg(project, args, "clip");
}

engine::EditReach clip_move_reach(const model::Project& project, const Json& args) {
  engine::EditReach reach = engine::reach_of_clip_arg(project, args, "clip");
  // Without a track argument the clip stays on its track, and the clip's own reach is enough.
  if (reach.whole || commands::arg_member(args, "track") == nullptr) return reach;
  const engine::EditReach to = engine::reach_of_track_arg(project, args, "track");
  if (to.whole) return to;
  // A move between tracks changes the list it leaves and the list it joins, so the reach names
  // both. If either side answers `whole`, that wins.
  reach.tracks.insert(reach.tracks.end(), to.tracks.begin(), to.tracks.end());
  return reach;
}

CmdResult cmd_clip_set(engine::Engine& engine, const Json& args) {
  return edit_named_clip(engine, args, [&](engine::EngineState& st, model::Clip& clip) -> CmdResult {
    // Length of the audio file in seconds. It stays empty for clips without an asset or with an
    // asset the project does not hold, and then no upper limit applies to the window.
    std::optional<double> source;
    if (clip.asset) {
      if (auto it = st.project.assets.find(*clip.asset); it != st.project.assets.end())
        source = it->second.duration;
    }
    const tempo::TempoMap map = tempo::map_of(st.project);

    if (auto v = commands::arg_str(args, "name")) clip.name = *v;
    if (auto v = commands::arg_f64(args, "start")) {
      const double to = std::max(*v, 0.0);
      if (commands::arg_bool(args, "keep_notes_in_place") == true && clip.kind == model::ClipKind::midi) {
        // Has to be worked out while clip.start still holds the old position. At 120 BPM, moving
        // the start from 4 s to 5 s gives 2 beats; moving it earlier gives a negative value, which
        // pushes the notes later within the clip.
        const double b = map.beats_between(clip.start, to);
        // A clip with takes has its window over them moved by the same distance, here in seconds.
        if (clip.takes) clip.offset += to - clip.start;
        for (auto& n : clip.notes) n.start -= b;
        model::Ctl::shift_left(clip.ctl, b);
        // Notes that now end at or before the clip's start are gone. With a shift of 2 beats, a
        // note at 0.5 lasting 1 ends at -0.5 and is removed.
        std::erase_if(clip.notes, [](const model::Note& n) { return n.start + n.length <= 0.0; });
        for (auto& n : clip.notes) {
          if (n.start < 0.0) {
            // The note was sounding across the new edge, so the part before it is cut off. A note
            // at 1 lasting 3, shifted by 2 beats, sits at -1 and becomes a note at 0 lasting 2.
            // Its end does not move.
            n.length += n.start;
            n.start = 0.0;
          }
        }
      }
      clip.start = to;
    }
    if (auto v = commands::arg_f64(args, "offset")) clip.offset = std::max(*v, 0.0);
    // One sample is the shortest length that can be asked for.
    if (auto v = commands::arg_f64(args, "length")) clip.length = std::max(*v, 1.0 / st.sample_rate);
    if (source) {
      // The offset is limited first because the room left for the length depends on it. In a 10 s
      // file, offset 8 with length 5 ends up with length 2. An offset at the very end of the file
      // leaves length 0.
      clip.offset = std::min(clip.offset, *source);
      clip.length = std::max(std::min(clip.length, *source - clip.offset), 0.0);
    }
    if (auto v = commands::arg_f64(args, "gain_db")) clip.gain_db = s::clamp(*v, -60.0, 36.0);
    // Fades are limited by clip.length, so they come after the length has its final value.
    if (auto v = commands::arg_f64(args, "fade_in")) clip.fade_in = s::clamp(*v, 0.0, clip.length);
    if (auto v = commands::arg_f64(args, "fade_out")) clip.fade_out = s::clamp(*v, 0.0, clip.length);
    if (auto v = commands::arg_bool(args, "muted")) clip.muted = *v;
    // A MIDI take group's notes are what its comp plays inside the clip's new window.
    ::takes::refresh_midi(clip, map);
    return model::to_json(clip);
  });
}

CmdResult cmd_clip_move(engine::Engine& engine, const Json& args) {
  return edit_placed_clip(
      engine, args,
      [&](engine::EngineState& st, std::vector<model::Clip>& from_clips, std::size_t index,
          const std::string&) -> CmdResult {
        model::Project& project = st.project;
        auto start = commands::req_f64(args, "start");
        if (!start) return util::fail(start.error());
        const double to = std::max(*start, 0.0);
        auto reference = commands::arg_str(args, "track");
        // With no track given, only the position changes and the clip keeps its place in the list.
        if (!reference) {
          model::Clip& clip = from_clips[index];
          clip.start = to;
          return model::to_json(clip);
        }
        auto id = commands::resolve_track(project, *reference);
        if (!id) return util::fail(id.error());
        model::Track& dest = *project.track_mut(*id);
        // Tested before the clip is taken out, so a refused move leaves it where it was.
        if (!fits(from_clips[index].kind, dest.kind)) {
          return util::fail("audio clips live on audio tracks and MIDI clips on instrument tracks");
        }
        // Taken out and erased before the append, so naming the clip's current track also works:
        // the clip just goes to the end of that list. The index must not be used after the erase.
        model::Clip clip = std::move(from_clips[index]);
        from_clips.erase(from_clips.begin() + static_cast<std::ptrdiff_t>(index));
        clip.start = to;
        Json out = model::to_json(clip);
        dest.clips.push_back(std::move(clip));
        return out;
      });
}

CmdResult cmd_clip_duplicate(engine::Engine& engine, const Json& args) {
  return edit_placed_clip(engine, args,
                          [&](engine::EngineState&, std::vector<model::Clip>& clips, std::size_t index,
                              const std::string&) -> CmdResult {
                            // A full copy, so notes, fades and gain come along. It needs an id of
                            // its own because commands find clips by id.
                            model::Clip copy = clips[index];
                            copy.id = model::new_id("clip");
                            // By default the copy starts where the clip ends: a clip at 4 s
                            // lasting 2 s is copied to 6 s. No check is made for other clips
                            // already there.
                            copy.start = std::max(
                                commands::arg_f64(args, "start").value_or(copy.start + copy.length), 0.0);
                            Json out = model::to_json(copy);
                            clips.push_back(std::move(copy));
                            return out;
                          });
}

CmdResult cmd_clip_delete(engine::Engine& engine, const Json& args) {
  return edit_placed_clip(engine, args,
                          [](engine::EngineState&, std::vector<model::Clip>& clips, std::size_t index,
                             const std::string& clip_id) -> CmdResult {
                            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(index));
                            return Json{{"deleted", clip_id}};
                          });
}

CmdResult cmd_clip_revert(engine::Engine& engine, const Json& args) {
  return edit_named_clip(engine, args, [](engine::EngineState&, model::Clip& clip) -> CmdResult {
    // Runs before the test below because undoing a stretch can itself fill in the original asset.
    // A clip that was only stretched can therefore be reverted.
    unstretch_clip(clip);
    if (!clip.original_asset) return util::fail("this clip has no processing to revert");
    clip.asset = std::move(clip.original_asset);
    // A moved-from optional still holds a value, so it is cleared by hand. With it empty, a second
    // revert reports that there is nothing to undo.
    clip.original_asset.reset();
    clip.offset = clip.original_offset.value_or(0.0);
    clip.original_offset.reset();
    clip.tune.reset();
    return model::to_json(clip);
  });
}

// Cuts `left` at timeline time `t`, keeps the first part in it and returns the rest, which the
// caller must insert. `t` must lie inside the clip, since nothing here checks it. For a clip at 4
// s lasting 4 s, a cut at 5 s leaves 1 s on the left and returns a clip at 5 s lasting 3 s.
model::Clip split_off(model::Clip& left, double t, const tempo::TempoMap& map) {
  model::Clip right = left;
  right.id = model::new_id("clip");
  const double d = t - left.start;
  right.start = t;
  // Reads the full length, so it must come before left.length is shortened.
  right.length = left.length - d;
  // The cut edge gets no fade on either side. The left part keeps its fade in and the right part
  // its fade out.
  right.fade_in = 0.0;
  left.length = d;
  left.fade_out = 0.0;
  if (left.kind == model::ClipKind::audio) {
    right.offset = left.offset + d;
  } else {
    // The cut in beats from the clip's start, the unit the notes use. One second into the clip at
    // 120 BPM is 2 beats.
    const double c = map.beats_between(left.start, t);
    right.notes.clear();
    for (const auto& n : left.notes) {
      // Notes that start at or after the cut move right and count from the new start: with the cut
      // at 2 beats, a note at 2.5 becomes one at 0.5.
      if (n.start >= c) {
        model::Note moved = n;
        moved.start -= c;
        right.notes.push_back(std::move(moved));
      }
    }
    right.ctl = model::Ctl::split(left.ctl, c);
    if (left.takes) right.offset += d;
    // Only after the right part has its copies may these notes be dropped here.
    std::erase_if(left.notes, [&](const model::Note& n) { return !(n.start < c); });
    // A note held across the cut ends at it and is not continued on the right. With the cut at 2
    // beats, a note at 1 lasting 3 keeps length 1.
    for (auto& n : left.notes) n.length = std::min(n.length, c - n.start);
  }
  return right;
}

CmdResult cmd_clip_split(engine::Engine& engine, const Json& args) {
  auto clip_id = commands::req_str(args, "clip");
  if (!clip_id) return util::fail(clip_id.error());
  // A NaN cut is taken as given and fails the inside test below.
  const Json* time_arg = commands::arg_member(args, "time");
  if (time_arg == nullptr || !time_arg->is_number()) return util::fail("missing number 'time'");
  const double t = time_arg->get<double>();
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    const tempo::TempoMap map = tempo::map_of(st.project);
    auto where = engine::clip_place(st.project, *clip_id);
    if (!where) return util::fail(where.error());
    auto& clips = st.project.tracks[where->first].clips;
    model::Clip& left = clips[where->second];
    const double end = left.start + left.length;
    // The margin keeps both halves longer than 0.1 ms. The test is negated so that NaN, which
    // fails every comparison, is refused.
    if (!(left.start + 0.0001 < t && t < end - 0.0001)) {
      return util::fail(
          fmt::format("split time must be inside the clip ({:.3f}s\u2013{:.3f}s)", left.start, end));
    }
    model::Clip right = split_off(left, t, map);
    // Both halves are written out before the insert, which can reallocate the list and leave
    // `left` dangling.
    Json out = Json::array({model::to_json(left), model::to_json(right)});
    clips.insert(clips.begin() + static_cast<std::ptrdiff_t>(where->second) + 1, std::move(right));
    return out;
  });
}

namespace {

// The assistant's step lines of the commands below.
std::string clip_move_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::text_of, step_text::track_label,
      step_text::clip_label, step_text::bar_of;
  // The track part is added only when the argument is text, so a move in time alone reads without
  // it.
  const std::string* on = text_of(args, "track");
  return "Move " + clip_label(project, member(args, "clip")) + " to " + bar_of(project, args, "start") +
         (on != nullptr ? " on " + track_label(project, arg_or_null(args, "track")) : std::string());
}

std::string clip_duplicate_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label, step_text::bar_of;
  // When no start gives a bar, the text is empty and the word "to" is left out with it.
  const std::string to = bar_of(project, args, "start");
  return "Duplicate " + clip_label(project, member(args, "clip")) + (to.empty() ? to : " to " + to);
}

std::string clip_split_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label, step_text::bar_of;
  return "Split " + clip_label(project, member(args, "clip")) + " at " + bar_of(project, args, "time");
}

std::string clip_delete_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  return "Delete " + clip_label(project, member(args, "clip"));
}

std::string clip_revert_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  return "Revert processing on " + clip_label(project, member(args, "clip"));
}

std::string clip_import_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::file_name, step_text::track_label;
  return "Import " + file_name(member(args, "path")) + " to " +
         track_label(project, arg_or_null(args, "track"));
}

std::string clip_set_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::text_of, step_text::number_of, step_text::shortest,
      step_text::gain_text, step_text::clip_label, step_text::bar_beat_text;
  std::vector<std::string> changes;
  // Parts follow this fixed order, whatever order the arguments came in. Values are shown as asked
  // for, before cmd_clip_set applies its limits.
  if (auto v = number_of(args, "gain_db")) changes.push_back("gain " + gain_text(*v) + " dB");
  // Fades are given in seconds and shown as whole milliseconds: 0.25 reads "fade in 250 ms".
  if (auto v = number_of(args, "fade_in"))
    changes.push_back("fade in " + shortest(std::round(*v * 1000.0)) + " ms");
  if (auto v = number_of(args, "fade_out"))
    changes.push_back("fade out " + shortest(std::round(*v * 1000.0)) + " ms");
  if (auto v = number_of(args, "start")) changes.push_back("start bar " + bar_beat_text(project, *v));
  if (auto v = number_of(args, "length")) changes.push_back(fmt::format("length {:.2f} s", *v));
  if (auto v = number_of(args, "offset")) changes.push_back(fmt::format("offset {:.2f} s", *v));
  // Only a real boolean is reported, and false reads as "unmute".
  if (const Json* m = member(args, "muted"); m != nullptr && m->is_boolean())
    changes.push_back(*m == true ? "mute" : "unmute");
  if (const std::string* title = text_of(args, "name")) changes.push_back("rename to \"" + *title + "\"");
  std::string line = clip_label(project, member(args, "clip")) + ": ";
  // Reached when no argument above had a usable value, for example when only keep_notes_in_place
  // was sent.
  if (changes.empty()) return line + "no change";
  for (std::size_t i = 0; i < changes.size(); ++i) line += (i > 0 ? ", " : "") + changes[i];
  return line;
}

}  // namespace

Command clip_import_record() {
  using namespace schema;
  // Only `path` is required, which matches the handler making its own track when none is named.
  // This record also sets .feature, so the import is counted as a use of that feature.
  return {
      .spec = schema_object("clip_import",
                            "Import an audio file (wav, aiff, flac, mp3, ogg, m4a) onto an audio track. Omit "
                            "`track` to put it on a new track named after the file.",
                            props({
                                {"track", str(k_track_or_master)},
                                {"path", str("File path")},
                                {"start", num("Timeline position in seconds (default 0)")},
                            }),
                            {"path"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_import(e, a); },
      .describe = &clip_import_line,
      .feature = &usage::counts_as<analytics::FeatureKind::ImportAudio>};
}

Command clip_set_record() {
  using namespace schema;
  // Only the clip is required, and cmd_clip_set leaves a property alone when its argument is
  // absent, apart from fitting the window to the source.
  return {
      .spec = schema_object(
          "clip_set",
          "Change clip properties. Times in seconds; `offset` is where in the source audio the clip begins.",
          props({
              {"clip", str(k_clip_id)},
              {"name", str()},
              {"start", num()},
              {"length", num()},
              {"offset", num()},
              {"gain_db", num("Clip gain, -60…+36")},
              {"fade_in", num("Seconds")},
              {"fade_out", num("Seconds")},
              {"muted", boolean()},
              {"keep_notes_in_place", boolean("MIDI clips: when changing `start`, keep notes at their "
                                              "timeline position (left-edge trim)")},
          }),
          {"clip"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_set(e, a); },
      .reach = &clip_reach,
      .describe = &clip_set_line};
}

Command clip_move_record() {
  using namespace schema;
  // Uses clip_move_reach because the destination track changes too; clip_reach would cover only
  // the clip's own track.
  return {.spec = schema_object("clip_move", "Move a clip in time and/or to another track.",
                                props({
                                    {"clip", str(k_clip_id)},
                                    {"start", num("Seconds")},
                                    {"track", str("Destination track")},
                                }),
                                {"clip", "start"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_move(e, a); },
          .reach = &clip_move_reach,
          .describe = &clip_move_line};
}

Command clip_split_record() {
  using namespace schema;
  return {.spec = schema_object("clip_split", "Cut a clip in two at a timeline time.",
                                props({{"clip", str(k_clip_id)}, {"time", num("Seconds")}}), {"clip", "time"},
                                false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_split(e, a); },
          .describe = &clip_split_line};
}

Command clip_duplicate_record() {
  using namespace schema;
  // `start` stays optional here because the handler works out a default from the clip's end.
  return {
      .spec = schema_object("clip_duplicate", "Copy a clip (default: right after itself).",
                            props({{"clip", str(k_clip_id)}, {"start", num("Seconds")}}), {"clip"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_duplicate(e, a); },
      .reach = &clip_reach,
      .describe = &clip_duplicate_line};
}

Command clip_delete_record() {
  using namespace schema;
  return {.spec = schema_object("clip_delete", "Delete a clip.", props({{"clip", str(k_clip_id)}}), {"clip"},
                                false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_delete(e, a); },
          .reach = &clip_reach,
          .describe = &clip_delete_line};
}

Command clip_revert_record() {
  using namespace schema;
  return {.spec = schema_object("clip_revert",
                                "Restore a clip's original audio after audio_tune / audio_denoise / "
                                "audio_reverse / clip_stretch / clip_pitch / warping.",
                                props({{"clip", str(k_clip_id)}}), {"clip"}, false),
          .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_clip_revert(e, a); },
          .describe = &clip_revert_line};
}

}  // namespace commands
