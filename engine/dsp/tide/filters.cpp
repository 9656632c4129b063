/*
 * Filters stereo blocks in place, one filter at a time through process or in side-by-side groups
 * through process_together. Either way begin_call clamps the settings and works out the
 * coefficients to reach by the end of the block, a kernel ramps towards them from the previous
 * call's values, and end_call makes them the next starting point. The recursive state in ch_, the
 * comb ring and its write index carry the sound across calls, so one filter's blocks must come in
 * order. response_db stands apart: it works out a curve from the settings alone and touches no
 * filter.
 */
#include "engine/dsp/tide/filters.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/dsp/constants.h"
#include "engine/dsp/frame.h"
#include "engine/dsp/tide/filter_lanes.h"
#include "engine/dsp/tide/wavetables.h"
#include "engine/util/cpu_features.h"

namespace dsp::tide::filter {

namespace {

// Soft saturator: t (27 + t^2) / (27 + 9 t^2), the input clamped to +-3.
inline float sat(float t) noexcept {
  // At t = 3 the ratio is 3 * 36 / 108 = 1, so the clamp joins the curve without a step and bounds
  // the output to +-1. Unclamped, the ratio would go on growing, roughly as t / 9.
  t = std::clamp(t, -3.0f, 3.0f);
  return t * (27 + t * t) / (27 + 9 * t * t);
}

inline float coefficient(std::uint32_t type, float r) noexcept {
  if (type == Ladder) return 3.9f * r;
  if (type == Comb) return 0.985f * r;
  if (type > Comb) return 1 / (16 * r + 4);
  return 1 / (0.707f * std::pow(40.0f, r));
}

// One trapezoidal state-variable stage; returns low, band; high = in - k band - low.
struct Svf {
  float low, band;
};
inline Svf svf(float in, float g, float k, float* s) noexcept {
  const float a1 = 1 / (1 + g * (g + k)), a2 = g * a1, a3 = g * a2;
  const float h = in - s[1];
  const float bp = a1 * s[0] + a2 * h;
  const float lp = s[1] + a2 * s[0] + a3 * h;
  s[0] = 2 * bp - s[0];
  s[1] = 2 * lp - s[1];
  return {lp, bp};
}

// The smallest power of two not below n (1 for n = 0); the comb ring needs one because it wraps
// its index with a mask.
std::size_t next_pow2(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Morph crosses five vowels in four equal segments: 0.6 gives q = 2.4, so 40 % of the way from row
// 2 to row 3. At morph 1 the segment stays at 3 with f = 1, which lands on row 4 without reading
// past it. Cutoff scales the three frequencies together, 1000 Hz leaving the table as it is.
tables::Formants formants_at(float morph, float cutoff) {
  const float q = 4 * std::clamp(morph, 0.0f, 1.0f);
  const int i = std::min(int(std::floor(q)), 3);
  const float f = q - float(i);
  const auto& a = tables::kVowels[i];
  const auto& b = tables::kVowels[std::min(i + 1, 4)];
  const float s = cutoff / 1000;
  return {(a.f1 + f * (b.f1 - a.f1)) * s, (a.f2 + f * (b.f2 - a.f2)) * s, (a.f3 + f * (b.f3 - a.f3)) * s};
}

}  // namespace

void Filter::prepare(float sample_rate) {
  sample_rate_ = sample_rate;
  // At 48000 Hz, 1920 + 8 rounds up to 2048 samples per channel. The left ring is the first half
  // of comb_, the right ring the second.
  comb_len_ = next_pow2(std::size_t(std::floor(sample_rate / 25)) + 8);
  comb_.assign(2 * comb_len_, 0.0f);
  // Needed for the settings too: begin_call reuses the old tangent when the cutoff is unchanged,
  // and that tangent belongs to the old sample rate until valid_ is cleared.
  reset();
}

void Filter::reset() noexcept {
  std::fill(comb_.begin(), comb_.end(), 0.0f);
  write_ = 0;
  ch_[0] = ch_[1] = Channel{};
  // The next call then starts at its own settings instead of ramping from the old ones.
  valid_ = false;
}

// Runs one channel over its own ring, at comb_offset. It leaves write_ alone so that both channels
// start from the same index; end_call advances it once for the two. Needs a non-empty block and
// begin_call done, since it divides by n and by fc0_.
void Filter::run_comb(std::span<float> data, Channel& ch, std::size_t comb_offset,
                      const FilterParams& p) noexcept {
  const std::size_t n = data.size();
  const float inv = 1.0f / float(n);
  const float dk = (k1_ - k0_) * inv, dd = (d1_ - d0_) * inv, dw = (w1_ - w0_) * inv;
  float k = k0_, d = d0_, w = w0_;
  // Decided once for the block, from both ends of the ramp: the saturator bends the signal even at
  // drive 0, so it is skipped only when the drive is 0 throughout.
  const bool drive = std::max(d0_, d1_) > 0;
  // Comb delay in samples, ramped from the previous cutoff to this one.
  const float N = float(comb_len_);
  // With at least 2 samples of delay, both points of the interpolation (j - 2 and j - 1 at the
  // limit) are already written; at most N - 2 keeps them from running past the oldest sample.
  float delay = std::clamp(sample_rate_ / fc0_, 2.0f, N - 2);
  const float delay_end = std::clamp(sample_rate_ / fc1_, 2.0f, N - 2);
  const float ddelay = (delay_end - delay) * inv;
  float* buf = comb_.data() + comb_offset;
  const std::size_t mask = comb_len_ - 1;
  std::size_t j = write_;
  const float damp_k = 0.9f * std::clamp(p.morph, 0.0f, 1.0f);
  for (std::size_t i = 0; i < n; ++i) {
    // Stepping before use puts the last sample, not the one after it, on the new settings.
    k += dk;
    d += dd;
    w += dw;
    const float x = data[i];
    float u = x;
    if (drive) {
      // Gain runs from 1 to 8, and dividing by its root gives back part of the level: at full
      // drive quiet signals rise by about 2.8 and the peak is about 0.35.
      const float a = 1 + 7 * d;
      u = sat(a * x) / std::sqrt(a);
    }
    delay += ddelay;
    // The read place from the write index within the ring: the index itself grows without
    // bound over a long note, past where a float holds it to the sample.
    const float pos = float(j & mask) + N - delay;
    const float fi = std::floor(pos);
    const std::size_t idx = std::size_t(fi);
    const float a = buf[idx & mask], b = buf[(idx + 1) & mask];
    const float delayed = a + (pos - fi) * (b - a);
    // A one-pole lowpass inside the feedback loop, so each trip round the ring loses more treble
    // as morph rises; at morph 0 it passes the delayed sample through.
    ch.damp = delayed + damp_k * (ch.damp - delayed);
    // The tiny constant keeps a decaying loop out of subnormal floats, which are slow on many
    // processors.
    const float s = u + k * ch.damp + 1e-20f;
    buf[j & mask] = s;
    ++j;
    const float wet = (1 - k / 2) * s;
    data[i] = x + w * (wet - x);
  }
}

// State is copied into lanes (left 0, right 1), run there and copied back. Stages and poles that
// type T does not use return unchanged.
template <std::uint32_t T>
void Filter::run_pair(float* left, float* right, std::size_t n) noexcept {
  const float inv = 1.0f / float(n);
  const float dg = (g1_ - g0_) * inv, dk = (k1_ - k0_) * inv, dd = (d1_ - d0_) * inv, dw = (w1_ - w0_) * inv;
  float g = g0_, k = k0_, d = d0_, w = w0_;
  const bool drive = std::max(d0_, d1_) > 0;
  Frame s[3][2], z[4];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 2; ++b) s[a][b] = frame(ch_[0].s[a][b], ch_[1].s[a][b]);
  for (int a = 0; a < 4; ++a) z[a] = frame(ch_[0].z[a], ch_[1].z[a]);
  for (std::size_t i = 0; i < n; ++i) {
    g += dg;
    k += dk;
    d += dd;
    w += dw;
    const Frame x = frame(left[i], right[i]);
    Frame u = x;
    if (drive) {
      const float a = 1 + 7 * d;
      u = sat_lanes(a * x) / std::sqrt(a);
    }
    const Frame out = x + w * (wet_lanes<T, float, Frame>(u, g, k, formant_g_, s, z) - x);
    left[i] = out[0];
    right[i] = out[1];
  }
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 2; ++b) ch_[0].s[a][b] = s[a][b][0], ch_[1].s[a][b] = s[a][b][1];
  for (int a = 0; a < 4; ++a) ch_[0].z[a] = z[a][0], ch_[1].z[a] = z[a][1];
}

std::uint32_t Filter::begin_call(const FilterParams& p) noexcept {
  const float sr = sample_rate_;
  // The upper limit keeps the tangent's argument short of pi / 2, where it would blow up: at 0.46
  // of the sample rate g is about 7.9.
  const float fc = std::clamp(p.cutoff, 16.0f, 0.46f * sr);
  const float r = std::clamp(p.res, 0.0f, 1.0f);
  g1_ = valid_ && fc == fc0_ ? g0_ : std::tan(kPi * fc / sr);  // the tangent only when the cutoff moves
  // When neither moves, k1_ keeps the value end_call copied to k0_. The two are then exactly
  // equal, which held() relies on.
  if (!valid_ || p.type != k_type_ || r != k_res_) {
    k1_ = coefficient(p.type, r);
    k_type_ = p.type;
    k_res_ = r;
  }
  d1_ = std::clamp(p.drive, 0.0f, 1.0f);
  w1_ = std::clamp(p.mix, 0.0f, 1.0f);
  fc1_ = fc;
  // A first call has no previous settings: without this it would ramp up from zeros, and the comb
  // would divide by an fc0_ of 0.
  if (!valid_) {
    g0_ = g1_, k0_ = k1_, d0_ = d1_, w0_ = w1_, fc0_ = fc1_;
    valid_ = true;
  }
  const std::uint32_t type = std::min<std::uint32_t>(p.type, Formant);
  // These stay fixed through the call rather than ramping, so held() need not look at them.
  if (type == Formant) {
    const auto f = formants_at(p.morph, fc);
    const float top = 0.45f * sr;
    formant_g_[0] = std::tan(kPi * std::clamp(f.f1, 30.0f, top) / sr);
    formant_g_[1] = std::tan(kPi * std::clamp(f.f2, 30.0f, top) / sr);
    formant_g_[2] = std::tan(kPi * std::clamp(f.f3, 30.0f, top) / sr);
  }
  return type;
}

void Filter::end_call(std::size_t n) noexcept {
  // Copies the exact targets, not the ramps' sums, so rounding does not build up from call to
  // call.
  g0_ = g1_, k0_ = k1_, d0_ = d1_, w0_ = w1_, fc0_ = fc1_;
  write_ += n;
}

const bool kSixteenLaneFilters = util::has_avx512f();
const bool kEightLaneFilters = util::has_avx2();
// The widest registers the groups may use (a test's limit; 16 lets the processor decide).
std::atomic<std::size_t> g_group_limit{16};

std::size_t Filter::group_lanes() noexcept {
  const std::size_t limit = g_group_limit.load(std::memory_order_relaxed);
  // A limit of 16 without AVX-512 falls through to 8, or to 4 without AVX2.
  if (limit >= 16 && kSixteenLaneFilters) return 16;
  return limit >= 8 && kEightLaneFilters ? 8 : 4;
}

void Filter::limit_group_lanes(std::size_t lanes) noexcept {
  g_group_limit.store(lanes >= 16 ? 16 : lanes >= 8 ? 8 : 4, std::memory_order_relaxed);
}

// Groups only neighbouring jobs, so callers gain by placing equal types and lengths together. A
// filter listed twice in one group would have both lanes start from the same state and one result
// overwrite the other.
void Filter::process_together(std::span<const Job> jobs) noexcept {
  const std::size_t lanes = group_lanes();
  const bool sixteen = lanes == 16;
  const bool eight = lanes >= 8;
  const std::size_t most = sixteen ? 16 : 8;
  std::size_t i = 0;
  while (i < jobs.size()) {
    // The next run of 2, 4, 8 or 16 calls of one type and length (the comb runs alone). Each
    // sample of a filter waits on the previous one, so the more filters go side by side, the
    // more of that wait is shared.
    const Job& first = jobs[i];
    const std::size_t n = first.left.size();
    const std::uint32_t type = std::min<std::uint32_t>(first.params.type, Formant);
    std::size_t run = 1;
    while (run < most && i + run < jobs.size() && jobs[i + run].left.size() == n &&
           std::min<std::uint32_t>(jobs[i + run].params.type, Formant) == type)
      ++run;
    // Empty blocks go to process, which returns before anything divides by n.
    if (type == Comb || n == 0)
      run = 1;
    else
      run = run >= 16 ? 16 : run >= 8 ? 8 : run >= 4 ? 4 : run >= 2 ? 2 : 1;
    if (run == 1) {
      first.filter->process(first.params, first.left, first.right);
      ++i;
      continue;
    }
    Filter* f[16];
    float* io[32];
    bool held = true;
    for (std::size_t j = 0; j < run; ++j) {
      const Job& job = jobs[i + j];
      f[j] = job.filter;
      f[j]->begin_call(job.params);
      // One moving filter puts the whole group on the ramping kernel, where the still ones just
      // add steps of zero.
      held = held && f[j]->held();
      io[2 * j] = job.left.data();
      io[2 * j + 1] = job.right.data();
    }
    // Eight filters run in two registers of eight floats also where sixteen-float registers
    // exist, and in two pairs of SSE runs without AVX2: fewer kernels to compile, same bits.
    if (run == 16) {
      GroupRun::run_avx512(type, held, f, io, n);
    } else if (run == 8 && eight) {
      GroupRun::run_avx2(2, type, held, f, io, n);
    } else if (run == 8) {
      GroupRun::run_sse(2, type, f, io, n);
      // Four filters on means eight buffers on, as each filter has a left and a right.
      GroupRun::run_sse(2, type, f + 4, io + 8, n);
    } else if (run == 4 && eight) {
      GroupRun::run_avx2(1, type, held, f, io, n);
    } else {
      GroupRun::run_sse(run / 2, type, f, io, n);
    }
    // Only after the kernels, which read both ends of each ramp from the filters.
    for (std::size_t j = 0; j < run; ++j) f[j]->end_call(n);
    i += run;
  }
}

// The left length sets the block; right must hold at least as many samples. An empty call returns
// before its settings are taken up.
void Filter::process(const FilterParams& p, std::span<float> left, std::span<float> right) noexcept {
  const std::size_t n = left.size();
  if (n == 0) return;
  const std::uint32_t type = begin_call(p);
  const bool comb_ready = !comb_.empty();
  const std::size_t start = write_;
  auto both = [&](auto fn) {
    fn(left, ch_[0], 0);
    write_ = start;
    fn(right.first(n), ch_[1], comb_len_);
  };
  float* const out_l = left.data();
  float* const out_r = right.data();
  switch (type) {
    case Lp12:
      run_pair<Lp12>(out_l, out_r, n);
      break;
    case Lp24:
      run_pair<Lp24>(out_l, out_r, n);
      break;
    case Hp12:
      run_pair<Hp12>(out_l, out_r, n);
      break;
    case Hp24:
      run_pair<Hp24>(out_l, out_r, n);
      break;
    case Bp:
      run_pair<Bp>(out_l, out_r, n);
      break;
    case Notch:
      run_pair<Notch>(out_l, out_r, n);
      break;
    case Peak:
      run_pair<Peak>(out_l, out_r, n);
      break;
    case Ladder:
      run_pair<Ladder>(out_l, out_r, n);
      break;
    case Comb:
      // Before prepare there is no ring, and the comb leaves the audio as it came.
      if (comb_ready) both([&](auto d, Channel& c, std::size_t o) { run_comb(d, c, o, p); });
      break;
    default:
      run_pair<Formant>(out_l, out_r, n);
      break;
  }
  write_ = start;
  end_call(n);
}

// Gives the linear curve, leaving out the ladder's saturation. h2 is the squared magnitude of the
// wet signal.
float response_db(const FilterParams& p, float sample_rate, float frequency) noexcept {
  using C = std::complex<double>;
  const double sr = sample_rate;
  const double fc = std::clamp(double(p.cutoff), 16.0, 0.46 * sr);
  const double f = std::clamp(double(frequency), 1.0, 0.499 * sr);
  // Frequency relative to cutoff after the tangent warping of the trapezoidal stages, so O = 1 at
  // the cutoff. There Lp12 has D = k * k and a gain of 1 / k: about -3 dB at r = 0 and +29 dB at r
  // = 1.
  const double O = std::tan(std::numbers::pi * f / sr) / std::tan(std::numbers::pi * fc / sr);
  const double r = std::clamp(double(p.res), 0.0, 1.0);
  const double k = 1 / (0.707 * std::pow(40.0, r));
  const double O2 = O * O;
  const double D = (1 - O2) * (1 - O2) + (k * O) * (k * O);
  const double B2 = (1 - O2) * (1 - O2) + 2 * O2;
  double h2 = 1;
  switch (p.type) {
    case Lp12:
      h2 = 1 / D;
      break;
    case Lp24:
      h2 = 1 / B2 / D;
      break;
    case Hp12:
      h2 = O2 * O2 / D;
      break;
    case Hp24:
      h2 = O2 * O2 / B2 * O2 * O2 / D;
      break;
    case Bp:
      h2 = (k * O) * (k * O) / D;
      break;
    case Notch:
      h2 = (1 - O2) * (1 - O2) / D;
      break;
    case Peak:
      h2 = (1 + O2) * (1 + O2) / D;
      break;
    case Ladder: {
      const double K = 3.9 * r;
      // Four equal one-poles in series, 1 / (1 + jO) to the fourth, as magnitude and phase; the
      // feedback sum below needs the phase. std::norm is already squared.
      const C G = std::pow(1 + O2, -2.0) * std::exp(C(0, -4 * std::atan(O)));
      h2 = (1 + K / 2) * (1 + K / 2) * std::norm(G) / std::norm(1.0 + K * G);
      break;
    }
    case Comb: {
      const double fb = 0.985 * r, c = 0.9 * std::clamp(double(p.morph), 0.0, 1.0);
      const double w = 2 * std::numbers::pi * f / sr;
      const C Dm = (1 - c) / (1.0 - c * std::exp(C(0, -w)));
      const double dl = std::max(sr / fc, 2.0);
      // Splits a fractional delay between whole samples as the interpolation does: 2.5 gives n = 3
      // and t = 0.5, half from each of 3 and 2.
      const double n = std::ceil(dl), t = n - dl;
      const C Z = (1 - t) * std::exp(C(0, -w * n)) + t * std::exp(C(0, -w * (n - 1)));
      h2 = (1 - fb / 2) * (1 - fb / 2) / std::norm(1.0 - fb * Z * Dm);
      break;
    }
    default: {
      const double kf = 1 / (16 * r + 4);
      const auto F = formants_at(p.morph, float(fc));
      C sum = 0;
      // The 1, 0.6 and 0.35 of wet_lanes with its factor of 2 multiplied in. The bands add as
      // complex numbers because their phases differ where they overlap.
      const double weights[3] = {2, 1.2, 0.7};
      const float fs[3] = {F.f1, F.f2, F.f3};
      for (int j = 0; j < 3; ++j) {
        const double Fj = std::clamp(double(fs[j]), 30.0, 0.45 * sr);
        const double Oj = std::tan(std::numbers::pi * f / sr) / std::tan(std::numbers::pi * Fj / sr);
        sum += weights[j] * C(0, kf * Oj) / C(1 - Oj * Oj, kf * Oj);
      }
      h2 = std::norm(sum);
    }
  }
  const double w = std::clamp(double(p.mix), 0.0, 1.0);
  const double mag = (1 - w) + w * std::sqrt(std::max(h2, 1e-18));
  // The floor turns a complete null, such as the notch at its cutoff with mix 1, into -180 dB
  // instead of minus infinity.
  return float(20 * std::log10(std::max(mag, 1e-9)));
}

}  // namespace dsp::tide::filter
