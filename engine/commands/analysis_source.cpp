/*
 * Resolves a target's name to stereo samples ready for measuring, and translates probe readings
 * into levels for each insert. analyze_source reads the project under a guard; a clip is answered
 * from there with its own samples, while the mix or a track only gets its time range worked out
 * and is then rendered by render_source once the guard is gone. insert_levels runs after such a
 * render, resolves the same text again, and matches readings to plugins by their position in the
 * chain.
 */
#include "engine/commands/analysis_source.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/analyze.h"
#include "engine/analysis/numbers.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/offline_render.h"
#include "engine/engine/session.h"
#include "engine/graph/offline.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands {

namespace {

using Kind = AnalysisTarget::Kind;

std::string range_text(double start, double end) { return fmt::format("{:.1f}s–{:.1f}s", start, end); }

}  // namespace

// Tries the words for the mix first, then exact clip ids, then track names and ids. The order
// decides clashes: "Master" in any letter case means the mix even if a track bears that name.
util::Result<AnalysisTarget> resolve_analysis_target(const model::Project& project, std::string_view text) {
  if (util::ascii_equal_ci(text, "mix") || util::ascii_equal_ci(text, "master"))
    return AnalysisTarget{Kind::Mix, {}};
  for (const auto& track : project.tracks) {
    for (const auto& clip : track.clips) {
      if (clip.id == text) return AnalysisTarget{Kind::Clip, clip.id};
    }
  }
  auto id = resolve_track(project, text);
  if (!id) return util::fail(id.error() + ". Or use \"master\" or a clip id.");
  return AnalysisTarget{Kind::Track, std::move(id.value())};
}

util::Result<AnalysisSource> analyze_source(engine::Engine& engine, std::string_view target,
                                            std::optional<double> start, std::optional<double> end,
                                            bool post_fx) {
  AnalysisSource out;
  AnalysisTarget what;
  std::string track_name;
  double from = 0.0, to = 0.0;
  {
    // The guard lives only in this block. Whatever the render and the label need is copied to
    // locals first, because render_source takes a guard of its own and pointers into the project
    // must not be used after release.
    const engine::ReadGuard st = engine.read_state();
    out.sample_rate = static_cast<float>(st->sample_rate);
    auto resolved = resolve_analysis_target(st->project, target);
    if (!resolved) return util::fail(resolved.error());
    what = std::move(resolved.value());
    const model::Project& project = st->project;
    // A clip returns its whole audio from inside the guard, without a render; `start`, `end` and
    // `post_fx` have no effect on it.
    if (what.kind == Kind::Clip) {
      auto audio = engine::clip_audio(*st, what.id);
      if (!audio) return util::fail(audio.error());
      const model::Clip* clip = engine::clip_by_id(project, what.id).value();
      // Decibels to a linear factor: -6 dB gives about 0.5. At -60 dB or lower the clip is treated
      // as silent.
      const float g = clip->gain_db > -60.0 ? static_cast<float>(std::pow(10.0, clip->gain_db / 20.0)) : 0.0f;
      auto& ch = audio->channels;
      out.left = ch.empty() ? std::vector<float>{} : ch[0];
      // Mono audio is copied to the right side before the gain is applied, so both sides are
      // scaled exactly once. The resize then makes both equally long, padding a short right
      // channel with silence.
      out.right = ch.size() > 1 ? ch[1] : out.left;
      out.right.resize(out.left.size(), 0.0f);
      for (float& x : out.left) x *= g;
      for (float& x : out.right) x *= g;
      out.label = "clip " + what.id + " (raw audio with clip gain)";
      out.start = clip->start;
      // Taken from the number of samples and not from the clip's length field: 96000 samples at 48
      // kHz in a clip at 4 s end at 6 s.
      out.end = clip->start + static_cast<double>(out.left.size()) / st->sample_rate;
      return out;
    }
    if (what.kind == Kind::Mix) {
      double project_end = 0.0;
      for (const auto& t : project.tracks) {
        for (const auto& c : t.clips) project_end = std::max(project_end, c.start + c.length);
      }
      if (!(project_end > 0.0)) return util::fail("the project is empty");
      from = start.value_or(0.0);
      to = end.value_or(project_end);
    } else {
      const auto track = std::find_if(project.tracks.begin(), project.tracks.end(),
                                      [&](const model::Track& t) { return t.id == what.id; });
      track_name = track->name;
      std::vector<const model::Clip*> clips;
      // A bus takes its default range from the clips of tracks that feed it directly, by output or
      // by send. Without any such clip it fails as empty, even when the caller gave a range.
      if (track->kind == model::TrackKind::bus) {
        for (const auto& t : project.tracks) {
          const bool feeds =
              t.output == track->id ||
              std::any_of(t.sends.begin(), t.sends.end(), [&](const auto& s) { return s.bus == track->id; });
          if (feeds && t.id != track->id) {
            for (const auto& c : t.clips) clips.push_back(&c);
          }
        }
      } else {
        for (const auto& c : track->clips) clips.push_back(&c);
      }
      if (clips.empty()) return util::fail("track '" + track_name + "' has nothing on it to analyze");
      // Spans from the earliest start to the latest end: clips at 2–6 s and 4–12 s give 2–12 s.
      // Starting from the first clip needs the emptiness check above.
      double first = clips.front()->start, last = clips.front()->start + clips.front()->length;
      for (const auto* c : clips) {
        first = std::min(first, c->start);
        last = std::max(last, c->start + c->length);
      }
      // Each bound falls back on its own, so a given start can be combined with the end of the
      // last clip.
      from = start.value_or(first);
      to = end.value_or(last);
    }
  }
  // No track id stands for the full mix.
  auto rendered = render_source(engine, what.kind == Kind::Mix ? std::nullopt : std::optional(what.id), from,
                                to, !post_fx);
  if (!rendered) return util::fail(rendered.error());
  out.left = std::move(rendered->left);
  out.right = std::move(rendered->right);
  out.start = from;
  out.end = to;
  out.label = what.kind == Kind::Mix ? "full mix through the master chain, " + range_text(from, to)
                                     : "track '" + track_name + "' " + (post_fx ? "after" : "before") +
                                           " inserts, pre-fader, " + range_text(from, to);
  return out;
}

util::Result<engine::Bounce> render_source(engine::Engine& engine, const std::optional<std::string>& track_id,
                                           double start, double end, bool before_inserts) {
  // The rate is read in a short scope of its own, so the guard is released before the render
  // starts.
  double rate = 48000;
  {
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
  }
  // Negative and NaN times count as 0; an end before the start renders nothing; a time beyond
  // any song is held at 2^53 frames, which the render then refuses in words.
  const auto frame = [rate](double s) {
    // Whole frames, cut down: 1.5 s at 48 kHz is frame 72000. The cap is applied before the cast,
    // which would be undefined for a larger double.
    return s > 0.0 ? static_cast<std::uint64_t>(std::min(s * rate, 9007199254740992.0)) : std::uint64_t{0};
  };
  engine::OfflineTap tap;
  tap.track_id = track_id;
  tap.before_inserts = before_inserts;
  // The mix is always measured through the master chain, so its inserts are probed whatever
  // `before_inserts` says; a track only when it is tapped after its inserts.
  tap.probe = !track_id || !before_inserts;
  return engine::render_offline(engine, engine::SessionMode::analysis, tap, frame(start), frame(end));
}

Json insert_levels(engine::Engine& engine, std::string_view target,
                   const std::vector<graph::NodeStat>& stats) {
  Json out = Json::array();
  const engine::ReadGuard st = engine.read_state();
  auto what = resolve_analysis_target(st->project, target);
  // Clips bypass every chain and an unknown target has none, so both give an empty array instead
  // of an error.
  if (!what || what->kind == Kind::Clip) return out;
  // The master chain stands for the mix and is replaced below when the target is a track.
  const std::vector<model::Plugin>* chain = &st->project.master.chain;
  if (what->kind == Kind::Track) {
    for (const auto& t : st->project.tracks) {
      if (t.id == what->id) chain = &t.chain;
    }
  }
  // Reading i belongs to plugin i, so the two lists must be in the same order; the shorter one
  // ends the loop.
  for (std::size_t i = 0; i < chain->size() && i < stats.size(); ++i) {
    const model::Plugin& dev = (*chain)[i];
    const graph::NodeStat& s = stats[i];
    const double n = static_cast<double>(s.frames);
    // Mean energy to decibels: 0.01 per frame gives -20 dB. No frames, zero, negative or NaN sums
    // all read -120, which is also the floor.
    const auto rms = [&](double sum) {
      return s.frames == 0 || !(sum > 0.0) ? -120.0 : std::max(10.0 * std::log10(sum / n), -120.0);
    };
    // A peak is an amplitude and not an energy, hence the factor 20: 0.5 gives about -6 dB.
    const auto pk = [](float p) {
      return p > 0.0f ? std::max(20.0 * std::log10(double(p)), -120.0) : -120.0;
    };
    // Kept unrounded so that the level change is rounded once, after the subtraction. With silence
    // on both sides the change is 0, as both sit at the floor.
    const double in_rms = rms(s.in_energy), out_rms = rms(s.out_energy);
    Json entry = {{"id", dev.id},
                  {"type", dev.type},
                  {"bypass", dev.bypass},
                  {"in_rms_dbfs", util::rounded(in_rms, 1)},
                  {"out_rms_dbfs", util::rounded(out_rms, 1)},
                  {"in_peak_dbfs", util::rounded(pk(s.in_peak), 1)},
                  {"out_peak_dbfs", util::rounded(pk(s.out_peak), 1)},
                  {"level_change_db", util::rounded(out_rms - in_rms, 1)}};
    const bool reducer = dsp::builtin_has(dev.type, dsp::k_reduces_gain);
    // Gain reduction is reported just for a built-in reducer that was active and supplied
    // readings. The average runs over every frame, including those without reduction, and the
    // share is a fraction: 24000 of 96000 frames gives 0.25.
    if (!dev.bypass && s.has_tap && s.frames != 0 && reducer) {
      entry["gain_reduction"] = {{"average_db", util::rounded(s.tap_sum / n, 1)},
                                 {"max_db", util::rounded(s.tap_max, 1)},
                                 {"share_of_time", std::round(double(s.tap_frames) / n * 100.0) / 100.0}};
    }
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace commands
