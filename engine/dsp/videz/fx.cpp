/*
 * Implements three separate processors: a two-to-one decimator, a tape delay and a spring reverb.
 * Each carries its history from call to call in its own members, so blocks join without a seam as
 * long as they arrive in stream order. The delay and the reverb need `prepare` to size their
 * lines; until then the delay copies its input to both outputs and the reverb adds nothing. Their
 * `step` and `run` advance the same state, so a caller may switch between them.
 */
#include "engine/dsp/videz/fx.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/videz/quad.h"
#include "engine/dsp/videz/voice.h"

namespace dsp::videz::fx {
namespace {

// The modified Bessel function I0 by its power series: each term is the previous one times
// (x²/4)/n². It stops once a term no longer matters to the sum, and gives 1 for x = 0.
double bessel_i0(double x) {
  const double y = x * x / 4;
  double sum = 1, term = 1;
  for (int n = 1; n < 50; ++n) {
    term *= y / (double(n) * n);
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

}  // namespace

// Only one side of the odd taps is computed, since the filter is symmetric and a half-band's even
// taps are zero apart from the centre.
HalfBand::HalfBand() {
  constexpr double kBeta = 8.6;
  double sum = 0;
  std::array<double, 16> c{};
  for (int i = 0; i < 16; ++i) {
    // Distance from the centre tap: 1, 3, up to 31. For k = 1 the sinc is sin(π/2)/(π/2), about
    // 0.637, and the signs alternate from there.
    const double k = 2 * i + 1;
    const double x = std::numbers::pi * k / 2;
    const double sinc = std::sin(x) / x;
    const double w = bessel_i0(kBeta * std::sqrt(std::max(1 - (k / 32) * (k / 32), 0.0))) / bessel_i0(kBeta);
    c[std::size_t(i)] = 0.5 * sinc * w;
    sum += c[std::size_t(i)];
  }
  const double norm = 0.5 + 2 * sum;
  for (std::size_t i = 0; i < 16; ++i) c_[i] = float(c[i] / norm);
}

void HalfBand::clear() noexcept {
  a_.fill(0);
  b_.fill(0);
}

void HalfBand::run(const float* in, std::size_t n, float* out) noexcept {
  // Each phase's history followed by its new samples, padded to whole groups of four.
  constexpr std::size_t kPad = kMaxPairs + 4;
  alignas(16) float a[31 + kPad], b[16 + kPad];
  std::copy(a_.begin(), a_.end(), a);
  std::copy(b_.begin(), b_.end(), b);
  for (std::size_t k = 0; k < n; ++k) {
    a[31 + k] = in[2 * k];
    b[16 + k] = in[2 * k + 1];
  }
  // The last group's lanes past n read these and are dropped.
  std::fill(a + 31 + n, a + 31 + n + 4, 0.0f);
  std::fill(b + 16 + n, b + 16 + n + 4, 0.0f);
  // Output k: half the second-phase sample sixteen pairs back, plus the odd taps over the
  // first phase's 32 samples a[k .. k + 31], which are symmetric: c_i meets a[k + 15 − i]
  // and a[k + 16 + i]. Four outputs side by side.
  for (std::size_t k = 0; k < n; k += 4) {
    __m128 acc = _mm_setzero_ps();
    for (std::size_t i = 0; i < 16; ++i) {
      // For output 0, i = 0 pairs a[15] with a[16], and i = 15 pairs a[0] with a[31], the first
      // new sample. Adding before multiplying saves half the products.
      const __m128 pair = _mm_add_ps(_mm_loadu_ps(a + k + 15 - i), _mm_loadu_ps(a + k + 16 + i));
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(c_[i]), pair));
    }
    const __m128 y = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5f), _mm_loadu_ps(b + k)), acc);
    alignas(16) float o[4];
    _mm_store_ps(o, y);
    for (std::size_t l = 0; l < 4 && k + l < n; ++l) out[k + l] = o[l];
  }
  // Starting at n keeps the newest 31 samples even in a short call: for n = 8 that is 23 old ones
  // and 8 new.
  std::copy(a + n, a + n + 31, a_.begin());
  std::copy(b + n, b + n + 16, b_.begin());
}

void TapeDelay::prepare(float rate) {
  rate_ = rate;
  glide_ = 8 / rate;
  wow_inc_ = 0.55 / rate;
  hp_coef_ = 565.4867f / rate;
  // Room for 2.2 seconds plus a few spare samples: 105608 at 48 kHz, which caps the delay at
  // 105605.
  line_.assign(std::size_t(std::floor(double(rate) * 2.2)) + 8, 0.0f);
  clear();
}

void TapeDelay::clear() noexcept {
  std::fill(line_.begin(), line_.end(), 0.0f);
  w_ = 0;
  // A zero `d_` means no delay time is set yet: the next sample jumps to its target and does not
  // glide there. The wow phase is left running.
  d_ = tone_ = hp_ = 0;
}

// Linear interpolation between neighbours. With n = 1000, `w_` = 10 and a delay of 20.25, pos is
// 989.75, which reads three quarters of the way from slot 989 to slot 990.
float TapeDelay::read(float delay) const noexcept {
  const std::uint32_t n = std::uint32_t(line_.size());
  // delay lies in [1, n - 3], so pos is positive and below 2n: truncation is the floor and
  // one subtraction the wrap.
  const float pos = float(w_) - delay + float(n);
  std::uint32_t i0 = std::uint32_t(pos);
  const float f = pos - float(i0);
  if (i0 >= n) i0 -= n;
  const std::uint32_t i1 = i0 + 1 == n ? 0 : i0 + 1;
  return line_[i0] + f * (line_[i1] - line_[i0]);
}

void TapeDelay::step(float s, float target, float wet, float feedback, float tone_coef, float& left,
                     float& right) noexcept {
  if (line_.empty()) {
    left = right = s;
    return;
  }
  const float len = float(line_.size());
  d_ = d_ <= 0 ? target : d_ + (target - d_) * glide_;
  wow_ += wow_inc_;
  if (wow_ > 1) wow_ -= 1;
  const float wow = rate_ * voice::sin_cycle(float(wow_)) * 0.0009f;
  // A delay below 1 would blend in slot `w_`, which still holds the oldest sample because it is
  // written only after both reads.
  const float d1 = std::min(len - 3, std::max(d_ + wow, 1.0f));
  const float d2 = std::min(len - 3, std::max(1.012f * d_ + 0.8f * wow + 0.0007f * rate_, 1.0f));
  const float tap1 = read(d1);
  const float tap2 = read(d2);
  tone_ += tone_coef * (tap1 - tone_);
  // `hp_` is a slower low-pass of `tone_`, so subtracting it leaves a high-pass that keeps DC and
  // rumble from building up in the loop.
  hp_ += (tone_ - hp_) * hp_coef_;
  // The loop gain is 1.1 × feedback, so settings above about 0.91 exceed unity ahead of the
  // saturator. Only the left tap is fed back.
  const float fb = voice::sat((tone_ - hp_) * feedback * 1.1f);
  line_[w_] = fb + s;
  w_ = w_ + 1 == line_.size() ? 0 : w_ + 1;
  left = s + tap1 * wet;
  right = s + tap2 * wet;
}

void TapeDelay::run(const float* in, std::size_t n, float target, const float* wet, const float* feedback,
                    float tone_coef, float* left, float* right) noexcept {
  if (line_.empty()) {
    std::copy(in, in + n, left);
    std::copy(in, in + n, right);
    return;
  }
  // The wow offsets first: the phase steps in 64 bits, the sines four at a time.
  alignas(16) float wow[kMaxRun + 4];
  for (std::size_t k = 0; k < n; ++k) {
    wow_ += wow_inc_;
    if (wow_ > 1) wow_ -= 1;
    wow[k] = float(wow_);
  }
  std::fill(wow + n, wow + n + 4, 0.0f);  // the last group's unused lanes
  for (std::size_t k = 0; k < n; k += 4) {
    quad::F4 p;
    std::memcpy(&p, wow + k, sizeof p);
    const quad::F4 w = rate_ * quad::sin_cycle(p) * 0.0009f;
    std::memcpy(wow + k, &w, sizeof w);
  }
  const float len = float(line_.size());
  // This part stays serial: the glide, the loop filters and short delays all depend on the sample
  // just before.
  for (std::size_t k = 0; k < n; ++k) {
    const float s = in[k];
    d_ = d_ <= 0 ? target : d_ + (target - d_) * glide_;
    const float d1 = std::min(len - 3, std::max(d_ + wow[k], 1.0f));
    const float d2 = std::min(len - 3, std::max(1.012f * d_ + 0.8f * wow[k] + 0.0007f * rate_, 1.0f));
    const float tap1 = read(d1);
    const float tap2 = read(d2);
    tone_ += tone_coef * (tap1 - tone_);
    hp_ += (tone_ - hp_) * hp_coef_;
    const float fb = voice::sat((tone_ - hp_) * feedback[k] * 1.1f);
    line_[w_] = fb + s;
    w_ = w_ + 1 == line_.size() ? 0 : w_ + 1;
    left[k] = s + tap1 * wet[k];
    right[k] = s + tap2 * wet[k];
  }
}

void Spring::prepare(float rate) {
  constexpr double kMs[6] = {3.1, 4.7, 6.3, 8.9, 11.3, 13.9};
  // Lengths are truncated to whole samples, 3.1 ms giving 148 at 48 kHz, and the floor of 2 keeps
  // every line non-empty at very low rates.
  for (std::size_t i = 0; i < 6; ++i)
    ap_[i].buf.assign(std::max<std::size_t>(std::size_t(kMs[i] * 0.001 * rate), 2), 0.0f);
  a_.buf.assign(std::max<std::size_t>(std::size_t(double(rate) * 0.0373), 2), 0.0f);
  b_.buf.assign(std::max<std::size_t>(std::size_t(double(rate) * 0.0439), 2), 0.0f);
  clear();
}

void Spring::clear() noexcept {
  for (Line* l : {&ap_[0], &ap_[1], &ap_[2], &ap_[3], &ap_[4], &ap_[5], &a_, &b_}) {
    std::fill(l->buf.begin(), l->buf.end(), 0.0f);
    l->i = 0;
  }
  damp_a_ = damp_b_ = 0;
}

void Spring::step(float& left, float& right, float wet, float decay, float tone) noexcept {
  if (a_.buf.empty()) return;
  float x = (left + right) / 2;
  // Six all-pass diffusers in series, which smear the signal in time but keep its spectrum level.
  // An impulse of 1 into an empty line gives −0.62 at once and 0.6156 one line length later.
  for (Line& l : ap_) {
    const float z = l.buf[l.i];
    const float w = x + 0.62f * z;
    l.buf[l.i] = w;
    l.i = l.i + 1 == l.buf.size() ? 0 : l.i + 1;
    x = z - 0.62f * w;
  }
  const float t = std::clamp(tone, 0.0f, 1.0f);
  // Damping coefficient: 0.15 at tone 0 (dark) up to 0.85 at tone 1 (bright).
  const float d1 = 1 - ((1 - t) * 0.7f + 0.15f);
  // Loop gain from 0.55 to 0.97. The 0.7 and 0.3 weights sum to 1, so with the 0.98 factor the
  // most that recirculates is about 0.95 and the tail dies away.
  const float d2 = std::clamp(decay, 0.0f, 1.0f) * 0.42f + 0.55f;
  // Both lines are read before either is written, since each one's input includes the other's old
  // output.
  const float a = a_.buf[a_.i];
  const float b = b_.buf[b_.i];
  damp_a_ += (a - damp_a_) * d1;
  a_.buf[a_.i] = x + d2 * (0.7f * damp_a_ + 0.3f * b) * 0.98f;
  a_.i = a_.i + 1 == a_.buf.size() ? 0 : a_.i + 1;
  damp_b_ += (b - damp_b_) * d1;
  b_.buf[b_.i] = x + d2 * (0.7f * damp_b_ + 0.3f * a) * 0.98f;
  b_.i = b_.i + 1 == b_.buf.size() ? 0 : b_.i + 1;
  left += a * wet * 0.7f;
  right += b * wet * 0.7f;
}

void Spring::run(float* left, float* right, std::size_t n, const float* wet, float decay,
                 float tone) noexcept {
  if (a_.buf.empty()) return;
  // At 48 kHz the shortest line is 148 samples, so the cap of 64 decides; at 8 kHz it is 24, and
  // runs shrink to that.
  std::size_t shortest = a_.buf.size();
  for (const Line& l : ap_) shortest = std::min(shortest, l.buf.size());
  const float t = std::clamp(tone, 0.0f, 1.0f);
  const float d1 = 1 - ((1 - t) * 0.7f + 0.15f);
  const float d2 = std::clamp(decay, 0.0f, 1.0f) * 0.42f + 0.55f;
  constexpr std::size_t kRun = 64;
  float x[kRun];
  for (std::size_t from = 0; from < n;) {
    // A run no longer than any line, so no sample reads what the run itself wrote.
    const std::size_t m = std::min({n - from, shortest, kRun});
    for (std::size_t k = 0; k < m; ++k) x[k] = (left[from + k] + right[from + k]) / 2;
    for (Line& l : ap_) {
      const std::size_t size = l.buf.size();
      for (std::size_t done = 0; done < m;) {
        // Contiguous up to the end of the ring, then from its start.
        const std::size_t len = std::min(m - done, size - l.i);
        float* __restrict b = l.buf.data() + l.i;
        float* __restrict v = x + done;
        for (std::size_t k = 0; k < len; ++k) {
          const float z = b[k];
          const float w = v[k] + 0.62f * z;
          b[k] = w;
          v[k] = z - 0.62f * w;
        }
        done += len;
        l.i = std::uint32_t(l.i + len == size ? 0 : l.i + len);
      }
    }
    // The two cross-fed lines go sample by sample, because their damping filters need the previous
    // result.
    for (std::size_t k = 0; k < m; ++k) {
      const float a = a_.buf[a_.i];
      const float b = b_.buf[b_.i];
      damp_a_ += (a - damp_a_) * d1;
      a_.buf[a_.i] = x[k] + d2 * (0.7f * damp_a_ + 0.3f * b) * 0.98f;
      a_.i = a_.i + 1 == a_.buf.size() ? 0 : a_.i + 1;
      damp_b_ += (b - damp_b_) * d1;
      b_.buf[b_.i] = x[k] + d2 * (0.7f * damp_b_ + 0.3f * a) * 0.98f;
      b_.i = b_.i + 1 == b_.buf.size() ? 0 : b_.i + 1;
      left[from + k] += a * wet[from + k] * 0.7f;
      right[from + k] += b * wet[from + k] * 0.7f;
    }
    from += m;
  }
}

}  // namespace dsp::videz::fx
