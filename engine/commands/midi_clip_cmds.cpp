/*
 * Creates MIDI clips, replaces their notes, quantizes them and transposes them. Each command looks
 * up its target and changes it inside a single project edit, so the checks and the change see the
 * same state. Clip starts and lengths are in seconds while note starts are beats from the clip's
 * start, which is why quantizing needs the tempo map. The "notes" argument has two meanings: note
 * objects when creating or replacing, indices into the clip's notes when quantizing or
 * transposing. The records at the end tie each handler to its schema and to the line that
 * describes the step.
 */
#include "engine/commands/midi_clip_cmds.h"

#include <algorithm>
#include <cmath>

#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/device_lookup.h"
#include "engine/commands/drums.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/grid.h"
#include "engine/commands/note_arg.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/json_value.h"
#include "engine/step_text/step_text.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands {

namespace s = support;

namespace {

// Whether the clip's notes are the ones given, each read as the note commands read a note.
bool same_notes(const std::vector<model::Note>& current, const std::vector<model::Note>& given) {
  // Order counts: the same notes listed in another order are a difference.
  if (current.size() != given.size()) return false;
  for (std::size_t i = 0; i < current.size(); ++i) {
    // The stored note is written out and read back first, so both sides have passed through the
    // same reader. Without this, a value that reading adjusts would count as a change although
    // nobody edited the clip.
    const auto read = read_note(note_object(current[i]));
    if (!read || !(*read == given[i])) return false;
  }
  return true;
}

}  // namespace

// A missing list, or one that is not an array, reads as no notes rather than an error, which lets
// a clip be created empty. One unreadable note fails the whole list, so a partial list is never
// returned.
util::Result<std::vector<model::Note>> arg_new_notes(const Json& args) {
  std::vector<model::Note> notes;
  const Json* list = commands::arg_member(args, "notes");
  if (list == nullptr || !list->is_array()) return notes;
  notes.reserve(list->size());
  for (const auto& item : *list) {
    auto note = read_note(item);
    if (!note) return util::fail(note.error());
    notes.push_back(std::move(*note));
  }
  return notes;
}

CmdResult cmd_midi_clip_create(engine::Engine& engine, const Json& args) {
  auto reference = commands::req_str(args, "track");
  if (!reference) return util::fail(reference.error());
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto found = commands::resolve_track_mut(st, *reference);
    if (!found) return util::fail(found.error());
    model::Track& track = **found;
    // Checked before the clip is built, so a refusal leaves the track untouched.
    if (track.kind != model::TrackKind::instrument) {
      return util::fail("MIDI clips go on instrument tracks (track_add kind=instrument)");
    }
    auto start = commands::req_f64(args, "start");
    if (!start) return util::fail(start.error());
    auto length = commands::req_f64(args, "length");
    if (!length) return util::fail(length.error());
    auto notes = arg_new_notes(args);
    if (!notes) return util::fail(notes.error());
    // A negative start becomes 0 and a length under 0.05 seconds becomes 0.05, so a zero length
    // still gives a clip with some extent.
    model::Clip clip =
        model::Clip::midi("MIDI", std::move(*notes), std::max(*start, 0.0), std::max(*length, 0.05));
    // Taken before the move below, after which clip no longer holds its contents.
    Json out = model::to_json(clip);
    track.clips.push_back(std::move(clip));
    return out;
  });
}

// Derives what an edit touches from its "clip" argument. The three records that change an existing
// clip share it; creating has no such argument.
engine::EditReach clip_notes_reach(const model::Project& project, const Json& args) {
  return engine::reach_of_clip_arg(project, args, "clip");
}

CmdResult cmd_midi_notes_set(engine::Engine& engine, const Json& args) {
  auto notes = arg_new_notes(args);
  if (!notes) return util::fail(notes.error());
  auto clip_id = commands::req_str(args, "clip");
  if (!clip_id) return util::fail(clip_id.error());
  // The notes the edit was made from: the clip must still hold exactly these.
  std::optional<std::vector<model::Note>> expect;
  if (const Json* from = commands::arg_member(args, "expect")) {
    if (!from->is_array()) return util::fail("'expect' must be the list of notes the edit was made from");
    // Wrapped as "notes" so that the same reader handles both lists; same_notes relies on that.
    auto read = arg_new_notes(Json{{"notes", *from}});
    if (!read) return util::fail("expect: " + read.error());
    // An empty list is still an expectation: the clip must then hold no notes. Only a missing
    // argument skips the comparison.
    expect = std::move(*read);
  }
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto clip = engine::clip_by_id_mut(st, *clip_id);
    if (!clip) return util::fail(clip.error());
    if ((*clip)->kind != model::ClipKind::midi) return util::fail("not a MIDI clip");
    // The comparison has to run inside the edit. Made earlier, it could pass and another edit
    // could still change the clip before the notes are replaced.
    if (expect && !same_notes((*clip)->notes, *expect))
      return util::fail(
          "the clip's notes changed while this edit was being made (another edit came first), so it was "
          "not applied; nothing changed");
    (*clip)->notes = *notes;
    return Json{{"notes", notes->size()}};
  });
}

CmdResult cmd_midi_quantize(engine::Engine& engine, const Json& args) {
  auto grid = commands::req_str(args, "grid");
  if (!grid) return util::fail(grid.error());
  auto g = grid_beats(*grid);
  if (!g) return util::fail(g.error());
  // Strength is the share of the way to the grid: 0 leaves notes in place, 1 puts them on it.
  const double strength = s::clamp(commands::arg_f64(args, "strength").value_or(1.0), 0.0, 1.0);
  auto clip_id = commands::req_str(args, "clip");
  if (!clip_id) return util::fail(clip_id.error());
  // Unset means every note; otherwise only the listed indices are touched, and an index past the
  // end matches nothing.
  const auto picked = arg_notes(args);
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    const tempo::TempoMap map = tempo::map_of(st.project);
    auto found = engine::clip_by_id_mut(st, *clip_id);
    if (!found) return util::fail(found.error());
    model::Clip& clip = **found;
    if (clip.kind != model::ClipKind::midi)
      return util::fail("not a MIDI clip — use audio_quantize for audio");
    // Snapping needs song positions, since the clip itself may start off the grid. Notes are
    // shifted by this base, snapped and shifted back.
    const double base = map.sec_to_beat(clip.start);
    double total = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
      if (picked && picked->count(i) == 0) continue;
      model::Note& note = clip.notes[i];
      const double a = base + note.start;
      // The grid restarts at every bar line of the project's own meter map.
      const double snapped = map.snap_beat(a, *g);
      // With the clip at beat 8 in 4/4, a grid of 0.5 and a note at 1.3, the song beat 9.3 snaps
      // to 9.5, so t is 1.5; strength 0.5 then moves the note by 0.1 to 1.4. The limit at 0
      // matters when the clip starts just after a grid line: with base 8.2, a note at 0 snaps to
      // 8, which would put it before the clip.
      const double t = std::max(snapped - base, 0.0);
      const double move = strength * (t - note.start);
      note.start += move;
      // Absolute values, so that notes moved earlier and later do not cancel out in the average.
      total += std::abs(move);
      ++count;
    }
    // The divisor is at least 1, so a clip without notes, or a selection that matches none,
    // reports 0 instead of dividing by zero.
    const double mean = total / static_cast<double>(std::max<std::size_t>(count, 1));
    return Json{{"notes", count}, {"avg_shift_beats", util::rounded(mean, 2)}};
  });
}

CmdResult cmd_midi_transpose(engine::Engine& engine, const Json& args) {
  auto semis = commands::req_f64(args, "semitones");
  if (!semis) return util::fail(semis.error());
  // Fractions are dropped towards zero: 2.7 becomes 2 and -2.7 becomes -2.
  const double k = std::trunc(s::clamp(*semis, -1000.0, 1000.0));
  auto clip_id = commands::req_str(args, "clip");
  if (!clip_id) return util::fail(clip_id.error());
  // "drums" is read only when "force" is absent, so force=false wins over drums=true.
  const bool force =
      commands::arg_bool(args, "force").value_or(commands::arg_bool(args, "drums").value_or(false));
  const auto picked = arg_notes(args);
  return commands::edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // The place is a pair of indices, track then clip, because the drum check needs the track as
    // well as the clip.
    auto where = engine::clip_place(st, *clip_id);
    if (!where) return util::fail(where.error());
    model::Track& track = st.project.tracks[where->first];
    model::Clip& clip = track.clips[where->second];
    if (!force) {
      // Runs before any note changes, so a refusal leaves the clip whole. It judges the entire
      // clip, even when only some notes were picked.
      if (auto reasons = drum_reasons(track, clip)) {
        return util::fail(
            "'" + track.name + "' looks like a drum or percussion part (" + *reasons +
            "). On drums each pitch is a different drum, so transposing would move the hits onto "
            "other drums; a key change leaves such clips as they are. Judge it yourself from the "
            "track and its notes: if this really is a pitched part, or you mean to move hits to "
            "other pads, pass force=true.");
      }
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < clip.notes.size(); ++i) {
      if (picked && picked->count(i) == 0) continue;
      model::Note& note = clip.notes[i];
      // The sum is a double, so it is limited before it returns to eight bits and cannot wrap.
      // Each note is limited by itself, so intervals can shrink at the edges: 120 and 125 raised
      // by 12 both end at 127.
      note.pitch = static_cast<std::uint8_t>(s::clamp(note.pitch + k, 0.0, 127.0));
      // Counts the notes handled, including those already at the limit that did not move.
      ++count;
    }
    return Json{{"notes", count}};
  });
}

namespace {

// Indices into a clip's notes, for the commands that may touch only some of them.
Json note_indexes(std::string_view description) {
  using namespace schema;
  return with(array(description), "items", Json{{"type", "integer"}});
}

// The assistant's step lines of the commands below.
std::string midi_clip_create_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::track_label, step_text::bar_of;
  const Json* notes = member(args, "notes");
  // The count is left out for a missing or empty list, so the line does not end in "0 notes".
  const bool some = notes != nullptr && notes->is_array() && !notes->empty();
  return "New MIDI clip on " + track_label(project, arg_or_null(args, "track")) + " at " +
         bar_of(project, args, "start") +
         (some ? ", " + std::to_string(notes->size()) + " notes" : std::string());
}

std::string midi_notes_set_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  const Json* notes = member(args, "notes");
  // Anything but an array counts as 0, in step with how arg_new_notes reads it.
  const std::size_t n = notes != nullptr && notes->is_array() ? notes->size() : 0;
  return "Write " + std::to_string(n) + " notes to " + clip_label(project, member(args, "clip"));
}

std::string midi_quantize_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label, step_text::grid_text;
  return "Quantize " + clip_label(project, member(args, "clip")) + " to " + grid_text(args);
}

std::string midi_transpose_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::number_of, step_text::clip_label, step_text::shortest;
  // Kept as a double: a shift past the range of an integer still reads as a number.
  const double st = std::trunc(number_of(args, "semitones").value_or(0));
  // A negative number brings its own minus sign, so only the plus is added: 2.7 reads "+2 st", -3
  // reads "-3 st" and 0 reads "+0 st".
  return "Transpose " + clip_label(project, member(args, "clip")) + " " + (st < 0 ? "" : "+") + shortest(st) +
         " st";
}

}  // namespace

Command midi_clip_create_record() {
  using namespace schema;
  // "notes" is described but not listed as required, matching the handler, which creates an empty
  // clip without it.
  return {.spec = schema_object(
              "midi_clip_create",
              "Create a MIDI clip on an instrument track. Note times are in beats from the clip start.",
              props({
                  {"track", str(k_track_or_master)},
                  {"start", num("Seconds")},
                  {"length", num("Seconds")},
                  {"notes", note_list_schema()},
              }),
              {"track", "start", "length"}, false),
          .handler = [](engine::Engine& e, std::string_view,
                        const Json& a) { return cmd_midi_clip_create(e, a); },
          .describe = &midi_clip_create_line};
}

Command midi_notes_set_record() {
  using namespace schema;
  // "notes" is listed as required here, since replacing with nothing clears the clip; "expect"
  // stays optional, and without it the replacement is unconditional.
  return {
      .spec =
          schema_object("midi_notes_set", "Replace all notes in a MIDI clip.",
                        props({{"clip", str(k_clip_id)},
                               {"notes", note_list_schema()},
                               {"expect", with(note_list_schema(), "description",
                                               "Optional: the clip's notes this edit was made from. When the "
                                               "clip no longer holds exactly these (another edit landed "
                                               "meanwhile), nothing is changed and the command fails")}}),
                        {"clip", "notes"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_notes_set(e, a); },
      .reach = &clip_notes_reach,
      .describe = &midi_notes_set_line};
}

Command midi_quantize_record() {
  using namespace schema;
  // The default of 1 told to the caller is the one in cmd_midi_quantize; the two must be changed
  // together.
  return {
      .spec = schema_object(
          "midi_quantize", "Snap MIDI note starts to a grid.",
          props({
              {"clip", str(k_clip_id)},
              {"grid", str("1/4, 1/8, 1/16, 1/8T (triplet), 1/8D (dotted)")},
              {"strength", num("0–1, default 1")},
              {"notes", note_indexes("Only these notes (indices into the clip's notes); omit for all")},
          }),
          {"clip", "grid"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_quantize(e, a); },
      .reach = &clip_notes_reach,
      .describe = &midi_quantize_line};
}

Command midi_transpose_record() {
  using namespace schema;
  // The text asks the caller to judge the part first; the check in cmd_midi_transpose backs that
  // up, and "force" is the way past it. The handler also reads "drums", which is not offered here.
  return {
      .spec = schema_object(
          "midi_transpose",
          "Transpose a MIDI clip. Only pitched parts are transposed: before changing a song's key, decide "
          "for each MIDI track whether it is drums or percussion, from its name, its instrument and its "
          "notes (a few pitches repeated as short hits, several struck together), and leave those alone "
          "whatever plugin plays them. A clip that looks like drums is refused unless force=true.",
          props({
              {"clip", str(k_clip_id)},
              {"semitones", integer()},
              {"force", boolean("Transpose even though the clip looks like a drum part: it is really "
                                "pitched, or the hits should move to other pads")},
              {"notes", note_indexes("Only these notes (indices); omit for all")},
          }),
          {"clip", "semitones"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_midi_transpose(e, a); },
      .reach = &clip_notes_reach,
      .describe = &midi_transpose_line};
}

}  // namespace commands
