#include "engine/graph/automation_rt.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/processor.h"
#include "engine/graph/lane_math.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/lines.h"
#include "engine/util/cpu_features.h"

namespace graph::automation_rt {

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

// Whether the machine runs AVX2: then the heaviest loops take eight samples at a time, with
// arithmetic that gives every sample the same bits as the four-wide loops.
const bool k_wide_lanes = util::has_avx2();

[[gnu::target("avx2"), gnu::always_inline]] inline lm::V8 load8(const float* p) noexcept {
  lm::V8 v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::target("avx2"), gnu::always_inline]] inline void store8(float* p, lm::V8 v) noexcept {
  __builtin_memcpy(p, &v, sizeof v);
}

// The largest of the magnitudes of x folded into `wide` (as Peak::add, eight at a time).
[[gnu::target("avx2"), gnu::always_inline]] inline void peak8(lm::I8& wide, lm::V8 x) noexcept {
  const lm::I8 b = reinterpret_cast<lm::I8>(x) & 0x7fffffff;
  wide = b > wide ? b : wide;
}

// The largest magnitude among the samples added, kept as bit patterns with the sign cleared:
// for numbers that are not NaN their order as integers is their order as magnitudes. The
// render loop's own peak measure, in vectors.
struct Peak {
  dsp::vec::I4 wide = {};
  std::int32_t one = 0;

  void add(lm::V4 x) noexcept {
    const dsp::vec::I4 b = dsp::vec::bits(x) & 0x7fffffff;
    wide = b > wide ? b : wide;
  }
  void add(float x) noexcept {
    const std::int32_t b = dsp::vec::bits(x) & 0x7fffffff;
    one = b > one ? b : one;
  }
  float get() const noexcept {
    std::int32_t m = one;
    for (int i = 0; i < 4; ++i) m = wide[i] > m ? wide[i] : m;
    return dsp::vec::from_bits(m);
  }
};

// Folds eight magnitudes (from peak8) into the four-wide part of `peak`.
[[gnu::target("avx2"), gnu::always_inline]] inline void fold8(Peak& peak, lm::I8 wide) noexcept {
  const dsp::vec::I4 lo = {wide[0], wide[1], wide[2], wide[3]};
  const dsp::vec::I4 hi = {wide[4], wide[5], wide[6], wide[7]};
  peak.wide = lo > peak.wide ? lo : peak.wide;
  peak.wide = hi > peak.wide ? hi : peak.wide;
}

// buf[i] *= gains[i] (or `gain`) for i < end, a multiple of eight, noting the results in
// `peak`: scale() and scale_by() eight at a time.
template <bool PerSample>
[[gnu::target("avx2")]] void scale_wide(float* buf, const float* gains, float gain, std::size_t end,
                                        Peak& peak) noexcept {
  lm::I8 wide = {};
  const lm::V8 g = lm::splat8(gain);
  for (std::size_t i = 0; i < end; i += 8) {
    const lm::V8 x = load8(buf + i) * (PerSample ? load8(gains + i) : g);
    store8(buf + i, x);
    peak8(wide, x);
  }
  fold8(peak, wide);
}

// buf[i] *= gain[i] for i < n, noting the results in `peak`.
void scale(float* buf, const float* gain, std::size_t n, Peak& peak) noexcept {
  std::size_t i = 0;
  if (k_wide_lanes) {
    i = n / 8 * 8;
    scale_wide<true>(buf, gain, 0.0f, i, peak);
  }
  for (; i + k_width <= n; i += k_width) {
    const lm::V4 x = dsp::vec::load(buf + i) * dsp::vec::load(gain + i);
    dsp::vec::store(buf + i, x);
    peak.add(x);
  }
  for (; i < n; ++i) {
    buf[i] *= gain[i];
    peak.add(buf[i]);
  }
}

// buf[i] *= gain for i < n, noting the results in `peak`.
void scale_by(float* buf, float gain, std::size_t n, Peak& peak) noexcept {
  const lm::V4 g = lm::splat<lm::V4>(gain);
  std::size_t i = 0;
  if (k_wide_lanes) {
    i = n / 8 * 8;
    scale_wide<false>(buf, nullptr, gain, i, peak);
  }
  for (; i + k_width <= n; i += k_width) {
    const lm::V4 x = dsp::vec::load(buf + i) * g;
    dsp::vec::store(buf + i, x);
    peak.add(x);
  }
  for (; i < n; ++i) {
    buf[i] *= gain;
    peak.add(buf[i]);
  }
}

// out[i] = gain of the level out[i] for i in [from, end), eight at a time; returns where the
// four-wide loop takes over.
[[gnu::target("avx2")]] std::size_t gains_wide(float* out, std::size_t from, std::size_t end) noexcept {
  std::size_t i = from;
  for (; i + 8 <= end; i += 8) store8(out + i, lm::gain8(load8(out + i)));
  return i;
}

bool same_bits(float a, float b) noexcept { return dsp::vec::bits(a) == dsp::vec::bits(b); }

// Pan factors: unity on both sides at the centre, +3 dB on the near side at the extremes.
void pan_factors(float pan, float& l, float& r) noexcept { lm::static_pan(pan, l, r); }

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

// What a lane drives, which decides what its spans keep for held chunks.
enum class Kind : std::uint8_t { level, pan, mute, param };

constexpr float k_mute_threshold = 0.5f;
constexpr double k_db_to_ln = 0.11512925464970229;  // ln 10 / 20
// The most segments holding one value that a flat span takes in beyond its own.
constexpr std::size_t k_merge = 16;

// Whether a sloped span stays on one side of `threshold` throughout: its shape runs from 0 to
// 1 without overshoot, so its two ends tell (with a margin for rounding).
bool one_side(const Span& span, float threshold) noexcept {
  const float a = std::min(span.v, span.v + span.dv);
  const float b = std::max(span.v, span.v + span.dv);
  const float margin = 1e-4f * std::fabs(span.dv) + 1e-6f;
  return a - margin >= threshold || b + margin < threshold;
}

// What a chunk of a held span needs: the same arithmetic the per-sample paths use on v.
void hold_constants(Span& span, Kind kind) noexcept {
  span.c0 = 1.0f;
  span.c1 = 1.0f;
  switch (kind) {
    case Kind::level:
      span.c0 = lm::gain(span.v);
      break;
    case Kind::pan:
      lm::pan(span.v, span.c0, span.c1);
      break;
    case Kind::mute:
      span.c0 = span.v >= k_mute_threshold ? 0.0f : 1.0f;
      break;
    case Kind::param:
      break;
  }
  span.bound = 0.0f;
  span.top = std::max(std::fabs(span.c0), std::fabs(span.c1));
}

// For a sloped span of a level or pan lane: the largest change per sample of its gain or pan
// factors, and their largest size. The value moves at most |dv| inv_len times the shape's
// steepest slope per sample: 1 when straight, else k k_norm e^(k s) at the end where that is
// largest (e^k = 1 + 1 / k_norm). A gain moves at most its largest value times ln 10 / 20 per
// dB, plus the step to silence at -60 dB; a pan factor cos b ∓ sin b (b = pan π/4) at most π/4
// √2 per unit of pan. The products and the float rounding of the per-sample arithmetic stay
// far inside the margin the caller leaves.
void slope_bounds(Span& span, Kind kind) noexcept {
  const double k = span.k;
  const double shape = k == 0 ? 1.0 : k * static_cast<double>(span.k_norm) + std::max(k, 0.0);
  const double rate = std::fabs(static_cast<double>(span.dv)) * span.inv_len * shape;
  const float hi = std::max(span.v, span.v + span.dv);
  const float lo = std::min(span.v, span.v + span.dv);
  constexpr float k_unbounded = std::numeric_limits<float>::infinity();
  span.bound = k_unbounded;
  span.top = k_unbounded;
  if (kind == Kind::level) {
    const double top = static_cast<double>(lm::gain(hi)) * 1.000001;
    span.top = static_cast<float>(top);
    span.bound = static_cast<float>(top * k_db_to_ln * rate + (lo < -59.0f ? 0.0011 : 0.0));
  } else if (kind == Kind::pan) {
    span.top = 1.4142137f;
    span.bound = static_cast<float>(1.1107208 * rate);
  }
}

// Makes `span` the one holding sample `time`, from the points (found from `cursor`).
void enter(const std::vector<CPt>& points, std::size_t& cursor, Span& span, double time, Kind kind) noexcept {
  const std::size_t last = points.size() - 1;
  const std::size_t i = locate(points, cursor, time);
  const CPt& p = points[i];
  span.v = p.v;
  span.flat = true;
  span.held = true;
  span.geo = 0;
  std::size_t end = i;  // the point the span ends on (last + 1: none)
  if (time < p.t) {     // before the first point: its value
    span.from = -std::numeric_limits<double>::infinity();
  } else {
    span.from = p.t;
    end = i + 1;
    if (!(p.hold || i == last || points[i + 1].v == p.v)) {
      span.flat = false;
      span.t = p.t;
      span.inv_len = p.inv_len;
      span.dv = points[i + 1].v - p.v;
      span.k = p.k;
      span.k_norm = p.k_norm;
      span.to = points[i + 1].t;
      span.next = &points[i + 1];
      span.held = kind == Kind::mute && one_side(span, k_mute_threshold);
      if (span.held) {
        hold_constants(span, kind);
      } else {
        slope_bounds(span, kind);
      }
      return;
    }
  }
  // A flat span takes in the segments after it that hold the same value.
  for (std::size_t n = 0; n < k_merge && end <= last; ++n) {
    const CPt& q = points[end];
    if (!(q.v == p.v && (q.hold || end == last || points[end + 1].v == p.v))) break;
    ++end;
  }
  if (end <= last) {
    span.to = points[end].t;
    span.next = &points[end];
  } else {
    span.to = std::numeric_limits<double>::infinity();
    span.next = nullptr;
  }
  if (end > i + 1) cursor = end - 1;
  hold_constants(span, kind);
}

// Makes `span` the one holding sample `time`, from the points when it does not already.
inline void span_at(const std::vector<CPt>& points, std::size_t& cursor, Span& span, double time,
                    Kind kind) noexcept {
  if (time >= span.from && time < span.to) return;
  enter(points, cursor, span, time, kind);
}

// Asks the cache for the points after the span, which the next span entry reads.
void fetch_ahead(const Span& span) noexcept {
  const char* p = reinterpret_cast<const char*>(span.next);
  if (p == nullptr) return;
  for (int line = 0; line < 4; ++line) __builtin_prefetch(p + 64 * line);
}

// Whether the lane holds still over samples t0 … t0 + n - 1 (a mute lane: keeps to one side
// of the threshold); then its span's c0 and c1 give the chunk. Touches only the span (and the
// points when the chunk starts a new one), so a settled lane costs a few compares; when the
// span ends within the next n samples, the points after it are fetched ahead.
template <class Lane>
bool held_over(const Lane& lane, double t0, std::size_t n, Kind kind) noexcept {
  Span& span = lane.span;
  span_at(lane.points, lane.cursor, span, t0, kind);
  const double end = t0 + static_cast<double>(n);
  if (span.to < end + static_cast<double>(n)) fetch_ahead(span);
  return span.held && end <= span.to;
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
// sample 0; its first sample gets e^(kk s) in doubles (see cell_anchor()), and the others
// that value times e^(r kk inv_len) and powers of e^(4 kk inv_len), always from the cell's
// start in the same order, so a sample's value does not depend on where blocks begin. In
// doubles the products stay within about 1e-15 of the exponential, so the values agree with
// the per-sample formulas to a float step or two.
constexpr std::size_t k_cell = 64;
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
  // The powers of one step, by products: each a few units of the last place off.
  const double q1 = std::exp(span.kk * span.inv_len);
  span.q[0] = 1.0;
  span.q[1] = q1;
  span.q[2] = q1 * q1;
  span.q[3] = span.q[2] * q1;
  span.q4 = span.q[2] * span.q[2];
  double cell_q = span.q4;
  for (std::size_t r = 4; r < k_cell; r *= 2) cell_q *= cell_q;
  span.cell_q = cell_q;
  span.first_cell = std::floor(span.t / static_cast<double>(k_cell));
  span.first_e =
      std::exp(span.kk * ((span.first_cell * static_cast<double>(k_cell) - span.t) * span.inv_len));
  span.cell = std::numeric_limits<double>::quiet_NaN();  // no cell anchored yet
  span.geo = mode;
}

// e^(kk s) at the first sample of `cell` (the span's first cell or a later one): the first
// cell's value times e^(k_cell kk inv_len) to the power of the cells between, by squaring.
// The value depends on the cell alone, whichever cells were stepped through before; j cells
// on, the products stay within about j × 2e-16 (relative) of the exponential.
double cell_anchor(const Span& span, double cell) noexcept {
  auto j = static_cast<std::uint64_t>(cell - span.first_cell);
  double e = span.first_e;
  double q = span.cell_q;
  while (j != 0) {
    if ((j & 1u) != 0) e *= q;
    q *= q;
    j >>= 1;
  }
  return e;
}

// The values of one cell from in_cell to in_cell + take into dst (sample c of the cell at
// dst[c - base]), four at a time in one AVX register: element for element the products of
// the loop in geo_run() below.
[[gnu::target("avx2")]] void geo_cell_wide(const Span& span, std::size_t in_cell, std::size_t take,
                                           float* dst, std::size_t base) noexcept {
  const __m256d pre = _mm256_set1_pd(span.pre);
  const __m256d add = _mm256_set1_pd(span.add);
  const __m256d q4 = _mm256_set1_pd(span.q4);
  __m256d v =
      _mm256_mul_pd(_mm256_set1_pd(span.cell_e), _mm256_set_pd(span.q[3], span.q[2], span.q[1], span.q[0]));
  const std::size_t first = in_cell / k_width * k_width;
  for (std::size_t c = 0; c < first; c += k_width) v = _mm256_mul_pd(v, q4);
  for (std::size_t c = first; c < in_cell + take; c += k_width) {
    _mm_storeu_ps(dst + (c - base), _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(v, pre), add)));
    v = _mm256_mul_pd(v, q4);
  }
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
      span.cell_e = cell_anchor(span, cell);
    }
    // Whole vectors go straight into `out`; a run that starts or ends between them goes
    // through `buf`, so that nothing outside [from, end) is written.
    const bool direct = in_cell % k_width == 0 && take % k_width == 0;
    float* const dst = direct ? out + j : buf;
    const std::size_t base = direct ? in_cell : 0;
    if (k_wide_lanes) {
      geo_cell_wide(span, in_cell, take, dst, base);
      if (!direct) std::copy_n(buf + in_cell, take, out + j);
      j += take;
      continue;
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
      _mm_storeu_ps(dst + (c - base), _mm_movelh_ps(a, b));
      lo = _mm_mul_pd(lo, q4);
      hi = _mm_mul_pd(hi, q4);
    }
    if (!direct) std::copy_n(buf + in_cell, take, out + j);
    j += take;
  }
}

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

// The lane's values at samples t0 … t0 + n - 1 (n <= k_chunk) into `out`: held spans are
// filled (a mute lane's slope that keeps to one side of the threshold with its first value),
// sloped ones computed sample by sample. Returns whether every value is the same (then only
// out[0] need be read).
bool lane_values(const CLane& lane, double t0, std::size_t n, float* out, Kind kind) noexcept {
  Span& span = lane.span;
  bool constant = true;
  std::size_t j = 0;
  while (j < n) {
    span_at(lane.points, lane.cursor, span, t0 + static_cast<double>(j), kind);
    const std::size_t end = span_end(span, t0, n);
    if (span.held) {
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

// The share of a step that a target may move per sample for the smoothing to be known to
// follow it from the span's bounds alone.
constexpr float k_follow_margin = 0.9f;

// The chunk's gains of a level lane into `out`. A straight span that stays above the silence
// floor is stepped as gains (a straight run in dB is a geometric one in gain); other spans
// give values that are turned into gains.
void lane_gains(const CLane& lane, double t0, std::size_t n, float* out) noexcept {
  Span& span = lane.span;
  std::size_t j = 0;
  while (j < n) {
    span_at(lane.points, lane.cursor, span, t0 + static_cast<double>(j), Kind::level);
    const std::size_t end = span_end(span, t0, n);
    if (span.flat) {
      std::fill(out + j, out + end, span.c0);
    } else if (span.k == 0.0f && std::min(span.v, span.v + span.dv) > -59.99f &&
               steppable(span, t0 + static_cast<double>(j))) {
      if (span.geo != k_geo_gains) geo_prepare(span, k_geo_gains);
      geo_run(span, t0, j, end, out);
    } else {
      sloped_values(span, t0, j, end, out);
      const std::size_t i0 = k_wide_lanes ? gains_wide(out, j, end) : j;
      for (std::size_t i = i0; i < end; i += k_width)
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

// The smoothed gains of a level lane over samples t0 … t0 + m - 1, moving `cur` along (sample 0
// jumps to its target when `jump`): true with one gain for the whole chunk in `constant` when
// the lane holds still there and the gain has settled on it, else false with the gains in `g`.
bool chunk_gains(const CLane& lane, double t0, std::size_t m, bool jump, float slew, float& cur, float* g,
                 float& constant) noexcept {
  if (held_over(lane, t0, m, Kind::level)) {
    const float target = lane.span.c0;
    if (jump || std::fabs(target - cur) < slew) {
      cur = target;
      constant = target;
      return true;
    }
  }
  lane_gains(lane, t0, m, g);
  // One sloped span over the whole chunk that moves by less than a step per sample, entered
  // within a step: the smoothing gives the targets themselves.
  const Span& span = lane.span;
  if (span.from <= t0 && span.bound < k_follow_margin * slew && (jump || std::fabs(g[0] - cur) < slew)) {
    cur = g[m - 1];
    return false;
  }
  cur = smooth(g, m, cur, jump, slew);
  return false;
}

// buf[i] *= gain for i < n.
void scale_by(float* buf, float gain, std::size_t n) noexcept {
  const lm::V4 g = lm::splat<lm::V4>(gain);
  std::size_t i = 0;
  for (; i + k_width <= n; i += k_width) dsp::vec::store(buf + i, dsp::vec::load(buf + i) * g);
  for (; i < n; ++i) buf[i] *= gain;
}

// bus[i] += gains[i] (or `gain`) × signal[i] for i < end, a multiple of eight: add_scaled()
// eight at a time.
template <bool PerSample>
[[gnu::target("avx2")]] void add_scaled_wide(float* bus, const float* signal, const float* gains, float gain,
                                             std::size_t end) noexcept {
  const lm::V8 g = lm::splat8(gain);
  for (std::size_t i = 0; i < end; i += 8)
    store8(bus + i, load8(bus + i) + (PerSample ? load8(gains + i) : g) * load8(signal + i));
}

// bus[i] += gain[i] × signal[i] for i < n.
void add_scaled(float* bus, const float* signal, const float* gain, std::size_t n) noexcept {
  std::size_t i = 0;
  if (k_wide_lanes) {
    i = n / 8 * 8;
    add_scaled_wide<true>(bus, signal, gain, 0.0f, i);
  }
  for (; i + k_width <= n; i += k_width) {
    dsp::vec::store(bus + i, dsp::vec::load(bus + i) + dsp::vec::load(gain + i) * dsp::vec::load(signal + i));
  }
  for (; i < n; ++i) bus[i] += gain[i] * signal[i];
}

// bus[i] += gain × signal[i] for i < n.
void add_scaled(float* bus, const float* signal, float gain, std::size_t n) noexcept {
  const lm::V4 g = lm::splat<lm::V4>(gain);
  std::size_t i = 0;
  if (k_wide_lanes) {
    i = n / 8 * 8;
    add_scaled_wide<false>(bus, signal, nullptr, gain, i);
  }
  for (; i + k_width <= n; i += k_width)
    dsp::vec::store(bus + i, dsp::vec::load(bus + i) + g * dsp::vec::load(signal + i));
  for (; i < n; ++i) bus[i] += gain * signal[i];
}

// fader_pass() eight samples at a time over [0, end) (end a multiple of eight).
template <bool Gains, bool Pans>
[[gnu::target("avx2")]] void fader_pass_wide(float* left, float* right, std::size_t end, const float* g,
                                             float gc, const float* p, float pl, float pr, Peak& peak_l,
                                             Peak& peak_r) noexcept {
  lm::I8 wide_l = {};
  lm::I8 wide_r = {};
  for (std::size_t i = 0; i < end; i += 8) {
    const lm::V8 gv = Gains ? load8(g + i) : lm::splat8(gc);
    lm::V8 l = lm::splat8(pl);
    lm::V8 r = lm::splat8(pr);
    if constexpr (Pans) lm::pan8(load8(p + i), l, r);
    const lm::V8 a = load8(left + i) * (gv * l);
    const lm::V8 b = load8(right + i) * (gv * r);
    store8(left + i, a);
    store8(right + i, b);
    peak8(wide_l, a);
    peak8(wide_r, b);
  }
  fold8(peak_l, wide_l);
  fold8(peak_r, wide_r);
}

// left[i] *= g[i] × pan_left(p[i]) and right[i] *= g[i] × pan_right(p[i]) for i < n, where a
// null `g` or `p` stands for the constants gc or (pl, pr): the products the smoothing would
// follow exactly, with the arithmetic of the general path, the results noted in the peaks.
// Returns the last two products.
template <bool Gains, bool Pans>
std::pair<float, float> fader_pass(float* left, float* right, std::size_t n, const float* g, float gc,
                                   const float* p, float pl, float pr, Peak& peak_l, Peak& peak_r) noexcept {
  std::size_t i = 0;
  if (k_wide_lanes) {
    i = n / 8 * 8;
    fader_pass_wide<Gains, Pans>(left, right, i, g, gc, p, pl, pr, peak_l, peak_r);
  }
  for (; i + k_width <= n; i += k_width) {
    const lm::V4 gv = Gains ? dsp::vec::load(g + i) : lm::splat<lm::V4>(gc);
    lm::V4 l = lm::splat<lm::V4>(pl);
    lm::V4 r = lm::splat<lm::V4>(pr);
    if constexpr (Pans) lm::pan(dsp::vec::load(p + i), l, r);
    const lm::V4 a = dsp::vec::load(left + i) * (gv * l);
    const lm::V4 b = dsp::vec::load(right + i) * (gv * r);
    dsp::vec::store(left + i, a);
    dsp::vec::store(right + i, b);
    peak_l.add(a);
    peak_r.add(b);
  }
  for (; i < n; ++i) {
    const float gv = Gains ? g[i] : gc;
    float l = pl;
    float r = pr;
    if constexpr (Pans) lm::pan(p[i], l, r);
    left[i] *= gv * l;
    right[i] *= gv * r;
    peak_l.add(left[i]);
    peak_r.add(right[i]);
  }
  const float gv = Gains ? g[n - 1] : gc;
  float l = pl;
  float r = pr;
  if constexpr (Pans) lm::pan(p[n - 1], l, r);
  return {gv * l, gv * r};
}

// After a block whose last chunk found the fader's lanes held and the gains settled on `left`
// and `right`: where those lanes keep holding, and the static inputs the gains came from.
void settle_fader(const TrackAuto& a, bool audible, bool muted, float volume_gain, float pan_value,
                  float left, float right) noexcept {
  Still held{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const auto* lane : {&a.volume, &a.pan, &a.mute}) {
    if (!*lane) continue;
    held.from = std::max(held.from, (*lane)->span.from);
    held.to = std::min(held.to, (*lane)->span.to);
  }
  a.fader_still = held;
  a.still_audible = audible;
  a.still_muted = muted;
  a.still_volume = volume_gain;
  a.still_pan = pan_value;
  a.still_left = left;
  a.still_right = right;
}

// The fader's lanes and static settings for one block.
struct FaderIn {
  bool has_volume, has_pan, has_mute, audible, muted;
  float volume_gain, pan_value, fl, fr;
};

// The work buffers of the fader's chunks.
struct FaderWork {
  Chunk gain, tl, tr, values, pans;
};

// The paths of a chunk whose mute lane holds still (or that has none): both gains constant
// where every lane holds and the gains have settled on it; the smoothing following the
// targets in one pass where the moving lanes stay in one span and move slowly enough.
// Returns whether the chunk is done; otherwise the general path runs it. `last` marks the
// block's last chunk.
[[gnu::always_inline]] inline bool fader_held(const TrackAuto& a, const FaderIn& in, double t0, std::size_t m,
                                              bool jump, bool last, bool volume_held, bool pan_held,
                                              float* left, float* right, float& cur_l, float& cur_r,
                                              Peak& peak_l, Peak& peak_r, FaderWork& w) noexcept {
  const bool has_volume = in.has_volume, has_pan = in.has_pan, has_mute = in.has_mute;
  const bool audible = in.audible, muted = in.muted;
  const float volume_gain = in.volume_gain, pan_value = in.pan_value, fl = in.fl, fr = in.fr, slew = a.slew;
  const auto& volume = a.volume;
  const auto& pan = a.pan;
  const auto& mute = a.mute;
  Chunk &gain = w.gain, &pans = w.pans;
  const bool open = audible && (has_mute ? mute->span.c0 != 0.0f : !muted);
  const float pl = has_pan && pan_held ? pan->span.c0 : fl;
  const float pr = has_pan && pan_held ? pan->span.c1 : fr;
  // Every lane holding still and the gains settled on it: two constant gains, exactly
  // what the per-sample path below computes.
  if (volume_held && pan_held) {
    float g = has_volume ? volume->span.c0 : volume_gain;
    if (!open) g = 0.0f;
    const float gl = g * pl;
    const float gr = g * pr;
    if (jump || (std::fabs(gl - cur_l) < slew && std::fabs(gr - cur_r) < slew)) {
      cur_l = gl;
      cur_r = gr;
      scale_by(left, gl, m, peak_l);
      scale_by(right, gr, m, peak_r);
      if (last) settle_fader(a, audible, muted, volume_gain, pan_value, gl, gr);
      return true;
    }
  }
  // Moving lanes, each in one span over the chunk, whose targets move by less than a step
  // per sample from within a step of the gains: the smoothing follows the targets, which
  // scale the channels in one pass.
  const float* g = nullptr;
  float gc = has_volume ? volume->span.c0 : volume_gain;
  float bound_g = 0;
  float top_g = std::fabs(gc);
  bool one_span = true;
  if (!open) {
    gc = 0.0f;
    top_g = 0.0f;
  } else if (!volume_held) {
    lane_gains(*volume, t0, m, gain.v);
    g = gain.v;
    one_span = volume->span.from <= t0;
    bound_g = volume->span.bound;
    top_g = volume->span.top;
  }
  const float* p = nullptr;
  float bound_p = 0;
  float top_p = std::max(std::fabs(pl), std::fabs(pr));
  if (!pan_held) {
    lane_values(*pan, t0, m, pans.v, Kind::pan);
    p = pans.v;
    one_span = one_span && pan->span.from <= t0;
    bound_p = pan->span.bound;
    top_p = pan->span.top;
  }
  if (one_span && (g != nullptr || p != nullptr) &&
      bound_g * top_p + top_g * bound_p + bound_g * bound_p < k_follow_margin * slew) {
    const float g0 = g != nullptr ? g[0] : gc;
    float l0 = pl;
    float r0 = pr;
    if (p != nullptr) lm::pan(p[0], l0, r0);
    if (jump || (std::fabs(g0 * l0 - cur_l) < slew && std::fabs(g0 * r0 - cur_r) < slew)) {
      std::pair<float, float> last;
      if (g != nullptr && p != nullptr) {
        last = fader_pass<true, true>(left, right, m, g, gc, p, pl, pr, peak_l, peak_r);
      } else if (g != nullptr) {
        last = fader_pass<true, false>(left, right, m, g, gc, p, pl, pr, peak_l, peak_r);
      } else {
        last = fader_pass<false, true>(left, right, m, g, gc, p, pl, pr, peak_l, peak_r);
      }
      cur_l = last.first;
      cur_r = last.second;
      return true;
    }
  }
  return false;
}

// The general path over one chunk of m samples at lane time t0: every lane sample by sample,
// then the smoothing from the gains cur_l and cur_r (updated), the channels scaled.
[[gnu::always_inline]] inline void fader_general(const TrackAuto& a, const FaderIn& in, double t0,
                                                 std::size_t m, bool jump, float* left, float* right,
                                                 float& cur_l, float& cur_r, Peak& peak_l, Peak& peak_r,
                                                 FaderWork& w) noexcept {
  const std::size_t mw = whole(m);
  const bool has_volume = in.has_volume, has_pan = in.has_pan, has_mute = in.has_mute;
  const float volume_gain = in.volume_gain, fl = in.fl, fr = in.fr, slew = a.slew;
  const lm::V4 zero = lm::splat<lm::V4>(0.0f);
  Chunk &gain = w.gain, &tl = w.tl, &tr = w.tr, &values = w.values;
  const auto& volume = a.volume;
  const auto& pan = a.pan;
  const auto& mute = a.mute;
  const bool audible = in.audible, muted = in.muted;
  // The general path: every lane sample by sample, then the smoothing.
  if (has_volume) {
    lane_gains(*volume, t0, m, gain.v);
  } else {
    std::fill(gain.v, gain.v + mw, volume_gain);
  }
  if (!audible) std::fill(gain.v, gain.v + mw, 0.0f);
  if (has_mute) {
    if (lane_values(*mute, t0, m, values.v, Kind::mute)) {
      if (values.v[0] >= k_mute_threshold) std::fill(gain.v, gain.v + mw, 0.0f);
    } else {
      const lm::V4 half = lm::splat<lm::V4>(k_mute_threshold);
      for (std::size_t i = 0; i < m; i += k_width) {
        const lm::V4 gv = dsp::vec::load(gain.v + i);
        dsp::vec::store(gain.v + i, dsp::vec::load(values.v + i) >= half ? zero : gv);
      }
    }
  } else if (muted) {
    std::fill(gain.v, gain.v + mw, 0.0f);
  }
  if (has_pan && !lane_values(*pan, t0, m, values.v, Kind::pan)) {
    for (std::size_t i = 0; i < m; i += k_width) {
      lm::V4 l, r;
      lm::pan(dsp::vec::load(values.v + i), l, r);
      const lm::V4 gv = dsp::vec::load(gain.v + i);
      dsp::vec::store(tl.v + i, gv * l);
      dsp::vec::store(tr.v + i, gv * r);
    }
  } else {
    float l = fl;
    float r = fr;
    if (has_pan) lm::pan(values.v[0], l, r);
    for (std::size_t i = 0; i < m; i += k_width) {
      const lm::V4 gv = dsp::vec::load(gain.v + i);
      dsp::vec::store(tl.v + i, gv * l);
      dsp::vec::store(tr.v + i, gv * r);
    }
  }
  cur_l = smooth(tl.v, m, cur_l, jump, slew);
  cur_r = smooth(tr.v, m, cur_r, jump, slew);
  scale(left, tl.v, m, peak_l);
  scale(right, tr.v, m, peak_r);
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
  if (!force && still.holds(t)) return;
  bool whole_set = false;
  bool flat = true;
  Still held{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  for (const FxLane& lane : lanes) {
    span_at(lane.points, lane.cursor, lane.span, t, Kind::param);
    if (lane.span.to < t + static_cast<double>(2 * k_chunk)) fetch_ahead(lane.span);
    float v = lane.span.flat ? lane.span.v : sloped_value(lane.span, t);
    flat = flat && lane.span.flat;
    held.from = std::max(held.from, lane.span.from);
    held.to = std::min(held.to, lane.span.to);
    if (lane.stepped) v = std::round(v);
    if (!force && same_bits(v, lane.last)) continue;  // a fresh lane's NaN is never a value's bits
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
  // Every lane now stands at its span's value: until one of the spans ends, nothing changes.
  still = flat ? held : Still{};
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

std::array<float, 2> TrackAuto::fader(std::uint64_t pos, bool audible, bool muted, float* last_gain,
                                      bool restart, float* left, float* right, std::size_t n,
                                      float volume_gain, float pan_value) const noexcept {
  const double start = static_cast<double>(pos) - offset;
  // The lanes holding still where the last block left them, the gains settled on them: those
  // two gains, as the held path below would give them.
  if (!restart && fader_still.covers(start, start + static_cast<double>(n)) && audible == still_audible &&
      muted == still_muted && same_bits(volume_gain, still_volume) && same_bits(pan_value, still_pan) &&
      same_bits(last_gain[0], still_left) && same_bits(last_gain[1], still_right)) {
    Peak peak_l, peak_r;
    scale_by(left, still_left, n, peak_l);
    scale_by(right, still_right, n, peak_r);
    return {peak_l.get(), peak_r.get()};
  }
  fader_still = {};
  const bool has_volume = (fader_lanes & 1u) != 0;
  const bool has_pan = (fader_lanes & 2u) != 0;
  const bool has_mute = (fader_lanes & 4u) != 0;
  if (!has_pan && !(pan_value == static_pan)) {
    static_pan = pan_value;
    pan_factors(pan_value, static_left, static_right);
  }
  const float fl = static_left;
  const float fr = static_right;
  Peak peak_l, peak_r;
  float cur_l = last_gain[0];
  float cur_r = last_gain[1];
  const FaderIn in{has_volume, has_pan, has_mute, audible, muted, volume_gain, pan_value, fl, fr};
  FaderWork work;
  for (std::size_t at = 0; at < n; at += k_chunk) {
    const std::size_t m = std::min(k_chunk, n - at);
    const double t0 = start + static_cast<double>(at);
    const bool jump = at == 0 && restart;
    const bool volume_held = !has_volume || held_over(*volume, t0, m, Kind::level);
    const bool pan_held = !has_pan || held_over(*pan, t0, m, Kind::pan);
    const bool mute_held = !has_mute || held_over(*mute, t0, m, Kind::mute);
    if (mute_held && fader_held(*this, in, t0, m, jump, at + m == n, volume_held, pan_held, left + at,
                                right + at, cur_l, cur_r, peak_l, peak_r, work))
      continue;
    fader_general(*this, in, t0, m, jump, left + at, right + at, cur_l, cur_r, peak_l, peak_r, work);
  }
  if (n > 0) {
    last_gain[0] = cur_l;
    last_gain[1] = cur_r;
  }
  return {peak_l.get(), peak_r.get()};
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
  const double t0 = static_cast<double>(pos) - offset - static_cast<double>(delay);
  // Still where the last block left it: the gain in `last`, without a look at the lane (nor
  // at the list of sends, on another cache line than these fields).
  Still* still = index < k_still_sends ? &send_still[index] : nullptr;
  if (n > 0 && still != nullptr && still->covers(t0, t0 + static_cast<double>(n))) {
    tap.add(line.ring, delay, offline, bus_left, bus_right, n, send_gain[index]);
    return;
  }
  if (still != nullptr) *still = {};
  const CLane& lane = *sends[index];
  float cur = lane.last;
  const bool jump = reset || std::isnan(cur);
  // A block at one settled gain: the tap mixes the delayed signal in at that gain, as the
  // chunks below would.
  if (n > 0 && held_over(lane, t0, n, Kind::level) && (jump || std::fabs(lane.span.c0 - cur) < slew)) {
    tap.add(line.ring, delay, offline, bus_left, bus_right, n, lane.span.c0);
    lane.last = lane.span.c0;
    if (still != nullptr) {
      *still = {lane.span.from, lane.span.to};
      send_gain[index] = lane.span.c0;
    }
    return;
  }
  tap.read(line.ring, delay, offline, work_left, work_right, n);
  Chunk g;
  for (std::size_t at = 0; at < n; at += k_chunk) {
    const std::size_t m = std::min(k_chunk, n - at);
    float c = 0;
    if (chunk_gains(lane, t0 + static_cast<double>(at), m, jump && at == 0, slew, cur, g.v, c)) {
      add_scaled(bus_left + at, work_left + at, c, m);
      add_scaled(bus_right + at, work_right + at, c, m);
    } else {
      add_scaled(bus_left + at, work_left + at, g.v, m);
      add_scaled(bus_right + at, work_right + at, g.v, m);
    }
  }
  if (n > 0) lane.last = cur;
}

void TrackAuto::master_gain(std::uint64_t pos, bool restart, float* left, float* right,
                            std::size_t n) const noexcept {
  if (!volume) return;
  const CLane& lane = *volume;
  const double t0 = static_cast<double>(pos) - offset;
  float cur = lane.last;
  const bool jump = restart || std::isnan(cur);
  Chunk g;
  for (std::size_t at = 0; at < n; at += k_chunk) {
    const std::size_t m = std::min(k_chunk, n - at);
    float c = 0;
    if (chunk_gains(lane, t0 + static_cast<double>(at), m, jump && at == 0, slew, cur, g.v, c)) {
      scale_by(left + at, c, m);
      scale_by(right + at, c, m);
    } else {
      scale(left + at, g.v, m);
      scale(right + at, g.v, m);
    }
  }
  if (n > 0) lane.last = cur;
}

}  // namespace graph::automation_rt
