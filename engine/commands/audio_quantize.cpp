/*
 * Tightens audio clips toward a grid in two ways: cutting at attacks and moving the pieces, or
 * moving warp markers and stretching between them. The choosing entry sorts the clips under a read
 * lock, releases it, sends each clip to be sliced back through the engine as its own command, then
 * stretches the rest in a single warp edit. One gesture id ties these steps together. Both ways
 * add up distances from the grid in seconds, from which the reported means are made, and both
 * refuse when nothing was moved.
 */
#include "engine/commands/audio_quantize.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/analysis/pitch.h"
#include "engine/analysis/transients.h"
#include "engine/catalog/args.h"
#include "engine/catalog/grid.h"
#include "engine/catalog/normalize.h"
#include "engine/catalog/schema.h"
#include "engine/commands/clip_regions.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/stretch_road.h"
#include "engine/commands/track_ref.h"
#include "engine/commands/warp_markers.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/ids.h"
#include "engine/model/project.h"
#include "engine/step_text/step_text.h"
#include "engine/stretch/classify.h"
#include "engine/tempo/tempo_record.h"
#include "engine/tempo/warp_quantize.h"
#include "engine/util/json_number.h"

namespace commands {

namespace s = support;

namespace {

// Slices begin this far before their attack; attacks closer than the spacing to the last kept
// one make no slice of their own; a lead-in longer than the head length keeps its own piece.
constexpr double k_pre_roll_s = 0.004;
constexpr double k_slice_spacing_s = 0.03;
// Also the longest lead-in that may be lost: at 20 ms or less the first piece begins at its own
// cut and the audio before it belongs to no piece.
constexpr double k_head_s = 0.02;
// Floor for a piece's length, used when cutting and again when overlaps are trimmed, so no piece
// gets a zero or negative length.
constexpr double k_min_slice_s = 0.005;

// Elastic note starts: a pitch change of more than 0.7 semitone into a note of at least 120 ms
// starts a note, unless an attack was already found within 80 ms.
constexpr double k_min_note_s = 0.12;
constexpr double k_pitch_step = 0.7;
constexpr double k_near_start_s = 0.08;
// Note starts this close to either end of the clip's source window get no marker.
constexpr double k_window_margin_s = 0.005;

// The arguments both forms need, held as plain values and clip ids, so they stay usable after the
// engine lock is released.
struct Common {
  std::string grid_text;
  double grid = 0;  // beats
  double strength = 1;
  std::vector<std::string> clips;
};

// An absent or non-numeric strength means a full move; 1.7 becomes 1 and -0.2 becomes 0.
double strength_of(const Json& args) {
  const auto v = commands::arg_f64(args, "strength");
  return v ? s::clamp(*v, 0.0, 1.0) : 1.0;
}

// grid, strength and the clips named by "clip" or "track"; engine lock held.
util::Result<Common> read_common(const engine::EngineState& state, const Json& args) {
  // The grid is read before the target, so a bad grid is reported even when the clip or track is
  // wrong too.
  auto text = req_str(args, "grid");
  if (!text) return util::fail(text.error());
  auto beats = grid_beats(*text);
  if (!beats) return util::fail(beats.error());
  Common c{*text, *beats, strength_of(args), {}};
  // A clip wins over a track when both are given. Its id is not checked here; an unknown one fails
  // later, when the clip is looked up.
  if (auto clip = commands::arg_str(args, "clip")) {
    c.clips.push_back(*clip);
  } else if (auto track = commands::arg_str(args, "track")) {
    auto id = resolve_track(state.project, *track);
    if (!id) return util::fail(id.error());
    for (const model::Track& t : state.project.tracks) {
      // An id that matches no track in this list leaves clips empty and ends in the "no audio
      // clips there" error below.
      if (t.id == *id) c.clips = audio_clip_ids(t.clips);
    }
  } else {
    return util::fail("give a clip or a track");
  }
  if (c.clips.empty()) return util::fail("no audio clips there");
  return c;
}

// Nearest grid line to a timeline second, worked out in beats so that it follows the tempo map. A
// grid that is zero, negative or NaN gives the time back unchanged, and times before zero are
// taken as zero.
double grid_line(const tempo::TempoMap& map, double t, double grid) {
  if (!(grid > 0)) return t;
  return map.beat_to_sec(map.snap_beat(map.sec_to_beat(std::max(t, 0.0)), grid));
}

// Sums of absolute distances from the grid in seconds, before and after the move, with the number
// of onsets behind them. One instance runs through all the clips of a command, so the means weigh
// each onset equally, not each clip.
struct Totals {
  double before = 0;
  double after = 0;
  std::uint64_t count = 0;
};

// Cuts one clip at its attacks and moves the pieces; nothing when it has under two attacks.
util::Status slice_clip(engine::EngineState& state, const std::string& id, const tempo::TempoMap& map,
                        const Common& c, Totals& totals) {
  auto audio = engine::clip_audio(state, id);
  if (!audio) return util::fail(audio.error());
  const double rate = state.sample_rate;
  const std::vector<float> mono = stretch::cmds::mono_of(audio->channels);
  const std::vector<std::uint64_t> hits = analysis::onset::transients(mono, static_cast<float>(rate), 1.0f);
  // This is success without a change, so one sustained clip does not fail a whole track; the
  // caller refuses only when no clip gave any onset.
  if (hits.size() < 2) return {};
  std::vector<std::pair<double, double>> pairs;  // (cut, hit), seconds into the clip
  for (std::uint64_t p : hits) {
    const double hit = static_cast<double>(p) / rate;
    const double cut = std::max(hit - k_pre_roll_s, 0.0);
    // Spacing is measured from the last kept cut, not the last hit. With hits at 0.500, 0.520 and
    // 0.540 s the cuts would be 0.496, 0.516 and 0.536: the second is 20 ms after the first and is
    // skipped, the third is 40 ms after it and is kept.
    if (!pairs.empty() && cut - pairs.back().first < k_slice_spacing_s) continue;
    pairs.emplace_back(cut, hit);
  }
  auto place = engine::clip_place(state.project, id);
  if (!place) return util::fail(place.error());
  // A copy, since each piece starts out as the whole clip with its gain, name and other fields,
  // and the original is replaced at the end.
  const model::Clip clip = state.project.tracks[place->first].clips[place->second];
  std::vector<model::Clip> slices;
  // The first piece keeps the clip's id, so references to the clip still find something; the
  // others get new ids. It looks at whether slices is empty, so it must run before the piece is
  // pushed.
  auto take_id = [&](model::Clip& piece) { piece.id = slices.empty() ? clip.id : model::new_id("clip"); };
  // The lead-in stays where the clip starts and is not moved to the grid, nor does it count in the
  // totals.
  if (pairs.front().first > k_head_s) {
    model::Clip head = clip;
    head.length = pairs.front().first;
    head.fade_out = std::min(head.length, 0.003);
    take_id(head);
    slices.push_back(std::move(head));
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto [cut, hit] = pairs[i];
    // A piece runs up to the next kept cut, so skipped attacks stay inside the piece before them;
    // the last one runs to the clip's end.
    const double next = i + 1 < pairs.size() ? pairs[i + 1].first : clip.length;
    const double pos = clip.start + hit;
    // The attack is what lands on the grid, not the cut 4 ms before it. With the clip at 1.0 s, a
    // hit at 0.52 and a line at 1.5, pos is 1.52; at strength 0.5 the shift is -0.01, so the piece
    // starts at 1.506 and its attack sounds at 1.51.
    const double target = grid_line(map, pos, c.grid);
    const double shift = c.strength * (target - pos);
    model::Clip piece = clip;
    take_id(piece);
    piece.start = std::max(clip.start + cut + shift, 0.0);
    // The offset moves by the cut alone, never by the shift: the piece plays the same audio at
    // another time.
    piece.offset = clip.offset + cut;
    piece.length = std::max(next - cut, k_min_slice_s);
    piece.fade_in = 0.002;
    piece.fade_out = std::min(piece.length / 2, 0.006);
    slices.push_back(std::move(piece));
    totals.before += std::abs(target - pos);
    // What is left after a partial move: 20 ms off at strength 0.5 leaves 10 ms.
    totals.after += std::abs((target - pos) - shift);
    totals.count += 1;
  }
  // Pieces moved toward each other may overlap, so the earlier one is shortened to end where the
  // later begins: a piece at 1.00 s lasting 0.25 s, followed by one at 1.23 s, is cut to 0.23 s.
  // If both land on the same line the difference is zero and the 5 ms floor applies. Gaps between
  // pieces that moved apart are left as silence.
  for (std::size_t i = 1; i < slices.size(); ++i) {
    model::Clip& prev = slices[i - 1];
    if (slices[i].start < prev.start + prev.length) {
      prev.length = std::max(slices[i].start - prev.start, k_min_slice_s);
      // The fade was sized for the longer piece and must fit in the shortened one.
      prev.fade_out = std::min(prev.fade_out, prev.length / 2);
    }
  }
  replace_clip(state.project, *place, std::move(slices));
  return {};
}

// Seconds in, rounded milliseconds out: 0.06 s over 4 onsets gives 15. The count must not be zero;
// both callers return an error first in that case.
Json mean_ms(double sum, std::uint64_t count, int places) {
  return util::rounded(sum / static_cast<double>(count) * 1000.0, places);
}

// Note starts of a clip's source (seconds on the source axis): attacks, and for a single line
// the starts of notes that change pitch.
std::vector<double> note_starts(const std::vector<float>& mono, double rate, bool single_line) {
  std::vector<double> out;
  for (std::uint64_t p : analysis::onset::transients(mono, static_cast<float>(rate), 1.0f))
    out.push_back(static_cast<double>(p) / rate);
  if (single_line) {
    const auto track = analysis::pitch_track(mono, static_cast<float>(rate));
    const auto notes = analysis::notes_from_pitch(track, static_cast<float>(rate));
    // Starts at the second note, as a pitch change needs a note before it.
    for (std::size_t k = 1; k < notes.size(); ++k) {
      const auto& prev = notes[k - 1];
      const auto& next = notes[k];
      const double length = static_cast<double>(next.end - next.start) / rate;
      // The step must exceed the threshold: from 57.0 to 57.6 adds nothing, from 57.0 to 58.0 adds
      // a start.
      if (length < k_min_note_s || std::abs(next.sung_midi - prev.sung_midi) <= k_pitch_step) continue;
      const double t = static_cast<double>(next.start) / rate;
      const bool near =
          std::any_of(out.begin(), out.end(), [&](double x) { return std::abs(x - t) < k_near_start_s; });
      // The nearness test also sees pitch starts added earlier in this loop, not just attacks.
      if (!near) out.push_back(t);
    }
    // Pitch starts were appended after all the attacks, so time order has to be restored.
    std::sort(out.begin(), out.end());
  }
  return out;
}

// Elastic quantize of the chosen clips inside the warp edit; run twice by its wrapper.
CmdResult cmd_audio_quantize_elastic(engine::EngineState& state, const Common& c,
                                     const std::vector<std::string>& clips, Json entries) {
  const tempo::TempoMap map = tempo::map_of(state.project);
  Totals totals;
  for (const std::string& id : clips) {
    auto go = stretch::cmds::clip_for_edit(state, Json{{"clip", id}});
    if (!go) return util::fail(go.error());
    // A reference into go: the marker edits below work on this state, which is moved away in
    // apply_stretch and must not be read after that.
    stretch::StretchState& st = go->source.state;
    const double w0 = go->source.window.first, w1 = go->source.window.second;  // captured below
    auto material = stretch::cmds::clip_source_audio(state, st);
    if (!material) return util::fail(material.error());
    const std::vector<float> all = stretch::cmds::mono_of(*material);
    // A clip set to mono is taken as a single line without classifying it. For other modes the
    // classifier's details decide, and a missing field counts as false.
    const bool single_line = st.mode == stretch::Mode::mono ||
                             stretch::classify::classify(all, static_cast<float>(state.sample_rate))
                                     .second.value("single_line", Json(false)) == Json(true);
    std::vector<double> times = note_starts(all, state.sample_rate, single_line);
    std::erase_if(times,
                  [&](double t) { return !(w0 + k_window_margin_s < t && t < w1 - k_window_margin_s); });
    // A clip with markers from an earlier warp goes on even when no new note starts were found;
    // one with neither is left untouched.
    if (times.empty() && st.markers.empty()) continue;
    tempo::QuantizeArgs q;
    q.range = go->source.window;
    q.transients = std::move(times);
    q.grid = c.grid;
    q.strength = c.strength;
    tempo::QuantizeSteps steps;
    steps.apply_moves = [](const model::Clip& clip, stretch::StretchState& working,
                           std::pair<double, double> w,
                           const std::vector<std::pair<std::size_t, double>>& moves) {
      stretch::markers::place_markers(clip, working, w, moves);
    };
    const tempo::QuantizeResult r = stretch::markers::quantize(map, go->clip, st, q, steps);
    auto applied = stretch::cmds::apply_stretch(state, id, std::move(st), go->source.window);
    if (!applied) return applied;
    entries.push_back(Json{{"clip", id}, {"mode", "stretch"}, {"onsets", r.moved}, {"result", *applied}});
    totals.before += r.before;
    totals.after += r.after;
    totals.count += r.moved;
  }
  // Must come before the means, which divide by this count.
  if (totals.count == 0)
    return util::fail(
        "no note starts found — elastic quantize needs audio with attacks or clear note changes");
  Json out = Json::object();
  out["onsets"] = totals.count;
  out["grid"] = c.grid_text;
  out["strength"] = c.strength;
  out["mean_off_grid_ms_before"] = mean_ms(totals.before, totals.count, 3);
  out["mean_off_grid_ms_after"] = mean_ms(totals.after, totals.count, 3);
  out["clips"] = std::move(entries);
  out["undo_with"] = "undo (or clip_revert per clip)";
  return out;
}

}  // namespace

// The slicing commands sent by the choosing entry come back through here. They carry mode=slice,
// which leads them to the slicing form; without it a percussive clip would be put to the choosing
// entry again.
CmdResult cmd_audio_quantize_any(engine::Engine& engine, const Json& args) {
  if (!commands::quantize_is_elastic(args)) return cmd_audio_quantize_transients(engine, args);
  return cmd_audio_quantize(engine, args);
}

// All clips are cut inside one edit. A clip that cannot be read or placed ends the loop with its
// error, while one with too few attacks merely adds nothing.
CmdResult cmd_audio_quantize_transients(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& state) -> CmdResult {
    auto c = read_common(state, args);
    if (!c) return util::fail(c.error());
    const tempo::TempoMap map = tempo::map_of(state.project);
    Totals totals;
    for (const std::string& id : c->clips) {
      if (auto done = slice_clip(state, id, map, *c, totals); !done) return util::fail(done.error());
    }
    if (totals.count == 0)
      return util::fail("no clear transients found — audio quantize needs rhythmic material");
    Json out = Json::object();
    out["slices"] = totals.count;
    out["grid"] = c->grid_text;
    out["strength"] = c->strength;
    out["mean_off_grid_ms_before"] = mean_ms(totals.before, totals.count, 2);
    out["mean_off_grid_ms_after"] = mean_ms(totals.after, totals.count, 2);
    return out;
  });
}

CmdResult cmd_audio_quantize(engine::Engine& engine, const Json& args) {
  // The dereferences of the grid argument below rely on this check.
  if (!args.is_object() || !commands::arg_str(args, "grid")) return util::fail("missing 'grid'");
  // A bad grid is the first thing said, before the mode is looked at.
  if (auto beats = grid_beats(*commands::arg_str(args, "grid")); !beats) return util::fail(beats.error());
  const std::optional<std::string> mode = commands::arg_str(args, "mode");
  if (mode && *mode != "auto" && *mode != "stretch" && *mode != "slice")
    return util::fail("mode must be slice, stretch or auto");
  const bool auto_mode = !mode || *mode == "auto";

  Common common;
  std::vector<std::string> to_slice;
  std::vector<std::string> to_stretch;
  {
    // The lock is held only for sorting the clips. It must be released at the end of this block,
    // because the slicing commands and the warp edit take it themselves.
    const engine::ReadGuard state = engine.read_state();
    auto c = read_common(*state, args);
    if (!c) return util::fail(c.error());
    common = std::move(*c);
    for (const std::string& id : common.clips) {
      auto clip = engine::clip_by_id(state->project, id);
      if (!clip) return util::fail(clip.error());
      bool slice = false;
      // A clip whose takes have no flat_at skips the source lookup and goes straight to
      // stretching.
      if (!((*clip)->takes && !(*clip)->takes->flat_at)) {
        auto source = stretch::cmds::stretch_source(*state, **clip);
        if (!source) return util::fail(source.error());
        const stretch::StretchState& st = source->state;
        // Equal assets mean the clip still plays its source audio. One that was stretched before
        // stays on the stretching side, even when it is percussive.
        if (auto_mode && st.rendered_asset == st.source_asset) {
          // A mode already set on the clip settles the choice; only an undecided one costs loading
          // and classifying the audio.
          if (st.mode != stretch::Mode::auto_) {
            slice = st.mode == stretch::Mode::rhythmic;
          } else {
            auto material = stretch::cmds::clip_source_audio(*state, st);
            if (!material) return util::fail(material.error());
            const auto kind = stretch::classify::classify(stretch::cmds::mono_of(*material),
                                                          static_cast<float>(state->sample_rate));
            slice = kind.first == stretch::Mode::rhythmic;
          }
        }
      }
      (slice ? to_slice : to_stretch).push_back(id);
    }
  }

  // A gesture passed in by the caller is kept, so this command can be part of a larger group.
  const std::string gesture = commands::arg_str(args, "gesture").value_or(model::new_id("quantize"));
  Json entries = Json::array();
  for (const std::string& id : to_slice) {
    auto sliced = engine.command("audio_quantize", Json{{"clip", id},
                                                        {"grid", common.grid_text},
                                                        {"strength", common.strength},
                                                        {"mode", "slice"},
                                                        {"gesture", gesture}});
    if (!sliced) return util::fail(sliced.error());
    entries.push_back(Json{{"clip", id}, {"mode", "slice"}, {"result", *sliced}});
  }
  if (to_stretch.empty()) {
    return Json{{"mode", "slice"},
                {"why",
                 "the material is percussive, so it was sliced (attacks intact); use mode=stretch to warp "
                 "instead"},
                {"clips", std::move(entries)}};
  }
  // Reached only with clips left to stretch, so a non-empty list here means that both ways were
  // used.
  const bool any_sliced = !entries.empty();
  {
    // The slicing commands got the gesture as an argument; the warp edit takes none, so it is set
    // on the state for the duration of that edit.
    engine::StateGuard state = engine.lock_state();
    state->gesture = gesture;
  }
  auto result = edit_warp(engine, [&](engine::EngineState& state) {
    // entries is passed by value: the body runs twice, and each run must start from the sliced
    // clips alone or the stretched ones would be listed twice.
    return cmd_audio_quantize_elastic(state, common, to_stretch, entries);
  });
  {
    // Cleared whether the edit succeeded or returned an error, so that later edits do not join
    // this gesture.
    engine::StateGuard state = engine.lock_state();
    state->gesture.reset();
  }
  if (result) (*result)["mode"] = any_sliced ? "auto" : "stretch";
  return result;
}

namespace {

// The assistant's step lines of the commands below.
std::string audio_quantize_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::arg_or_null, step_text::track_label, step_text::clip_label,
      step_text::grid_text;
  const std::string what = member(args, "clip") != nullptr ? clip_label(project, member(args, "clip"))
                                                           : track_label(project, arg_or_null(args, "track"));
  return "Tighten timing of " + what + " to " + grid_text(args);
}

}  // namespace

// Only grid is required by the schema, since either a clip or a track will do; read_common refuses
// a call that has neither.
Command audio_quantize_record() {
  using namespace schema;
  return {
      .spec = schema_object(
          "audio_quantize",
          "Tighten timing of audio toward the grid. mode=stretch is elastic: each note start becomes a warp "
          "anchor that moves toward the grid and the audio between is time-stretched, so sustained bass, "
          "guitars and vocals tighten without gaps, overlaps or chopped notes (\"tighten the bass without "
          "chopping it\"). mode=slice cuts at transients and moves the pieces (attacks untouched; right for "
          "drums; leaves separate clips). mode=auto, the default, slices drums and stretches everything "
          "else. Non-destructive (undo, or `clip_revert`). Give a clip, or a track to do all its clips.",
          props({
              {"clip", str(k_clip_id)},
              {"track", str(k_track_or_master)},
              {"grid", str("1/4, 1/8, 1/16, 1/8T …")},
              {"strength", num("0–1, how far to move toward the grid (default 1; ~0.6 keeps feel)")},
              {"mode", with(str("Default auto"), "enum", Json::array({"auto", "stretch", "slice"}))},
          }),
          {"grid"}, false),
      .handler = [](engine::Engine& e, std::string_view,
                    const Json& a) { return cmd_audio_quantize_any(e, a); },
      .describe = &audio_quantize_line};
}

}  // namespace commands
