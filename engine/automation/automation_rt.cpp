#include "engine/automation/automation_rt.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/automation/lane_math.h"
#include "engine/dsp/processor.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/lines.h"

namespace automation_rt {

namespace {

namespace lm = lane_math;

// The evaluator works through a block in chunks of this many samples, in vectors of k_width.
constexpr std::size_t k_chunk = 64;
constexpr std::size_t k_width = 4;

// One chunk of per-sample values; the tail lets a vector store run past the chunk's end.
// Everything up to whole(n) is kept defined, so vector loops run over whole vectors.
struct alignas(16) Chunk {
  float v[k_chunk + k_width];
};

std::size_t whole(std::size_t n) noexcept { return (n + k_width - 1) / k_width * k_width; }

// buf[i] *= gain[i] for i < n (buf has no room past n).
void scale(float* buf, const float* gain, std::size_t n) noexcept {
  std::size_t i = 0;
  for (; i + k_width <= n; i += k_width)
    dsp::vec::store(buf + i, dsp::vec::load(buf + i) * dsp::vec::load(gain + i));
  for (; i < n; ++i) buf[i] *= gain[i];
}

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

// The segment holding `time`: the last point at or before it (the first point before the
// first). `cursor` is the one found last, so increasing times cost a step or two.
std::size_t locate(const std::vector<CPt>& points, std::size_t& cursor, double time) noexcept {
  const std::size_t last = points.size() - 1;
  std::size_t i = std::min(cursor, last);
  if (i < last && points[i + 1].t <= time) {
    while (i < last && points[i + 1].t <= time) ++i;
  } else {
    while (i > 0 && points[i].t > time) --i;
  }
  cursor = i;
  return i;
}

// Makes `span` the one holding sample `time`, from the points when it does not already.
void span_at(const std::vector<CPt>& points, std::size_t& cursor, Span& span, double time) noexcept {
  if (time >= span.from && time < span.to) return;
  const std::size_t last = points.size() - 1;
  const std::size_t i = locate(points, cursor, time);
  const CPt& p = points[i];
  span.v = p.v;
  span.flat = true;
  span.geo = 0;
  if (time < p.t) {  // before the first point: its value
    span.from = -std::numeric_limits<double>::infinity();
    span.to = p.t;
    return;
  }
  span.from = p.t;
  span.to = i < last ? points[i + 1].t : std::numeric_limits<double>::infinity();
  if (p.hold || i == last || points[i + 1].v == p.v) return;
  span.flat = false;
  span.t = p.t;
  span.inv_len = p.inv_len;
  span.dv = points[i + 1].v - p.v;
  span.k = p.k;
  span.k_norm = p.k_norm;
}

// One value of a sloped span: the arithmetic of eval(), with the lanes' own e^x - 1.
float sloped_value(const Span& span, double time) noexcept {
  float s = static_cast<float>((time - span.t) * span.inv_len);
  if (span.k != 0.0f) s = dsp::vec::expm1(span.k * s) * span.k_norm;
  return span.v + s * span.dv;
}

// out[from … end) (and up to k_width - 1 values past it) for samples base + from … of a
// sloped span; `base` is the chunk's first sample less span.t. sloped_value() in vectors.
void ramp(const Span& span, double base, std::size_t from, std::size_t end, float* out) noexcept {
  // Locals, so that the stores into `out` cannot make the compiler read the span again.
  const __m128d inv = _mm_set1_pd(span.inv_len);
  const __m128d lo = _mm_set_pd(1.0, 0.0);
  const __m128d hi = _mm_set_pd(3.0, 2.0);
  const lm::V4 v0 = lm::splat<lm::V4>(span.v);
  const lm::V4 dv = lm::splat<lm::V4>(span.dv);
  const auto s_at = [&](std::size_t j) {
    const __m128d b = _mm_set1_pd(base + static_cast<double>(j));
    const __m128 a = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(b, lo), inv));
    const __m128 c = _mm_cvtpd_ps(_mm_mul_pd(_mm_add_pd(b, hi), inv));
    return reinterpret_cast<lm::V4>(_mm_movelh_ps(a, c));
  };
  if (span.k == 0.0f) {
    for (std::size_t j = from; j < end; j += k_width) dsp::vec::store(out + j, v0 + s_at(j) * dv);
    return;
  }
  const lm::V4 k = lm::splat<lm::V4>(span.k);
  const lm::V4 k_norm = lm::splat<lm::V4>(span.k_norm);
  for (std::size_t j = from; j < end; j += k_width) {
    const lm::V4 s = dsp::vec::expm1(k * s_at(j)) * k_norm;
    dsp::vec::store(out + j, v0 + s * dv);
  }
}

// The stepped form of sloped spans. A cell is k_cell samples of the timeline, counted from
// sample 0; its first sample gets e^(kk s) from the library in doubles, and the others
// that value times e^(r kk inv_len) and powers of e^(4 kk inv_len), always from the cell's
// start in the same order, so a sample's value does not depend on where blocks begin. In
// doubles the products stay within about 1e-15 of the exponential, so the values agree with
// the per-sample formulas to a float step or two.
constexpr std::size_t k_cell = 64;
constexpr double k_db_to_ln = 0.11512925464970229;  // ln 10 / 20
constexpr std::uint8_t k_geo_values = 1;
constexpr std::uint8_t k_geo_gains = 2;

// Whether sample `time` of the sloped span lies a whole number of samples after its start
// (always, unless the lane's offset is fractional); only then can the span be stepped.
bool steppable(const Span& span, double time) noexcept {
  const double rel = time - span.t;
  return rel >= 0 && rel == std::floor(rel);
}

// Fills the stepping fields for `mode`: a bent span's values v + dv k_norm (e^(k s) - 1), or
// a straight level span's gains e^(c v) e^(c dv s) with c = ln 10 / 20.
void geo_prepare(Span& span, std::uint8_t mode) noexcept {
  if (mode == k_geo_values) {
    const double kd = static_cast<double>(span.k_norm) * static_cast<double>(span.dv);
    span.kk = span.k;
    span.pre = kd;
    span.add = static_cast<double>(span.v) - kd;
  } else {
    span.kk = k_db_to_ln * static_cast<double>(span.dv);
    span.pre = std::exp(k_db_to_ln * static_cast<double>(span.v));
    span.add = 0;
  }
  const double step = span.kk * span.inv_len;
  for (int r = 0; r < 4; ++r) span.q[r] = std::exp(step * r);
  span.q4 = std::exp(step * 4);
  span.cell = std::numeric_limits<double>::quiet_NaN();  // no cell anchored yet
  span.geo = mode;
}

// out[from … end) for samples t0 + from … of a span prepared by geo_prepare (steppable at
// t0 + from); writes nothing outside that range.
void geo_run(Span& span, double t0, std::size_t from, std::size_t end, float* out) noexcept {
  alignas(16) float buf[k_cell];
  const __m128d pre = _mm_set1_pd(span.pre);
  const __m128d add = _mm_set1_pd(span.add);
  const __m128d q4 = _mm_set1_pd(span.q4);
  std::size_t j = from;
  while (j < end) {
    // Cells lie on the sample grid (multiples of k_cell), so a block of k_cell frames on the
    // grid walks exactly one cell; the anchor is e^(kk s) at the cell's first sample (which
    // may lie before the span: the exponent is then negative, the stepping the same).
    const double time = t0 + static_cast<double>(j);
    const double cell = std::floor(time / static_cast<double>(k_cell));
    const auto in_cell = static_cast<std::size_t>(time - cell * static_cast<double>(k_cell));
    const std::size_t take = std::min(end - j, k_cell - in_cell);
    if (cell != span.cell) {
      span.cell = cell;
      span.cell_e = std::exp(span.kk * ((cell * static_cast<double>(k_cell) - span.t) * span.inv_len));
    }
    const __m128d e = _mm_set1_pd(span.cell_e);
    __m128d lo = _mm_mul_pd(e, _mm_set_pd(span.q[1], span.q[0]));
    __m128d hi = _mm_mul_pd(e, _mm_set_pd(span.q[3], span.q[2]));
    const std::size_t first = in_cell / k_width * k_width;
    for (std::size_t c = 0; c < first; c += k_width) {
      lo = _mm_mul_pd(lo, q4);
      hi = _mm_mul_pd(hi, q4);
    }
    for (std::size_t c = first; c < in_cell + take; c += k_width) {
      const __m128 a = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(lo, pre), add));
      const __m128 b = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(hi, pre), add));
      _mm_store_ps(buf + c, _mm_movelh_ps(a, b));
      lo = _mm_mul_pd(lo, q4);
      hi = _mm_mul_pd(hi, q4);
    }
    std::copy_n(buf + in_cell, take, out + j);
    j += take;
  }
}

// Whether a sloped span stays on one side of `threshold` throughout: its shape runs from 0 to
// 1 without overshoot, so its two ends tell (with a margin for rounding).
bool one_side(const Span& span, float threshold) noexcept {
  const float a = std::min(span.v, span.v + span.dv);
  const float b = std::max(span.v, span.v + span.dv);
  const float margin = 1e-4f * std::fabs(span.dv) + 1e-6f;
  return a - margin >= threshold || b + margin < threshold;
}

// The lane's values at samples t0 … t0 + n - 1 (n <= k_chunk) into `out`: flat spans are
// filled, sloped ones computed sample by sample. Returns whether every value is the same (then
// only out[0] need be read). With a `threshold` (mute lanes) only the side of it counts, so a
// sloped span that never crosses it is filled with its first value.
// The values of a sloped span over out[j … end): bent spans stepped, straight ones computed
// (a vector store may run up to k_width - 1 values past `end`).
void sloped_values(Span& span, double t0, std::size_t j, std::size_t end, float* out) noexcept {
  if (span.k != 0.0f && steppable(span, t0 + static_cast<double>(j))) {
    if (span.geo != k_geo_values) geo_prepare(span, k_geo_values);
    geo_run(span, t0, j, end, out);
  } else {
    ramp(span, t0 - span.t, j, end, out);
  }
}

// The end (chunk index, <= n) of the span holding chunk sample j.
std::size_t span_end(const Span& span, double t0, std::size_t n) noexcept {
  const double to = span.to - t0;  // > j
  return to < static_cast<double>(n) ? static_cast<std::size_t>(to) : n;
}

bool lane_values(const std::vector<CPt>& points, std::size_t& cursor, Span& span, double t0, std::size_t n,
                 float* out, float threshold = k_nan) noexcept {
  bool constant = true;
  std::size_t j = 0;
  while (j < n) {
    span_at(points, cursor, span, t0 + static_cast<double>(j));
    const std::size_t end = span_end(span, t0, n);
    if (span.flat || (!std::isnan(threshold) && one_side(span, threshold))) {
      if (j > 0 && out[0] != span.v) constant = false;
      std::fill(out + j, out + end, span.v);
    } else {
      sloped_values(span, t0, j, end, out);
      constant = false;
    }
    j = end;
  }
  std::fill(out + n, out + whole(n), out[n - 1]);
  return constant;
}
bool lane_values(const CLane& lane, double t0, std::size_t n, float* out, float threshold = k_nan) noexcept {
  return lane_values(lane.points, lane.cursor, lane.span, t0, n, out, threshold);
}

// Whether the lane holds one value over samples t0 … t0 + n - 1 (with a `threshold`, one side
// of it): then `value` is what lane_values() would fill the chunk with. Touches only the span
// (and the points when the chunk starts a new one), so a settled lane costs a few compares.
bool constant_over(const CLane& lane, double t0, std::size_t n, float& value,
                   float threshold = k_nan) noexcept {
  span_at(lane.points, lane.cursor, lane.span, t0);
  const Span& span = lane.span;
  if (span.to < t0 + static_cast<double>(n)) return false;
  if (!span.flat && (std::isnan(threshold) || !one_side(span, threshold))) return false;
  value = span.v;
  return true;
}

// Whether a gain smoothed by `slew` per sample simply follows `target` over the chunk: it
// starts within one step of it (or jumps there) and never moves by a step or more. Then
// toward() gives the target itself at every sample.
bool follows(const float* target, std::size_t n, float cur, bool jump, float slew) noexcept {
  if (!jump && !(std::fabs(target[0] - cur) < slew)) return false;
  const lm::V4 step = lm::splat<lm::V4>(slew);
  const dsp::vec::I4 magnitude = dsp::vec::I4{} + 0x7fffffff;  // all bits but the sign
  dsp::vec::I4 ok = dsp::vec::I4{} - 1;
  std::size_t i = 1;
  for (; i + k_width <= n; i += k_width) {
    const lm::V4 d = dsp::vec::load(target + i) - dsp::vec::load(target + i - 1);
    const lm::V4 size = reinterpret_cast<lm::V4>(reinterpret_cast<dsp::vec::I4>(d) & magnitude);
    ok &= size < step;
  }
  bool all = ok[0] && ok[1] && ok[2] && ok[3];
  for (; i < n; ++i) all &= std::fabs(target[i] - target[i - 1]) < slew;
  return all;
}

// The chunk's gains of a level lane into `out`. A straight span that stays above the silence
// floor is stepped as gains (a straight run in dB is a geometric one in gain); other spans
// give values that are turned into gains.
void lane_gains(const CLane& lane, double t0, std::size_t n, float* out) noexcept {
  Span& span = lane.span;
  std::size_t j = 0;
  while (j < n) {
    span_at(lane.points, lane.cursor, span, t0 + static_cast<double>(j));
    const std::size_t end = span_end(span, t0, n);
    if (span.flat) {
      std::fill(out + j, out + end, lm::gain(span.v));
    } else if (span.k == 0.0f && std::min(span.v, span.v + span.dv) > -59.99f &&
               steppable(span, t0 + static_cast<double>(j))) {
      if (span.geo != k_geo_gains) geo_prepare(span, k_geo_gains);
      geo_run(span, t0, j, end, out);
    } else {
      sloped_values(span, t0, j, end, out);
      for (std::size_t i = j; i < end; i += k_width)
        dsp::vec::store(out + i, lm::gain(dsp::vec::load(out + i)));
    }
    j = end;
  }
  std::fill(out + n, out + whole(n), out[n - 1]);
}

// Smooths one chunk's targets into the gains `cur` walks through, in place; returns the last.
float smooth(float* target, std::size_t n, float cur, bool jump, float slew) noexcept {
  if (follows(target, n, cur, jump, slew)) return target[n - 1];
  for (std::size_t i = 0; i < n; ++i) {
    cur = i == 0 && jump ? target[0] : toward(cur, target[i], slew);
    target[i] = cur;
  }
  return cur;
}

// One lane's gain in dB, smoothed in the lane's `last`; sample 0 jumps straight to the target
// when restarting or on a fresh plan.
void smoothed_gain(const CLane& lane, double t0, bool restart, float slew, float* left, float* right,
                   std::size_t n) noexcept {
  Chunk g;
  float cur = lane.last;
  for (std::size_t at = 0; at < n; at += k_chunk) {
    const std::size_t m = std::min(k_chunk, n - at);
    const bool jump = at == 0 && (restart || std::isnan(cur));
    // A held level whose gain has settled: one gain for the chunk, the values the general
    // path below would give sample by sample.
    float db = 0;
    if (constant_over(lane, t0 + static_cast<double>(at), m, db)) {
      const float target = lm::gain(db);
      if (jump || std::fabs(target - cur) < slew) {
        cur = target;
        for (std::size_t i = 0; i < m; ++i) left[at + i] *= target;
        if (right != nullptr) {
          for (std::size_t i = 0; i < m; ++i) right[at + i] *= target;
        }
        continue;
      }
    }
    lane_gains(lane, t0 + static_cast<double>(at), m, g.v);
    cur = smooth(g.v, m, cur, jump, slew);
    scale(left + at, g.v, m);
    if (right != nullptr) scale(right + at, g.v, m);
  }
  if (n > 0) lane.last = cur;
}

}  // namespace

float eval(const std::vector<CPt>& points, std::size_t& cursor, double time) noexcept {
  const std::size_t i = locate(points, cursor, time);
  const CPt& p = points[i];
  if (p.hold || time <= p.t || i == points.size() - 1) return p.v;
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
    span_at(lane.points, lane.cursor, lane.span, t);
    float v = lane.span.flat ? lane.span.v : sloped_value(lane.span, t);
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

void TrackAuto::finish() noexcept {
  any_fx = std::any_of(inserts.begin(), inserts.end(), [](const auto& f) { return f.has_value(); });
  fader_lanes = static_cast<std::uint8_t>((volume ? 1u : 0u) | (pan ? 2u : 0u) | (mute ? 4u : 0u));
  send_lanes = 0;
  for (std::size_t i = 0; i < sends.size() && i < 64; ++i) {
    if (sends[i]) send_lanes |= std::uint64_t{1} << i;
  }
  insert_lanes = 0;
  for (std::size_t i = 0; i < inserts.size() && i < 64; ++i) {
    if (inserts[i]) insert_lanes |= std::uint64_t{1} << i;
  }
}

void TrackAuto::fader(std::uint64_t pos, bool audible, bool muted, float* last_gain, bool restart,
                      float* left, float* right, std::size_t n, float volume_gain,
                      float static_pan) const noexcept {
  const double start = static_cast<double>(pos) - offset;
  const bool has_volume = (fader_lanes & 1u) != 0;
  const bool has_pan = (fader_lanes & 2u) != 0;
  const bool has_mute = (fader_lanes & 4u) != 0;
  float fl = 0;
  float fr = 0;
  if (!has_pan) pan_factors(static_pan, fl, fr);
  float cur_l = last_gain[0];
  float cur_r = last_gain[1];
  Chunk gain, tl, tr, values;
  const lm::V4 zero = lm::splat<lm::V4>(0.0f);
  for (std::size_t at = 0; at < n; at += k_chunk) {
    const std::size_t m = std::min(k_chunk, n - at);
    const std::size_t mw = whole(m);
    const double t0 = start + static_cast<double>(at);
    const bool jump = at == 0 && restart;
    // Every lane holding its value over the chunk and the gains settled on it: two constant
    // gains, exactly what the per-sample path below computes.
    {
      float vol_db = 0, mute_v = 0, pan_v = 0;
      if ((!has_volume || constant_over(*volume, t0, m, vol_db)) &&
          (!has_mute || constant_over(*mute, t0, m, mute_v, 0.5f)) &&
          (!has_pan || constant_over(*pan, t0, m, pan_v))) {
        float g = has_volume ? lm::gain(vol_db) : volume_gain;
        if (!audible) g = 0.0f;
        if (has_mute ? mute_v >= 0.5f : muted) g = 0.0f;
        if (has_pan) lm::pan(pan_v, fl, fr);
        const float gl = g * fl;
        const float gr = g * fr;
        if (jump || (std::fabs(gl - cur_l) < slew && std::fabs(gr - cur_r) < slew)) {
          cur_l = gl;
          cur_r = gr;
          for (std::size_t i = 0; i < m; ++i) {
            left[at + i] *= gl;
            right[at + i] *= gr;
          }
          continue;
        }
      }
    }
    if (has_volume) {
      lane_gains(*volume, t0, m, gain.v);
    } else {
      std::fill(gain.v, gain.v + mw, volume_gain);
    }
    if (!audible) std::fill(gain.v, gain.v + mw, 0.0f);
    if (has_mute) {
      if (lane_values(*mute, t0, m, values.v, 0.5f)) {
        if (values.v[0] >= 0.5f) std::fill(gain.v, gain.v + mw, 0.0f);
      } else {
        const lm::V4 half = lm::splat<lm::V4>(0.5f);
        for (std::size_t i = 0; i < m; i += k_width) {
          const lm::V4 g = dsp::vec::load(gain.v + i);
          dsp::vec::store(gain.v + i, dsp::vec::load(values.v + i) >= half ? zero : g);
        }
      }
    } else if (muted) {
      std::fill(gain.v, gain.v + mw, 0.0f);
    }
    if (has_pan && !lane_values(*pan, t0, m, values.v)) {
      for (std::size_t i = 0; i < m; i += k_width) {
        lm::V4 l, r;
        lm::pan(dsp::vec::load(values.v + i), l, r);
        const lm::V4 g = dsp::vec::load(gain.v + i);
        dsp::vec::store(tl.v + i, g * l);
        dsp::vec::store(tr.v + i, g * r);
      }
    } else {
      if (has_pan) lm::pan(values.v[0], fl, fr);
      for (std::size_t i = 0; i < m; i += k_width) {
        const lm::V4 g = dsp::vec::load(gain.v + i);
        dsp::vec::store(tl.v + i, g * fl);
        dsp::vec::store(tr.v + i, g * fr);
      }
    }
    cur_l = smooth(tl.v, m, cur_l, jump, slew);
    cur_r = smooth(tr.v, m, cur_r, jump, slew);
    scale(left + at, tl.v, m);
    scale(right + at, tr.v, m);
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
  std::size_t k = 0;
  for (; k + k_width <= n; k += k_width) {
    dsp::vec::store(bus_left + k, dsp::vec::load(bus_left + k) + dsp::vec::load(work_left + k));
    dsp::vec::store(bus_right + k, dsp::vec::load(bus_right + k) + dsp::vec::load(work_right + k));
  }
  for (; k < n; ++k) {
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
