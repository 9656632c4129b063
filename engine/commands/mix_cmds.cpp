/*
 * Measures loudness and peaks and turns the difference from a target into gain. The clip command
 * works in a single edit, while the track and master commands alternate between short locked steps
 * and renders made with the lock released. Because the project can change during a render, those
 * commands carry ids across the gap and look the objects up again. Track gains are all measured
 * first and then applied as one edit; the master command changes the live project step by step and
 * keeps a snapshot for undo and for failure. The records at the end tie each handler to its schema
 * and step texts.
 */
#include "engine/commands/mix_cmds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/analysis/analyze.h"
#include "engine/analysis/loudness.h"
#include "engine/analysis/numbers.h"
#include "engine/analysis/true_peak.h"
#include "engine/catalog/args.h"
#include "engine/catalog/schema.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/core_records.h"
#include "engine/commands/edit.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/new_device.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/render_jobs.h"
#include "engine/engine/snapshot.h"
#include "engine/step_text/step_text.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

// Both clip gain commands hold the final gain_db to this range, in dB.
constexpr double k_gain_low = -60.0;
constexpr double k_gain_high = 36.0;

// The defaults stand for silence; -180 is also what measure_mix reports when it finds no peak.
struct MixLevel {
  double lufs = -120.0;
  double true_peak_db = -180.0;
};

// Renders the mix from 0 to end seconds and measures it. It must be called without the state lock,
// as both loops below do by closing the guard's scope first.
util::Result<MixLevel> measure_mix(engine::Engine& engine, double end, double rate) {
  auto mix = render_source(engine, std::nullopt, 0.0, end, false);
  if (!mix) return util::fail(mix.error());
  MixLevel m;
  m.lufs = analysis::loudness(mix->left, mix->right, static_cast<float>(rate)).integrated_lufs;
  const float p = std::max(analysis::true_peak(mix->left), analysis::true_peak(mix->right));
  // A peak of 0.000000001 is exactly -180 dB, so the fallback continues the scale and log10 never
  // sees zero. The louder of the two channels decides.
  m.true_peak_db = p > 0.000000001f ? 20.0 * std::log10(double(p)) : -180.0;
  return m;
}

// The pointer is good only while the lock is held and the chain is not altered. Callers look the
// device up again by id in each locked step, and a null result there means it was removed during a
// render.
model::Plugin* master_device(model::Project& project, std::string_view id) {
  for (model::Plugin& p : project.master.chain) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

double param_or(const model::Plugin& p, std::string_view name, double fallback) {
  const auto it = p.params.find(name);
  return it == p.params.end() ? fallback : it->second;
}

// An audio track of the gain staging and the span its clips cover, in seconds.
struct Selected {
  std::string id, name;
  double from = 0.0, to = 0.0;
};

// The track's integrated loudness over its span; none when the render plan has no such track
// (the report then leaves it out). A cancelled render is an error: nothing is measured then.
util::Result<std::optional<MeasuredTrack>> track_loudness(engine::Engine& engine, const Selected& s,
                                                          double rate) {
  auto audio = render_source(engine, s.id, s.from, s.to, true);
  if (!audio) {
    if (engine::render_cancelled()) return util::fail(audio.error());
    return std::optional<MeasuredTrack>();
  }
  return std::optional<MeasuredTrack>(MeasuredTrack{
      s.id, s.name, analysis::loudness(audio->left, audio->right, static_cast<float>(rate)).integrated_lufs});
}

constexpr const char* k_limiter_gone = "the master limiter was removed while matching the loudness";

}  // namespace

// Sets the clip's gain_db outright instead of adding to the old value. A peak_db argument takes
// precedence over target_lufs, and with neither the target is -18 LUFS.
CmdResult cmd_normalize_clip(engine::Engine& engine, std::string_view, const Json& args) {
  auto id = req_str(args, "clip");
  if (!id) return util::fail(id.error());
  const auto peak_db = arg_f64(args, "peak_db");
  const double target = arg_f64(args, "target_lufs").value_or(-18.0);
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto audio = engine::clip_audio(st, *id);
    if (!audio) return util::fail(audio.error());
    auto clip = engine::clip_by_id_mut(st.project, *id);
    if (!clip) return util::fail(clip.error());
    const auto& ch = audio->channels;
    double gain = 0.0;
    if (peak_db) {
      float peak = 0.0f;
      for (const auto& c : ch) {
        for (float x : c) {
          // One infinite sample would otherwise become the peak and ruin the gain, so samples that
          // are not finite are passed over.
          if (std::isfinite(x)) peak = std::max(peak, std::fabs(x));
        }
      }
      // Compared as a double: the float nearest a millionth lies below it and is silence too.
      if (double(peak) < 0.000001) return util::fail("clip is silent");
      // A peak of 0.5 is about -6.02 dB, so a peak_db of -1 gives a gain of about 5.02 dB.
      gain = *peak_db - 20.0 * std::log10(double(peak));
    } else {
      const std::vector<float> empty;
      const std::vector<float>& l = ch.empty() ? empty : ch[0];
      // A mono clip is measured with its one channel on both sides. A clip without channels is
      // measured as two empty lists.
      const std::vector<float>& r = ch.size() > 1 ? ch[1] : l;
      const double lufs = analysis::loudness(l, r, static_cast<float>(st.sample_rate)).integrated_lufs;
      // Without this stop, near silence would ask for a huge gain and end up pinned at the upper
      // limit.
      if (lufs < -100.0) return util::fail("clip is silent");
      gain = target - lufs;
    }
    gain = std::clamp(gain, k_gain_low, k_gain_high);
    clip.value()->gain_db = gain;
    // Only the reported figure is rounded; the clip keeps the full value.
    return Json{{"gain_db", util::rounded(gain, 2)}};
  });
}

CmdResult cmd_normalize_tracks(engine::Engine& engine, double target_lufs,
                               const std::vector<MeasuredTrack>& tracks) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    Json list = Json::array();
    for (const MeasuredTrack& m : tracks) {
      // Written as a negation so that a NaN loudness is skipped too, since each comparison with
      // NaN is false.
      if (!(m.lufs >= -70.0)) {
        list.push_back({{"track", m.name}, {"skipped", "silent"}});
        continue;
      }
      // With a target of -20, a track at -26 gets +6 dB, while one at -50 would need +30 and gets
      // +24.
      const double change = std::clamp(target_lufs - m.lufs, -24.0, 24.0);
      for (model::Track& t : st.project.tracks) {
        if (t.id != m.id) continue;
        // The same change is added to each clip's own gain, which keeps the balance between the
        // clips of a track until one reaches a limit: 20 dB plus 24 is held at 36.
        for (model::Clip& c : t.clips) c.gain_db = std::clamp(c.gain_db + change, k_gain_low, k_gain_high);
      }
      list.push_back({{"track", m.name},
                      {"was_lufs", util::rounded(m.lufs, 2)},
                      {"clip_gain_change_db", util::rounded(change, 2)}});
    }
    return Json{{"target_lufs", target_lufs}, {"tracks", std::move(list)}};
  });
}

// Works in three phases: list the tracks under a read lock, render and measure each one without
// it, then apply the gains through cmd_normalize_tracks. An error while measuring returns before
// any gain has been touched.
CmdResult cmd_mix_gain_stage(engine::Engine& engine, std::string_view, const Json& args) {
  const double target = arg_f64(args, "target_lufs").value_or(-20.0);
  std::vector<Selected> selected;
  double rate = 48000;
  {
    // Ids, names and spans are copied out, because the renders below run after this guard is gone
    // and the track list may change by then.
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
    for (const model::Track& t : st->project.tracks) {
      if (t.kind != model::TrackKind::audio || t.clips.empty()) continue;
      // The span grows from the first clip to cover all of them, in whatever order they are
      // stored: clips at 4 to 8 and 2 to 3 give 2 to 8.
      Selected s{t.id, t.name, t.clips.front().start, 0.0};
      for (const model::Clip& c : t.clips) {
        s.from = std::min(s.from, c.start);
        s.to = std::max(s.to, c.start + c.length);
      }
      selected.push_back(std::move(s));
    }
  }
  if (selected.empty()) return util::fail("no audio tracks with clips");
  std::vector<MeasuredTrack> measured;
  for (const Selected& s : selected) {
    auto m = track_loudness(engine, s, rate);
    if (!m) return util::fail(m.error());
    // An empty optional is a track that could not be rendered; it is dropped and the others go on.
    if (*m) measured.push_back(std::move(**m));
  }
  return cmd_normalize_tracks(engine, target, measured);
}

// Prepares a limiter at the end of the master chain, then repeats measure and adjust: first its
// gain until the loudness fits, then its ceiling until the true peak fits. These steps bypass the
// edit wrapper, since one edit would hold the lock through the renders. The function therefore
// does the wrapper's work itself: restoring the snapshot on failure and pushing one undo step at
// the end.
CmdResult cmd_master_match_loudness(engine::Engine& engine, std::string_view, const Json& args) {
  auto target_arg = req_f64(args, "target_lufs");
  if (!target_arg) return util::fail(target_arg.error());
  const double target = *target_arg;
  const double ceiling = std::clamp(arg_f64(args, "ceiling_db").value_or(-1.0), -12.0, 0.0);
  // Only the limiter changes between the measurements: the tracks are rendered once.
  const engine::MasterFeedScope feeds;

  std::optional<engine::Snapshot> before;
  double end = 0.0, rate = 48000;
  {
    engine::StateGuard st = engine.lock_state();
    // Taken before the limiter is added or changed, so both undo and the failure paths go back to
    // the state without it.
    before = engine::Snapshot::take(st->project, nullptr);
    end = st->project.end_time();
    rate = st->sample_rate;
  }
  // The negated test also turns away an end time that is NaN.
  if (!(end > 0.0)) return util::fail("the project is empty");

  std::string limiter_id;
  {
    engine::StateGuard st = engine.lock_state();
    auto& chain = st->project.master.chain;
    // Only the last device is considered. A limiter with other devices after it is left alone and
    // a new one is appended, because whatever follows a limiter could raise the peaks again.
    if (!chain.empty() && dsp::builtin_has(chain.back().type, dsp::k_master_limiter)) {
      limiter_id = chain.back().id;
    } else {
      auto made = engine::builtin_plugin(*st, "limiter");
      if (!made) return util::fail(made.error());
      limiter_id = made->record.id;
      chain.push_back(std::move(made->record));
    }
    // Looked up after the append, since growing the chain can move its devices in memory. The
    // limiter's gain_db is not reset, so a reused limiter starts from the gain it already has.
    model::Plugin* lim = master_device(st->project, limiter_id);
    lim->bypass = false;
    lim->params["ceiling_db"] = ceiling;
    engine::sync_graph(*st, engine.shared());
  }

  // Gives up, putting the project back as it was before the command.
  const auto restore = [&](engine::EngineState& st, std::string message) -> CmdResult {
    st.project = before->restore();
    engine::sync_graph(st, engine.shared());
    return util::fail(std::move(message));
  };
  // A render that fails (a cancelled job) leaves nothing of the command behind either.
  const auto give_up = [&](std::string message) -> CmdResult {
    engine::StateGuard st = engine.lock_state();
    return restore(*st, std::move(message));
  };

  MixLevel level;
  double gain = 0.0;
  int pass = 1;
  // Each round measures the mix with the current gain, then either stops or sets a new one. The
  // project length and sample rate read at the start are used for every round.
  for (bool done = false; !done;) {
    auto m = measure_mix(engine, end, rate);
    if (!m) return give_up(m.error());
    level = *m;
    bool closing = false;
    {
      engine::StateGuard st = engine.lock_state();
      model::Plugin* lim = master_device(st->project, limiter_id);
      if (lim == nullptr) return restore(*st, k_limiter_gone);
      gain = param_or(*lim, "gain_db", 0.0);
      if (level.lufs < -70.0) return restore(*st, "the mix is silent");
      // The loudness error in LU is added directly as dB: at gain 0, a mix at -20 with a target of
      // -14 gets 6. The result stays within -12 to 24 dB.
      const double next = std::min(std::max(gain + (target - level.lufs), -12.0), 24.0);
      // Stops when the mix is within 0.3 of the target, or when the gain would hardly move, as
      // when it is already pinned at a limit. The level then belongs to the gain now set, so no
      // further render is needed.
      if (std::fabs(target - level.lufs) < 0.3 || std::fabs(next - gain) < 0.05) break;
      lim->params["gain_db"] = next;
      engine::sync_graph(*st, engine.shared());
      // The count starts at 1 and the fifth change makes it 6, which ends the search. The flag
      // carries that out of this scope so that the last render runs unlocked.
      closing = ++pass > 5;
    }
    if (closing) {
      // Five changes made: measure the last one and stop.
      auto last = measure_mix(engine, end, rate);
      if (!last) return give_up(last.error());
      level = *last;
      // Brings the count back from 6, so the result reports 5 passes.
      pass = 5;
      done = true;
    }
  }

  // Ceiling: at most three corrections; the third is not measured again.
  const double limit = ceiling + 0.01;
  for (int correction = 1; correction <= 3 && level.true_peak_db > limit; ++correction) {
    {
      engine::StateGuard st = engine.lock_state();
      model::Plugin* lim = master_device(st->project, limiter_id);
      if (lim == nullptr) return restore(*st, k_limiter_gone);
      const double c = param_or(*lim, "ceiling_db", ceiling);
      // Lowers the limiter's ceiling by the overshoot plus 0.05 dB of margin: with a ceiling of -1
      // and a measured peak of -0.6, it goes from -1 to -1.45. It never goes below -12.
      lim->params["ceiling_db"] = std::max(c - (level.true_peak_db - ceiling) - 0.05, -12.0);
      engine::sync_graph(*st, engine.shared());
    }
    if (correction == 3) break;
    auto m = measure_mix(engine, end, rate);
    if (!m) return give_up(m.error());
    level = *m;
  }

  engine::StateGuard st = engine.lock_state();
  // A run that leaves the project as it was adds no undo step and keeps the redo list.
  if (!before->equals(st->project)) {
    // Held to the limit like every edit: the stack must not grow by one each time this runs.
    if (st->undo.size() >= k_undo_limit) st->undo.erase(st->undo.begin());
    st->undo.push_back(std::move(*before));
    st->redo.clear();
  }
  ++st->plans;
  engine.notify_listener(*st);
  // The ceiling reported is the requested one, not the lowered setting the limiter may hold. The
  // note allows 0.6 around the target, wider than the 0.3 of the gain loop, because lowering the
  // ceiling afterwards can cost a little loudness.
  return Json{
      {"integrated_lufs", util::rounded(level.lufs, 2)},
      {"target_lufs", target},
      {"true_peak_dbtp", util::rounded(level.true_peak_db, 2)},
      {"limiter_gain_db", util::rounded(gain, 2)},
      {"ceiling_db", ceiling},
      {"pass", pass},
      {"note", std::fabs(target - level.lufs) <= 0.6
                   ? "on target"
                   : "could not reach the target within the limiter's range — the mix may need level or "
                     "compression first"}};
}

namespace {

// The assistant's step lines of the commands below.
std::string audio_normalize_line(const Json& args, const model::Project& project) {
  using step_text::member, step_text::number_of, step_text::shortest, step_text::clip_label;
  // Kept when neither level is given, the case in which the handler falls back to its own target.
  std::string level = "default level";
  if (auto lufs = number_of(args, "target_lufs"))
    level = shortest(*lufs) + " LUFS";
  else if (auto peak = number_of(args, "peak_db"))
    level = shortest(*peak) + " dB peak";
  return "Normalize " + clip_label(project, member(args, "clip")) + " to " + level;
}

std::string master_match_loudness_line(const Json& args, const model::Project&) {
  using step_text::number_of, step_text::shortest;
  auto lufs = number_of(args, "target_lufs");
  auto ceiling = number_of(args, "ceiling_db");
  return "Master to " + (lufs ? shortest(*lufs) : std::string()) + " LUFS" +
         (ceiling ? ", ceiling " + shortest(*ceiling) + " dB" : std::string());
}

std::string mix_gain_stage_line(const Json& args, const model::Project&) {
  using step_text::number_of, step_text::shortest;
  auto v = number_of(args, "target_lufs");
  return "Gain-stage all tracks" + (v ? " to " + shortest(*v) + " LUFS" : std::string());
}

// The facts of their results.
std::string audio_normalize_facts(const Json& result) {
  // A result without a numeric gain gives an empty text instead of an exception from the
  // conversion below.
  if (!result.is_object() || !result.contains("gain_db") || !result["gain_db"].is_number()) return {};
  // Halves away from zero, as every figure of the step texts; a gain that rounds to nothing
  // reads +0.0, never -0.0.
  const double db = std::round(result["gain_db"].get<double>() * 10) / 10;
  return fmt::format("clip gain {:+.1f} dB", db == 0 ? 0.0 : db);
}

std::string mix_gain_stage_facts(const Json& result) {
  const auto n = step_text::length_of(result, "tracks");
  return n ? std::to_string(*n) + " tracks trimmed" : std::string();
}

std::string master_match_loudness_facts(const Json& result) {
  step_text::FactList facts;
  facts.add(step_text::one_decimal(result, "integrated_lufs"), "", " LUFS");
  facts.add(step_text::one_decimal(result, "true_peak_dbtp"), "TP ", " dB");
  return facts.text();
}

}  // namespace

Command audio_normalize_record() {
  using namespace schema;
  // Only the clip is required, as the handler has a default for the level.
  return {
      .spec = schema_object(
          "audio_normalize", "Set clip gain so the clip hits a loudness or peak target (non-destructive).",
          props({{"clip", str(k_clip_id)}, {"target_lufs", num("e.g. -18")}, {"peak_db", num("e.g. -1")}}),
          {"clip"}, false),
      .handler = cmd_normalize_clip,
      .describe = &audio_normalize_line,
      .facts = &audio_normalize_facts};
}

Command mix_gain_stage_record() {
  using namespace schema;
  return {.spec = schema_object(
              "mix_gain_stage",
              "Trim clip gains so every audio track sits at a sane working level before mixing.",
              props({{"target_lufs", num("Per-track target (default -20)")}}), {}, false),
          .handler = cmd_mix_gain_stage,
          .renders = true,
          .describe = &mix_gain_stage_line,
          .facts = &mix_gain_stage_facts};
}

Command master_match_loudness_record() {
  using namespace schema;
  // The target is required here, matching the handler, which fails without it; the ceiling falls
  // back to -1.
  return {
      .spec = schema_object("master_match_loudness",
                            "Set the master limiter so the whole mix lands on a loudness target. Adds a "
                            "limiter at the end of the master chain if there isn't one.",
                            props({
                                {"target_lufs", num("-14 streaming, -9 loud pop/EDM, -16 acoustic/podcast")},
                                {"ceiling_db", num("True-peak ceiling (default -1)")},
                            }),
                            {"target_lufs"}, false),
      .handler = cmd_master_match_loudness,
      .renders = true,
      .describe = &master_match_loudness_line,
      .facts = &master_match_loudness_facts};
}

}  // namespace commands
