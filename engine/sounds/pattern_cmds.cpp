/*
 * Turns JSON arguments into step patterns and back. One path builds lanes and hands them to the
 * pattern writer inside an edit; the other describes a MIDI clip as lanes of velocities under a
 * read guard. Writing checks grid and swing first, then finds the target and its bar length,
 * because the default pattern length depends on the steps per bar. Both paths let `clip` win over
 * `track` when both are given. Failures come back as results with a message.
 */
#include "engine/sounds/pattern_cmds.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/catalog/args.h"
#include "engine/catalog/grid.h"
#include "engine/commands/edit.h"
#include "engine/commands/edit_support.h"
#include "engine/commands/note_arg.h"
#include "engine/commands/track_ref.h"
#include "engine/dsp/breaker/mod.h"
#include "engine/dsp/drums/drums.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/sounds/pattern.h"
#include "engine/util/json_number.h"
#include "engine/util/utf8.h"

namespace sounds {

namespace s = commands::support;
using commands::Json;

namespace {

constexpr const char* k_pad_list =
    "kick, snare, clap, rim, hat, open_hat, tom_low, tom_mid, tom_high, crash, ride, perc";

// A missing grid counts as "1/16", the same default pattern_get puts in its reply, so the two must
// change together. A grid that cannot be read comes back as an error for the caller to pass on.
util::Result<double> grid_of(const Json& args) {
  return commands::grid_beats(commands::arg_str(args, "grid").value_or("1/16"));
}

struct Lanes {
  std::vector<pattern::Lane> lanes;
  std::uint32_t length = 16;
};

// The note of a drum name: a pad of the track's kit first, then a standard pad or one of its
// common names ("bd", "hihat", "cowbell" ...).
std::optional<std::uint8_t> drum_note(const dsp::breaker::kit::Manifest* kit, std::string_view name) {
  if (kit != nullptr) {
    if (auto note = dsp::breaker::pad_note(*kit, name)) return note;
  }
  if (auto row = dsp::drums::pad_named(name)) return dsp::drums::PADS[*row].note;
  return std::nullopt;
}

// Builds the lanes in the order given; the first bad lane fails the whole call, so no partial
// pattern gets out. `sound` wins over `pitch` when a lane has both, and an unknown `sound` is an
// error even with a good pitch beside it. An empty `lanes` array passes and gives no lanes.
util::Result<Lanes> pattern_lanes(const Json& args, std::uint64_t steps_per_bar,
                                  const dsp::breaker::kit::Manifest* kit) {
  const Json* list = commands::arg_member(args, "lanes");
  if (list == nullptr || !list->is_array()) return util::fail("missing 'lanes'");
  Lanes out;
  std::size_t longest = 0;
  for (const Json& item : *list) {
    if (!item.is_object()) return util::fail("each lane needs `sound` (a drum pad) or `pitch`");
    pattern::Lane lane;
    if (auto sound = commands::arg_str(item, "sound")) {
      auto note = drum_note(kit, *sound);
      if (!note) return util::fail("no drum sound '" + *sound + "'. Sounds: " + k_pad_list);
      lane.pitch = *note;
    } else {
      const Json* pitch = commands::arg_member(item, "pitch");
      if (pitch == nullptr) return util::fail("each lane needs `sound` (a drum pad) or `pitch`");
      auto note = commands::parse_pitch(*pitch);
      if (!note) return util::fail("lane pitch must be a MIDI note number or a name like C2");
      lane.pitch = *note;
    }
    const Json* steps = commands::arg_member(item, "steps");
    if (steps != nullptr && steps->is_string()) {
      // One step per character; a character outside the table is named whole in the error.
      const std::string& text = steps->get_ref<const std::string&>();
      // next_code_point moves `at` itself, so the loop header has no increment. `from` keeps the
      // place where the character began, which lets the error quote every byte of a multi-byte
      // one.
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = at;
        const char32_t c = util::next_code_point(text, at);
        // Separators add no step: "x...|x..." becomes eight steps. A space is a rest and would add
        // one.
        if (c == U',' || c == U'|') continue;
        switch (c) {
          case U'x':
            lane.steps.push_back(100);
            break;
          case U'X':
            lane.steps.push_back(122);
            break;
          case U'o':
            lane.steps.push_back(58);
            break;
          case U'.':
          case U'-':
          case U'_':
          case U'0':
          case U' ':
            lane.steps.push_back(0);
            break;
          default:
            return util::fail("step '" + text.substr(from, at - from) +
                              "' — use x (hit), X (accent), o (ghost) and . (rest)");
        }
      }
    } else if (steps != nullptr && steps->is_array()) {
      for (const Json& v : *steps) {
        double vel = 0;
        if (v.is_boolean()) {
          vel = v.get<bool>() ? 100 : 0;
        } else if (v.is_number()) {
          vel = v.get<double>();
        }
        // Non-finite values become rests before the cast, which would be undefined for NaN.
        // Fractions are then cut and the range clamped: 99.9 gives 99, 300 gives 127 and -5 gives
        // 0.
        if (!std::isfinite(vel)) vel = 0;
        lane.steps.push_back(static_cast<std::uint8_t>(std::clamp(std::trunc(vel), 0.0, 127.0)));
      }
    } else {
      return util::fail("lane `steps` must be a string like \"x...x...\" or an array of velocities");
    }
    lane.gate = std::clamp(commands::arg_f64(item, "gate").value_or(1.0), 0.05, 64.0);
    longest = std::max(longest, lane.steps.size());
    // A repeated pitch replaces the earlier lane and moves to the end of the list, so each pitch
    // occurs once.
    std::erase_if(out.lanes, [&](const pattern::Lane& l) { return l.pitch == lane.pitch; });
    out.lanes.push_back(std::move(lane));
  }
  const double given = commands::arg_f64(args, "length").value_or(0);
  std::uint64_t length = 0;
  // A given length is cut to whole steps and capped: 16.9 gives 16 and 5000 gives 1024. Anything
  // below 1 counts as not given.
  if (std::trunc(given) >= 1) {
    length = given > 1024 ? 1024 : static_cast<std::uint64_t>(std::trunc(given));
  } else {
    // Starts at one bar and doubles until the longest lane fits: 16 steps per bar and a lane of 20
    // give 32; 12 per bar and a lane of 30 give 48. The floor of 1 matters, since doubling 0 would
    // never end. The last doubling can pass 1024, so the min below cuts it.
    length = std::max<std::uint64_t>(steps_per_bar, 1);
    while (length < longest && length < 1024) length *= 2;
  }
  out.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, 1024));
  return out;
}

}  // namespace

commands::CmdResult pattern_write(engine::Engine& engine, const Json& args, double grid,
                                  std::optional<double> swing) {
  // Checked before the edit opens, so a call that names no target does not start one.
  const auto clip_id = commands::arg_str(args, "clip");
  const auto track_ref = commands::arg_str(args, "track");
  if (!clip_id && !track_ref)
    return util::fail("say which `clip` to rewrite or which `track` the pattern goes on");
  return commands::edit(engine, [&](engine::EngineState& st) -> commands::CmdResult {
    model::Project& project = st.project;
    std::string track_id;
    double frame_start = 0, frame_length = 0;
    double start = std::max(commands::arg_f64(args, "start").value_or(0), 0.0);
    if (clip_id) {
      auto place = engine::clip_place(project, *clip_id);
      if (!place) return util::fail("no clip '" + *clip_id + "'");
      const model::Track& t = project.tracks[place->first];
      track_id = t.id;
      frame_start = t.clips[place->second].start;
      frame_length = t.clips[place->second].length;
    } else {
      auto resolved = commands::resolve_track(project, *track_ref);
      if (!resolved) return util::fail(resolved.error());
      track_id = *resolved;
      frame_start = start;
    }
    // For a track target frame_length is still 0 here. Below, just the bar length of this frame is
    // used: for the steps per bar and for the bar count in the reply.
    const pattern::Frame frame = pattern::clip_frame(project, frame_start, frame_length);
    // With 4 beats in a bar and a grid of 0.25 beats this is 16. The floor of 1 covers a grid
    // longer than two bars, where rounding would give 0.
    const auto steps_per_bar = static_cast<std::uint64_t>(std::max(std::round(frame.bar_beats / grid), 1.0));
    // A Breaker's kit names its own pads; a kit that cannot be read only loses those names.
    std::optional<dsp::breaker::kit::Manifest> kit;
    const model::Track* track = project.track(track_id);
    if (track != nullptr && track->instrument && track->instrument->type == "breaker")
      kit = dsp::breaker::effective_kit(track->instrument->state);
    auto lanes = pattern_lanes(args, steps_per_bar, kit ? &*kit : nullptr);
    if (!lanes) return util::fail(lanes.error());
    // Without a swing the clip being rewritten keeps its own: the named clip, else the track's
    // MIDI clip at the start (the one `write` picks); a new clip is straight.
    double used_swing = 50;
    if (swing) {
      used_swing = *swing;
    } else {
      const model::Clip* existing = nullptr;
      if (clip_id) {
        auto clip = engine::clip_by_id(project, *clip_id);
        if (clip) existing = *clip;
      } else if (track != nullptr) {
        if (const auto at = pattern::midi_clip_at(*track, start)) existing = &track->clips[*at];
      }
      if (existing != nullptr) {
        const pattern::Frame own = pattern::clip_frame(project, existing->start, existing->length);
        used_swing =
            pattern::read(existing->notes, std::nullopt, own.beats, grid, own.bar_beats).pattern.swing;
      }
    }
    std::optional<std::uint64_t> bars;
    if (auto b = commands::arg_f64(args, "bars"))
      bars = static_cast<std::uint64_t>(std::clamp(std::trunc(*b), 1.0, 256.0));
    const bool merge = commands::arg_bool(args, "merge").value_or(false);
    pattern::Pattern p;
    p.lanes = std::move(lanes->lanes);
    p.step = grid;
    p.steps = lanes->length;
    p.swing = used_swing;
    // A rewritten clip stays where it is: the `start` argument counts for a track target only.
    if (clip_id) start = frame_start;
    auto written =
        pattern::write(project, track_id, clip_id ? std::optional<std::string_view>(*clip_id) : std::nullopt,
                       bars, p, start, merge);
    if (!written) return util::fail(written.error());
    // Looked up again by the returned id, because the write may have made a new clip or moved the
    // track's clips in memory. Pointers taken before the write must not be used after it.
    auto clip = engine::clip_by_id(project, *written);
    if (!clip) return util::fail(clip.error());
    const pattern::Frame after = pattern::clip_frame(project, (*clip)->start, (*clip)->length);
    Json out = Json::object();
    out["clip"] = *written;
    out["track"] = track_id;
    out["notes"] = (*clip)->notes.size();
    out["length_steps"] = p.steps;
    out["swing"] = used_swing;
    out["bars"] = util::rounded(after.beats / frame.bar_beats, 2);
    return out;
  });
}

commands::CmdResult pattern_cmd(engine::Engine& engine, const Json& args) {
  auto grid = grid_of(args);
  if (!grid) return util::fail(grid.error());
  std::optional<double> swing = commands::arg_f64(args, "swing");
  if (swing && (*swing < 50 || *swing > 75))
    return util::fail("swing is 50 (straight) to 75; 66 is a triplet feel");
  return pattern_write(engine, args, *grid, swing);
}

commands::CmdResult pattern_get(engine::Engine& engine, const Json& args) {
  auto grid = grid_of(args);
  if (!grid) return util::fail(grid.error());
  // The guard lives to the end of the function, since `clip` and `track` point into the project it
  // gives access to.
  const engine::ReadGuard st = engine.read_state();
  const model::Project& project = st->project;
  const model::Clip* clip = nullptr;
  if (auto id = commands::arg_str(args, "clip")) {
    auto found = engine::clip_by_id(project, *id);
    if (!found) return util::fail(found.error());
    if ((*found)->kind != model::ClipKind::midi) return util::fail("that is an audio clip");
    clip = *found;
  } else if (auto track = commands::arg_str(args, "track")) {
    auto resolved = commands::resolve_track(project, *track);
    if (!resolved) return util::fail(resolved.error());
    // Takes the first MIDI clip in list order, while pattern_write picks the one at `start`. To
    // read and write the same clip on a track with several, name it with `clip`.
    for (const model::Clip& c : project.track(*resolved)->clips) {
      if (c.kind == model::ClipKind::midi) {
        clip = &c;
        break;
      }
    }
    if (clip == nullptr) return util::fail("that track has no MIDI clip yet — pattern_set makes one");
  } else {
    return util::fail("say which `clip` or `track`");
  }
  auto place = engine::clip_place(project, clip->id);
  if (!place) return util::fail("clip vanished");
  const model::Track& track = project.tracks[place->first];
  const bool drum_kit = pattern::is_drum_track(track);
  // A Breaker names its lanes by its kit's pads; a kit that cannot be read only loses them.
  std::vector<std::pair<std::uint8_t, std::string>> pads;
  if (track.instrument && track.instrument->kind == model::PluginKind::builtin &&
      track.instrument->type == "breaker")
    pads = dsp::breaker::pads_of(track.instrument->state);
  const pattern::Frame frame = pattern::clip_frame(project, clip->start, clip->length);
  const pattern::Read read = pattern::read(clip->notes, std::nullopt, frame.beats, *grid, frame.bar_beats);
  Json lanes = Json::array();
  for (const pattern::Lane& lane : read.pattern.lanes) {
    Json l = Json::object();
    l["pitch"] = lane.pitch;
    l["steps"] = lane.steps;
    l["text"] = pattern::step_text(lane.steps);
    l["gate"] = lane.gate;
    // Once the kit has pads, they are the one source of names: a pitch without a pad gets no
    // `sound`, even on a drum track.
    if (!pads.empty()) {
      const auto pad =
          std::find_if(pads.begin(), pads.end(), [&](const auto& p) { return p.first == lane.pitch; });
      if (pad != pads.end()) l["sound"] = pad->second;
    } else if (drum_kit) {
      if (auto name = pattern::drum_name(lane.pitch)) l["sound"] = std::string(*name);
    }
    lanes.push_back(std::move(l));
  }
  Json out = Json::object();
  out["clip"] = clip->id;
  out["grid"] = commands::arg_str(args, "grid").value_or("1/16");
  out["length"] = read.pattern.steps;
  out["swing"] = read.pattern.swing;
  out["exact"] = read.exact;
  out["drum_kit"] = drum_kit;
  out["bars"] = util::rounded(frame.beats / frame.bar_beats, 2);
  out["lanes"] = std::move(lanes);
  return out;
}

}  // namespace sounds
