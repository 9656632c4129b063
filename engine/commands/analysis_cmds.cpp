/*
 * Turns command arguments into measurements of audio and packs the figures, mostly rounded, into
 * JSON. A handler checks its arguments, then obtains samples in one of two ways: analyze_source
 * for a target that may need rendering, or a lookup under a read guard for a clip or an asset. The
 * samples go to the analysis functions, and a failure at any of these steps is handed back as the
 * command's error. The record functions near the end tie each handler to its argument schema and,
 * for most, to a step line built from the arguments and a short fact built from the result. Result
 * keys are therefore shared between handlers, fact functions and the trimming for the model, and
 * have to be renamed together.
 */
#include "engine/commands/analysis_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/detail.h"
#include "engine/analysis/music_names.h"
#include "engine/analysis/numbers.h"
#include "engine/analysis/pitch.h"
#include "engine/analysis/spectrogram.h"
#include "engine/analysis/transients.h"
#include "engine/base64/base64.h"
#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/core_records.h"
#include "engine/commands/grid.h"
#include "engine/commands/key_notes.h"
#include "engine/commands/tune_source.h"
#include "engine/engine/engine.h"
#include "engine/engine/latency_report.h"
#include "engine/engine/lookups.h"
#include "engine/graph/offline.h"
#include "engine/library/peaks.h"
#include "engine/process/tune_plan.h"
#include "engine/step_text/step_text.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

using analysis::round_to;

// Goes out beside the image, since the PNG is returned without any other description of its
// scales. The wording has to agree with what spectrogram_png draws.
constexpr const char* k_axes =
    "x = time (left to right), y = frequency, log scale 30 Hz (bottom) to 20 kHz (top); brighter = louder, "
    "90 dB range";
// Accompanies an empty note list, so a clip without detectable pitch is a successful result with
// an explanation and not an error.
constexpr const char* k_no_pitch =
    "no clear pitch found — this clip may be polyphonic, percussive or noisy; pitch tools only work on "
    "single-note material";
constexpr const char* k_how_to_read =
    "cents_from_key_note is how far the note's centre is from the nearest note of the song key. drift = slow "
    "wander inside the note; vibrato = fast modulation. A sung note outside the key may be intentional — "
    "check before forcing it.";

// The mono average of every channel per frame, over the length of the first.
std::vector<float> mono_of(const std::vector<std::vector<float>>& channels) {
  // Returning here keeps channels[0] from being read when there is no channel, and keeps the
  // division below from dividing by zero.
  if (channels.empty()) return {};
  std::vector<float> out(channels[0].size(), 0.0f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    float sum = 0.0f;
    // A channel that ends early counts as silence from there on, yet the divisor stays the full
    // channel count: 0.8 in one channel and nothing left in the second gives 0.4. Samples past the
    // first channel's length are dropped.
    for (const auto& ch : channels) sum += i < ch.size() ? ch[i] : 0.0f;
    out[i] = sum / static_cast<float>(channels.size());
  }
  return out;
}

}  // namespace

// Measures the target, then adds what its inserts did and, on request, a closer look and a
// comparison. The insert figures come from a probe around the render, so the probe is armed before
// the source is fetched, and the early return for a missing target takes it as well to pair the
// two calls.
CmdResult cmd_analyze(engine::Engine& engine, std::string_view, const Json& args) {
  graph::probe_arm();
  auto target = req_str(args, "target");
  if (!target) {
    (void)graph::probe_take();
    return util::fail(target.error());
  }
  const auto start = arg_f64(args, "start");
  const auto end = arg_f64(args, "end");
  auto src = analyze_source(engine, *target, start, end, arg_bool(args, "post_fx").value_or(false));
  // Taken straight after the target's own render and before the one for `against`, so the
  // statistics belong to the target's chain alone. It also comes before the error check, so a
  // failed render still has its probe taken.
  const std::vector<graph::NodeStat> stats = graph::probe_take();
  if (!src) return util::fail(src.error());
  Json report = analysis::analyze(src->left, src->right, src->sample_rate);
  Json inserts = insert_levels(engine, *target, stats);
  // A report that is not an object cannot take the keys added below, so it is returned as it
  // stands.
  if (!report.is_object()) return report;
  report["measured"] = src->label;
  if (arg_bool(args, "detail").value_or(false))
    report["detail"] = analysis::detail(src->left, src->right, src->sample_rate);
  // An empty string counts as no comparison.
  if (const auto against = arg_str(args, "against"); against && !against->empty()) {
    // The other source over the target's own range, so both play the same moments even
    // where their default ranges differ.
    auto other = analyze_source(engine, *against, src->start, src->end, true);
    // A comparison source that cannot be read fails the whole command, although the target itself
    // has been measured by then.
    if (!other) return util::fail(other.error());
    // versus takes one sample rate for both signals, which works because analyze_source delivers
    // each source at the session's rate.
    const std::vector<float> a = analysis::to_mono(src->left, src->right, 0, src->left.size());
    const std::vector<float> b = analysis::to_mono(other->left, other->right, 0, other->left.size());
    Json vs = analysis::versus(a, b, src->sample_rate);
    vs["other"] = other->label;
    report["against"] = std::move(vs);
  }
  // Clips and empty chains yield an empty array, and then the key is left out instead of being
  // reported as an empty list.
  if (!inserts.empty()) report["inserts"] = std::move(inserts);
  return report;
}

// Draws the target from a mono mix of its whole range, with tracks taken after their inserts. The
// PNG is binary, so it travels as base64 text inside the JSON.
CmdResult cmd_spectrogram(engine::Engine& engine, std::string_view, const Json& args) {
  auto target = req_str(args, "target");
  if (!target) return util::fail(target.error());
  auto src = analyze_source(engine, *target, arg_f64(args, "start"), arg_f64(args, "end"), true);
  if (!src) return util::fail(src.error());
  const std::vector<float> mono = analysis::to_mono(src->left, src->right, 0, src->left.size());
  auto png = analysis::spectrogram_png(mono, src->sample_rate);
  if (!png) return util::fail(png.error());
  return Json{{"image_png_base64", base64::encode(*png)}, {"axes", k_axes}, {"measured", src->label}};
}

// A note as the tuning plan leaves it, in timeline seconds.
Json note_now(const process::TunedNote& now, const analysis::SungNote& sung, const model::TuneState& tune,
              double clip_start, double sample_rate) {
  // Plan positions are sample frames counted from the clip's start: frame 24000 at 48 kHz in a
  // clip at 10 s reads 10.5. `changed` compares both edges exactly but allows half a cent of
  // pitch, so a correction of 0.3 cents alone does not mark the note.
  Json out = {{"start", util::rounded(clip_start + double(now.start) / sample_rate, 3)},
              {"end", util::rounded(clip_start + double(now.end) / sample_rate, 3)},
              {"midi", util::rounded(now.target, 2)},
              {"note", note_name(std::lround(now.target))},
              {"changed", now.start != sung.start || now.end != sung.end || std::fabs(now.cents) > 0.5f}};
  // Edits refer to notes by index, not by their place in tune.notes, hence the search. The first
  // match is used, and a note without one gets no `edit` key.
  for (const model::NoteEdit& edit : tune.notes) {
    if (edit.index != now.index) continue;
    // A null pitch means that the edit leaves pitch alone and may still move the note's edges.
    out["edit"] = {{"pitch", edit.pitch ? Json(*edit.pitch) : Json(nullptr)},
                   {"start_shift", edit.start_shift},
                   {"end_shift", edit.end_shift}};
    break;
  }
  return out;
}

// Tracks pitch over a mono mix, splits the track into notes, and measures each against the key.
// The guard is held to the end, because the clip's audio, the project key and the sample rate must
// belong to one state.
CmdResult cmd_pitch_notes(engine::Engine& engine, std::string_view, const Json& args) {
  auto id = req_str(args, "clip");
  if (!id) return util::fail(id.error());
  const bool detail = arg_bool(args, "detail").value_or(false);
  const engine::ReadGuard st = engine.read_state();
  auto found = engine::clip_by_id(st->project, *id);
  if (!found) return util::fail(found.error());
  const model::Clip clip = **found;
  // A tuned clip is read from the take as recorded, as audio_tune reads it, so the note
  // indexes here are the ones its edits refer to.
  auto audio = clip_audio_for_tuning(*st, clip);
  if (!audio) return util::fail(audio.error());
  const float rate = static_cast<float>(st->sample_rate);
  const analysis::PitchTrack track = analysis::pitch_track(mono_of(audio->channels), rate);
  const std::vector<analysis::SungNote> notes = analysis::notes_from_pitch(track, rate);
  // Leaving here also guarantees at least one note further down, where the mean is divided by the
  // number of notes.
  if (notes.empty()) return Json{{"notes", Json::array()}, {"note", k_no_pitch}};

  // A tuned clip is judged by the key and scale stored with its tuning, which may differ from the
  // project's, so the distances reported match the target its edits work towards.
  const std::string key = clip.tune ? clip.tune->key : st->project.key;
  const std::string scale = clip.tune ? clip.tune->scale : st->project.scale;
  // A key name that key_index does not recognise falls back to index 0 instead of failing the
  // command.
  const long tonic = static_cast<long>(analysis::key_index(key).value_or(0));
  const auto steps = analysis::scale_steps(scale);
  const process::KeyScale in_scale{static_cast<unsigned>(tonic), steps};

  // What each note becomes after the clip's current edits.
  std::optional<process::TunePlan> plan;
  // The plan is built from the same track and notes that are listed below, which is what lets its
  // entries be matched to them by index. An untuned clip has no plan, and its entries carry no
  // `now`.
  if (clip.tune) {
    plan = process::plan_tune(track, notes, audio->channels.empty() ? 0 : audio->channels.front().size(),
                              static_cast<unsigned>(tonic), steps, *clip.tune, rate);
  }

  std::size_t voiced = 0;
  // A frame with 0 Hz has no pitch; the share of frames above 0 becomes `voiced_share`.
  for (float hz : track.hz) voiced += hz > 0.0f ? 1 : 0;
  double abs_sum = 0.0, worst = 0.0;
  std::size_t outside = 0, over20 = 0;
  Json list = Json::array();
  // Caps the listed entries and not the statistics: with 500 notes and no `detail`, 400 are listed
  // while the mean, the worst value and the counts cover 500.
  const std::size_t limit = detail ? 2000 : 400;
  const double sr = st->sample_rate;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const analysis::SungNote& n = notes[i];
    const double p = n.sung_midi;
    const long near = in_scale.nearest(p);
    // Signed distance, negative when flat. In C major a sung 61.3 lies nearest to 62, giving -70
    // cents, although it is only 30 cents above the semitone 61.
    const double cents = (p - static_cast<double>(near)) * 100.0;
    abs_sum += std::fabs(cents);
    worst = std::max(worst, std::fabs(cents));
    if (!in_scale.contains(n.midi)) ++outside;
    if (std::fabs(cents) > 20.0) ++over20;
    // Has to stay below the sums and counters above, or notes past the limit would drop out of the
    // totals.
    if (i >= limit) continue;
    // Note edges are pitch-track frames, each `hop` samples apart, so they are multiplied by the
    // hop before being divided by the sample rate: with a hop of 256, frame 150 is sample 38400,
    // or 0.8 s at 48 kHz. The clip's start then places them on the timeline.
    Json entry = {{"index", i},
                  {"start", util::rounded(clip.start + double(n.start_frame * track.hop) / sr, 3)},
                  {"end", util::rounded(clip.start + double(n.end_frame * track.hop) / sr, 3)},
                  {"sung", note_name(std::lround(p))},
                  {"sung_midi", util::rounded(p, 2)},
                  {"cents_from_semitone", util::rounded(n.cents_from_semitone, 0)},
                  {"nearest_in_key", note_name(near)},
                  {"cents_from_key_note", util::rounded(cents, 0)},
                  {"drift_cents", util::rounded(n.drift_cents, 0)},
                  {"vibrato_cents", util::rounded(n.vibrato_cents, 0)}};
    // The size check covers a plan holding fewer notes than were detected; such notes are listed
    // without `now`.
    if (plan && i < plan->tuned.size())
      entry["now"] = note_now(plan->tuned[i], n, *clip.tune, clip.start, sr);
    if (detail) {
      Json curve = Json::array();
      const std::size_t frames = n.end_frame - n.start_frame;
      // Thins a long contour to a couple of dozen points: 240 frames give a step of 10 and 24
      // points. Below 48 frames the step is 1 and each frame is kept, and the minimum of 1 also
      // stops the loop from standing still.
      const std::size_t k = std::max<std::size_t>(frames / 24, 1);
      for (std::size_t f = n.start_frame; f < n.end_frame; f += k) {
        const float hz = track.hz[f];
        // Converts Hz to a fractional MIDI number, with 440 Hz at 69, so 220 Hz gives 57. Unvoiced
        // frames become null, which leaves a gap in the curve and keeps log2 away from 0.
        curve.push_back(hz > 0.0f ? util::rounded(12.0 * std::log2(hz / 440.0) + 69.0, 2) : Json(nullptr));
      }
      entry["curve"] = std::move(curve);
    }
    list.push_back(std::move(entry));
  }
  // Stays null for a clip without tuning, so the key is present in either case.
  Json settings = nullptr;
  if (clip.tune) {
    const model::TuneState& t = *clip.tune;
    settings = {{"strength", t.strength}, {"drift", t.drift},
                {"vibrato", t.vibrato},   {"tolerance_cents", t.tolerance_cents},
                {"speed_ms", t.speed_ms}, {"formant", t.formant},
                {"key", t.key},           {"scale", t.scale}};
  }
  const double count = static_cast<double>(notes.size());
  return Json{
      {"song_key", key + " " + scale},
      {"source", clip.tune ? "the take as recorded; `now` shows each note after this clip's current edits"
                           : "this clip's audio (no note edits yet)"},
      {"settings", settings},
      {"notes_found", notes.size()},
      {"voiced_share", util::rounded(double(voiced) / double(std::max<std::size_t>(track.hz.size(), 1)), 2)},
      {"mean_abs_cents_from_key_note", util::rounded(abs_sum / count, 0)},
      {"notes_outside_key", outside},
      {"worst_cents", util::rounded(worst, 0)},
      {"notes_over_20_cents_off", over20},
      {"how_to_read", k_how_to_read},
      {"notes", std::move(list)}};
}

// Finds transients in the clip's mono mix and measures how far each falls from the nearest grid
// point of the song. The guard is held throughout, since the clip, its audio and the tempo map
// have to come from the same state.
CmdResult cmd_onsets(engine::Engine& engine, std::string_view, const Json& args) {
  auto id = req_str(args, "clip");
  if (!id) return util::fail(id.error());
  const engine::ReadGuard st = engine.read_state();
  auto audio = engine::clip_audio(*st, *id);
  if (!audio) return util::fail(audio.error());
  // Taken without a check of its own: it relies on clip_audio having already failed for an unknown
  // id under the same guard.
  const model::Clip& clip = *engine::clip_by_id(st->project, *id).value();
  const std::string grid_text = arg_str(args, "grid").value_or("1/16");
  auto grid = grid_beats(grid_text);
  if (!grid) return util::fail(bad_grid_hint(grid_text));
  const model::Project& project = st->project;
  // The song's own tempo and meter changes: the grid the arrangement shows.
  const tempo::TempoMap map = tempo::map_of(project);
  // Used just for the grid length in the report. The offsets go through the tempo map, so a tempo
  // change inside the clip shifts them but not `grid_ms`. A clip that starts before 0 takes the
  // tempo at 0.
  const double bpm = map.bpm_at_sec(std::max(clip.start, 0.0));
  const double sr = st->sample_rate;
  const auto found = analysis::onset::transients(mono_of(audio->channels), static_cast<float>(sr), 1.0f);
  double abs_sum = 0.0, bias = 0.0, worst = 0.0;
  Json list = Json::array();
  for (std::size_t i = 0; i < found.size(); ++i) {
    const double t = clip.start + double(found[i]) / sr;
    // Positive when the hit comes after its grid point: a hit at 1.010 s that snaps to 1.000 s
    // gives +10 ms. A grid of 0 has no points to compare with, so the offset is then 0.
    const double off = *grid > 0.0 ? (t - map.snap_sec(t, *grid)) * 1000.0 : 0.0;
    abs_sum += std::fabs(off);
    // The signed sum shows a steady lean and the absolute sum shows looseness: offsets of +10 and
    // -10 ms give a bias of 0 but a mean distance of 10.
    bias += off;
    worst = std::max(worst, std::fabs(off));
    // Only the list stops at 400 hits; the sums above cover the rest too.
    if (i < 400) list.push_back({{"time", util::rounded(t, 2)}, {"off_grid_ms", util::rounded(off, 0)}});
  }
  // Dividing by 1 when nothing was found makes the means 0 instead of NaN.
  const double n = found.empty() ? 1.0 : double(found.size());
  // Without onsets every figure, the grid's length among them, reads 0.
  const double grid_ms = found.empty() ? 0.0 : *grid * 60.0 / bpm * 1000.0;
  return Json{{"count", found.size()},
              {"grid_ms", util::rounded(grid_ms, 2)},
              {"mean_abs_off_grid_ms", util::rounded(abs_sum / n, 2)},
              {"bias_ms", util::rounded(bias / n, 2)},
              {"bias_note", "positive = late / behind the beat, negative = early"},
              {"worst_ms", util::rounded(worst, 2)},
              {"onsets", std::move(list)}};
}

CmdResult cmd_asset_peaks(engine::Engine& engine, std::string_view, const Json& args) {
  auto id = req_str(args, "asset");
  if (!id) return util::fail(id.error());
  const double bins = arg_f64(args, "bins").value_or(2000.0);
  // The cap comes before the cast because converting a double beyond the integer's range is
  // undefined. Zero, negative and NaN values fail the comparison and become 0 columns, and a
  // fraction is cut off, so 2000.7 asks for 2000.
  const std::size_t columns = bins > 0.0 ? static_cast<std::size_t>(std::min(bins, 1e9)) : 0;
  const engine::ReadGuard st = engine.read_state();
  const auto it = st->audio.find(*id);
  // An entry that exists but holds no audio is answered like an unknown id, which keeps the
  // dereference below from meeting a null pointer.
  if (it == st->audio.end() || !it->second) return util::fail("no such asset");
  auto [lo, hi] = library::peaks(it->second->channels, columns);
  return Json{{"min", std::move(lo)}, {"max", std::move(hi)}};
}

CmdResult cmd_latency_get(engine::Engine& engine, std::string_view, const Json&) {
  return pdc::cmd_latency_get(engine);
}

Command latency_get_record() {
  using namespace schema;
  return {.spec = schema_object(
              "latency_get",
              "Plugin delay compensation report: the session's total latency in samples and ms, which "
              "plugins cause it (look-ahead limiters, some VST3/AU), and how much each track is delayed to "
              "stay aligned. Everything is compensated automatically; this is for explaining or checking it.",
              none(), {}, true),
          .handler = cmd_latency_get};
}

namespace {

// The assistant's step lines of the commands below.
std::string onsets_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  return "Listen: find transients in " + clip_label(project, member(args, "clip"));
}

std::string pitch_notes_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::clip_label;
  return "Listen: read pitch of " + clip_label(project, member(args, "clip"));
}

// " (<start>–<end> s)" of a listening command's range; empty when it gives neither end.
std::string range_text(const Json& args) {
  using step_text::member, step_text::value_text;
  const Json* start = member(args, "start");
  const Json* end = member(args, "end");
  // One given end is enough for a range: with `start` alone it runs to the word "end", and with
  // `end` alone it begins at "0".
  if (start == nullptr && end == nullptr) return {};
  return " (" + (start != nullptr ? value_text(*start, 1) : "0") + "\u2013" +
         (end != nullptr ? value_text(*end, 1) : "end") + " s)";
}

std::string spectrogram_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::target_label;
  return "Listen: spectrogram of " + target_label(project, member(args, "target")) + range_text(args);
}

std::string analyze_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::target_label;
  const Json* post = member(args, "post_fx");
  return "Listen: measure " + target_label(project, member(args, "target")) + range_text(args) +
         (post != nullptr && *post == false ? ", pre-FX" : "");
}

// The facts of their results.
std::string analyze_facts(const Json& result) {
  // A result that is no object, or has no loudness block, leaves this null, so the lookups below
  // have a value to search in either case.
  const Json loudness = result.is_object() ? result.value("loudness", Json()) : Json();
  step_text::FactList facts;
  facts.add(step_text::one_decimal(loudness, "integrated_lufs"), "", " LUFS");
  facts.add(step_text::one_decimal(loudness, "true_peak_dbtp"), "TP ", " dB");
  return facts.text();
}

// The result holds a picture and no figure worth quoting, so the fact is a fixed word.
std::string spectrogram_facts(const Json&) { return "image"; }

std::string pitch_notes_facts(const Json& result) {
  step_text::FactList facts;
  // A result without the count reads as "0 notes".
  facts.add(std::to_string(step_text::count_of(result, "notes_found").value_or(0)) + " notes");
  facts.add(step_text::one_decimal(result, "mean_abs_cents_off"), "avg ", " cents off");
  return facts.text();
}

// Gives 0 for anything that lacks a numeric distance, so the sum and the sort in
// pitch_notes_for_model can run over malformed entries without throwing.
double cents_of(const Json& note) {
  if (!note.is_object()) return 0;
  auto it = note.find("cents_from_key_note");
  return it != note.end() && it->is_number() ? it->get<double>() : 0;
}

// The index, sung pitch, distance from the key note and start of each of the first `limit`
// notes; null where a note lacks one.
Json pitch_note_rows(const std::vector<Json>& notes, std::size_t limit) {
  Json rows = Json::array();
  for (std::size_t i = 0; i < notes.size() && i < limit; ++i) {
    Json row = Json::object();
    for (const char* key : {"index", "sung", "cents_from_key_note", "start"})
      row[key] = notes[i].is_object() && notes[i].contains(key) ? notes[i][key] : Json();
    rows.push_back(std::move(row));
  }
  return rows;
}

// The assistant's model reads the first notes without their contours, the rest as a count
// and the furthest off.
void pitch_notes_for_model(Json& value) {
  if (!value.is_object()) return;
  Json& notes = value["notes"];
  if (!notes.is_array()) return;
  // Contours are erased from the whole list before it is split, so neither the listed notes nor
  // the rest carry them.
  for (Json& note : notes)
    if (note.is_object()) note.erase("curve");
  constexpr std::size_t listed = 120;
  if (notes.size() <= listed) return;
  // The tail has to be copied before the erase below destroys it. The early return above ensures
  // it holds at least one note, so the mean has a divisor.
  std::vector<Json> left(notes.begin() + listed, notes.end());
  notes.erase(notes.begin() + listed, notes.end());
  double sum = 0;
  for (const Json& note : left) sum += std::abs(cents_of(note));
  const double mean = std::round(sum / static_cast<double>(left.size()));
  // Sorts by size regardless of direction, so -45 comes before 30. Being stable, it keeps equally
  // distant notes in their order in the song.
  std::stable_sort(left.begin(), left.end(), [](const Json& a, const Json& b) {
    return std::abs(cents_of(a)) > std::abs(cents_of(b));
  });
  // Indexes start at 0, so the number of listed notes is also the index of the first one left out.
  // The mean is checked for being finite before the cast, since NaN or infinity has no integer
  // value.
  value["notes_not_listed"] = {
      {"count", left.size()},
      {"from_index", listed},
      {"mean_abs_cents_from_key_note", std::isfinite(mean) ? Json(static_cast<std::int64_t>(mean)) : Json()},
      {"furthest_off", pitch_note_rows(left, 10)},
      {"note",
       "only the first notes are listed in full; whole-clip settings apply to every note, and any note can "
       "still be edited by index"}};
}

std::string onsets_facts(const Json& result) {
  step_text::FactList facts;
  // A result without a count reads as "0 hits".
  facts.add(std::to_string(step_text::count_of(result, "count").value_or(0)) + " hits");
  facts.add(step_text::one_decimal(result, "mean_abs_off_grid_ms"), "avg ", " ms off grid");
  return facts.text();
}

}  // namespace

// analyze_line works from the arguments alone and so can describe the step without a result, while
// analyze_facts needs the finished report.
Command analyze_record() {
  using namespace schema;
  return {.spec = schema_object(
              "analyze",
              "Measure audio: integrated LUFS, peak/true peak, crest, loudness range, energy per frequency "
              "band, resonances, stereo correlation/width, noise floor, clipping, tempo and key estimates, "
              "plus flagged problems. A track, bus or the master also gets `inserts`: what each effect in "
              "its chain did (level and peak in and out, and the gain reduction a compressor, limiter, gate "
              "or de-esser read on its own meter). target is \"master\" (the whole mix through the master "
              "chain), a track (after its inserts unless post_fx=false) or a clip id (raw audio).",
              props({
                  {"target", str("\"master\", a track id/name, or a clip id")},
                  {"start", num("Seconds (default: whole thing)")},
                  {"end", num("Seconds")},
                  {"post_fx", boolean("Tracks only: measure after inserts (default true)")},
                  {"detail",
                   boolean("Add the closer look: third-octave levels, how far each band's loud moments stand "
                           "over its average (hits, spikes, sibilance), stereo width band by band, mid/side "
                           "and left/right balance, the level second by second, and how even the hits are")},
                  {"against", str("Another track, bus or \"master\" to set the target beside over the same "
                                  "time: level difference band by band, how much of the target is covered by "
                                  "the other, and whether their low ends add or cancel")},
              }),
              {"target"}, true),
          .handler = cmd_analyze,
          .renders = true,
          .describe = &analyze_line,
          .facts = &analyze_facts,
          .listens = true};
}

// The description repeats the frequency range given in k_axes, so a change to the drawn range
// touches both texts.
Command spectrogram_record() {
  using namespace schema;
  return {
      .spec = schema_object("spectrogram",
                            "Render a spectrogram image (log frequency 30 Hz–20 kHz, time left to right) of "
                            "the master, a track or a clip.",
                            props({{"target", str()}, {"start", num()}, {"end", num()}}), {"target"}, true),
      .handler = cmd_spectrogram,
      .renders = true,
      .describe = &spectrogram_line,
      .facts = &spectrogram_facts};
}

// Contours serve drawing: `model_drops` names the argument that requests them, and
// pitch_notes_for_model strips them from a result that has them.
Command pitch_notes_record() {
  using namespace schema;
  return {
      .spec = schema_object("pitch_notes",
                            "Detect the notes in a monophonic audio clip (vocal, bass, lead): start, end, "
                            "sung pitch, cents off the song key, drift and vibrato per note. On a clip that "
                            "has note edits it reports the take as recorded plus where each note is now.",
                            props({{"clip", str(k_clip_id)},
                                   {"detail", boolean("Include each note's pitch contour (for drawing)")}}),
                            {"clip"}, true),
      .handler = cmd_pitch_notes,
      .renders = true,
      .describe = &pitch_notes_line,
      .facts = &pitch_notes_facts,
      .for_model = &pitch_notes_for_model,
      .model_drops = "detail"};
}

// The default named in the schema is only text; the value itself is the fallback in cmd_onsets,
// and the two must be changed together.
Command onsets_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "onsets", "Detect transients in an audio clip and how far each is from the grid, in milliseconds.",
          props({{"clip", str(k_clip_id)}, {"grid", str("Default 1/16")}}), {"clip"}, true),
      .handler = cmd_onsets,
      .renders = true,
      .describe = &onsets_line,
      .facts = &onsets_facts};
}

// The schema gives no default for `bins`; cmd_asset_peaks fills in 2000 when it is absent.
Command asset_peaks_record() {
  using namespace schema;
  return {.spec = schema_object("asset_peaks", "Waveform overview of an audio asset (min/max per bin).",
                                props({{"asset", str("Asset id")}, {"bins", integer()}}), {"asset"}, true),
          .handler = cmd_asset_peaks,
          .for_assistant = false};  // a wall of numbers
}

}  // namespace commands
