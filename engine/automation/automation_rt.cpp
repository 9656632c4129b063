#include "engine/automation/automation_rt.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/processor.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/lines.h"

namespace automation_rt {

namespace {

// Pan factors: unity on both sides at the centre, +3 dB on the near side at the extremes.
void pan_factors(float pan, float& l, float& r) noexcept {
  const float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * 0.7853982f;
  l = std::cos(a) * 1.4142135f;
  r = std::sin(a) * 1.4142135f;
}

// Moves `cur` toward `target` by at most `slew`.
float toward(float cur, float target, float slew) noexcept {
  if (cur < target) return std::min(cur + slew, target);
  if (cur > target) return std::max(cur - slew, target);
  return target;
}

// One lane's gain in dB, recomputed only when the lane's value changes. Smoothed in the
// lane's `last`; sample 0 jumps straight to the target when restarting or on a fresh plan.
void smoothed_gain(const CLane& lane, double t0, bool restart, float slew, float* left, float* right,
                   std::size_t n) noexcept {
  float db = k_nan;
  float target = 0;
  float cur = lane.last;
  for (std::size_t i = 0; i < n; ++i) {
    const float v = eval(lane.points, lane.cursor, t0 + static_cast<double>(i));
    if (i == 0 || v != db) {
      db = v;
      target = lane_gain(v);
    }
    cur = i == 0 && (restart || std::isnan(cur)) ? target : toward(cur, target, slew);
    left[i] *= cur;
    if (right != nullptr) right[i] *= cur;
  }
  if (n > 0) lane.last = cur;
}

}  // namespace

float eval(const std::vector<CPt>& points, std::size_t& cursor, double time) noexcept {
  const std::size_t last = points.size() - 1;
  std::size_t i = std::min(cursor, last);
  if (i < last && points[i + 1].t <= time) {
    while (i < last && points[i + 1].t <= time) ++i;
  } else {
    while (i > 0 && points[i].t > time) --i;
  }
  cursor = i;
  const CPt& p = points[i];
  if (p.hold || time <= p.t || i == last) return p.v;
  float s = static_cast<float>((time - p.t) * p.inv_len);
  if (p.k != 0.0f) s = std::expm1(p.k * s) * p.k_norm;
  return p.v + s * (points[i + 1].v - p.v);
}

void FxAuto::apply(dsp::Processor& proc, bool force, double time) const noexcept {
  if (!builtin) {
    if (!force && counter + 1 > 63) force = true;
    counter = force ? 0 : counter + 1;
  }
  const double t = time - offset;
  bool whole_set = false;
  for (const FxLane& lane : lanes) {
    float v = eval(lane.points, lane.cursor, t);
    if (lane.stepped) v = std::round(v);
    if (!force && v == lane.last) continue;  // NaN never equals: a fresh lane is always sent
    lane.last = v;
    if (builtin) {
      if (!proc.set_param_real(static_cast<std::uint32_t>(lane.index), static_cast<double>(v))) {
        if (auto it = params.find(lane.param); it != params.end()) {
          it->second = static_cast<double>(v);
          whole_set = true;
        }
      }
    } else {
      proc.set_param_index(static_cast<std::uint32_t>(lane.index), static_cast<double>(v));
    }
  }
  if (whole_set) proc.set_params(params);
}

bool TrackAuto::has_fx() const noexcept {
  return std::any_of(inserts.begin(), inserts.end(), [](const auto& f) { return f.has_value(); });
}

void TrackAuto::fader(std::uint64_t pos, bool audible, bool muted, float* last_gain, bool restart,
                      float* left, float* right, std::size_t n, float volume_gain,
                      float static_pan) const noexcept {
  const double t0 = static_cast<double>(pos) - offset;
  float gain = volume_gain;
  float vol_db = k_nan;
  float pan_v = k_nan;
  float fl = 0;
  float fr = 0;
  if (!pan) pan_factors(static_pan, fl, fr);
  float cur_l = last_gain[0];
  float cur_r = last_gain[1];
  for (std::size_t i = 0; i < n; ++i) {
    const double t = t0 + static_cast<double>(i);
    if (volume) {
      const float v = eval(volume->points, volume->cursor, t);
      if (i == 0 || v != vol_db) {
        vol_db = v;
        gain = lane_gain(v);
      }
    }
    if (pan) {
      const float p = std::clamp(eval(pan->points, pan->cursor, t), -1.0f, 1.0f);
      if (i == 0 || p != pan_v) {
        pan_v = p;
        pan_factors(p, fl, fr);
      }
    }
    const bool is_muted = mute ? eval(mute->points, mute->cursor, t) >= 0.5f : muted;
    const float g = audible && !is_muted ? gain : 0.0f;
    const float tl = g * fl;
    const float tr = g * fr;
    if (i == 0 && restart) {
      cur_l = tl;
      cur_r = tr;
    } else {
      cur_l = toward(cur_l, tl, slew);
      cur_r = toward(cur_r, tr, slew);
    }
    left[i] *= cur_l;
    right[i] *= cur_r;
  }
  if (n > 0) {
    last_gain[0] = cur_l;
    last_gain[1] = cur_r;
  }
}

void TrackAuto::apply_fx(std::size_t device, dsp::Processor& proc, double pos) const noexcept {
  if (has_fx_lane(device)) inserts[device]->apply(proc, false, pos);
}

void TrackAuto::apply_instrument(dsp::Processor& proc, double pos) const noexcept {
  if (instrument) instrument->apply(proc, false, pos);
}

void TrackAuto::run_send(std::size_t index, std::uint64_t pos, const pdc::TrackLine& line, pdc::DelayTap& tap,
                         std::uint64_t delay, bool offline, bool reset, float* work_left, float* work_right,
                         float* bus_left, float* bus_right, std::size_t n) const noexcept {
  if (!has_send(index)) return;
  tap.read(line.ring, delay, offline, work_left, work_right, n);
  const CLane& lane = *sends[index];
  const double t0 = static_cast<double>(pos) - offset - static_cast<double>(delay);
  // The gain is applied to the left work buffer through smoothed_gain; the right one takes
  // the same per-sample gain, so both are scaled in one pass.
  smoothed_gain(lane, t0, reset, slew, work_left, work_right, n);
  for (std::size_t k = 0; k < n; ++k) {
    bus_left[k] += work_left[k];
    bus_right[k] += work_right[k];
  }
}

void TrackAuto::master_gain(std::uint64_t pos, bool restart, float* left, float* right,
                            std::size_t n) const noexcept {
  if (!volume) return;
  smoothed_gain(*volume, static_cast<double>(pos) - offset, restart, slew, left, right, n);
}

}  // namespace automation_rt
