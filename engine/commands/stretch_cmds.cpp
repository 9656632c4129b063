/*
 * Handles the commands that stretch, pitch and warp audio clips, and lends the same machinery to
 * the tempo code through tempo_seam. An editing handler gets the clip and its StretchState from
 * clip_for_edit, changes that state, and hands it to apply_stretch; bad arguments return before
 * that call. Marker edits pass through apply_markers first, which restores source order. Positions
 * come in three kinds that must not be mixed: source seconds, destination seconds in the stretched
 * audio, and timeline seconds. command_list ties each handler to its name and argument schema.
 */
#include "engine/commands/stretch_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/beat.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/stretch_road.h"
#include "engine/commands/warp_marker_cmds.h"
#include "engine/commands/warp_markers.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/tempo/stretch_seam.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"
#include "engine/util/unicode.h"

namespace stretch::cmds {

namespace s = commands::support;
using commands::CmdResult;
using commands::Json;

namespace {

// Without a "mode" argument the state keeps the mode it has; text that parse_mode rejects fails
// the whole command.
util::Status read_mode(const Json& args, StretchState& st) {
  if (auto text = commands::arg_str(args, "mode")) {
    auto mode = parse_mode(*text);
    if (!mode) return util::fail(mode.error());
    st.mode = *mode;
  }
  return {};
}

// Timeline seconds to destination seconds of the clip's state, and back.
double to_dst(const model::Clip& clip, const StretchState& st, double t) {
  // The bracket is the destination time heard at the clip's left edge. With start 10 and a bracket
  // of 2, timeline 11 gives destination 3, and to_timeline turns 3 back into 11.
  return t - clip.start + (clip.offset - view_base(st));
}
double to_timeline(const model::Clip& clip, const StretchState& st, double d) {
  return d + clip.start - (clip.offset - view_base(st));
}

// Returns the length in seconds that makes the clip's window last a whole number of beats at the
// session tempo, and fills fit_report with how it got there. A 4 s window tracked at 118 bpm is
// about 7.87 beats, taken as 8; at a steady session tempo of 100 the result is 4.8 s.
util::Result<double> loop_fit(engine::EngineState& state, const ClipStart& go, const tempo::TempoMap& map,
                              Json& fit_report) {
  const StretchState& st = go.source.state;
  auto material = clip_source_audio(state, st);
  if (!material) return util::fail(material.error());
  if (material->empty()) return util::fail("the clip's source audio is not loaded");
  const std::vector<float> all = mono_of(*material);
  const double rate = state.sample_rate;
  // Both ends are limited to the samples at hand, and the end is never before the start, so the
  // unsigned to - from cannot wrap around.
  const auto from = std::min(static_cast<std::size_t>(go.source.window.first * rate), all.size());
  const auto to =
      std::max(from, std::min(static_cast<std::size_t>(go.source.window.second * rate), all.size()));
  const std::span<const float> mono(all.data() + from, to - from);
  // The tempo at the clip's start serves twice: as a hint to the tracker and as the yardstick for
  // the beat count when tracking is not trusted.
  const double session = map.bpm_at_sec(go.clip.start);
  analysis::beat::Options options;
  options.bpm_hint = session;
  const auto tracked = analysis::beat::track(mono, options, static_cast<float>(rate));
  const bool trusted = tracked && tracked->confidence > 0.35;
  const double W = go.source.window.second - go.source.window.first;
  const double beats = fit_loop_beats(trusted, W, trusted ? tracked->bpm : 0.0, session);
  fit_report = Json::object();
  fit_report["beats"] = beats;
  // This is the tempo implied by the chosen beat count, so it can differ from detected_bpm: 8
  // beats in 4 s report 120 even if 118 was detected.
  fit_report["loop_bpm"] = util::rounded(beats * 60.0 / W, 3);
  fit_report["detected_bpm"] = trusted ? util::rounded(tracked->bpm, 3) : Json(nullptr);
  fit_report["session_bpm"] = util::rounded(session, 3);
  // Going through the map from the clip's start counts tempo changes that happen under the clip.
  return map.advance(go.clip.start, beats) - go.clip.start;
}

// Applies reset first, then mode and flags, then at most one new length. The length arguments are
// tried in a fixed order (ratio, length, end, beats, bars, source_bpm, fit) and the first one
// present wins. With none of them, the other changes are still applied.
CmdResult clip_stretch(engine::EngineState& state, const Json& args) {
  auto go = clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  const auto [w0, w1] = go->source.window;
  // Has to come before the lengths are measured below, so that a reset given together with a new
  // length starts from the unstretched state. formant is not touched here.
  if (commands::arg_bool(args, "reset").value_or(false)) {
    st.markers.clear();
    st.length = st.source_length;
    st.pitch = 0;
    st.follow_tempo = false;
    st.mode = Mode::auto_;
  }
  if (auto m = read_mode(args, st); !m) return util::fail(m.error());
  if (auto f = commands::arg_bool(args, "formant")) st.formant = *f;
  if (auto f = commands::arg_bool(args, "follow_tempo")) st.follow_tempo = *f;

  const tempo::TempoMap map = tempo::map_of(state.project);
  const double a = dst_at(st, w0);
  const double b = dst_at(st, w1);
  // What the window lasts now, in destination seconds. The floor keeps the division by it below
  // from hitting zero.
  const double current = std::max(b - a, 1e-6);
  const double W = w1 - w0;
  const double start = go->clip.start;
  std::optional<double> target;
  Json fit_report;
  if (auto ratio = commands::arg_f64(args, "ratio")) {
    if (*ratio < 0.25 || *ratio > 4)
      return util::fail("ratio must be between 0.25 and 4 (2 = twice as long)");
    // Relative to the source window, not to the present length, so giving ratio 2 twice does not
    // make the clip four times as long.
    target = W * *ratio;
  } else if (auto length = commands::arg_f64(args, "length")) {
    target = *length;
  } else if (auto end = commands::arg_f64(args, "end")) {
    target = *end - start;
  } else if (auto beats = commands::arg_f64(args, "beats")) {
    target = map.advance(start, *beats) - start;
  } else if (auto bars = commands::arg_f64(args, "bars")) {
    const tempo::Sig sig = map.sig_at_beat(map.sec_to_beat(start));
    // Beats are quarter notes, so a 6/8 bar has 6 * 4 / 8 = 3 of them. The signature at the clip's
    // start is used for all the bars.
    const double beats_per_bar = static_cast<double>(sig.first) * 4.0 / static_cast<double>(sig.second);
    target = map.advance(start, *bars * beats_per_bar) - start;
  } else if (auto source_bpm = commands::arg_f64(args, "source_bpm")) {
    if (*source_bpm < 20 || *source_bpm > 999) return util::fail("source_bpm must be 20–999");
    const double to_bpm =
        s::clamp(commands::arg_f64(args, "target_bpm").value_or(map.bpm_at_sec(start)), 20.0, 999.0);
    // A faster target shortens the clip: 4 s played at 90 bpm and brought to 120 becomes 3 s. An
    // out-of-range target_bpm is pulled to the limit, while an out-of-range source_bpm is refused.
    target = W * *source_bpm / to_bpm;
  } else if (auto fit = commands::arg_str(args, "fit"); fit && util::unicode_lower(*fit) == "tempo") {
    auto fitted = loop_fit(state, *go, map, fit_report);
    if (!fitted) return util::fail(fitted.error());
    target = *fitted;
  }
  if (target) {
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (!(*target > 0))
      return util::fail("the new length must be positive (end must be after the clip's start)");
    // The clip may show only part of its source, so the target is turned into a factor for the
    // whole state. If the window lasts 4 s and should last 6, the factor is 1.5 and a full length
    // of 8 s becomes 12.
    const double factor = *target / current;
    const double length = factor * st.length;
    const double r = length / st.source_length;
    // The limit applies to the whole source, not just the window. The small slack lets an exact
    // 0.25 or 4 pass despite rounding, and NaN fails the test.
    if (!(r >= 0.249999999 && r <= 4.000000001)) {
      return util::fail(fmt::format(
          "that is a stretch of ×{:.2f}; the limit is 0.25–4 (and it sounds best within 0.5–2)", r));
    }
    st.length = length;
    // Markers must scale together with st.length, or the warp inside the clip would shift against
    // its ends.
    for (WarpMarker& m : st.markers) m.dst *= factor;
  }
  // Only the state is moved out of go; its id and window are still needed in this call.
  auto report = apply_stretch(state, go->id, std::move(st), go->source.window);
  if (report && !fit_report.is_null()) (*report)["fit"] = std::move(fit_report);
  return report;
}

// Sets the pitch as an absolute value that replaces the previous shift, so repeated calls do not
// add up. Length and markers stay as they are.
CmdResult clip_pitch(engine::EngineState& state, const Json& args) {
  auto go = clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  auto semitones = commands::arg_f64(args, "semitones");
  if (!semitones) return util::fail("missing number 'semitones'");
  // Cents keep their own sign: -2 semitones with 50 cents is -1.5, not -2.5.
  const double total = *semitones + commands::arg_f64(args, "cents").value_or(0.0) / 100.0;
  // The limit is tested on the sum, so 24 semitones plus 1 cent is refused.
  if (std::abs(total) > 24) return util::fail("pitch shift is limited to ±24 semitones");
  st.pitch = total;
  if (auto m = read_mode(args, st); !m) return util::fail(m.error());
  if (auto f = commands::arg_bool(args, "formant")) st.formant = *f;
  return apply_stretch(state, go->id, std::move(st), go->source.window);
}

// Applies a state whose markers were edited: markers in source order, then the render.
CmdResult apply_markers(engine::EngineState& state, const ClipStart& go, StretchState st) {
  // The handlers append new markers at the end of the list, so the order must be restored here.
  // The stable sort leaves markers with the same source time in the order they were added.
  std::stable_sort(st.markers.begin(), st.markers.end(),
                   [](const WarpMarker& a, const WarpMarker& b) { return a.src < b.src; });
  return apply_stretch(state, go.id, std::move(st), go.source.window);
}

// Works through clear, markers, remove and move in that order, so one call can replace all anchors
// and then move some of them. A malformed marker or move returns before anything is applied,
// whereas a move that cannot be done is listed under "refused" and the others go ahead.
CmdResult cmd_clip_warp_set(engine::EngineState& state, const Json& args) {
  auto go = clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  const model::Clip& clip = go->clip;
  if (auto m = read_mode(args, st); !m) return util::fail(m.error());
  if (commands::arg_bool(args, "clear").value_or(false)) st.markers.clear();
  // Any array replaces the present markers, so an empty one removes them all.
  if (const Json* list = commands::arg_member(args, "markers"); list && list->is_array()) {
    st.markers.clear();
    for (const Json& item : *list) {
      const auto source = commands::arg_f64(item, "source");
      if (!item.is_object() || !source) {
        return util::fail(
            "each marker needs source (seconds into the source audio) and time (timeline seconds)");
      }
      const auto time = commands::arg_f64(item, "time");
      if (!time) return util::fail("each marker needs source and time");
      // The source time is stored as given; only the timeline time needs converting.
      st.markers.push_back({*source, to_dst(clip, st, *time)});
    }
  }
  if (const Json* list = commands::arg_member(args, "remove"); list && list->is_array()) {
    for (const Json& item : *list) {
      if (!item.is_number()) continue;
      // Each removal searches what the earlier ones left and takes the nearest marker within 30
      // ms; on a tie the earlier one goes. With markers at 1.000 and 1.040, a request for 1.025
      // removes the second. If none is near enough, nothing happens.
      const double d = to_dst(clip, st, item.get<double>());
      std::optional<std::size_t> best;
      for (std::size_t i = 0; i < st.markers.size(); ++i) {
        const double gap = std::abs(st.markers[i].dst - d);
        if (gap <= 0.03 && (!best || gap < std::abs(st.markers[*best].dst - d))) best = i;
      }
      if (best) st.markers.erase(st.markers.begin() + static_cast<std::ptrdiff_t>(*best));
    }
  }
  Json refused = Json::array();
  if (const Json* list = commands::arg_member(args, "move"); list && list->is_array()) {
    for (const Json& item : *list) {
      const auto from = commands::arg_f64(item, "from");
      const auto to = commands::arg_f64(item, "to");
      if (!item.is_object() || !from || !to)
        return util::fail("each move needs from and to (timeline seconds)");
      const double v = to_dst(clip, st, *from);
      // The ends of the stretched audio are fixed, so a moment must lie strictly between them. The
      // negated tests refuse NaN as well.
      if (!(v > 0) || !(v < st.length)) {
        refused.push_back(Json{{"from", item["from"]}, {"why", "outside the clip"}});
        continue;
      }
      // Kept so that a refused move can be undone without disturbing the moves already accepted.
      const std::vector<WarpMarker> kept = st.markers;
      double src;
      bool picked = false;
      std::size_t at = 0;
      // A marker within 12 ms of the moment is taken over instead of putting a second one beside
      // it. The first in the list that fits is used, not the nearest.
      for (; at < st.markers.size(); ++at) {
        if (std::abs(st.markers[at].dst - v) <= 0.012) break;
      }
      if (at < st.markers.size()) {
        src = st.markers[at].src;
        st.markers.erase(st.markers.begin() + static_cast<std::ptrdiff_t>(at));
        picked = true;
      } else {
        // With no marker there, the source moment that now plays at v is looked up. This must
        // happen before the new marker is added, since that changes the mapping.
        src = src_at(st, v);
      }
      st.markers.push_back({src, to_dst(clip, st, *to)});
      // clean_anchors returns the two ends plus the markers it accepts, so a smaller count means
      // that some marker was dropped. With 3 markers 5 anchors are expected; 4 would refuse the
      // move.
      if (clean_anchors(st.markers, st.source_length, st.length).size() != st.markers.size() + 2) {
        st.markers = kept;
        if (picked) st.markers[at] = {src, v};
        refused.push_back(
            Json{{"from", item["from"]},
                 {"to", item["to"]},
                 {"why", "would cross a neighbouring anchor or stretch more than 4× / less than 0.25×"}});
      }
    }
  }
  auto report = apply_markers(state, *go, std::move(st));
  if (report && report->is_object() && !refused.empty()) (*report)["refused"] = std::move(refused);
  return report;
}

// Lists the markers as stored, but builds the segments from the anchors that clean_anchors
// accepts, so a marker dropped there appears in "markers" without bounding a segment. The read
// guard is held until the report is finished.
CmdResult warp_get(engine::Engine& engine, const Json& args) {
  const engine::ReadGuard state = engine.read_state();
  auto go = clip_for_reading(*state, args);
  if (!go) return util::fail(go.error());
  const std::string& id = go->id;
  const model::Clip& copy = go->clip;
  const Source* source = &go->source;
  const StretchState& st = source->state;
  const auto [w0, w1] = source->window;
  const std::vector<Anchor> anchors = clean_anchors(st.markers, st.source_length, st.length);
  Json markers = Json::array();
  for (std::size_t i = 0; i < st.markers.size(); ++i) {
    const WarpMarker& m = st.markers[i];
    // "index" is the position in the stored list. "in_clip" compares source times with the clip's
    // window, with a little slack so that a marker right on an edge counts as inside.
    markers.push_back(Json{{"index", i},
                           {"source", util::rounded(m.src, 3)},
                           {"time", util::rounded(to_timeline(copy, st, m.dst), 3)},
                           {"in_clip", m.src >= w0 - 1e-6 && m.src <= w1 + 1e-6}});
  }
  Json segments = Json::array();
  // Each neighbouring pair of anchors makes one segment. The ratio is destination over source: 2 s
  // of source played over 3 s gives 1.5. Writing i + 1 < size also keeps an empty list from
  // wrapping around.
  for (std::size_t i = 0; i + 1 < anchors.size(); ++i) {
    const Anchor& a = anchors[i];
    const Anchor& b = anchors[i + 1];
    segments.push_back(Json{{"from", util::rounded(to_timeline(copy, st, a.second), 3)},
                            {"to", util::rounded(to_timeline(copy, st, b.second), 3)},
                            {"ratio", util::rounded((b.second - a.second) / (b.first - a.first), 3)}});
  }
  Json out = Json::object();
  out["clip"] = id;
  // True only if the clip has a stretch record whose rendered asset differs from its source asset.
  out["stretched"] = copy.stretch && copy.stretch->rendered_asset != copy.stretch->source_asset;
  out["mode"] = std::string(to_string(st.mode));
  out["engine"] = std::string(to_string(st.resolved));
  // An empty source reports 1 instead of dividing by zero.
  out["ratio"] = st.source_length > 0 ? util::rounded(st.length / st.source_length, 3) : Json(1);
  out["pitch_semitones"] = util::rounded(st.pitch, 3);
  out["formant"] = st.formant;
  out["follow_tempo"] = st.follow_tempo;
  out["source_length"] = util::rounded(st.source_length, 3);
  out["markers"] = std::move(markers);
  out["segments"] = std::move(segments);
  out["note"] =
      "source = seconds into the clip's untouched audio; time = where that moment plays on the timeline; "
      "ratio > 1 = slowed down";
  return out;
}

// Adds a marker at each beat or transient and gives it the destination time where that moment
// already plays, so the timing stays the same. Any "at" other than beats, or none, means
// transients.
CmdResult cmd_clip_warp_auto(engine::EngineState& state, const Json& args) {
  auto go = clip_for_edit(state, args);
  if (!go) return util::fail(go.error());
  StretchState& st = go->source.state;
  std::vector<double> candidates;
  const std::optional<std::string> at = commands::arg_str(args, "at");
  if (at && util::unicode_lower(*at) == "beats") {
    auto material = clip_source_audio(state, st);
    if (!material) return util::fail(material.error());
    // The whole source is tracked, not just the window, so beats outside the visible part get
    // markers too. The beat times are source seconds, like the transients.
    const std::vector<float> mono = mono_of(*material);
    analysis::beat::Options options;
    options.bpm_hint = tempo::map_of(state.project).bpm_at_sec(go->clip.start);
    const auto tracked = analysis::beat::track(mono, options, static_cast<float>(state.sample_rate));
    if (!tracked) return util::fail("no steady beat found in this clip — try at=\"transients\"");
    candidates = tracked->beats;
  } else {
    auto found = source_transients(state, st, sensitivity_arg(args));
    if (!found) return util::fail(found.error());
    candidates = std::move(*found);
  }
  if (candidates.empty()) {
    return util::fail(
        "no transients found — this needs audio with clear attacks (raise sensitivity, or place anchors by "
        "hand with clip_warp_set)");
  }
  // Must be taken before "replace" clears the markers: the new ones copy the old timing from it.
  // If source second 2 plays at 3 under the old anchors, the new marker is {2, 3}; after clearing,
  // that shift would be lost.
  const std::vector<Anchor> before = clean_anchors(st.markers, st.source_length, st.length);
  if (commands::arg_bool(args, "replace").value_or(false)) st.markers.clear();
  std::size_t added = 0;
  for (double t : candidates) {
    // The ends are anchors already, so candidates within 10 ms of them are skipped.
    if (t < 0.01 || t > st.source_length - 0.01) continue;
    // The search includes markers added earlier in this loop, so candidates at 1.000 and 1.010
    // leave only the first.
    const bool near = std::any_of(st.markers.begin(), st.markers.end(),
                                  [&](const WarpMarker& m) { return std::abs(m.src - t) < 0.015; });
    if (near) continue;
    st.markers.push_back({t, map_time(before, false, t)});
    ++added;
  }
  auto report = apply_markers(state, *go, std::move(st));
  if (report && report->is_object()) (*report)["added"] = added;
  return report;
}

// The enum has to list the words that parse_mode accepts, because read_mode passes the argument
// text to it.
Json mode_prop() {
  Json p = commands::schema_prop(
      "string",
      "Stretch engine. auto (default) picks from the material: poly = full mixes, guitars, keys, pads (phase "
      "vocoder, attacks kept); rhythmic = drums and percussion (hits copied intact, tails stretched); mono = "
      "one voice or instrument playing single notes, e.g. vocal, bass, lead (formants kept)");
  p["enum"] = Json::array({"auto", "poly", "rhythmic", "mono"});
  return p;
}

}  // namespace

namespace {

util::Result<tempo::ClipSource> seam_source(engine::EngineState& state, const model::Clip& clip) {
  auto found = stretch_source(state, clip);
  if (!found) return util::fail(found.error());
  return tempo::ClipSource{std::move(found->state), found->window};
}

// Uses the same apply_stretch as the commands, so a change coming from the tempo code ends up in a
// clip in the same way as one made by hand.
CmdResult seam_apply(engine::EngineState& state, std::string_view clip_id, const StretchState& wanted,
                     std::pair<double, double> range) {
  return apply_stretch(state, clip_id, wanted, range);
}

// Renders from the job alone, without a clip. Description fields not set here keep their defaults.
// The result carries the mode that was resolved along with the new asset.
util::Result<tempo::TakeRendered> seam_render(engine::EngineState& state, const tempo::TakeRender& job) {
  Description d;
  d.source_asset = job.asset;
  d.markers = job.anchors;
  d.source_offset = job.source_offset;
  d.source_length = job.source_length;
  d.length = job.target_length;
  d.mode = job.mode;
  auto rendered = render_stretch(state, d, job.name);
  if (!rendered) return util::fail(rendered.error());
  return tempo::TakeRendered{rendered->asset, rendered->resolved};
}

}  // namespace

// The functions above are local to this unit, and these pointers are how other code reaches them.
// The seam holds no state of its own.
tempo::StretchSeam tempo_seam() noexcept {
  tempo::StretchSeam seam;
  seam.source = &seam_source;
  seam.apply = &seam_apply;
  seam.render = &seam_render;
  return seam;
}

// Chooses how many beats a loop has. A trusted tempo gives an estimate that snaps to a common loop
// length or is rounded; otherwise, or if the estimate is under one beat, the power of two that
// brings the loop closest to the session tempo wins. seconds and session_bpm must be positive, and
// so must detected_bpm when trusted; when not trusted it is not read.
double fit_loop_beats(bool trusted, double seconds, double detected_bpm, double session_bpm) {
  if (trusted) {
    const double estimate = seconds * detected_bpm / 60.0;
    static constexpr std::array<double, 13> k_common = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 128};
    double best = k_common.front();
    // Distances are measured on a log scale, so half and double are equally far off.
    double best_d = std::abs(std::log(best / estimate));
    for (double c : k_common) {
      const double d = std::abs(std::log(c / estimate));
      if (d < best_d) {
        best = c;
        best_d = d;
      }
    }
    // 0.08 is roughly 8 percent. 4 s at 118 bpm is 7.87 beats and snaps to 8; 4 s at 150 is 10
    // beats, too far from both 8 and 12, and stays 10.
    if (best_d < 0.08) return best;
    if (estimate >= 1) return std::round(estimate);
  }
  static constexpr std::array<double, 8> k_powers = {1, 2, 4, 8, 16, 32, 64, 128};
  double best = k_powers.front();
  // best * 60 / seconds is the tempo the loop would have with that many beats. For 5 s in a
  // session at 100 bpm, 8 beats mean 96, nearer than 48 or 192.
  double best_d = std::abs(std::log(best * 60.0 / seconds / session_bpm));
  for (double c : k_powers) {
    const double d = std::abs(std::log(c * 60.0 / seconds / session_bpm));
    if (d < best_d) {
      best = c;
      best_d = d;
    }
  }
  return best;
}

// Pairs each command's schema with its handler. The property names must match the strings the
// handlers read, and limits and defaults quoted in the texts must be changed together with the
// code that applies them.
commands::CommandList command_list() {
  using commands::schema_object;
  using commands::schema_prop;
  const Json clip = schema_prop("string", "Clip id.");
  auto num = [](std::string_view d) { return schema_prop("number", d); };
  auto boolean = [](std::string_view d) { return schema_prop("boolean", d); };
  // One engine property, the same in every command that takes it.
  const Json mode = mode_prop();
  ::commands::CommandList out;

  Json fit =
      schema_prop("string", "tempo = detect the loop's length in beats and fit it to the session tempo");
  fit["enum"] = Json::array({"tempo"});
  // Only "clip" is required. The schema does not enforce a single length argument; the order of
  // tests in clip_stretch settles it.
  out.push_back(
      {.spec = schema_object(
           "clip_stretch",
           "Change an audio clip's length without changing its pitch; its left edge stays. Give ONE of: "
           "ratio (2 = twice as long = half speed; 0.5 = half as long), length (seconds), end (timeline time "
           "the clip should end at), bars or beats (musical length at the clip's position, through the tempo "
           "map), source_bpm (the clip's own tempo: it is stretched to the session tempo, or to target_bpm), "
           "or fit=\"tempo\" (fit this loop to the song). Non-destructive: always rendered from the "
           "untouched source, so a new value replaces the old one; reset=true or clip_revert goes back. "
           "follow_tempo=true keeps the clip on its bars when the session tempo changes later. Quality is "
           "best between 0.5 and 2.",
           Json{{"clip", clip},
                {"ratio", num("Length multiplier relative to the source, 0.25–4")},
                {"length", num("New length in seconds")},
                {"end", num("Timeline time (seconds, or \"bar.beat\") where the clip should end")},
                {"bars", num("New length in bars")},
                {"beats", num("New length in quarter-note beats")},
                {"source_bpm", num("Tempo the clip was played at")},
                {"target_bpm", num("Tempo to bring it to (default: the session tempo at the clip)")},
                {"fit", fit},
                {"mode", mode},
                {"follow_tempo", boolean("Re-stretch automatically when the session tempo changes")},
                {"formant", boolean("mono mode: keep formants when pitch is shifted (default true)")},
                {"reset", boolean("Remove stretch, pitch shift and warp markers")}},
           {"clip"}, false),
       .handler = &warp_handler<&clip_stretch>});
  out.push_back(
      {.spec = schema_object(
           "clip_pitch",
           "Shift an audio clip's pitch without changing its length (\"pitch the loop down two\" = semitones "
           "-2). Independent of clip_stretch: both live in the clip and are rendered together from the "
           "untouched source. Range ±24 semitones, best within ±12. semitones 0 removes the shift.",
           Json{{"clip", clip},
                {"semitones", num("e.g. -2, 7, 12")},
                {"cents", num("Fine tune, added to semitones")},
                {"formant", boolean("mono mode: keep formants so a voice keeps its character (default true); "
                                    "false lets them move with the pitch")},
                {"mode", mode}},
           {"clip", "semitones"}, false),
       .handler = &warp_handler<&clip_pitch>});

  // Builds the schema for an array of objects with two required numbers, the shape
  // cmd_clip_warp_set insists on for "move" and "markers".
  auto pair_list = [&](std::string_view description, std::string_view k1, std::string_view d1,
                       std::string_view k2, std::string_view d2) {
    Json item = Json::object();
    item["type"] = "object";
    item["properties"] = Json{{std::string(k1), num(d1)}, {std::string(k2), num(d2)}};
    item["required"] = Json::array({k1, k2});
    Json list = schema_prop("array", description);
    list["items"] = std::move(item);
    return list;
  };
  // The 30 ms stated here is the 0.03 in cmd_clip_warp_set.
  Json remove = schema_prop("array", "Timeline times of anchors to remove (nearest within 30 ms)");
  remove["items"] = Json{{"type", "number"}};
  out.push_back(
      {.spec = schema_object(
           "clip_warp_set",
           "Edit an audio clip's warp markers (elastic audio). Use move to drag moments of the performance "
           "(\"that chord is late: move what plays at 12.31 to 12.25\"); markers replaces all anchors at "
           "once; the clip's edges stay where they are. See clip_warp_get for the current anchors, and "
           "clip_warp_auto to put anchors on every transient first so that moving one note does not drag its "
           "neighbours.",
           Json{{"clip", clip},
                {"move", pair_list("Move moments of the audio in time", "from",
                                   "Timeline time (seconds) where the moment plays now", "to",
                                   "Timeline time where it should play")},
                {"markers", pair_list("Replace all anchors", "source",
                                      "Seconds into the clip's source audio (as listed by clip_warp_get)",
                                      "time", "Timeline time where it should play")},
                {"remove", remove},
                {"clear", boolean("Remove all anchors (the clip keeps its overall length)")},
                {"mode", mode}},
           {"clip"}, false),
       .handler = &warp_handler<&cmd_clip_warp_set>});
  // The one command here registered through commands::call: its handler takes the engine and opens
  // its own read guard, while the editing handlers are given an EngineState.
  out.push_back(
      {.spec = schema_object("clip_warp_get",
                             "List an audio clip's stretch settings and warp markers: for each anchor its "
                             "position in the source audio and the timeline time it plays at, and the "
                             "stretch ratio of each stretch of audio between anchors.",
                             Json{{"clip", clip}}, {"clip"}, true),
       .handler = &commands::call<&warp_get>});
  Json at = schema_prop("string", "Where to put anchors: transients (default) or beats");
  at["enum"] = Json::array({"transients", "beats"});
  out.push_back(
      {.spec = schema_object("clip_warp_auto",
                             "Put warp markers on an audio clip automatically without changing how it "
                             "sounds: one anchor at every detected transient (the default) or at every "
                             "detected beat. Afterwards clip_warp_set with a move changes one note and "
                             "leaves its neighbours in place. Existing anchors stay unless replace is true.",
                             Json{{"clip", clip},
                                  {"at", at},
                                  {"sensitivity", num("0.3–3, default 1; higher finds softer attacks")},
                                  {"replace", boolean("Discard existing anchors first")}},
                             {"clip"}, false),
       .handler = &warp_handler<&cmd_clip_warp_auto>});
  // The warp marker commands follow.
  commands::append(out, markers::command_list());
  return out;
}

}  // namespace stretch::cmds
