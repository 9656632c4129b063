/*
 * Turns a lane key on a target into a ParamDesc, lists what can be automated, and converts values
 * to display text and to the 0..1 scale. describe finds the track and passes it to describe_on,
 * which handles mixer keys first and then looks for the device named in an "fx:" key. targets_opt
 * goes through describe for mixer and send entries, but reads built-in device rows directly. A
 * descriptor holds copies, so its value does not follow later edits.
 */
#include "engine/automation/param_desc.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/automation/lanes.h"
#include "engine/dsp/registry.h"
#include "engine/model/project.h"

namespace automation {

namespace {

// Units whose values are whole steps; spec_desc marks such parameters as stepped, which makes
// clamp and from_norm round.
bool stepped_unit(std::string_view unit) noexcept {
  return unit == "bool" || unit == "enum" || unit == "band";
}

// Fixed-point text of `x` with `decimals` digits; fmt rounds the exact binary value, ties to even.
std::string fixed(double x, int decimals) { return fmt::format("{:.{}f}", x, decimals); }

// The devices of `track`, or of the master for "master" (`track` null), in listing order.
std::vector<const model::Plugin*> devices_on(const model::Project& project, const model::Track* track,
                                             std::string_view target) {
  // The pointers refer into the project and last only while its devices stay in place.
  std::vector<const model::Plugin*> out;
  if (track != nullptr) {
    if (track->instrument) out.push_back(&*track->instrument);
    for (const auto& d : track->chain) out.push_back(&d);
  } else if (target == "master") {
    for (const auto& d : project.master.chain) out.push_back(&d);
  }
  return out;
}

}  // namespace

double round_half_away(double x) noexcept { return std::round(x); }

double ParamDesc::clamp(double x) const noexcept {
  double v = std::clamp(x, min, max);
  if (stepped) v = round_half_away(v);
  return v;
}

double ParamDesc::to_norm(double x) const noexcept {
  // An empty range would divide by zero in both the linear and the logarithmic form.
  if (min == max) return 0;
  const double c = std::clamp(x, min, max);
  const double base = (c - min) / (max - min);
  // The curve gives the top of a fader more room: on -60..12 dB, 0 dB has base 60 / 72 = 0.833 and
  // lands at about 0.62.
  if (unit == "dB" && min <= -60) return std::pow(base, 2.6);
  // Equal ratios take equal distances: on 20..20000 Hz, 200 Hz lands at 1/3.
  if (unit == "Hz" && min > 0) return std::log(c / min) / std::log(max / min);
  return base;
}

double ParamDesc::from_norm(double n) const noexcept {
  n = std::clamp(n, 0.0, 1.0);
  double v;
  if (unit == "dB" && min <= -60 && min < max) {
    // The exponent is 1 / 2.6, undoing to_norm, so 0.6225 on -60..12 dB comes back as about 0 dB.
    v = min + std::pow(n, 0.3846153846153846) * (max - min);
  } else if (unit == "Hz" && min > 0) {
    v = min * std::pow(max / min, n);
  } else {
    v = min + n * (max - min);
  }
  return stepped ? round_half_away(v) : v;
}

std::string ParamDesc::format(double x) const {
  // Pan has an empty unit and mute has unit "bool", so both keys are tested before the unit rules.
  // Pan -0.25 reads "L25", and a value that rounds to zero hundredths reads "C".
  if (key == "pan") {
    const double a = round_half_away(x * 100.0);
    if (a == 0) return "C";
    return a < 0 ? fmt::format("L{}", static_cast<long long>(-a))
                 : fmt::format("R{}", static_cast<long long>(a));
  }
  if (key == "mute") return x >= 0.5 ? "Muted" : "On";
  if (unit.empty()) {
    if (min == 0 && max == 1) return fixed(x * 100.0, 0) + " %";
    return fixed(x, 2);
  }
  if (unit == "dB") {
    // The negated comparison also sends NaN here, along with levels within 1e-6 of the bottom.
    if (min <= -60 && !(x > min + 1e-6)) return "-∞ dB";
    return (x > 0 ? "+" : "") + fixed(x, 1) + " dB";
  }
  if (unit == "Hz") return x >= 1000 ? fixed(x / 1000.0, 2) + " kHz" : fixed(x, 0) + " Hz";
  if (unit == "ms") return x >= 1000 ? fixed(x / 1000.0, 2) + " s" : fixed(x, 1) + " ms";
  if (unit == ":1") return fixed(x, 1) + ":1";
  if (unit == "bool") return x >= 0.5 ? "On" : "Off";
  if (unit == "enum" || unit == "band") return fixed(x, 0);
  return fixed(x, 2) + " " + unit;
}

std::vector<const model::Plugin*> devices_of(const model::Project& project, std::string_view target,
                                             const TrackFinder* finder) {
  return devices_on(project, target == "master" ? nullptr : track_of(project, target, finder), target);
}

ParamDesc spec_desc(const model::Plugin& device, const dsp::ParamSpec& spec) {
  ParamDesc d;
  d.key = fx_key(device.id, spec.name);
  d.name = std::string(spec.name);
  d.device = device.name;
  d.unit = std::string(spec.unit);
  d.min = spec.min;
  d.max = spec.max;
  const auto it = device.params.find(spec.name);
  // A parameter missing from the stored map is shown at its default.
  d.value = it != device.params.end() ? it->second : spec.default_value;
  d.stepped = stepped_unit(spec.unit);
  return d;
}

ParamDesc mixer_desc(std::string key, std::string name, std::string device, std::string unit, double min,
                     double max, double value, bool stepped) {
  ParamDesc d;
  d.key = std::move(key);
  d.name = std::move(name);
  d.device = std::move(device);
  d.unit = std::move(unit);
  d.min = min;
  d.max = max;
  d.value = value;
  d.stepped = stepped;
  return d;
}

std::optional<ParamDesc> describe(const model::Project& project, std::string_view target,
                                  std::string_view key, const TrackFinder* finder) {
  return describe_on(project, target == "master" ? nullptr : track_of(project, target, finder), target, key,
                     finder);
}

std::optional<ParamDesc> describe_on(const model::Project& project, const model::Track* track,
                                     std::string_view target, std::string_view key,
                                     const TrackFinder* finder) {
  if (key == "volume") {
    if (target == "master") {
      return mixer_desc("volume", "Volume", "Master", "dB", -60, 6, project.master.volume_db, false);
    }
    // The master was answered above, so null here means the target names nothing.
    if (track == nullptr) return std::nullopt;
    return mixer_desc("volume", "Volume", "Track", "dB", -60, 12, track->volume_db, false);
  }
  if (key == "pan") {
    if (track == nullptr) return std::nullopt;
    return mixer_desc("pan", "Pan", "Track", "", -1, 1, track->pan, false);
  }
  if (key == "mute") {
    if (track == nullptr) return std::nullopt;
    return mixer_desc("mute", "Mute", "Track", "bool", 0, 1, track->mute ? 1 : 0, true);
  }
  if (key.starts_with("send:")) {
    if (track == nullptr) return std::nullopt;
    const std::string bus(key.substr(5));
    const model::Track* bus_track = track_of(project, bus, finder);
    // A send that does not exist yet is still described, at the -60 dB floor; otherwise the first
    // send to the bus gives the level.
    double level = -60;
    for (const auto& s : track->sends) {
      if (s.bus == bus) {
        level = s.level_db;
        break;
      }
    }
    return mixer_desc(std::string(key), "Send to " + (bus_track ? bus_track->name : bus), "Sends", "dB", -60,
                      12, level, false);
  }
  const auto split = split_fx(key);
  if (!split) return std::nullopt;
  for (const model::Plugin* device : devices_on(project, track, target)) {
    if (device->id != split->first) continue;
    if (device->kind == model::PluginKind::external) {
      // An external plugin's parameters are not looked up in a table, so any name is accepted with
      // a 0..1 range and value 0; the index comes from the lane, if one exists.
      ParamDesc d =
          mixer_desc(std::string(key), std::string(split->second), device->name, "", 0, 1, 0, false);
      const Automation* a = track != nullptr ? &track->automation : of(project, target);
      if (a != nullptr) {
        if (const Lane* l = lane(*a, key)) d.index = l->index;
      }
      return d;
    }
    const dsp::BuiltinInfo* info = dsp::builtin_info(device->type);
    if (info == nullptr) return std::nullopt;
    const auto rows = info->params;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].name != split->second) continue;
      // A row that cannot be automated counts as absent, so prune also drops a lane on it.
      if (!dsp::automatable(*info, i)) return std::nullopt;
      return spec_desc(*device, rows[i]);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<ParamDesc> targets_opt(const model::Project& project, std::string_view target, bool all) {
  std::vector<ParamDesc> out;
  // describe returns none for pan and mute on the master, leaving just its volume.
  for (std::string_view key : {"volume", "pan", "mute"}) {
    if (auto d = describe(project, target, key)) out.push_back(std::move(*d));
  }
  if (const model::Track* t = target == "master" ? nullptr : track_of(project, target)) {
    for (const auto& s : t->sends) {
      if (auto d = describe(project, target, "send:" + s.bus)) out.push_back(std::move(*d));
    }
  }
  for (const model::Plugin* device : devices_of(project, target)) {
    // External plugins are not listed; describe still answers for their keys.
    if (device->kind == model::PluginKind::external) continue;
    const dsp::BuiltinInfo* info = dsp::builtin_info(device->type);
    if (info == nullptr) continue;
    const auto rows = info->params;
    // A type that supplies automation_rows picks its rows from the device's current parameters;
    // the bound check discards an index outside the table.
    if (info->automation_rows != nullptr) {
      for (const std::size_t i : info->automation_rows(device->params, all))
        if (i < rows.size()) out.push_back(spec_desc(*device, rows[i]));
    } else {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (dsp::automatable(*info, i)) out.push_back(spec_desc(*device, rows[i]));
      }
    }
  }
  return out;
}

}  // namespace automation
