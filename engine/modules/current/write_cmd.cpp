// current_write: a progression or a list of chords written as a new MIDI clip of voiced
// notes with a chord mark per chord.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/commands/track_ref.h"
#include "engine/current/library.h"
#include "engine/current/setup.h"
#include "engine/current/write.h"
#include "engine/engine/engine.h"
#include "engine/model/timeline_limit.h"
#include "engine/modules/current/bars.h"
#include "engine/modules/current/current_cmds.h"
#include "engine/modules/current/handlers.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/theory/function.h"
#include "engine/util/json_number.h"

namespace commands::current {

namespace lib = ::current::library;

namespace {

using Steps = std::vector<std::pair<theory::ChordSym, double>>;

// Repeats or cuts the steps to fill exactly `target` beats, at most `most` of them. Steps of
// no length cannot fill anything: the repetition stops when a whole pass adds nothing.
Steps fill(const Steps& steps, double target, std::size_t most = SIZE_MAX) {
  Steps out;
  double used = 0;
  for (;;) {
    const double pass_start = used;
    for (const auto& s : steps) {
      if (used >= target - 1e-9 || out.size() >= most) return out;
      const double len = std::min(s.second, target - used);
      out.emplace_back(s.first, len);
      used += len;
    }
    if (!(used > pass_start)) return out;
  }
}

}  // namespace

double bar_beats_at(const tempo::TempoMap& map, double beat) {
  const auto sig = map.sig_at_beat(beat);
  return sig.first * 4.0 / std::max<std::uint32_t>(sig.second, 1);
}

double next_bar_line(const tempo::TempoMap& map, double seconds) {
  const double b = map.sec_to_beat(seconds);
  const tempo::BarPos pos = map.bar_pos(b - 1e-6);
  if (std::abs(b - pos.start) <= 1e-6) return seconds;
  return map.beat_to_sec(map.bar_to_beat(pos.bar + 1));
}

namespace {

// The key the chords are written in: the given key (a bare tonic keeps the progression's or the
// device's scale), the song's key fitted when asked, else the progression's key fitted to the
// device's, else the one the progression or device carries, else the song's.
util::Result<theory::Key> write_key(const Json& args, const lib::ProgDef* prog,
                                    const std::optional<::current::Setup>& setup,
                                    const theory::Key& song_key) {
  std::optional<theory::Key> default_key;
  if (prog != nullptr) {
    default_key = prog->key;
  } else if (setup) {
    default_key = setup->key;
  }
  auto given = arg_key(args, "key");
  if (!given) return util::fail(given.error());
  theory::Key key;
  if (given.value()) {
    const theory::Key& k = *given.value();
    key = default_key && names_only_tonic(*arg_str(args, "key"), k) ? theory::Key{default_key->scale, k.tonic}
                                                                    : k;
  } else if (arg_bool(args, "match_song_key") == true) {
    key = default_key ? ::current::fit_key(*default_key, song_key) : song_key;
  } else if (prog != nullptr && setup) {
    key = ::current::fit_key(prog->key, setup->key);
  } else {
    key = default_key.value_or(song_key);
  }
  return key;
}

// Where the clip starts: the given time, else the bar line after the track's last clip.
util::Result<double> write_start(const model::Project& project, const model::Track& track,
                                 const tempo::TempoMap& map, const Json& args) {
  auto start_arg = arg_start(project, args);
  if (!start_arg) return util::fail(start_arg.error());
  if (start_arg.value()) return *start_arg.value();
  double end = 0;
  for (const model::Clip& c : track.clips) end = std::max(end, c.start + c.length);
  return end > 1e-9 ? next_bar_line(map, end) : 0.0;
}

// The clip's name: the given one, else the progression's, else its first four chords.
std::string write_name(const Json& args, const lib::ProgDef* prog, const Steps& steps) {
  std::string name;
  if (const auto n = arg_str(args, "name")) {
    name = *n;
  } else if (prog != nullptr) {
    name = prog->name;
  } else {
    for (std::size_t i = 0; i < steps.size() && i < 4; ++i) name += (i ? " " : "") + steps[i].first.name();
    if (steps.size() > 4) name += " …";
  }
  return name;
}

// The chords with their lengths in beats, at the asked complexity and filled to the asked bars.
// `refusal` words why a clip of that name and so many beats cannot be placed: a clip that would
// reach past the timeline is refused before its steps are repeated and its notes made.
util::Result<Steps> write_steps(
    const Json& args, const lib::ProgDef* prog, const theory::Key& key,
    std::optional<double> device_complexity, double bar,
    const std::function<std::optional<std::string>(const std::string&, double)>& refusal) {
  const double default_len = std::max(arg_f64(args, "beats").value_or(bar), 0.25);
  Steps steps;
  if (args.is_object() && args.contains("chords") && args["chords"].is_array()) {
    auto read = chord_list(args["chords"], key, default_len);
    if (!read) return util::fail(read.error());
    steps = std::move(read.value());
  } else if (prog != nullptr) {
    steps = ::current::collect_from_chords(prog->chords, key);
    for (auto& s : steps) s.second *= bar / 4.0;
  } else {
    return util::fail("give a progression name or a list of chords");
  }
  if (steps.empty()) return util::fail("no chords to write");

  std::uint8_t level = 2;
  if (const auto c = arg_f64(args, "complexity")) {
    level = static_cast<std::uint8_t>(std::clamp(::current::round_half(*c), 0L, 4L));
  } else if (device_complexity) {
    level = static_cast<std::uint8_t>(std::clamp(::current::round_half(*device_complexity), 0L, 4L));
  }
  for (auto& s : steps) s.first = theory::complexity(s.first, key, level);
  const auto too_long = [&](double beats, const Steps& named) {
    return refusal(write_name(args, prog, named), beats);
  };
  if (const auto bars = arg_f64(args, "bars")) {
    const double target = std::max(*bars * bar, 0.25);
    if (auto refused = too_long(target, fill(steps, target, 5))) return util::fail(*refused);
    steps = fill(steps, target);
  } else {
    double beats = 0;
    for (const auto& s : steps) beats += std::max(s.second, 0.25);
    if (auto refused = too_long(beats, steps)) return util::fail(*refused);
  }
  if (steps.empty()) return util::fail("no chords to write");
  return steps;
}

// The voicing: the device's, else the producer the progression's genre names (piano without
// one), then the given style and bass.
util::Result<voicing::VoiceCfg> write_voicing(const Json& args, const lib::ProgDef* prog,
                                              const std::optional<::current::Setup>& setup) {
  voicing::VoiceCfg cfg;
  if (setup) {
    cfg = setup->cfg;
  } else {
    const lib::Producer* producer = &lib::producer("piano");
    if (prog != nullptr) {
      for (const lib::SetDef& set : lib::sets()) {
        if (lib::norm(set.genre) == lib::norm(prog->genre) && set.voicing != nullptr) {
          producer = set.voicing;
          break;
        }
      }
    }
    cfg = ::current::producer_cfg(*producer);
  }
  if (const auto text = arg_str(args, "voicing")) {
    auto index = parse_voicing(*text);
    if (!index) return util::fail(index.error());
    if (index.value() >= 1) cfg.style = static_cast<voicing::Style>(index.value() - 1);
  }
  if (const auto b = arg_f64(args, "bass"); b && std::isfinite(*b))
    cfg.bass = static_cast<std::uint8_t>(std::trunc(std::clamp(*b, 0.0, 2.0)));
  return cfg;
}

// Each written chord: its mark, where it falls and the notes it plays.
Json written_chords(const ::current::write::Rendered& r, const Steps& steps, const theory::Key& key) {
  Json chords = Json::array();
  const std::size_t n = std::min({r.marks.size(), r.voicings.size(), steps.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const voicing::Notes& v = r.voicings[i];
    chords.push_back(
        Json{{"chord", r.marks[i].name},
             {"at_beat", util::rounded(r.marks[i].at, 2)},
             {"beats", util::rounded(r.marks[i].len, 2)},
             {"plays", voiced_json(std::vector<std::uint8_t>(v.note.begin(), v.note.begin() + v.count),
                                   steps[i].first, key)}});
  }
  return chords;
}

}  // namespace

CmdResult write_cmd(engine::Engine& engine, const Json& args) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    model::Project& project = st.project;
    auto found = edit_track(project, args);
    if (!found) return util::fail(found.error());
    model::Track* track = found.value();
    const std::string id = track->id;
    if (track->kind != model::TrackKind::instrument)
      return util::fail("chord clips go on instrument tracks (track_add kind=instrument)");
    const theory::Key song_key = project_key(project).value_or(theory::Key{});
    std::optional<::current::Setup> setup;
    std::optional<double> device_complexity;
    if (const model::Plugin* device = current_plugin(*track)) {
      setup = ::current::setup(device->params, ::current::State::parse(device->state));
      device_complexity = ::current::param(device->params, ::current::k_complexity);
    }
    const lib::ProgDef* prog = nullptr;
    if (const auto name = arg_str(args, "progression")) {
      prog = lib::find_progression(*name);
      if (prog == nullptr)
        return util::fail("no progression '" + *name + "' (current_progressions lists them)");
    }
    auto key_found = write_key(args, prog, setup, song_key);
    if (!key_found) return util::fail(key_found.error());
    const theory::Key key = key_found.value();

    const tempo::TempoMap map = tempo::map_of(project);
    auto start_found = write_start(project, *track, map, args);
    if (!start_found) return util::fail(start_found.error());
    const double start = start_found.value();
    const double start_beat = map.sec_to_beat(start);
    const double bar = bar_beats_at(map, start_beat + 1e-6);

    auto steps_found =
        write_steps(args, prog, key, device_complexity, bar, [&](const std::string& name, double beats) {
          return model::clip_refusal(name, start, map.advance(start, beats));
        });
    if (!steps_found) return util::fail(steps_found.error());
    const Steps steps = std::move(steps_found.value());

    const lib::Rhythm* rhythm = nullptr;
    if (const auto name = arg_str(args, "rhythm")) {
      rhythm = lib::rhythm(*name);
      if (rhythm == nullptr) return util::fail("rhythm is one of " + rhythm_slugs());
    } else {
      rhythm = prog != nullptr && prog->rhythm != nullptr ? prog->rhythm : &lib::RHYTHMS[0];
    }

    auto cfg_found = write_voicing(args, prog, setup);
    if (!cfg_found) return util::fail(cfg_found.error());
    const voicing::VoiceCfg cfg = cfg_found.value();
    const double vel_arg = arg_f64(args, "velocity").value_or(96);
    const auto velocity =
        static_cast<std::uint8_t>(std::trunc(std::isfinite(vel_arg) ? std::clamp(vel_arg, 1.0, 127.0) : 96));
    const double strum = arg_f64(args, "strum_ms").value_or(0) / 1000.0 * project.bpm / 60.0;

    const ::current::write::Rendered r = ::current::write::render(steps, *rhythm, cfg, velocity, bar, strum);
    const double end = map.advance(start, r.beats);
    model::Clip clip = model::Clip::midi(write_name(args, prog, steps), r.notes, start, end - start);
    clip.chords = r.marks;
    const std::string clip_id = clip.id;
    track = project.track_mut(id);
    if (track == nullptr) return util::fail("track vanished");
    track->clips.push_back(std::move(clip));

    return Json{{"clip", clip_id},
                {"track", track->name},
                {"key", key.name()},
                {"rhythm", std::string(rhythm->id)},
                {"voicing", style_name(static_cast<int>(cfg.style))},
                {"start_s", util::rounded(start, 2)},
                {"length_s", util::rounded(end - start, 2)},
                {"bars", util::rounded(r.beats / bar, 2)},
                {"notes", r.notes.size()},
                {"chords", written_chords(r, steps, key)}};
  });
}

}  // namespace commands::current
