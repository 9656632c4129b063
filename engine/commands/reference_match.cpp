/*
 * Measures the mix, fits master devices toward the reference and measures again. match_mix
 * bypasses the match's own EQ and imager, takes one profile of the mix, fits tone and width from
 * that profile, then sets loudness with both devices active and builds the before/after reply. The
 * steps share the project's master chain, edited under the engine lock, which is released before
 * each measurement. Devices are therefore carried from step to step by id, not by pointer.
 * Loudness has to come last because EQ and width changes shift the level.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/analysis/loudness.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/reference_cmds.h"
#include "engine/dsp/eq/band.h"
#include "engine/dsp/registry.h"
#include "engine/engine/engine.h"
#include "engine/engine/new_device.h"
#include "engine/engine/offline_render.h"
#include "engine/model/project.h"
#include "engine/reference/profile.h"
#include "engine/reference/tone_fit.h"
#include "engine/util/json_number.h"
#include "engine/util/rounding.h"

namespace commands::reference {

using namespace ::reference;

namespace {

using commands::CmdResult;
using commands::Json;

// These names are lookup keys as well as labels: bypassed_device recognises an earlier match by
// type plus name. A device that has been renamed is no longer found, and the next match adds a new
// one.
constexpr const char* k_eq_name = "Reference EQ";
constexpr const char* k_imager_name = "Reference Width";

std::string fixed1(double x) { return fmt::format("{:.1f}", x); }

// Looks the device up afresh in the current chain; returns nullptr when no plugin on the master
// has that id.
model::Plugin* master_plugin(model::Project& p, const std::string& id) {
  for (model::Plugin& d : p.master.chain)
    if (d.id == id) return &d;
  return nullptr;
}

// Handle to a match device. `created` is true only when this run inserted it, and only then may
// the apply steps remove it again; a device from an earlier run is kept and overwritten. The id
// stays empty for an aspect that is switched off.
struct MatchDevice {
  std::string id;
  bool created = false;
};

// The built-in device of `type` named `name` on the master, bypassed so that the next
// measurement hears the mix without the earlier match; made when there is none.
util::Result<MatchDevice> bypassed_device(engine::EngineState& st, const char* type, const char* name) {
  auto& chain = st.project.master.chain;
  for (model::Plugin& d : chain) {
    if (d.kind == model::PluginKind::builtin && d.type == type && d.name == name) {
      d.bypass = true;
      // A device that is found keeps its place in the chain, even if other plugins now stand
      // around it. The first hit wins if several share the name.
      return MatchDevice{d.id, false};
    }
  }
  auto made = engine::builtin_plugin(st, type);
  if (!made) return util::fail(made.error());
  model::Plugin record = std::move(made->record);
  record.name = name;
  record.bypass = true;
  // The id has to be copied out before the record is moved into the chain below.
  MatchDevice out{record.id, true};
  // A limiter at the end of the chain must stay last: match_loudness only corrects the gain of a
  // limiter it finds in chain.back(). With both devices new, the order becomes EQ, imager,
  // limiter.
  const bool before_limiter = !chain.empty() && dsp::builtin_has(chain.back().type, dsp::k_master_limiter);
  chain.insert(before_limiter ? chain.end() - 1 : chain.end(), std::move(record));
  return out;
}

void remove_device(model::Project& p, const std::string& id) {
  std::erase_if(p.master.chain, [&](const model::Plugin& d) { return d.id == id; });
}

// The mono-below frequency that brings the mix's low end toward the reference's.
double mono_below(const Profile& mix, const Profile& ref, double amount) {
  // Only acts when the reference's low end is nearly mono and the mix's is more than 6 dB wider. A
  // reference at -25 dB and a mix at -15 dB qualify; a mix at -20 dB does not. Written as a
  // negated test, so a NaN also ends here with 0, meaning no mono-below.
  if (!(ref.low_side_db < -18.0 && mix.low_side_db > ref.low_side_db + 6.0)) return 0.0;
  double f = 0.0;
  const std::size_t n = std::min({ref.band_hz.size(), ref.spectrum_db.size(), ref.width_db.size()});
  for (std::size_t k = 0; k < n && ref.band_hz[k] <= 300.0f; ++k) {
    // Walks up from the lowest band and stops at the first one that is both audible and wide.
    // Bands at or under -60 dB count as mono whatever their width, since their side level says
    // little.
    if (ref.spectrum_db[k] > -60.0f && ref.width_db[k] > -20.0f) break;
    f = ref.band_hz[k] * 1.122462048309373;
  }
  // If the very first band stops the walk, f is 0 and the clamp raises it to 60 Hz. If the last
  // mono band is 100 Hz, f is about 112.2 Hz.
  const double x = amount * std::clamp(f, 60.0, 300.0);
  // Rounds to 5 Hz steps and turns anything under 30 Hz off. From 112.2 Hz, amount 1 gives 110,
  // amount 0.5 gives 56.1 and so 55, and amount 0.25 gives 28.1 and so 0.
  return x >= 30.0 ? 5.0 * std::round(x / 5.0) : 0.0;
}

// The match's devices on the master, bypassed so that the first measurement hears the mix alone.
struct MatchDevices {
  MatchDevice eq, imager;
};

// Prepares a device only for the aspects being matched. With tone or width off, an earlier match's
// device for it is left as it was and counts as part of the mix. Both edits happen under one lock
// and are followed by a single graph sync.
util::Result<MatchDevices> bypassed_devices(engine::Engine& engine, const MatchInputs& in) {
  MatchDevices out;
  engine::StateGuard st = engine.lock_state();
  if (in.tone) {
    auto d = bypassed_device(*st, "eq", k_eq_name);
    if (!d) return util::fail(d.error());
    out.eq = *d;
  }
  if (in.width) {
    auto d = bypassed_device(*st, "imager", k_imager_name);
    if (!d) return util::fail(d.error());
    out.imager = *d;
  }
  engine::sync_graph(*st, engine.shared());
  return out;
}

// The tone: the bands fitted toward the reference in its EQ, or the EQ made for this match
// removed again when no band is needed.
util::Status apply_tone(engine::EngineState& st, const Profile& mix, const MatchInputs& in,
                        const MatchDevice& eq, Json& applied) {
  const Profile& ref = in.ref_profile;
  const ToneTarget t = tone_target(mix, ref, in.amount, in.max_gain, in.freq_min, in.freq_max);
  const std::vector<FitBand> bands =
      fit_tone(mix.band_hz, t.target_db, t.weight, in.max_bands, in.rate, in.max_gain);
  // Only an EQ made in this run is removed. With no bands and an EQ from an earlier match, the
  // other branch resets it to default parameters, so the old bands do not linger.
  if (bands.empty() && eq.created) {
    remove_device(st.project, eq.id);
    applied["tone"] = {
        {"bands", Json::array()},
        {"note", "tonal balance is already within about half a dB of the target: no EQ added"}};
  } else {
    // Starts from default parameters instead of the device's current ones, so a second match
    // replaces the first and never stacks on it.
    dsp::ParamMap params = dsp::default_params("eq");
    Json written = Json::array();
    for (const FitBand& b : bands) {
      auto slot = dsp::eq::add_band(params, eq_band(b));
      if (!slot) return util::fail(slot.error());
      written.push_back({{"band", *slot},
                         {"freq", util::finite_or_null(b.freq)},
                         {"gain", util::finite_or_null(b.gain)},
                         {"q", util::finite_or_null(b.q)},
                         {"type", std::string(dsp::eq::BandType::names[b.kind])}});
    }
    model::Plugin* device = master_plugin(st.project, eq.id);
    // Nothing reaches the device until every band has found a slot; the bypass is lifted together
    // with the new parameters.
    if (device == nullptr) return util::fail("the reference EQ vanished");
    device->params = std::move(params);
    device->bypass = false;
    applied["tone"] = {
        {"bands", std::move(written)},
        {"edit_with", "fx_set target=master plugin=" + eq.id + " params={ bN_gain, bN_freq, bN_q }"},
        {"name", k_eq_name},
        {"plugin", eq.id},
        {"target", "master"}};
  }
  return {};
}

// The width: the side scaled and the low end made mono in its imager, or the imager made for
// this match removed again when it would change nothing.
util::Status apply_width(engine::EngineState& st, const Profile& mix, const MatchInputs& in,
                         const MatchDevice& imager, Json& applied) {
  const Profile& ref = in.ref_profile;
  const double wm = mix.width_overall_db;
  // The dB gap in side/mid, scaled by amount, becomes a linear side gain. A mix at -12 dB against
  // a reference at -6 dB gives about 2.0 at amount 1 and 1.41 at 0.5. Below -45 dB there is
  // practically no side signal to scale, so the gain stays 1.
  const double g_raw = wm < -45.0 ? 1.0 : std::pow(10.0, (ref.width_overall_db - wm) * in.amount / 20.0);
  const double g = std::round(std::clamp(g_raw, 0.25, 2.0) * 100.0) / 100.0;
  const double below = mono_below(mix, ref, in.amount);
  // A side gain within 2 percent of 1 with no mono-below would do nothing audible. As with the EQ,
  // an imager from an earlier match is not removed but rewritten with these near-neutral values.
  if (std::fabs(g - 1.0) < 0.02 && below == 0.0 && imager.created) {
    remove_device(st.project, imager.id);
    applied["width"] = {{"note", wm < -45.0
                                     ? "the mix has no side content to scale: a widener cannot help, the "
                                       "width has to come from the tracks (double tracks, stereo effects, "
                                       "panning)"
                                     : "width is already at the target: no imager added"}};
  } else {
    model::Plugin* device = master_plugin(st.project, imager.id);
    if (device == nullptr) return util::fail("the reference imager vanished");
    dsp::ParamMap params = dsp::default_params("imager");
    params["width"] = g;
    params["mono_below"] = below;
    device->params = std::move(params);
    device->bypass = false;
    Json w = {{"mono_below", util::finite_or_null(below)},
              {"name", k_imager_name},
              {"plugin", imager.id},
              {"target", "master"},
              {"width", util::finite_or_null(g)}};
    // Tests the gain before clamping. A mix at -20 dB against a reference at -10 dB needs about
    // x3.2, gets x2, and the note reports the shortfall.
    if (g_raw > 2.0) {
      w["note"] = "the reference is wider than the imager can take this mix (it would need side x" +
                  fixed1(g_raw) + "; the imager stops at x2): the rest has to come from the tracks";
    }
    applied["width"] = std::move(w);
  }
  return {};
}

// The loudness: the master brought to the goal, then the limiter's gain corrected by up to
// two measurements. `last` is left holding the latest measurement when nothing changed after it.
util::Status match_loudness(engine::Engine& engine, const MatchInputs& in, const Profile& mix, Json& applied,
                            std::optional<Profile>& last) {
  const Profile& ref = in.ref_profile;
  // Interpolates in LUFS from the mix as first measured, before tone and width were applied: a mix
  // at -18 and a reference at -10 give -14 at amount 0.5.
  const double goal = mix.integrated_lufs + in.amount * (ref.integrated_lufs - mix.integrated_lufs);
  double target = goal;
  if (!(in.range.start <= 0.01 && in.range.end >= in.song_end - 0.01)) {
    // Only the range is measured: aim the whole song so that the range lands on the goal.
    auto whole = commands::render_source(engine, std::nullopt, 0.0, in.song_end, false);
    if (!whole) return util::fail(whole.error());
    const auto rate = static_cast<float>(in.rate);
    const double w = analysis::loudness(whole->left, whole->right, rate).integrated_lufs;
    const std::size_t length = std::min(whole->left.size(), whole->right.size());
    // Turns the range into sample indices within the shorter channel. Negative times are raised to
    // 0 before the cast, because converting a negative double to an unsigned type is undefined. An
    // end at or before the start yields an empty span.
    const auto a =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(in.range.start * in.rate, 0.0)), length);
    const auto b =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(in.range.end * in.rate, 0.0)), length);
    const std::span<const float> l(whole->left), r(whole->right);
    const double s =
        analysis::loudness(l.subspan(a, b > a ? b - a : 0), r.subspan(a, b > a ? b - a : 0), rate)
            .integrated_lufs;
    // Shifts the whole song by what the range still lacks. With the song at -16, the range at -15
    // and a goal of -14, the target is -15. Both levels come from the same render, so their
    // difference is consistent.
    target = w + (goal - s);
  }
  auto matched =
      engine.command("master_match_loudness", Json{{"ceiling_db", in.ceiling_db}, {"target_lufs", target}});
  if (!matched) return util::fail(matched.error());
  Json loud = *matched;
  loud.erase("integrated_lufs");
  loud.erase("note");
  // The reply gives the goal for the measured range under both keys, not the whole-song target
  // handed to the command.
  loud["goal_lufs"] = util::rounded(goal, 2);
  loud["target_lufs"] = util::rounded(goal, 2);
  // Each pass measures without the lock, then takes it to change the gain. Leaving by a break
  // after measuring keeps `last` valid; changing the gain clears it, so match_mix measures once
  // more.
  for (int pass = 0; pass < 2; ++pass) {
    auto now = measure_mix(engine, in.range.start, in.range.end);
    if (!now) return util::fail(now.error());
    last = *now;
    if (std::fabs(goal - now->integrated_lufs) < 0.15) break;
    engine::StateGuard st = engine.lock_state();
    auto& chain = st->project.master.chain;
    if (chain.empty() || !dsp::builtin_has(chain.back().type, dsp::k_master_limiter)) break;
    model::Plugin& limiter = chain.back();
    const auto found = limiter.params.find("gain_db");
    const double current = found != limiter.params.end() ? found->second : 0.0;
    // Adds the remaining error to the present gain: goal -14, measured -15.2 and gain 3 give 4.2
    // dB. The result is held within -12 to 24 dB; once it sits at a limit, the next pass sees no
    // change and stops.
    const double next = std::min(std::max(goal - now->integrated_lufs + current, -12.0), 24.0);
    if (std::fabs(next - current) < 0.02) break;
    limiter.params["gain_db"] = next;
    engine::sync_graph(*st, engine.shared());
    loud["limiter_gain_db"] = util::rounded(next, 2);
    last.reset();
  }
  applied["loudness"] = std::move(loud);
  return {};
}

// What moved, in words, and what the match could not do.
void report(const MatchInputs& in, const Profile& mix, const std::optional<Profile>& last,
            const Distance& before, const Distance& after, Json& moved, Json& notes) {
  const Profile& ref = in.ref_profile;
  if (in.tone) {
    moved.push_back("tone: " + fixed1(before.tone_rms_db) + " → " + fixed1(after.tone_rms_db) +
                    " dB RMS from the reference across the bands (largest band " +
                    fixed1(before.tone_max_db) + " → " + fixed1(after.tone_max_db) + " dB)");
  }
  if (in.loudness) {
    moved.push_back("loudness: " + fixed1(mix.integrated_lufs) + " → " + fixed1(last->integrated_lufs) +
                    " LUFS (reference " + fixed1(ref.integrated_lufs) + "), true peak " +
                    fixed1(last->true_peak_dbtp) + " dBTP");
  }
  if (in.width) {
    std::string line = "width: side/mid " + fixed1(mix.width_overall_db) + " → " +
                       fixed1(last->width_overall_db) + " dB (reference " + fixed1(ref.width_overall_db) +
                       ")";
    moved.push_back(line);
    // The low end is mentioned only when it moved by at least 1 dB, which keeps trivial shifts out
    // of the reply.
    if (std::fabs(last->low_side_db - mix.low_side_db) >= 1.0) {
      moved.push_back("low end: side/mid below 120 Hz " + fixed1(mix.low_side_db) + " → " +
                      fixed1(last->low_side_db) + " dB (reference " + fixed1(ref.low_side_db) + ")");
    }
  }
  if (!in.loudness && last->true_peak_dbtp > 0.0) {
    notes.push_back(
        "true peak is now " + fixed1(last->true_peak_dbtp) +
        " dBTP — over full scale; bring the master down or match loudness too so the limiter catches it");
  }
  // Compares the remaining gap with the one this amount should leave. Starting 8 LU under the
  // reference at amount 0.5, 4 LU should remain; 5 LU remaining is off by 1 and triggers the note.
  if (in.loudness && std::fabs(after.loudness_lu - (1.0 - in.amount) * before.loudness_lu) > 0.7) {
    notes.push_back(
        "could not reach the loudness goal inside the limiter's range — the mix may need level or "
        "compression first");
  }
}

}  // namespace

// Expects the engine lock not to be held, since it takes the lock itself and measures between the
// locked steps. A failing step ends the match with that step's error.
CmdResult match_mix(engine::Engine& engine, const MatchInputs& in) {
  const Profile& ref = in.ref_profile;
  // The match changes only the master between its measurements: the tracks are rendered once
  // per span.
  const engine::MasterFeedScope feeds;
  auto devices = bypassed_devices(engine, in);
  if (!devices) return util::fail(devices.error());
  const MatchDevice eq = devices->eq, imager = devices->imager;

  auto first = measure_mix(engine, in.range.start, in.range.end);
  if (!first) return util::fail(first.error());
  // The baseline for everything that follows: both fits, the loudness goal and the "before"
  // figures.
  const Profile mix = *first;
  const Distance before = distance(mix, ref);
  Json applied = Json::object();

  {
    // The braces end the lock's scope before the loudness step, which runs another command and
    // measures the mix. Tone and width become active together with one sync.
    engine::StateGuard st = engine.lock_state();
    if (in.tone)
      if (util::Status done = apply_tone(*st, mix, in, eq, applied); !done) return util::fail(done.error());
    if (in.width)
      if (util::Status done = apply_width(*st, mix, in, imager, applied); !done)
        return util::fail(done.error());
    engine::sync_graph(*st, engine.shared());
  }

  std::optional<Profile> last;  // the latest measurement, when nothing changed after it
  if (in.loudness)
    if (util::Status done = match_loudness(engine, in, mix, applied, last); !done)
      return util::fail(done.error());
  // Empty when loudness is off or when the final correction moved the limiter. After this block
  // `last` always holds a value, which report relies on when it dereferences it.
  if (!last) {
    auto now = measure_mix(engine, in.range.start, in.range.end);
    if (!now) return util::fail(now.error());
    last = *now;
  }
  const Distance after = distance(*last, ref);
  // Stores the loudness of the finished result, so level matching does not keep using the level
  // from before the match.
  record_mix_measurement(engine, last->integrated_lufs);

  Json moved = Json::array(), notes = Json::array();
  report(in, mix, last, before, after, moved, notes);

  return Json{
      {"after", after.json()},
      {"amount_percent", util::rounded(in.amount * 100.0, 1)},
      {"applied", std::move(applied)},
      {"before", before.json()},
      {"how_to_read",
       "before/after are mix minus reference: tone at equal loudness over 40 Hz–16 kHz, loudness in LU, "
       "width as side/mid in dB above 150 Hz, low end as side/mid below 120 Hz. Running again with another "
       "amount replaces these settings; undo removes the whole match."},
      {"mix_measured", in.range.label + ", " + fixed1(in.range.start) + "s–" + fixed1(in.range.end) + "s"},
      {"moved", std::move(moved)},
      {"notes", std::move(notes)},
      {"reference", {{"id", in.ref_id}, {"measured", in.ref_label}, {"name", in.ref_name}}}};
}

}  // namespace commands::reference
