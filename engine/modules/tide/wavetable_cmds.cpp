// synth_wavetable_make and synth_resample: a new user wavetable (from a generator, harmonic
// lists, a recorded note, or the patch itself) stored in one of the Tide's three user slots
// and, by default, put on an oscillator, as one undo step.

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/pitch.h"
#include "engine/catalog/args.h"
#include "engine/commands/edit.h"
#include "engine/dsp/tide/parameters.h"
#include "engine/dsp/tide/patch_edit.h"
#include "engine/dsp/tide/patch_state.h"
#include "engine/dsp/tide/resample.h"
#include "engine/engine/engine.h"
#include "engine/engine/lookups.h"
#include "engine/model/project.h"
#include "engine/modules/tide/tide_common.h"
#include "engine/util/json_number.h"

namespace commands::tide {

namespace t = dsp::tide;

namespace {

// A whole-number argument: truncated toward zero, negative values 0.
std::optional<std::size_t> whole(const Json& args, std::string_view key) {
  const auto v = arg_f64(args, key);
  if (!v) return std::nullopt;
  // NaN and infinity also give 0, and so does 0.7. The cap comes before the cast because
  // converting a double too large for the integer type is undefined. An absent argument returned
  // earlier, so a caller's value_or() default does not replace an explicit 0.
  return std::isfinite(*v) && *v > 0 ? std::size_t(std::min(*v, 1e9)) : 0;
}

// The "slot" argument (1..3) as an index, none when absent, or the error.
util::Result<std::optional<std::size_t>> slot_arg(const Json& args) {
  const auto v = arg_f64(args, "slot");
  if (!v) return std::optional<std::size_t>{};
  // Written as a negated range so that NaN fails too. The check comes before truncation: 2.9
  // passes and becomes index 1, while 3.5 is refused.
  if (!(*v >= 1 && *v <= 3)) return util::fail("slot is 1, 2 or 3");
  return std::optional<std::size_t>(std::size_t(*v) - 1);
}

// Averages the channels over [from, to). A channel that has ended adds 0 but still counts in the
// divisor: 0.6 and 0.2 give 0.4, and 0.6 beside an ended channel gives 0.3. No channels give
// silence of the requested length.
std::vector<float> mono_mix(const std::vector<std::vector<float>>& channels, std::size_t from,
                            std::size_t to) {
  std::vector<float> out(to > from ? to - from : 0);
  if (channels.empty()) return out;
  for (std::size_t i = from; i < to; ++i) {
    float sum = 0;
    for (const auto& c : channels) sum += i < c.size() ? c[i] : 0.0f;
    out[i - from] = sum / float(channels.size());
  }
  return out;
}

std::string clip_name(const model::Project& project, std::string_view id) {
  const auto clip = engine::clip_by_id(project, id);
  return clip.ok() ? clip.value()->name : "Resynth";
}

// Slots are indices from 0 inside the code and numbers from 1 in results, so index 0 is reported
// as slot 1 and "User 1".
Json slot_result(std::size_t slot, const t::recipes::UserTable& table) {
  return {{"slot", slot + 1},
          {"table", "User " + std::to_string(slot + 1)},
          {"name", table.name},
          {"frames", table.frames}};
}

}  // namespace

// Builds the table before edit() is entered, so a failed generator or analysis never starts a
// write. A clip takes precedence when other sources are given as well.
CmdResult synth_wavetable_make(engine::Engine& engine, const Json& args) {
  std::optional<t::recipes::UserTable> table;
  if (const auto clip = arg_str(args, "clip")) {
    // Held through this branch because the clip's audio and name are looked up in it, and released
    // at the closing brace, before edit() begins.
    const auto st = engine.read_state();
    auto audio = engine::clip_audio(*st, *clip);
    if (!audio.ok()) return util::fail(audio.error());
    const auto& ch = audio.value().channels;
    const std::vector<float> mono = mono_mix(ch, 0, ch.empty() ? 0 : ch[0].size());
    const auto rate = float(st->sample_rate);
    const analysis::PitchTrack track = analysis::pitch_track(mono, rate);
    auto spectra = t::recipes::resynth_spectra_harm(mono, track.hz, track.hop,
                                                    whole(args, "frames").value_or(32), 256, rate);
    if (!spectra.ok()) return util::fail(spectra.error());
    table = t::recipes::UserTable::from_spectra_harm(
        arg_str(args, "name").value_or(clip_name(st->project, *clip)), "resynthesised from audio",
        spectra.value(), 256);
  } else {
    auto made = t::patch::make_table(args);
    if (!made.ok()) return util::fail(made.error());
    table = std::move(made.value());
  }
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    auto track = find_track(st, args);
    if (!track.ok()) return util::fail(track.error());
    model::Track& tr = *track.value();
    if (!as_tide(tr.instrument)) return util::fail(no_tide(tr));
    model::Plugin& device = *tr.instrument;
    t::patch::State state = t::patch::State::parse(view(device.state));
    // Needed before the search for an empty slot and before the indexed write, both of which count
    // on the slots being present.
    state.three_slots();
    const auto chosen = slot_arg(args);
    if (!chosen.ok()) return util::fail(chosen.error());
    std::size_t slot = 0;
    if (chosen.value()) {
      slot = *chosen.value();
    } else {
      // With slot 1 filled and the others empty this gives index 1, reported as slot 2. When all
      // are taken it falls back to index 0 and overwrites that table.
      const auto empty = std::find_if(state.user.begin(), state.user.end(), [](const auto& s) { return !s; });
      slot = empty == state.user.end() ? 0 : std::size_t(empty - state.user.begin());
    }
    Json result = slot_result(slot, *table);
    state.user[slot] = *table;
    device.state = state.encode();
    const std::size_t osc = whole(args, "osc").value_or(1);
    // Any other number, 0 included, stores the table without touching an oscillator.
    if (osc >= 1 && osc <= 3) {
      const std::string o = "osc" + std::to_string(osc);
      // Slot indices 0, 1 and 2 become the table values 160, 161 and 162. The oscillator is
      // switched on as well, so the new table is heard even if it was off.
      if (auto m = t::merge(device.params, {{o + "_table", double(159 + slot + 1)}, {o + "_on", 1.0}});
          !m.ok())
        return util::fail(m.error());
    }
    return result;
  });
}

CmdResult store_resample(engine::Engine& engine, const StoredResample& r) {
  return edit(engine, [&](engine::EngineState& st) -> CmdResult {
    // The track was found before the recording; failing now means it went away meanwhile.
    auto track = find_track(st, r.args);
    if (!track.ok()) return util::fail("track vanished");
    model::Track& tr = *track.value();
    if (!as_tide(tr.instrument)) return util::fail("the Tide synth was removed");
    model::Plugin& device = *tr.instrument;
    // Parsed from the device as it is now, not from the copy taken before recording. Only the
    // chosen slot and the listed parameters are replaced, so other edits made meanwhile survive.
    t::patch::State state = t::patch::State::parse(view(device.state));
    state.three_slots();
    state.user[r.slot] = r.table;
    device.state = state.encode();
    if (auto m = t::merge(device.params, r.changes); !m.ok()) return util::fail(m.error());
    Json result = slot_result(r.slot, r.table);
    result["osc"] = r.osc;
    result["clean"] = r.clean;
    result["note"] = r.note;
    result["seconds"] = util::finite_or_null(r.seconds);
    // at() throws when the key is missing, so whoever fills StoredResample must put "level_db"
    // into the changes.
    result["level_db"] = util::finite_or_null(r.changes.at("level_db"));
    return result;
  });
}

CmdResult synth_resample(engine::Engine& engine, const Json& args) {
  dsp::ParamMap params;
  std::optional<std::string> state_text;
  t::resample::RenderSpec spec;
  std::string track_name;
  {
    // Everything the recording needs is copied in this block, because the track and device
    // pointers are no longer valid once `st` is released.
    const auto st = engine.read_state();
    auto track = find_track(*st, args);
    if (!track.ok()) return util::fail(track.error());
    const model::Track& tr = *track.value();
    const model::Plugin* tide = track_tide(tr);
    if (tide == nullptr) return util::fail(no_tide(tr));
    params = tide->params;
    state_text = tide->state;
    spec.tempo = st->project.bpm;
    spec.sample_rate = float(st->sample_rate);
    track_name = tr.name;
  }
  // The recordings below run without the engine lock.
  const std::size_t osc = std::clamp<std::size_t>(whole(args, "osc").value_or(1), 1, 3);
  const auto chosen = slot_arg(args);
  if (!chosen.ok()) return util::fail(chosen.error());
  const std::size_t slot =
      chosen.value() ? *chosen.value() : t::resample::pick_slot(params, view(state_text), osc);
  // Clamped as a double before the narrowing cast, so the value fits: 200 becomes 96 and 60.7
  // becomes 60.
  spec.note = std::uint8_t(std::clamp(arg_f64(args, "note").value_or(36), 12.0, 96.0));
  const double seconds = std::clamp(arg_f64(args, "seconds").value_or(2), 0.25, 8.0);
  spec.seconds = float(seconds);
  spec.frames = std::clamp<std::size_t>(whole(args, "frames").value_or(32), 1, 32);
  const std::string name = arg_str(args, "name").value_or(track_name + " resample");
  auto table = t::resample::resample(params, view(state_text), spec, name);
  if (!table.ok()) return util::fail(table.error());
  const bool clean = arg_bool(args, "clean").value_or(false);
  dsp::ParamMap changes = t::resample::apply(params, osc, slot, clean);
  // Assembles the patch as it would be after the change, only to measure its level. `params` stays
  // untouched because the comparison below needs the old sound too.
  t::patch::State next = t::patch::State::parse(view(state_text));
  next.three_slots();
  next.user[slot] = table.value();
  dsp::ParamMap next_params = params;
  if (auto m = t::merge(next_params, changes); !m.ok()) return util::fail(m.error());
  const auto next_text = next.encode();
  const double level =
      t::resample::matched_level(params, view(state_text), next_params, view(next_text), spec);
  // Set after measuring, so it overrides any level among the changes. Rounded to a tenth: -7.4632
  // becomes -7.5.
  changes["level_db"] = std::round(level * 10) / 10;
  // The temporary holds `args` by reference, which is fine because it lives until store_resample
  // returns. The table can be moved here since the trial patch took its own copy.
  return store_resample(engine, {std::move(table.value()), args, slot, spec.frames, osc, clean, spec.note,
                                 seconds, std::move(changes)});
}

}  // namespace commands::tide
