/*
 * Turns the automation lanes of a track or of the master into the compiled form the graph plays:
 * times in whole samples, values clamped to each parameter's range, curve factors worked out
 * beforehand. for_track and for_master first leave when no lane plays, then compile the mixer
 * lanes and, through for_device, the lanes of each live device. Each device also gets an offset in
 * samples, taken from the plan's delay figures, so the compiled plan must already hold its
 * latencies. A null result means that nothing is automated.
 */
#include "engine/engine/automation_compile.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/automation/lanes.h"
#include "engine/automation/points.h"
#include "engine/dsp/processor.h"
#include "engine/dsp/registry.h"
#include "engine/graph/plan.h"
#include "engine/model/project.h"
#include "engine/pdc/layout.h"

namespace engine::automation_rt {

namespace {

// Whole samples, so two points closer than a sample can land on the same one; compile_points
// allows for that.
double to_sample(double seconds, double rate) {
  if (!(seconds > 0)) return 0;  // negative and NaN
  return std::round(seconds * rate);
}

// Points must come in time order. Each one carries the inverse length of the segment up to its
// successor: points at 0 s and 0.5 s at 48000 Hz give the first an inv_len of 1/24000.
std::vector<graph::automation_rt::CPt> compile_points(const std::vector<automation::Point>& src, double rate,
                                                      double lo, double hi) {
  std::vector<graph::automation_rt::CPt> out;
  out.reserve(src.size());
  for (std::size_t i = 0; i < src.size(); ++i) {
    const automation::Point& p = src[i];
    graph::automation_rt::CPt c;
    c.t = to_sample(p.t, rate);
    const double next = i + 1 < src.size() ? to_sample(src[i + 1].t, rate) : c.t;
    c.inv_len = next > c.t ? 1.0 / (next - c.t) : 0.0;
    c.v = static_cast<float>(std::clamp(p.v, lo, hi));
    // A bend near zero leaves k and k_norm at their defaults, since expm1(0) is 0 and the division
    // would give infinity. A bend of 0.5 gives k = 3 and k_norm = 1/(e^3 - 1), about 0.052.
    if (std::abs(p.bend) >= 0.001) {
      c.k = static_cast<float>(std::clamp(p.bend, -1.0, 1.0) * 6.0);
      c.k_norm = static_cast<float>(1.0 / std::expm1(static_cast<double>(c.k)));
    }
    // The last point, and one whose successor falls on the same sample, has no segment to
    // interpolate over, so it holds whatever its curve.
    c.hold = p.curve == automation::Curve::hold || !(next > c.t);
    out.push_back(c);
  }
  return out;
}

bool plays(const automation::Lane& l) { return l.read && !l.points.empty(); }

bool stepped_unit(std::string_view unit) { return unit == "bool" || unit == "enum" || unit == "band"; }

// Inverse of 1.33 ms in samples: at 48000 Hz that is 1/63.84, about 0.0157. The floor of one
// sample keeps the result at 1 or below.
float slew_of(double rate) { return 1.0f / std::max(0.00133f * static_cast<float>(rate), 1.0f); }

// Offsets of the inserts: each insert sees the audio delayed by the devices before it.
std::vector<double> insert_offsets(std::span<const pdc::DevicePdc> entries, double base, std::size_t count) {
  // Entries pair with inserts by position. With base 100 and entries of input delay 0, latency 64
  // and input delay 10, latency 32, the offsets are 100 and 174.
  std::vector<double> out(count, base);
  double sum = base;
  for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
    out[i] = sum + static_cast<double>(entries[i].input_delay);
    sum = out[i] + static_cast<double>(entries[i].latency);
  }
  return out;
}

}  // namespace

// The first lane named `key` decides: if it does not play, a later one of the same name is not
// tried.
std::optional<graph::automation_rt::CLane> compile_lane(const std::vector<automation::Lane>& lanes,
                                                        std::string_view key, double rate, double minimum,
                                                        double maximum) {
  const automation::Lane* l = nullptr;
  for (const auto& lane : lanes) {
    if (lane.param == key) {
      l = &lane;
      break;
    }
  }
  if (l == nullptr || !plays(*l)) return std::nullopt;
  graph::automation_rt::CLane out;
  out.points = compile_points(l->points, rate, minimum, maximum);
  return out;
}

std::optional<graph::automation_rt::FxAuto> for_device(const std::vector<automation::Lane>& lanes,
                                                       const model::Plugin& device, double offset,
                                                       double rate) {
  const bool builtin = device.kind == model::PluginKind::builtin;
  const dsp::BuiltinInfo* info = builtin ? dsp::builtin_info(device.type) : nullptr;
  if (builtin && info == nullptr) return std::nullopt;
  graph::automation_rt::FxAuto fx;
  for (const auto& lane : lanes) {
    if (!plays(lane)) continue;
    const auto split = automation::split_fx(lane.param);
    if (!split || split->first != device.id) continue;
    graph::automation_rt::FxLane f;
    f.param = std::string(split->second);
    if (builtin) {
      const auto rows = info->params;
      const auto row =
          std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == split->second; });
      // A lane on a row the device cannot take while playing (kept from an older project)
      // stays in the document but does not play.
      if (row == rows.end() || !dsp::automatable(*info, static_cast<std::size_t>(row - rows.begin())))
        continue;
      // A built-in's parameter is addressed by its row in the registry table, which also gives the
      // range and whether values step.
      f.index = static_cast<std::uint64_t>(row - rows.begin());
      f.stepped = stepped_unit(row->unit);
      f.points = compile_points(lane.points, rate, row->min, row->max);
    } else {
      // Other plugins have no table here, so the lane must bring its own index, and its values are
      // clamped to 0..1.
      if (!lane.index) continue;
      f.index = *lane.index;
      f.points = compile_points(lane.points, rate, 0, 1);
    }
    fx.lanes.push_back(std::move(f));
  }
  if (fx.lanes.empty()) return std::nullopt;
  fx.builtin = builtin;
  fx.offset = offset;
  fx.params = device.params;
  if (builtin) {
    // emplace leaves existing keys alone, so the device's own settings win and defaults only fill
    // the gaps.
    for (const auto& row : info->params) fx.params.emplace(std::string(row.name), row.default_value);
  }
  return fx;
}

std::shared_ptr<const graph::automation_rt::TrackAuto> for_track(const model::Track& track,
                                                                 const graph::PTrack& compiled,
                                                                 std::span<const std::string> order,
                                                                 const IsLive& live, double rate,
                                                                 const pdc::LatencyInfo* latency) {
  const auto& lanes = track.automation.lanes;
  if (std::none_of(lanes.begin(), lanes.end(), plays)) return nullptr;
  auto a = std::make_shared<graph::automation_rt::TrackAuto>();
  a->volume = compile_lane(lanes, "volume", rate, -60, 12);
  a->pan = compile_lane(lanes, "pan", rate, -1, 1);
  a->mute = compile_lane(lanes, "mute", rate, 0, 1);
  for (const auto& s : compiled.sends) {
    if (s.bus < order.size()) {
      a->sends.push_back(compile_lane(lanes, "send:" + order[s.bus], rate, -60, 12));
    } else {
      // An empty entry keeps `sends` in step with the compiled sends, index for index.
      a->sends.emplace_back();
    }
  }
  const double base = static_cast<double>(compiled.pdc.in_latency);
  std::vector<const model::Plugin*> inserts;
  for (const auto& d : track.chain) {
    // Devices that are not live are left out before the offsets are paired up.
    if (live(d.id)) inserts.push_back(&d);
  }
  const auto offsets = insert_offsets(compiled.pdc.devices, base, inserts.size());
  for (std::size_t i = 0; i < inserts.size(); ++i)
    a->inserts.push_back(for_device(lanes, *inserts[i], offsets[i], rate));
  if (track.instrument && live(track.instrument->id)) {
    // The instrument plays ahead of its own latency: its lanes are read that much later.
    double at = base;
    if (latency != nullptr) {
      // With base 512 and a latency of 200 the lanes are read at 312; a latency above the base
      // stops at 0.
      if (auto it = latency->devices.find(track.instrument->id); it != latency->devices.end())
        at = std::max(base - static_cast<double>(it->second), 0.0);
    }
    a->instrument = for_device(lanes, *track.instrument, at, rate);
  }
  a->offset = static_cast<double>(compiled.pdc.out_latency);
  a->slew = slew_of(rate);
  a->finish();
  const bool any =
      a->volume || a->pan || a->mute || a->instrument ||
      std::any_of(a->sends.begin(), a->sends.end(), [](const auto& s) { return s.has_value(); }) ||
      a->has_fx();
  // Lanes can play and still compile to nothing, for instance when their device is not live.
  return any ? a : nullptr;
}

std::shared_ptr<const graph::automation_rt::TrackAuto> for_master(const model::Project& project,
                                                                  const graph::Plan& plan, const IsLive& live,
                                                                  double rate) {
  const auto& lanes = project.master.automation.lanes;
  if (std::none_of(lanes.begin(), lanes.end(), plays)) return nullptr;
  auto a = std::make_shared<graph::automation_rt::TrackAuto>();
  // The master's volume tops out at 6, not at the tracks' 12; pan, mute and send lanes are not
  // looked up here.
  a->volume = compile_lane(lanes, "volume", rate, -60, 6);
  const double base = plan.pdc.info ? static_cast<double>(plan.pdc.info->master_input) : 0.0;
  std::vector<const model::Plugin*> inserts;
  for (const auto& d : project.master.chain) {
    if (live(d.id)) inserts.push_back(&d);
  }
  const auto offsets = insert_offsets(plan.pdc.master, base, inserts.size());
  for (std::size_t i = 0; i < inserts.size(); ++i)
    a->inserts.push_back(for_device(lanes, *inserts[i], offsets[i], rate));
  a->offset = static_cast<double>(plan.pdc.total);
  a->slew = slew_of(rate);
  a->finish();
  if (!a->volume && !a->has_fx()) return nullptr;
  return a;
}

}  // namespace engine::automation_rt
