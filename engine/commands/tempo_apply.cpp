/*
 * Fits the project's tempo to a performance, or the performance to a steady tempo. Each command
 * validates its arguments and does its listening first, then passes a fitted map to an edit
 * function through edit_warp. The edit functions share one pattern: take the old tempo map,
 * rewrite the project's tempo fields, normalize, build the new map, and let retime move the
 * material from old to new. They differ in which map the audio is measured against and in whether
 * it is stretched.
 */
#include "engine/commands/tempo_apply.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/retime.h"
#include "engine/commands/tempo_detect.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/stretch/time_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace commands::tempo_cmds {

using commands::arg_f64;
using commands::arg_member;
using commands::CmdResult;
using commands::Json;

namespace {

// A stretch engine by name, in any case; "auto" counts as no preference.
util::Result<std::optional<stretch::Mode>> stretch_mode(std::string_view text) {
  // Two layers of result: an unknown name is an error, while "auto" succeeds with an empty value.
  auto mode = stretch::parse_mode(text);
  if (!mode) return util::fail(mode.error());
  if (*mode == stretch::Mode::auto_) return std::optional<stretch::Mode>();
  return std::optional(*mode);
}

std::optional<int> mode_index(std::optional<stretch::Mode> m) {
  if (!m) return std::nullopt;
  return static_cast<int>(*m);
}

}  // namespace

CmdResult apply_tempo_map(engine::EngineState& st, const FittedMap& fitted,
                          const std::vector<std::string>& keep) {
  model::Project& p = st.project;
  // Has to be built before the fields below are overwritten, because retime needs the old beat
  // positions to know where material came from.
  const tempo::TempoMap before = tempo::map_of(p);
  p.bpm = fitted.bpm;
  p.time_sig = fitted.first_sig;
  p.tempo = fitted.tempo;
  tempo::normalize(p);
  const tempo::TempoMap after = tempo::map_of(p);
  tempo::RetimeArgs args;
  // The clips that were listened to are named here so that retime leaves them in place while the
  // grid moves under them.
  args.keep = keep;
  // The arguments hold pointers to the two local maps, so they must not outlive this call.
  args.midi_from = &before;
  args.audio_from = &before;
  args.to = &after;
  args.tracks_only = true;
  auto r = retime(st, args);
  if (!r) return util::fail(r.error());
  Json out = fitted.report;
  // The extra fields are added only when the fit's report is a JSON object.
  if (out.is_object()) {
    out["tempo_points"] = after.segments().size();
    out["audio"] = "unchanged — only the grid moved";
  }
  return out;
}

CmdResult conform_edit(engine::EngineState& st, const std::optional<FittedMap>& target_fit,
                       std::optional<double> bpm, std::optional<stretch::Mode> mode) {
  model::Project& p = st.project;
  const tempo::TempoMap before = tempo::map_of(p);
  // At least one second, so an empty project still has a span to average the tempo over.
  const double end = std::max(p.end_time(), 1.0);
  // The map the audio is taken to follow: the fitted one if something was listened to, otherwise
  // the project's own map, in which case audio and MIDI are measured alike.
  const tempo::TempoMap target =
      target_fit ? tempo::TempoMap(target_fit->first_sig, target_fit->tempo, target_fit->bpm) : before;
  const double s = target_fit ? target_fit->first_beat : 0.0;
  // Copied out now because the project's tempo record is rewritten further down. Only the tempo
  // becomes steady; the time signature changes stay.
  std::vector<tempo::SigPoint> kept_sigs = target_fit ? target_fit->tempo.sigs : p.tempo.sigs;
  double steady = 0;
  if (bpm) {
    steady = *bpm;
  } else {
    // Average tempo from the first beat to the end: 240 beats in 120 s make 120 bpm. The tiny
    // floor on the divisor covers a first beat at or after the end, and the clamp below pulls any
    // extreme outcome back into range.
    const double beats = target.sec_to_beat(end) - target.sec_to_beat(s);
    steady = util::round_to(60.0 * beats / std::max(end - s, 1e-6), 1);
  }
  steady = std::clamp(steady, 20.0, 999.0);
  p.bpm = steady;
  if (target_fit) p.time_sig = target_fit->first_sig;
  // With the tempo points gone, p.bpm alone sets the speed for the whole song.
  p.tempo.points.clear();
  p.tempo.sigs = std::move(kept_sigs);
  tempo::normalize(p);
  const tempo::TempoMap after = tempo::map_of(p);
  tempo::RetimeArgs args;
  // MIDI is measured from the project's old grid, audio from the map of the playing. If the
  // playing reaches beat 8 at 4.2 s and the steady tempo puts that beat at 4.0 s, the audio there
  // has to come 0.2 s earlier, whatever the old grid said.
  args.midi_from = &before;
  args.audio_from = &target;
  args.to = &after;
  args.mode = mode_index(mode);
  args.all = true;
  auto r = retime(st, args);
  if (!r) return util::fail(r.error());
  // Rows marked "skipped" stay in the clip list but are not counted. The count is taken before the
  // rows are moved into the answer.
  std::size_t stretched = 0;
  for (const Json& e : *r) {
    if (!(e.is_object() && e.contains("skipped"))) ++stretched;
  }
  Json was = target_fit ? target_fit->report
                        : Json{{"bpm_at_start", util::rounded(before.bpm_at_beat(0), 2)},
                               {"tempo_points", before.segments().size()}};
  return Json{{"bpm", p.bpm},
              {"was", std::move(was)},
              {"audio_clips_stretched", stretched},
              {"clips", std::move(*r)},
              {"length_s", util::rounded(p.end_time(), 2)},
              {"note",
               "every audio clip was re-rendered from its untouched source; MIDI moved with the grid. undo "
               "restores everything."}};
}

CmdResult cmd_tempo_map_from_audio(engine::Engine& engine, const Json& args) {
  auto det = tempo_detect(engine, args);
  if (!det) return util::fail(det.error());
  const auto resolution = commands::arg_str(args, "resolution");
  // Only "bar" selects the coarser fit; a missing or different value means every beat.
  const bool every_beat = resolution != "bar";
  auto fitted = tempo_map_from_audio(*det, every_beat, commands::arg_f64(args, "first_downbeat"));
  if (!fitted) return util::fail(fitted.error());
  const std::vector<std::string> keep = det->clips;
  // The edit receives the fit and the clip list as const references and changes neither, so each
  // pass works from the same data.
  return commands::edit_warp(engine,
                             [&](engine::EngineState& st) { return apply_tempo_map(st, *fitted, keep); });
}

CmdResult cmd_tempo_conform(engine::Engine& engine, const Json& args) {
  const std::optional<double> bpm = commands::arg_f64(args, "bpm");
  // Written as a negated range so that a NaN is refused too.
  if (bpm && !(*bpm >= 20 && *bpm <= 400)) return util::fail("bpm must be 20–400");
  std::optional<stretch::Mode> mode;
  if (auto text = commands::arg_str(args, "mode")) {
    auto m = stretch_mode(*text);
    if (!m) return util::fail(m.error());
    mode = *m;
  }
  std::optional<Json> listen_args;
  // Naming a source or clips forces listening. Otherwise a given bpm, or tempo points already in
  // the project, is enough to work from, and only when both are missing is the master listened to.
  const bool keyed = args.is_object() && (args.contains("source") || args.contains("clips"));
  if (keyed) {
    listen_args = args;
  } else {
    bool has_points = false;
    {
      // The inner block ends the read guard before tempo_detect is called, so no lock is held
      // while listening.
      const engine::ReadGuard st = engine.read_state();
      has_points = !st->project.tempo.points.empty();
    }
    if (!bpm && !has_points) {
      // Works on a copy of the arguments, so others such as first_downbeat still reach the
      // detection and the fit.
      Json with = args.is_object() ? args : Json::object();
      with["source"] = "master";
      listen_args = std::move(with);
    }
  }
  std::optional<FittedMap> target;
  if (listen_args) {
    auto det = tempo_detect(engine, *listen_args);
    if (!det) return util::fail(det.error());
    // The fit here uses every beat, regardless of any resolution argument, so that the stretch
    // follows the playing closely.
    auto fitted = tempo_map_from_audio(*det, true, commands::arg_f64(*listen_args, "first_downbeat"));
    if (!fitted) return util::fail(fitted.error());
    target = std::move(*fitted);
  }
  // When nothing was listened to, target is empty and conform_edit falls back to the project's own
  // map.
  return commands::edit_warp(engine,
                             [&](engine::EngineState& st) { return conform_edit(st, target, bpm, mode); });
}

}  // namespace commands::tempo_cmds
