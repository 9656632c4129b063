/*
 * Finds the beat in clips, a track or the full mix and describes the result as JSON. tempo_detect
 * chooses the source, has it brought to one mono line, and hands that line to the beat tracker
 * with limits taken from the arguments and the signature. Beat times in the result count from the
 * start of the listened window, so d.start has to be added to get timeline time. The tracker
 * counts in beats of the signature while sessions count in quarter notes, and d.unit converts
 * between the two.
 */
#include "engine/commands/tempo_detect.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/catalog/args.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/stretch_road.h"
#include "engine/commands/tempo_args.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/engine/offline_render.h"
#include "engine/model/project.h"
#include "engine/util/ascii.h"
#include "engine/util/json_number.h"

namespace commands::tempo_cmds {

using commands::arg_f64;
using commands::arg_member;
using commands::Json;

namespace {

// Half away from zero, as every reported number.
double round_half(double x) { return std::round(x); }

// The clips' audio mixed raw (clip gain only) onto one mono line from `start`.
util::Status listen_clips(engine::Engine& engine, const std::vector<std::string>& ids, const Json& args,
                          Detection& d) {
  // Owns a copy of what the mix needs, so the read guard can be released before the mixing below.
  struct Piece {
    double start;
    float gain;
    std::vector<float> mono;
  };
  std::vector<Piece> pieces;
  double rate = 48000;
  {
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
    for (const std::string& id : ids) {
      auto clip = engine::clip_by_id(st->project, id);
      if (!clip) return util::fail(clip.error());
      const double clip_start = (*clip)->start;
      const double gain_db = (*clip)->gain_db;
      auto audio = engine::clip_audio(*st, id);
      if (!audio) return util::fail(audio.error());
      std::vector<float> mono = stretch::cmds::mono_of(audio->channels);
      // A gain of -60 dB or less is taken as silence; -20 dB gives a factor of 0.1.
      const float gain = gain_db > -60 ? static_cast<float>(std::pow(10.0, gain_db / 20.0)) : 0.0f;
      pieces.push_back(Piece{clip_start, gain, std::move(mono)});
    }
  }
  // Needs at least one piece, so ids must not be empty; both calls in tempo_detect keep to that.
  double first = pieces.front().start, last = 0;
  for (const Piece& p : pieces) {
    first = std::min(first, p.start);
    last = std::max(last, p.start + static_cast<double>(p.mono.size()) / rate);
  }
  // Without arguments the window runs from the earliest clip start to the latest clip end.
  d.start = commands::arg_f64(args, "start").value_or(first);
  const double end = commands::arg_f64(args, "end").value_or(std::max(last, 0.0));
  const double span = std::max(end - d.start, 0.0);
  // A window past any song (a mistyped end, say) is refused in the render's words before its
  // samples are laid out.
  const std::uint64_t from = engine::frame_at(d.start, rate);
  const std::uint64_t to = from + engine::floor_frames(span, rate);
  if (auto refused = engine::render_span_refusal(from, to, rate)) return util::fail(std::move(*refused));
  const auto n = static_cast<std::size_t>(to - from);
  d.audio.assign(n, 0.0f);
  for (const Piece& p : pieces) {
    // The clip's offset from the window start in samples, negative when the clip begins earlier:
    // at 48000 Hz, a clip at 1.5 s in a window from 2 s has offset -24000, so its first 24000
    // samples are skipped.
    const auto o = static_cast<std::int64_t>(round_half(rate * (p.start - d.start)));
    for (std::size_t k = 0; k < p.mono.size(); ++k) {
      const std::int64_t at = o + static_cast<std::int64_t>(k);
      if (at < 0) continue;
      if (at >= static_cast<std::int64_t>(n)) break;
      // Overlapping clips add up, and gaps between clips stay silent.
      d.audio[static_cast<std::size_t>(at)] += p.mono[k] * p.gain;
    }
  }
  d.clips = ids;
  if (d.label.empty())
    d.label = ids.size() == 1 ? "clip " + ids.front() : std::to_string(ids.size()) + " clips";
  return {};
}

// A track or the full mix rendered offline, as mono.
util::Status listen_render(engine::Engine& engine, std::optional<std::string> track, double start, double end,
                           Detection& d) {
  d.start = start;
  auto b = engine.bounce(track ? std::optional<std::string_view>(*track) : std::nullopt, start, end);
  if (!b) return util::fail(b.error());
  d.audio.resize(b->left.size());
  for (std::size_t i = 0; i < d.audio.size(); ++i) {
    // A right channel shorter than the left counts as silence from its end on.
    const float r = i < b->right.size() ? b->right[i] : 0.0f;
    d.audio[i] = (b->left[i] + r) * 0.5f;
  }
  return {};
}

// Entries that are not text are passed over. A list with no usable entry comes back empty, and
// tempo_detect then looks for a single source.
std::vector<std::string> clip_list(const Json& args) {
  std::vector<std::string> ids;
  if (const Json* c = commands::arg_member(args, "clips"); c != nullptr && c->is_array()) {
    for (const Json& v : *c) {
      if (v.is_string()) ids.push_back(v.get<std::string>());
    }
  }
  return ids;
}

}  // namespace

std::pair<double, std::uint64_t> beat_unit(tempo::Sig sig) {
  const auto [num, den] = sig;
  double unit = 4.0 / den;
  std::uint64_t per_bar = num;
  if (den == 8 && num % 3 == 0) {
    if (num >= 6) {
      unit = 1.5;
      per_bar = num / 3;
    } else {
      unit = 0.5;
    }
  }
  return {unit, std::max<std::uint64_t>(per_bar, 1)};
}

// A usable "clips" list comes before a single source, and that source is the first text found
// under "source", "clip" and "track". The audio is gathered first, then signature and options are
// settled, and the tracker runs last. On success there is at least one beat, which
// detection_report relies on.
util::Result<Detection> tempo_detect(engine::Engine& engine, const Json& args) {
  Detection d;
  double rate = 48000;
  std::vector<std::string> ids = clip_list(args);
  if (!ids.empty()) {
    if (auto s = listen_clips(engine, ids, args, d); !s) return util::fail(s.error());
  } else {
    std::optional<std::string> source;
    for (const char* key : {"source", "clip", "track"}) {
      if ((source = commands::arg_str(args, key))) break;
    }
    if (!source) {
      return util::fail(
          "say what to listen to: source = \"master\", a track, or a clip id (or clips = [ids])");
    }
    enum class What { mix, clip, track } what = What::mix;
    std::string track_id;
    double start = 0, end = 0;
    {
      // The guard covers only the choice of source and window; it ends before the listening, which
      // reaches the engine again.
      const engine::ReadGuard st = engine.read_state();
      rate = st->sample_rate;
      const model::Project& p = st->project;
      if (util::ascii_equal_ci(*source, "mix") || util::ascii_equal_ci(*source, "master")) {
        what = What::mix;
      } else if (engine::clip_by_id(p, *source)) {
        what = What::clip;
      } else {
        auto id = commands::resolve_track(p, *source);
        if (!id) return util::fail(id.error() + ". Or use \"master\" or a clip id.");
        what = What::track;
        track_id = *id;
      }
      if (what == What::mix) {
        if (!(p.end_time() > 0)) return util::fail("the project is empty");
        d.label = "the full mix";
      } else if (what == What::track) {
        const model::Track* t = p.track(track_id);
        if (t == nullptr) return util::fail("no such track");
        // A bus may have no clips of its own and is still accepted as a source.
        if (t->clips.empty() && t->kind != model::TrackKind::bus) {
          return util::fail("track '" + t->name + "' has nothing on it");
        }
        d.label = "track '" + t->name + "'";
        d.clips = commands::audio_clip_ids(t->clips);
      }
      start = commands::arg_f64(args, "start").value_or(0.0);
      end = commands::arg_f64(args, "end").value_or(p.end_time());
    }
    if (what == What::clip) {
      if (auto s = listen_clips(engine, {*source}, args, d); !s) return util::fail(s.error());
    } else {
      const auto kept = d.clips;
      if (auto s = listen_render(engine, what == What::track ? std::optional(track_id) : std::nullopt, start,
                                 end, d);
          !s) {
        return util::fail(s.error());
      }
      d.clips = kept;
    }
  }
  {
    const engine::ReadGuard st = engine.read_state();
    rate = st->sample_rate;
    d.sig = st->project.time_sig;
  }
  // Four seconds at the session's rate: 192000 samples at 48000 Hz.
  if (static_cast<double>(d.audio.size()) < 4 * rate) {
    return util::fail("need at least four seconds of audio to find a beat");
  }
  if (const Json* ts = commands::arg_member(args, "time_sig")) {
    auto sig = parse_sig(ts);
    if (!sig) return util::fail(sig.error());
    // The argument replaces the session's signature for this detection only; the project is not
    // changed.
    if (*sig) d.sig = **sig;
  }
  std::tie(d.unit, d.beats_per_bar) = beat_unit(d.sig);
  analysis::beat::Options o;
  // The hint comes in quarter notes per minute and the tracker wants felt beats: in 6/8 a hint of
  // 120 becomes 120 / 1.5 = 80.
  if (auto hint = commands::arg_f64(args, "bpm_hint")) o.bpm_hint = *hint / d.unit;
  o.min_bpm = commands::arg_f64(args, "min_bpm").value_or(55.0);
  o.max_bpm = commands::arg_f64(args, "max_bpm").value_or(215.0);
  o.beats_per_bar = d.beats_per_bar;
  auto tracked = analysis::beat::track(d.audio, o, static_cast<float>(rate));
  if (!tracked || tracked->beats.empty()) {
    return util::fail(
        "could not find a steady beat in that audio — try the drum track as the source, or give bpm_hint");
  }
  d.beats = std::move(*tracked);
  return d;
}

// Needs a detection with at least one beat, because the first and last beat are read without a
// test.
Json detection_report(const Detection& d) {
  const analysis::beat::Track& t = d.beats;
  // Back from felt beats to quarter notes, the reverse of the hint's conversion: 80 in 6/8 is
  // reported as 120.
  const double q = t.bpm * d.unit;
  const double s = d.start;
  Json curve = Json::array();
  // Thins a long curve by a whole step: 640 entries give a step of 10 and 64 points. Since the
  // division rounds down, 127 entries still give a step of 1 and are all listed.
  const std::size_t k = std::max<std::size_t>(t.tempo_curve.size() / 64, 1);
  for (std::size_t i = 0; i < t.tempo_curve.size(); i += k) {
    curve.push_back(Json{{"time", util::rounded(s + t.tempo_curve[i].first, 2)},
                         {"bpm", util::rounded(t.tempo_curve[i].second * d.unit, 2)}});
  }
  Json times = Json::array();
  // At most 256 times are listed, while "beats" below gives the full count.
  for (std::size_t i = 0; i < t.beats.size() && i < 256; ++i)
    times.push_back(util::rounded(s + t.beats[i], 3));
  Json downs = Json::array();
  for (std::size_t i = 0; i < t.downbeats.size() && i < 128; ++i) {
    // Downbeats are indexes into the beat list, and one past its end is left out.
    if (t.downbeats[i] < t.beats.size()) downs.push_back(util::rounded(s + t.beats[t.downbeats[i]], 3));
  }
  // Two decimals at most and no trailing zeros, so half of 92.5 reads 46.25 and half of 120 reads
  // 60.
  const auto shortest = [](double x) {
    const double r = std::round(x * 100) / 100;
    return std::isfinite(r) ? fmt::format("{}", r) : std::string("null");
  };
  return Json{{"source", d.label},
              {"bpm", util::rounded(q, 2)},
              {"confidence", util::rounded(t.confidence, 2)},
              {"steady", t.drift_percent < 1.5},
              {"drift_percent", util::rounded(t.drift_percent, 2)},
              {"tempo_curve", std::move(curve)},
              {"beats", t.beats.size()},
              {"first_beat", util::rounded(s + t.beats.front(), 3)},
              {"last_beat", util::rounded(s + t.beats.back(), 3)},
              {"beat_times", std::move(times)},
              {"downbeats", std::move(downs)},
              {"downbeat_confidence", util::rounded(t.downbeat_confidence, 2)},
              {"time_sig", {d.sig.first, d.sig.second}},
              {"beats_per_bar", d.beats_per_bar},
              {"if_wrong", "half time would be " + shortest(q * 0.5) + " bpm, double time " +
                               shortest(q * 2) + " — pass bpm_hint to choose"}};
}

}  // namespace commands::tempo_cmds
