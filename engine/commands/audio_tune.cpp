/*
 * Retunes one clip inside a single edit. It detects the notes of the take the clip was made from,
 * merges the new settings and note edits into those kept from the last tuning, plans the
 * correction and renders each channel by that plan. The result is analysed again, so the reported
 * error is measured on what will be heard and not taken from the plan. Only when the new audio is
 * stored does the clip switch to it, together with the settings that made it.
 */
#include "engine/commands/audio_tune.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/music_names.h"
#include "engine/analysis/pitch.h"
#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/key_notes.h"
#include "engine/commands/tune_source.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/process/psola.h"
#include "engine/process/tune_plan.h"
#include "engine/step_text/step_text.h"
#include "engine/stretch/render.h"

namespace commands {

namespace {

namespace s = support;

constexpr const char* k_tune_no_pitch =
    "no clear pitch found — note editing needs a single-note source (one voice or instrument), not chords or "
    "drums";
constexpr const char* k_tune_no_index = "each entry in notes needs an index (from pitch_notes)";
// Fewer voiced pitch frames than this (about 0.1 s at 48 kHz) is no melody to tune.
constexpr std::size_t k_min_voiced_frames = 20;
// Bound in either direction for moving a note's start or end.
constexpr double k_max_shift_s = 2.0;
// Edits that move a note less than this are no edit.
constexpr double k_least_shift_s = 0.0001;
// Smaller moves are left out of the report, though they still count as changed if the plan says
// so.
constexpr double k_least_reported_move_cents = 0.5;
constexpr std::size_t k_largest_moves = 6;

// Notes found in one piece of audio. A note's position in the list is the index that note edits
// refer to, so edits only make sense against the same take and the same detection.
struct Sung {
  analysis::PitchTrack track;
  std::vector<analysis::SungNote> notes;
  std::size_t voiced = 0;
};

// Detection runs on a mono mix over the length of the first channel; no channels means an empty
// mix. It is used for the take and again for the tuned result, so both are judged by the same
// measure.
Sung sung_notes(const std::vector<std::vector<float>>& channels, float rate) {
  Sung out;
  const std::vector<float> mono =
      stretch::mono_mix(channels, 0, channels.empty() ? 0 : channels.front().size());
  out.track = analysis::pitch_track(mono, rate);
  out.notes = analysis::notes_from_pitch(out.track, rate);
  // Frames without a pitch carry 0 Hz.
  for (float hz : out.track.hz) out.voiced += hz > 0.0f ? 1 : 0;
  return out;
}

void read_settings(const Json& args, model::TuneState& tune) {
  const auto set = [&](const char* key, double& field, double lo, double hi) {
    // An argument that is absent or not a number leaves the field alone, which is how omitted
    // settings keep their last value. Out-of-range values are pulled in, not refused: speed_ms 0
    // becomes 1 and formant 20 becomes 12.
    if (auto v = commands::arg_f64(args, key)) field = s::clamp(*v, lo, hi);
  };
  set("strength", tune.strength, 0, 1);
  set("drift", tune.drift, 0, 1);
  set("vibrato", tune.vibrato, 0, 2);
  set("tolerance_cents", tune.tolerance_cents, 0, 100);
  set("speed_ms", tune.speed_ms, 1, 500);
  set("formant", tune.formant, -12, 12);
}

// Applies the `notes` entries in order to the state's note edits. `clip_start` and `rate` place
// the detected notes on the timeline for `start` and `end`.
util::Status apply_note_edits(const Json& entries, const std::vector<analysis::SungNote>& notes,
                              double clip_start, double rate, std::vector<model::NoteEdit>& edits) {
  for (const Json& entry : entries) {
    const Json* index_value = commands::arg_member(entry, "index");
    const std::optional<std::uint64_t> index = index_value ? s::whole(*index_value) : std::nullopt;
    if (!index) return util::fail(k_tune_no_index);
    // Indexes start at zero, so a clip with 12 notes takes 0 to 11. An error here may follow
    // entries that were already applied; that is harmless to the project, since the caller passes
    // the list of a local state it has not yet given to the clip.
    if (*index >= notes.size()) {
      return util::fail("note index " + std::to_string(*index) + " does not exist — this clip has " +
                        std::to_string(notes.size()) + " notes (see pitch_notes)");
    }
    const auto same = [&](const model::NoteEdit& e) { return e.index == *index; };
    // Clearing ends the entry: other keys beside it are ignored. Only a true counts, so "clear":
    // false is the same as leaving it out.
    if (commands::arg_bool(entry, "clear") == true) {
      std::erase_if(edits, same);
      continue;
    }
    // An existing edit of the note is reused, so an entry changes just the keys it names and there
    // is one edit per note.
    auto it = std::find_if(edits.begin(), edits.end(), same);
    if (it == edits.end()) it = edits.insert(edits.end(), model::NoteEdit{.index = *index});
    // The reference is into the vector and holds only because nothing is inserted or erased before
    // the entry is done.
    model::NoteEdit& edit = *it;
    // The raw value is needed because null and absent differ: null drops the forced pitch, while
    // an absent key keeps it.
    if (const Json* pitch = commands::arg_member(entry, "pitch")) {
      if (pitch->is_null()) {
        edit.pitch.reset();
      } else if (pitch->is_number()) {
        edit.pitch = pitch->get<double>();
      } else if (pitch->is_string()) {
        const std::string text = pitch->get<std::string>();
        const std::optional<float> midi = analysis::parse_note(text);
        // The number reader takes "nan" and "inf" too; the project keeps only real pitches.
        if (!midi || !std::isfinite(*midi))
          return util::fail("cannot read pitch '" + text + "' — use e.g. \"A3\" or a MIDI number");
        edit.pitch = *midi;
      } else {
        return util::fail("pitch must be a note name or MIDI number");
      }
    }
    const analysis::SungNote& note = notes[*index];
    const auto sung_at = [&](std::uint64_t sample) {
      return clip_start + static_cast<double>(sample) / rate;
    };
    // Timeline seconds become a shift from where the note was sung. With the clip at 4.0 s and the
    // note starting at sample 24000 at 48 kHz, it was sung at 4.5 s; a start of 4.4 gives a shift
    // of -0.1.
    if (auto t = commands::arg_f64(entry, "start"))
      edit.start_shift = s::clamp(*t - sung_at(note.start), -k_max_shift_s, k_max_shift_s);
    if (auto t = commands::arg_f64(entry, "end"))
      edit.end_shift = s::clamp(*t - sung_at(note.end), -k_max_shift_s, k_max_shift_s);
    // Read after the timeline forms, so a shift wins when an entry gives both.
    if (auto v = commands::arg_f64(entry, "start_shift"))
      edit.start_shift = s::clamp(*v, -k_max_shift_s, k_max_shift_s);
    if (auto v = commands::arg_f64(entry, "end_shift"))
      edit.end_shift = s::clamp(*v, -k_max_shift_s, k_max_shift_s);
  }
  // Goes over the whole list, not just the entries of this call: an entry with nothing but an
  // index, or one whose pitch was set to null and whose ends were not moved, leaves no edit
  // behind.
  std::erase_if(edits, [](const model::NoteEdit& e) {
    return !e.pitch && std::fabs(e.start_shift) <= k_least_shift_s &&
           std::fabs(e.end_shift) <= k_least_shift_s;
  });
  // Entries may come in any order; the kept list is in note order.
  std::stable_sort(edits.begin(), edits.end(),
                   [](const model::NoteEdit& a, const model::NoteEdit& b) { return a.index < b.index; });
  return {};
}

// The notes moved furthest, by size and not direction: -40 cents comes before 30. It sorts
// pointers into tuned, which must outlive the call. Equal moves keep note order.
Json largest_moves(const std::vector<process::TunedNote>& tuned) {
  std::vector<const process::TunedNote*> moved;
  for (const process::TunedNote& t : tuned) {
    if (std::fabs(t.cents) > k_least_reported_move_cents) moved.push_back(&t);
  }
  std::stable_sort(moved.begin(), moved.end(), [](const process::TunedNote* a, const process::TunedNote* b) {
    return std::fabs(a->cents) > std::fabs(b->cents);
  });
  Json out = Json::array();
  for (std::size_t i = 0; i < moved.size() && i < k_largest_moves; ++i) {
    out.push_back(Json{{"index", moved[i]->index},
                       {"from", note_name(std::lround(moved[i]->pitch))},
                       {"moved_cents", std::llround(moved[i]->cents)}});
  }
  return out;
}

}  // namespace

// Each error return comes before the first write to the clip's fields, so a failed call leaves the
// clip playing what it did before.
CmdResult cmd_audio_tune(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto id = req_str(args, "clip");
    if (!id) return util::fail(id.error());
    auto found = engine::clip_by_id(state.project, *id);
    if (!found) return util::fail(found.error());
    // A copy, because its name and start are still needed after the state has been handed to the
    // audio store.
    const model::Clip clip = **found;
    auto source = clip_audio_for_tuning(state, clip);
    if (!source) return util::fail(source.error());

    model::TuneState tune;
    // A clip tuned before brings its settings, note edits and source place with it. A first tuning
    // records where the take lies and begins with the song's key and scale.
    if (source->state) {
      tune = *source->state;
    } else {
      tune.source_asset = source->asset;
      tune.source_offset = source->offset;
      tune.source_length = source->length;
      tune.key = state.project.key;
      tune.scale = state.project.scale;
    }
    if (auto key = commands::arg_str(args, "key")) tune.key = *key;
    if (auto scale = commands::arg_str(args, "scale")) tune.scale = *scale;
    // Checked after the override, so this also catches a bad key that came from the project or an
    // earlier tuning.
    const std::optional<unsigned> tonic = analysis::key_index(tune.key);
    if (!tonic) return util::fail("unknown key '" + tune.key + "'");
    const std::vector<std::uint64_t> steps = analysis::scale_steps(tune.scale);
    read_settings(args, tune);
    // Must precede the merging of notes below, so that a call with both starts from an empty list
    // and keeps only its own edits.
    if (commands::arg_bool(args, "reset_notes") == true) tune.notes.clear();

    const double rate = state.sample_rate;
    const auto rate_f = static_cast<float>(rate);
    const Sung sung = sung_notes(source->channels, rate_f);
    // Besides refusing chords and drums, this ensures that the mean below is never taken over an
    // empty list of notes.
    if (sung.voiced < k_min_voiced_frames || sung.notes.empty()) return util::fail(k_tune_no_pitch);
    // A value of notes that is not an array is ignored like an absent one.
    if (const Json* entries = commands::arg_member(args, "notes"); entries && entries->is_array()) {
      if (auto applied = apply_note_edits(*entries, sung.notes, clip.start, rate, tune.notes); !applied)
        return util::fail(applied.error());
    }

    const std::uint64_t length = source->channels.empty() ? 0 : source->channels.front().size();
    // One plan, made from the mono mix, serves each channel, so the channels of a stereo clip are
    // moved alike.
    const process::TunePlan plan =
        process::plan_tune(sung.track, sung.notes, length, *tonic, steps, tune, rate_f);
    const auto changed = static_cast<std::size_t>(std::count_if(
        plan.tuned.begin(), plan.tuned.end(), [](const process::TunedNote& t) { return t.changed; }));
    const process::KeyScale in_scale{*tonic, steps};
    // Measured against the same key and scale as the rendered result, so the two figures can be
    // compared.
    const double before = mean_cents_off(sung.notes, in_scale);

    std::vector<std::vector<float>> tuned;
    tuned.reserve(source->channels.size());
    for (const std::vector<float>& channel : source->channels)
      tuned.push_back(process::psola(channel, plan, rate_f));
    // Has to run before the rendered channels are moved into the store. If no notes are found in
    // them, the figure is reported as null.
    const Sung heard = sung_notes(tuned, rate_f);
    const Json after =
        heard.notes.empty() ? Json(nullptr) : Json(std::llround(mean_cents_off(heard.notes, in_scale)));

    auto asset = engine::store_rendered_audio(state, clip.name + " tuned", std::move(tuned),
                                              engine::project_audio_dir(state));
    if (!asset) return util::fail(asset.error());
    // Taken now because tune is moved into the clip below.
    const Json settings = {
        {"key", tune.key + " " + tune.scale}, {"formant", tune.formant}, {"note_edits", tune.notes.size()}};
    // Looked up anew, this time for writing, since the store has worked on the state after the
    // first lookup.
    auto again = engine::clip_by_id_mut(state.project, *id);
    if (!again) return util::fail(again.error());
    model::Clip& target = **again;
    // Filled in only once, so tuning the clip again does not replace the take it goes back to.
    if (!target.original_asset) {
      target.original_asset = source->asset;
      target.original_offset = source->offset;
    }
    target.asset = *asset;
    // The new audio was rendered from the clip's own stretch of the source, so it begins at its
    // first sample.
    target.offset = 0.0;
    target.tune = std::move(tune);

    return Json{
        {"settings", settings},
        {"notes", plan.tuned.size()},
        {"notes_changed", changed},
        {"notes_left_alone", plan.tuned.size() - changed},
        {"mean_cents_off_before", std::llround(before)},
        {"mean_cents_off_after_measured", after},
        {"largest_moves", largest_moves(plan.tuned)},
        {"rendered_from",
         "the take as recorded (settings and note edits replace the previous ones; they do not stack)"},
        {"undo_with", "clip_revert restores the original take"}};
  });
}

namespace {

// One per-note edit of audio_tune; items may carry more keys than these.
Json note_edits() {
  using namespace schema;
  Json item = Json::object();
  item["type"] = "object";
  item["properties"] = props({
      {"index", integer("Note index from pitch_notes")},
      // No "type": a note name, a MIDI number and null are all accepted.
      {"pitch",
       Json{{"description", "Target pitch, e.g. \"A3\" or a MIDI number; null = follow the key again"}}},
      {"start", num("New start of the note, timeline seconds")},
      {"end", num("New end of the note, timeline seconds")},
      {"start_shift", num("Alternatively: seconds to move the start from where it was sung")},
      {"end_shift", num("Seconds to move the end from where it was sung")},
      {"clear", boolean("Remove every edit on this note")},
  });
  // Only the index is required: an entry may set any mix of pitch, start and end, or just clear.
  item["required"] = Json::array({"index"});
  return with(array("Per-note edits, merged with the clip's existing note edits"), "items", std::move(item));
}

// The assistant's step lines of the commands below.
std::string audio_tune_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::text_of, step_text::number_of, step_text::percent_text,
      step_text::clip_label;
  const std::string* key = text_of(args, "key");
  const std::string* scale = text_of(args, "scale");
  auto strength = number_of(args, "strength");
  // A scale given without a key is not mentioned in the line.
  return "Tune " + clip_label(project, member(args, "clip")) +
         (key != nullptr ? " to " + *key + " " + (scale != nullptr ? *scale : "") : "") +
         (strength ? ", strength " + percent_text(*strength) : std::string());
}

}  // namespace

// The ranges told here match the clamps in read_settings, and the two must be changed together.
// The settings text about omitted values relies on the state kept in the clip.
Command audio_tune_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "audio_tune",
          "Note-level pitch, timing and formant editing for a monophonic clip (vocal, bass, lead line). Each "
          "sung note is found and handled separately: its centre moves toward the nearest note of the key, "
          "slow drift is flattened, vibrato is kept or scaled, scoops and transitions are left alone, and "
          "notes already in tune are not touched. `notes` edits single notes: it forces a pitch (fixes a "
          "wrong note, changes the melody, or pins an intentional out-of-key note to itself) or moves a "
          "note's start or end in time (fixes an early or late entry, lengthens or shortens a held note). It "
          "always renders from the take as recorded, so calling it again replaces the previous settings "
          "instead of stacking; omitted settings keep their last value. Run `pitch_notes` first to see the "
          "notes and their indexes.",
          props({
              {"clip", str(k_clip_id)},
              {"key", str("Default: song key")},
              {"scale", str("Default: song scale. Use chromatic when the melody is not in one scale")},
              {"strength",
               num("0–1: how far note centres move to pitch. 1 = dead on, 0.6–0.9 natural (default 0.85)")},
              {"drift", num("0–1: how much slow pitch wander inside notes is flattened (default 0.4)")},
              {"vibrato", num("Vibrato depth multiplier: 1 = as sung, 0 = removed, up to 2 (default 1)")},
              {"tolerance_cents", num("Notes within this of their target are left untouched (default 8)")},
              {"speed_ms", num("Ramp at note edges: 5 = hard/robotic, 30–80 natural (default 45)")},
              {"formant", num("Formant shift in semitones, -12…12. 0 = natural. Small moves (±1–2) change "
                              "perceived voice size/age; pitch correction itself does not move formants")},
              {"notes", note_edits()},
              {"reset_notes", boolean("Discard all per-note edits first")},
          }),
          {"clip"}, false),
      .handler = [](engine::Engine& e, std::string_view, const Json& a) { return cmd_audio_tune(e, a); },
      .describe = &audio_tune_line};
}

}  // namespace commands
