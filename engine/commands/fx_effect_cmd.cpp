/*
 * Renders the target with one device working and again with it bypassed, and reports the
 * difference in dB. measure finds the device under a read lock, then has set_bypass flip the flag,
 * which takes the state lock anew for each flip, so none of the locks taken here is held while
 * analyze_source renders. Both renders become series of window powers; changes compares them on
 * the playing windows, series_level gives the overall levels, and band_levels turns the analyzer's
 * shares into levels that can be subtracted. command_list describes the command and binds it to
 * measure.
 */
#include "engine/commands/fx_effect_cmd.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numeric>
#include <utility>

#include "engine/analysis/analyze.h"
#include "engine/catalog/args.h"
#include "engine/catalog/command_spec.h"
#include "engine/catalog/normalize.h"
#include "engine/commands/analysis_source.h"
#include "engine/commands/track_ref.h"
#include "engine/engine/engine.h"
#include "engine/model/project.h"
#include "engine/util/json_number.h"

namespace fx_effect_cmd {

namespace {

using commands::CmdResult;
using commands::Json;

// Averages the powers first and takes the logarithm once, so loud windows weigh as they do in the
// energy of the whole render. The 1e-12 floor keeps log10 finite: an empty or silent series gives
// -120 dB.
double series_level(std::span<const double> s) {
  const double mean =
      s.empty() ? 0.0 : std::accumulate(s.begin(), s.end(), 0.0) / static_cast<double>(s.size());
  return 10.0 * std::log10(std::max(mean, 1e-12));
}

// Looks through each track's instrument, MIDI effect and chain, then the master chain, and returns
// the first match or null. The pointer leads into the project, so it holds only while the caller
// keeps the lock and the chains are not changed.
const model::Plugin* device_by_id(const model::Project& p, std::string_view id) {
  for (const model::Track& t : p.tracks) {
    if (t.instrument && t.instrument->id == id) return &*t.instrument;
    if (t.midi_fx && t.midi_fx->id == id) return &*t.midi_fx;
    for (const model::Plugin& d : t.chain)
      if (d.id == id) return &d;
  }
  for (const model::Plugin& d : p.master.chain)
    if (d.id == id) return &d;
  return nullptr;
}

// Reuses the const search; dropping const from its result is allowed because p itself is not const
// here.
model::Plugin* device_by_id(model::Project& p, std::string_view id) {
  return const_cast<model::Plugin*>(device_by_id(std::as_const(p), id));
}

// Stores the flag and republishes the plan; the previous flag, or an error when the device
// is gone.
util::Result<bool> set_bypass(engine::Engine& engine, const std::string& id, bool bypass) {
  // The lookup, the store and the graph sync share one lock. The device is searched by id at each
  // call because a pointer from an earlier lock could dangle once chains have been edited in
  // between.
  engine::StateGuard st = engine.lock_state();
  model::Plugin* d = device_by_id(st->project, id);
  if (d == nullptr) return util::fail("no device with id '" + id + "'");
  const bool was = d->bypass;
  d->bypass = bypass;
  engine::sync_graph(*st, engine.shared());
  return was;
}

// Band name and level (share plus the render's level), in name order.
std::vector<std::pair<std::string, double>> band_levels(const Json& report, double level) {
  std::vector<std::pair<std::string, double>> out;
  const auto spectrum = report.find("spectrum");
  if (spectrum == report.end() || !spectrum->is_object()) return out;
  const auto shares = spectrum->find("band_share_db");
  if (shares == spectrum->end() || !shares->is_object()) return out;
  // A share in dB plus the render's level in dB is the band's own level: a share of -6 in a render
  // at -20 gives -26. Values that are not numbers are passed over, and a report without the table
  // gives an empty list.
  for (const auto& [name, value] : shares->items())
    if (value.is_number()) out.emplace_back(name, value.get<double>() + level);
  return out;
}

// Cuts a band name before its second underscore: "a_b_c" becomes "a_b", "a_b" stays as it is, and
// a name with no underscore gets one at the end, "a" becoming "a_".
std::string band_key(const std::string& name) {
  const auto first = name.find('_');
  if (first == std::string::npos) return name + "_";
  const auto second = name.find('_', first + 1);
  return second == std::string::npos ? name : name.substr(0, second);
}

}  // namespace

std::vector<double> window_powers(std::span<const float> left, std::span<const float> right,
                                  float sample_rate) {
  // At 44100 Hz a window is 4410 frames. The minimum of 1 keeps the divisions below from dividing
  // by zero at very low rates.
  const auto window = std::max<std::size_t>(1, static_cast<std::size_t>(sample_rate * 0.1f));
  // Rounds up so that a partial window at the end counts: 10000 frames at 4410 per window make 3
  // windows. The shorter channel sets the count.
  const std::size_t count =
      std::min((left.size() + window - 1) / window, (right.size() + window - 1) / window);
  std::vector<double> out(count);
  for (std::size_t w = 0; w < count; ++w) {
    const std::size_t from = w * window;
    const std::size_t to = std::min({from + window, left.size(), right.size()});
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
      const double l = left[i], r = right[i];
      sum += l * l + r * r;
    }
    // Divides by the frames really summed, times two channels, so a short last window is not read
    // as quieter than it is.
    out[w] = to > from ? sum / (2.0 * static_cast<double>(to - from)) : 0.0;
  }
  return out;
}

// Both series must describe the same stretch with the same windows, since index i in one is
// compared with index i in the other. Windows are chosen and ranked by `before` alone, so a device
// that mutes or lifts a passage cannot change which windows are measured.
std::optional<Changes> changes(std::span<const double> before, std::span<const double> after) {
  const std::size_t m = std::min(before.size(), after.size());
  double top = 0.0;
  for (std::size_t i = 0; i < m; ++i) top = std::max(top, before[i]);
  std::vector<std::size_t> playing;
  // A window plays when it is above -80 dB and less than 40 dB below the loudest one. With a top
  // power of 0.01 (-20 dB) the cutoff is 1e-6 (-60 dB), so pauses and faint tails do not fill the
  // quiet tenth.
  for (std::size_t i = 0; i < m; ++i)
    if (before[i] > 1e-8 && before[i] > top * 1e-4) playing.push_back(i);
  if (playing.size() < 10) return std::nullopt;
  std::stable_sort(playing.begin(), playing.end(),
                   [&](std::size_t a, std::size_t b) { return before[a] < before[b]; });
  // A tenth, rounded down: 25 playing windows give 2 at each end.
  const std::size_t k = std::max<std::size_t>(playing.size() / 10, 1);
  // Compares mean powers, not the mean of per-window dB changes. A mean falling from 0.01 to
  // 0.0025 gives about -6 dB; the floor limits a fully muted set to -120 dB minus its former
  // level.
  const auto change = [&](std::span<const std::size_t> set) {
    double a = 0.0, b = 0.0;
    for (std::size_t i : set) {
      a += after[i];
      b += before[i];
    }
    const auto n = static_cast<double>(set.size());
    return 10.0 * std::log10(std::max(a / n, 1e-12)) - 10.0 * std::log10(std::max(b / n, 1e-12));
  };
  const std::span<const std::size_t> all(playing);
  // The indices are in ascending order of power, so the last k are the loudest and the first k the
  // quietest.
  return Changes{change(all), change(all.last(k)), change(all.first(k))};
}

CmdResult measure(engine::Engine& engine, const Json& args) {
  const auto target = commands::arg_str(args, "target");
  if (!target) return util::fail("target is required");
  const auto id_arg = commands::arg_str(args, "id");
  if (!id_arg) return util::fail("id is required: the device's id");
  const auto start = commands::arg_f64(args, "start"), end = commands::arg_f64(args, "end");

  std::string id;
  // A resolved track is rendered by its id, so that a track named "Mix" is not read as the
  // whole mix.
  std::string source = *target;
  {
    // The read lock covers only the lookup. What is needed later is copied into id and source, and
    // the lock must end with this block because set_bypass takes the state lock itself.
    const engine::ReadGuard st = engine.read_state();
    const model::Project& p = st->project;
    std::optional<std::string> track;
    if (*target != "master") {
      if (auto found = commands::resolve_track(p, *target)) track = *found;
    }
    if (track) source = *track;
    // An exact id is tried first, across the whole project. Otherwise the text is compared with
    // device types on the target's own chain, and the first in chain order is taken.
    if (const model::Plugin* d = device_by_id(p, *id_arg)) {
      id = d->id;
    } else {
      const std::vector<model::Plugin>* chain = nullptr;
      if (*target == "master") {
        chain = &p.master.chain;
      } else if (track) {
        chain = &p.track(*track)->chain;
      }
      if (chain != nullptr) {
        for (const model::Plugin& d : *chain) {
          if (d.type == *id_arg) {
            id = d.id;
            break;
          }
        }
      }
    }
    if (id.empty()) return util::fail("no device with id or type '" + *id_arg + "' on " + *target);
  }

  // The order matters: working, render, bypassed, render, then the former flag. Render errors are
  // looked at only after the flag has been put back, so a failed render does not leave the device
  // switched.
  auto was = set_bypass(engine, id, false);
  if (!was) return util::fail(was.error());
  auto with = commands::analyze_source(engine, source, start, end, true);
  (void)set_bypass(engine, id, true);
  auto without = commands::analyze_source(engine, source, start, end, true);
  (void)set_bypass(engine, id, *was);
  if (!with) return util::fail(with.error());
  if (!without) return util::fail(without.error());

  const float rate = with->sample_rate;
  // `after` is the render with the device and `before` the one without it, although the one with
  // it was made first.
  const std::vector<double> after = window_powers(with->left, with->right, rate);
  const std::vector<double> before = window_powers(without->left, without->right, rate);
  const auto moved = changes(before, after);
  if (!moved) return util::fail("that track is silent there: nothing to measure");

  // Peaks are amplitudes, hence 20 times the logarithm where the powers above use 10. The floor of
  // 1e-9 makes silence -180 dB.
  const auto peak_db = [](const commands::AnalysisSource& s) {
    float peak = 0.0f;
    for (float x : s.left) peak = std::max(peak, std::fabs(x));
    for (float x : s.right) peak = std::max(peak, std::fabs(x));
    return 20.0 * std::log10(std::max(static_cast<double>(peak), 1e-9));
  };
  const double peak_with = peak_db(*with), peak_without = peak_db(*without);
  const double level_with = series_level(after), level_without = series_level(before);

  Json bands = Json::object();
  // Shares alone would hide a plain gain change: a 6 dB cut leaves them equal. Adding each
  // render's own level makes each band show -6.
  const auto list_without =
      band_levels(analysis::analyze(without->left, without->right, rate), level_without);
  const auto list_with = band_levels(analysis::analyze(with->left, with->right, rate), level_with);
  if (!list_without.empty() && !list_with.empty()) {
    // Bands are paired by position, which relies on both reports listing the same bands in the
    // same order.
    for (std::size_t j = 0; j < std::min(list_without.size(), list_with.size()); ++j) {
      // Bands 45 dB or more below the bypassed render's level are left out, since a change in near
      // silence would look large and mean little. The negated test also drops a NaN.
      if (!(list_without[j].second > level_without - 45.0)) continue;
      bands[band_key(list_without[j].first)] = util::rounded(list_with[j].second - list_without[j].second, 1);
    }
  }

  // Crest is peak minus level: a peak of -6 over a level of -20 gives 14. Differences are taken
  // before rounding, so loud_vs_quiet_db can be 0.1 off the two printed values: -3.04 and 1.04
  // print as -3.0 and 1.0 but differ by -4.1.
  return Json{
      {"band_change_db", std::move(bands)},
      {"crest_db",
       {{"with", util::rounded(peak_with - level_with, 1)},
        {"without", util::rounded(peak_without - level_without, 1)}}},
      {"id", id},
      {"level_change_db", util::rounded(moved->overall, 1)},
      {"loud_change_db", util::rounded(moved->loud, 1)},
      {"loud_vs_quiet_db", util::rounded(moved->loud - moved->quiet, 1)},
      {"peak_db", {{"with", util::rounded(peak_with, 1)}, {"without", util::rounded(peak_without, 1)}}},
      {"quiet_change_db", util::rounded(moved->quiet, 1)},
      {"target", *target},
      {"was_bypassed", *was}};
}

::commands::CommandList command_list() {
  commands::CmdSpec s;
  s.name = "fx_effect";
  s.description =
      "Measure what one device is doing to its track by rendering with and without it. Returns the change in "
      "dB overall (level_change_db), on the loudest tenth of the audio (loud_change_db: for a compressor, "
      "gate or limiter this is its gain reduction, makeup included), on the quietest playing tenth "
      "(quiet_change_db), loud_vs_quiet_db (loud minus quiet: a compressor's gain reduction with its makeup "
      "gain taken out; positive for a gate or expander), the peak and crest before and after, and "
      "band_change_db: how many dB each frequency band moved (this is where an EQ, de-esser or saturator "
      "shows: a de-esser only moves the top bands, so its overall change is small). Use it after setting a "
      "compressor to see how many dB it really takes off: 2-6 on a vocal or bass is normal, more than 8 is "
      "squashing. Works for any device on a track, bus or the master.";
  s.schema =
      Json{{"type", "object"},
           {"properties",
            {{"target", ::commands::schema_prop("string", "Track or bus (id or name), or \"master\"")},
             {"id", ::commands::schema_prop("string",
                                            "The device's id (from fx_add or project_get), or its type "
                                            "(\"compressor\") for the first one of that type on the target")},
             {"start", ::commands::schema_prop("number", "Seconds: only this stretch")},
             {"end", ::commands::schema_prop("number", "Seconds")}}},
           {"required", {"target", "id"}},
           {"additionalProperties", false}};
  s.read_only = true;
  return {
      {.spec = std::move(s), .handler = &::commands::call<&measure>, .rewrite = &::commands::effect_keys}};
}

}  // namespace fx_effect_cmd
