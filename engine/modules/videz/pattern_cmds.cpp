// videz_arp and videz_seq: the pattern section of a track's Videz, read or edited as one undo
// step, with single-step edits, transposition and writing the sequence into a MIDI clip.

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/automation/time_language.h"
#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/dsp/videz/mod.h"
#include "engine/dsp/videz/patch.h"
#include "engine/engine/engine.h"
#include "engine/model/clip.h"
#include "engine/modules/videz/support.h"
#include "engine/tempo/tempo_map.h"
#include "engine/tempo/tempo_record.h"
#include "engine/util/json_number.h"

namespace commands::videz {

namespace {

namespace v = dsp::videz;
namespace vp = dsp::videz::patch;

// The presence of any of these keys, whatever its value, makes videz_arp an edit; without them it
// only reports.
constexpr std::array<std::string_view, 7> ARP_KEYS = {"on",   "mode",  "octaves", "rate",
                                                      "gate", "swing", "latch"};
constexpr std::array<std::string_view, 10> SEQ_KEYS = {"on",   "pattern", "steps", "length",    "rate",
                                                       "gate", "swing",   "latch", "transpose", "to_clip"};
// Settings written the same way under the "arp_" or "seq_" prefix. It is the union of both sides:
// pattern_command leaves out mode and octaves for the sequencer and length for the arpeggiator.
constexpr std::array<std::string_view, 8> SHARED_KEYS = {"on",   "mode",  "octaves", "rate",
                                                         "gate", "swing", "latch",   "length"};

// Step length in beats for each choice of seq_rate and arp_rate.
constexpr const auto& STEP_BEATS = v::kStepBeats;

// Each step owns five neighbouring parameters, in the order note, on, tie, accent, glide. Step
// index 2 with field 3 is the 14th of them (offset 13), the accent of the third step.
std::string step_param(std::size_t index, std::size_t field) {
  return std::string(v::specs()[v::row::step + 5 * index + field].name);
}

// Parameters are stored as numbers, so switches are read as above 0.5 and choices are turned into
// their names.
Json arp_json(const dsp::ParamMap& m) {
  const auto val = [&](std::size_t r) { return v::value(m, r); };
  return {{"on", val(v::row::arp_on) > 0.5},
          {"mode", v::choice_name(v::row::arp_mode, val(v::row::arp_mode))},
          {"octaves", util::finite_or_null(val(v::row::arp_octaves))},
          {"rate", v::choice_name(v::row::arp_rate, val(v::row::arp_rate))},
          {"gate", util::finite_or_null(val(v::row::arp_gate))},
          {"swing", util::finite_or_null(val(v::row::arp_swing))},
          {"latch", val(v::row::arp_latch) > 0.5}};
}

// One object per step: its 1-based number, note and marks.
Json steps_json(const std::vector<dsp::videz::seq::Step>& steps) {
  Json out = Json::array();
  std::size_t k = 0;
  for (const auto& s : steps) {
    // Incremented before use, so the first step is number 1, matching the numbers sequence_edits
    // accepts.
    out.push_back({{"step", ++k},
                   {"note", int(s.note)},
                   {"rest", !s.on},
                   {"accent", s.accent},
                   {"glide", s.glide},
                   {"tie", s.tie}});
  }
  return out;
}

Json seq_json(const dsp::ParamMap& m) {
  const auto val = [&](std::size_t r) { return v::value(m, r); };
  return {{"on", val(v::row::seq_on) > 0.5},
          {"pattern", vp::pattern_text(m)},
          {"length", util::finite_or_null(val(v::row::seq_length))},
          {"rate", v::choice_name(v::row::seq_rate, val(v::row::seq_rate))},
          {"gate", util::finite_or_null(val(v::row::seq_gate))},
          {"swing", util::finite_or_null(val(v::row::seq_swing))},
          {"latch", val(v::row::seq_latch) > 0.5},
          {"steps", steps_json(vp::steps_of(m))}};
}

// The sequence as a MIDI clip; writes the switches that hand the playing over to the clip.
util::Result<model::Clip> sequence_clip(const model::Project& project, const model::Track& track,
                                        dsp::ParamMap& params, const Json& spec) {
  // Anything but an object, such as a plain true, takes the defaults: root 48, one bar, start 0.
  const Json o = spec.is_object() ? spec : Json::object();
  // Step notes are offsets from this root: with 48, a step note of 7 becomes pitch 55.
  const double root = std::clamp(arg_f64(o, "root").value_or(48), 0.0, 127.0);
  const double bars = std::clamp(arg_f64(o, "bars").value_or(1), 0.25, 64.0);
  double start = 0;
  if (const auto it = o.find("start"); it != o.end()) {
    if (it->is_number()) {
      start = std::max(it->get<double>(), 0.0);
    } else if (it->is_string()) {
      auto t = automation::parse_time(project, it->get<std::string>());
      if (!t) return util::fail(t.error());
      start = t.value();
    }
  }
  // Clamped to 0-6 before it is used as an index into the step length table.
  const int rate = std::clamp(int(std::trunc(v::value(params, v::row::seq_rate))), 0, 6);
  const double step = STEP_BEATS[rate];
  const double gate = v::value(params, v::row::seq_gate);
  const double swing = v::value(params, v::row::seq_swing);
  const auto steps = vp::steps_of(params);
  const tempo::TempoMap map = tempo::map_of(project);
  const double start_beat = map.sec_to_beat(start);
  // The time signature at the start holds for the whole span. Two bars of 4/4 are 8 beats, which
  // at a quarter-beat step makes 32 slots.
  const double span = bars * double(map.sig_at_beat(start_beat).first);
  // The small addition keeps a quotient that rounding left just under a whole number, such as
  // 11.9999999999, from losing its last step.
  const auto count = std::size_t(std::floor(span / step + 1e-9));
  std::vector<model::Note> notes;
  bool glides = false;
  for (const auto& s : steps) glides = glides || s.glide;
  for (std::size_t i = 0; i < count; ++i) {
    // The pattern repeats to fill the span: 8 steps over 16 slots are played twice.
    const auto& s = steps[i % steps.size()];
    // A rest writes no note but keeps its slot, as start times come from i and not from the notes
    // written so far.
    if (!s.on) continue;
    model::Note n;
    // Swing delays every second slot by a share of the step: with step 0.25 and swing 0.2, slot 1
    // starts at 0.30 beats instead of 0.25.
    n.start = double(i) * step + (i % 2 == 1 ? step * swing : 0.0);
    // Tied and gliding steps ignore the gate and run slightly long, so without swing they overlap
    // the next slot: a 0.25 step lasts 0.255 beats, against 0.125 with a gate of 0.5.
    n.length = s.tie || s.glide ? step * 1.02 : step * gate;
    n.pitch = std::uint8_t(std::clamp(std::trunc(root + s.note), 0.0, 127.0));
    n.velocity = s.accent ? 127 : 100;
    notes.push_back(std::move(n));
  }
  // Converted through the tempo map, so the clip's length in seconds takes in tempo changes inside
  // the span.
  const double end = map.beat_to_sec(start_beat + span);
  model::Clip clip = model::Clip::midi("Videz sequence", std::move(notes), start, end - start);
  clip.name = track.name + " sequence";
  // Without this the sequencer would stay on beside the clip made from it. It is written last, so
  // it also overrides an "on": true in the same call.
  params.insert_or_assign(std::string("seq_on"), 0.0);
  // Gliding steps need a glide time to be heard; one that is already set is left alone.
  if (v::value(params, v::row::glide_ms) == 0 && glides) {
    params.insert_or_assign(std::string("glide_ms"), 70.0);
    params.insert_or_assign(std::string("glide_mode"), 1.0);
  }
  return clip;
}

// The seq-only edits: pattern, single steps, transposition.
util::Status sequence_edits(dsp::ParamMap& params, const Json& args) {
  if (const auto it = args.find("pattern"); it != args.end() && it->is_string()) {
    auto steps = vp::parse_pattern(it->get<std::string>());
    if (!steps) return util::fail(steps.error());
    vp::set_pattern(params, steps.value());
    // pattern_command has already written the length, but the pattern came after it; writing it
    // again gives the explicit length the last word.
    if (const auto len = args.find("length"); len != args.end() && len->is_number())
      if (auto s = set_value(params, "seq_length", *len); !s) return s;
  }
  if (const auto it = args.find("steps"); it != args.end() && it->is_array()) {
    for (const Json& e : *it) {
      const auto step = e.is_object() ? arg_f64(e, "step") : std::nullopt;
      // Written as a negated range so that NaN is refused as well.
      if (!step || !(*step >= 1 && *step <= 16)) return util::fail("each step needs step: 1-16");
      // Fractions are cut off: step 2.7 addresses step 2, index 1.
      const std::size_t k = std::size_t(std::trunc(*step)) - 1;
      if (const auto n = e.find("note"); n != e.end()) {
        if (auto s = set_value(params, step_param(k, 0), *n); !s) return s;
        // Giving a note also switches its step on. The rest key is read afterwards, so {"note": 5,
        // "rest": true} stores the note but leaves the step silent.
        params.insert_or_assign(step_param(k, 1), 1.0);
      }
      if (const auto r = e.find("rest"); r != e.end() && r->is_boolean())
        params.insert_or_assign(step_param(k, 1), r->get<bool>() ? 0.0 : 1.0);
      constexpr std::pair<std::string_view, std::size_t> kMarks[] = {{"accent", 3}, {"glide", 4}, {"tie", 2}};
      for (const auto& [key, field] : kMarks)
        if (const auto m = e.find(key); m != e.end())
          if (auto s = set_value(params, step_param(k, field), *m); !s) return s;
    }
  }
  if (const auto t = arg_f64(args, "transpose")) {
    const double shift = std::round(*t);
    // Shifts all 16 stored steps, rests and those beyond the current length included, so they stay
    // in tune if they are brought in later.
    for (std::size_t k = 0; k < 16; ++k) {
      const double note = v::value(params, v::row::step + 5 * k) + shift;
      if (auto s = set_value(params, step_param(k, 0), note); !s) return s;
    }
  }
  return {};
}

}  // namespace

// Serves both commands. Without an editing key it only reads; otherwise it builds the new
// parameters in a copy and installs them at the end of one edit.
CmdResult pattern_command(engine::Engine& engine, const Json& args, bool sequencer) {
  const std::string prefix = sequencer ? "seq_" : "arp_";
  bool editing = false;
  if (args.is_object()) {
    if (sequencer) {
      for (std::string_view k : SEQ_KEYS) editing = editing || args.contains(k);
    } else {
      for (std::string_view k : ARP_KEYS) editing = editing || args.contains(k);
    }
  }
  if (!editing) {
    const auto st = engine.read_state();
    auto found = find_videz(st->project, args);
    if (!found) return util::fail(found.error());
    const model::Plugin* device = found.value().device;
    return sequencer ? seq_json(device->params) : arp_json(device->params);
  }
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto found = find_videz(st.project, args);
    if (!found) return util::fail(found.error());
    const model::Track* track = found.value().track;
    const model::Plugin* device = found.value().device;
    // Changes gather in this copy, so an error in a later argument leaves the device's settings as
    // they were.
    dsp::ParamMap params = device->params;
    for (std::string_view key : SHARED_KEYS) {
      if (sequencer && (key == "mode" || key == "octaves")) continue;
      if (!sequencer && key == "length") continue;
      if (const auto it = args.find(key); it != args.end())
        if (auto s = set_value(params, prefix + std::string(key), *it); !s) return util::fail(s.error());
    }
    // Arpeggiator and sequencer exclude each other: switching one on here switches the other off.
    if (const auto it = args.find("on"); it != args.end() && it->is_boolean() && it->get<bool>())
      params.insert_or_assign(std::string(sequencer ? "arp_on" : "seq_on"), 0.0);
    std::optional<model::Clip> clip;
    if (sequencer) {
      if (auto s = sequence_edits(params, args); !s) return util::fail(s.error());
      // Comes after the edits above, so the clip is made from the new pattern.
      if (const auto it = args.find("to_clip"); it != args.end()) {
        auto made = sequence_clip(st.project, *track, params, *it);
        if (!made) return util::fail(made.error());
        clip = std::move(made.value());
      }
    }
    // The lookup gave read-only pointers, so the track is fetched again by id for writing.
    model::Track* live = st.project.track_mut(track->id);
    if (!live) return util::fail("track vanished");
    Json clip_info;
    if (clip) {
      // Collected before the clip is moved into the track on the next statement.
      clip_info = {
          {"id", clip->id}, {"notes", clip->notes.size()}, {"start", clip->start}, {"length", clip->length}};
      live->clips.push_back(std::move(*clip));
    }
    if (!live->instrument) return util::fail("instrument vanished");
    live->instrument->params = params;
    Json result = sequencer ? seq_json(params) : arp_json(params);
    if (!clip_info.is_null()) result["clip"] = std::move(clip_info);
    return result;
  });
}

}  // namespace commands::videz
