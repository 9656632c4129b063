#include "engine/dsp/color/oversampler.h"

#include <algorithm>

namespace dsp::color {

namespace {
// Q of each section of a 12th-order Butterworth low-pass: 1 / (2 cos θ) for the pole angles
// 82.5°, 67.5°, 52.5°, 37.5°, 22.5° and 7.5°.
constexpr float kQ[Oversampler::kSections] = {3.8306487f,  1.3065629f, 0.8213397f,
                                              0.63023615f, 0.5411961f, 0.5043145f};
}  // namespace

void Oversampler::set(std::uint64_t factor, float rate) noexcept {
  factor = std::clamp<std::uint64_t>(factor, 1, 4);
  if (factor == factor_ && rate == rate_) return;
  factor_ = factor;
  rate_ = rate;
  const float oversampled = rate * static_cast<float>(factor);
  // Below the host Nyquist with room for the filter's slope, and never above the audible band.
  const float cutoff = std::min(0.45f * rate, 22000.0f);
  for (std::size_t i = 0; i < kSections; ++i) {
    up_[i].set(BiquadKind::LowPass, oversampled, cutoff, kQ[i], 0.0f);
    down_[i] = up_[i];
  }
  clear();
}

void Oversampler::clear() noexcept {
  for (Biquad& s : up_) s.clear();
  for (Biquad& s : down_) s.clear();
}

void StereoOversampler::set(std::uint64_t factor, float rate) noexcept {
  const std::uint64_t before = design_.factor();
  const float before_rate = design_.rate();
  design_.set(factor, rate);
  if (design_.factor() == before && design_.rate() == before_rate) return;
  factor_ = design_.factor();
  for (std::size_t i = 0; i < Oversampler::kSections; ++i) {
    up_[i].design(design_.up()[i]);
    down_[i].design(design_.down()[i]);
  }
  clear();
}

namespace {

// The six sections of a cascade over buf[0..m) in place, as three pairs in the four lanes of a
// vector (lanes 0 and 1 the pair's first section, left and right; lanes 2 and 3 its second),
// run as a wavefront: at step t section k works on sample t - k, so the three pairs' recursions
// overlap instead of waiting on each other. Each lane does exactly the arithmetic of
// StereoBiquad::step, so the samples are those of running the sections one after the other;
// at the first and last steps, where some sections have no sample, their state is put back.
// Lanes 2 and 3 of the results repeat lanes 0 and 1.
void run_cascade(std::array<StereoBiquad, Oversampler::kSections>& sections, Frame* buf,
                 std::size_t m) noexcept {
  constexpr std::size_t kPairs = Oversampler::kSections / 2;
  constexpr std::size_t kLast = Oversampler::kSections - 1;  // steps the last section lags
  static_assert(Oversampler::kSections == 2 * kPairs, "the sections run in pairs");
  if (m == 0) return;
  // Lane picks: 0, 1, 4, 5 takes lanes 0, 1 of the first vector and 0, 1 of the second;
  // 2, 3, 4, 5 lanes 2, 3 of the first and 0, 1 of the second; 2, 3, 2, 3 the high pair twice.
  std::array<Frame, kPairs> b0, b1, b2, a1, a2, s1, s2, y;
  for (std::size_t p = 0; p < kPairs; ++p) {
    const StereoBiquad& a = sections[2 * p];
    const StereoBiquad& b = sections[2 * p + 1];
    b0[p] = Frame{a.b0, a.b0, b.b0, b.b0};
    b1[p] = Frame{a.b1, a.b1, b.b1, b.b1};
    b2[p] = Frame{a.b2, a.b2, b.b2, b.b2};
    a1[p] = Frame{a.a1, a.a1, b.a1, b.a1};
    a2[p] = Frame{a.a2, a.a2, b.a2, b.a2};
    s1[p] = __builtin_shufflevector(a.s1, b.s1, 0, 1, 4, 5);
    s2[p] = __builtin_shufflevector(a.s2, b.s2, 0, 1, 4, 5);
    y[p] = Frame{};
  }
  for (std::size_t t = 0; t < m + kLast; ++t) {
    std::array<Frame, kPairs> in;
    in[0] = __builtin_shufflevector(t < m ? buf[t] : Frame{}, y[0], 0, 1, 4, 5);
    for (std::size_t p = 1; p < kPairs; ++p) in[p] = __builtin_shufflevector(y[p - 1], y[p], 2, 3, 4, 5);
    const bool edge = t < kLast || t >= m;
    const std::array<Frame, kPairs> held1 = s1, held2 = s2;
    for (std::size_t p = 0; p < kPairs; ++p) {
      y[p] = b0[p] * in[p] + s1[p];
      s1[p] = b1[p] * in[p] - a1[p] * y[p] + s2[p];
      s2[p] = b2[p] * in[p] - a2[p] * y[p];
    }
    if (edge) {
      for (std::size_t p = 0; p < kPairs; ++p) {
        const std::size_t first = 2 * p, second = 2 * p + 1;
        const int idle_first = t < first || t - first >= m ? -1 : 0;
        const int idle_second = t < second || t - second >= m ? -1 : 0;
        const FrameMask idle = {idle_first, idle_first, idle_second, idle_second};
        s1[p] = idle ? held1[p] : s1[p];
        s2[p] = idle ? held2[p] : s2[p];
      }
    }
    if (t >= kLast) buf[t - kLast] = __builtin_shufflevector(y[kPairs - 1], y[kPairs - 1], 2, 3, 2, 3);
  }
  for (std::size_t p = 0; p < kPairs; ++p) {
    sections[2 * p].s1 = __builtin_shufflevector(s1[p], Frame{}, 0, 1, 4, 5);
    sections[2 * p].s2 = __builtin_shufflevector(s2[p], Frame{}, 0, 1, 4, 5);
    sections[2 * p + 1].s1 = __builtin_shufflevector(s1[p], Frame{}, 2, 3, 2, 3);
    sections[2 * p + 1].s2 = __builtin_shufflevector(s2[p], Frame{}, 2, 3, 2, 3);
  }
}

// The six sections of one channel's cascade over buf[0..m) in place, as a wavefront in the
// lanes of two vectors (sections 0 to 3 in the first, 4 and 5 in lanes 0 and 1 of the second,
// repeated in its lanes 2 and 3): at step t section k works on sample t - k. Each lane does
// exactly the arithmetic of Biquad::step; at the first and last steps, where some sections
// have no sample, their state is put back.
void run_mono_cascade(std::array<Biquad, Oversampler::kSections>& sections, float* buf,
                      std::size_t m) noexcept {
  constexpr std::size_t kLast = Oversampler::kSections - 1;
  static_assert(Oversampler::kSections == 6, "four sections in one vector, two in the other");
  if (m == 0) return;
  const auto pack = [&](float Biquad::*field) {
    const auto f = [&](std::size_t k) { return sections[k].*field; };
    return std::array<Frame, 2>{Frame{f(0), f(1), f(2), f(3)}, Frame{f(4), f(5), f(4), f(5)}};
  };
  const std::array<Frame, 2> b0 = pack(&Biquad::b0), b1 = pack(&Biquad::b1), b2 = pack(&Biquad::b2),
                             a1 = pack(&Biquad::a1), a2 = pack(&Biquad::a2);
  std::array<Frame, 2> s1 = pack(&Biquad::s1), s2 = pack(&Biquad::s2), y = {Frame{}, Frame{}};
  // The section of each lane, for the edge steps.
  const FrameMask first = {0, 1, 2, 3}, second = {4, 5, 4, 5};
  for (std::size_t t = 0; t < m + kLast; ++t) {
    const Frame x = splat(t < m ? buf[t] : 0.0f);
    // Each section takes what the one before it gave at the step before.
    const std::array<Frame, 2> in = {__builtin_shufflevector(x, y[0], 0, 4, 5, 6),
                                     __builtin_shufflevector(y[0], y[1], 3, 4, 3, 4)};
    const std::array<Frame, 2> held1 = s1, held2 = s2;
    for (std::size_t p = 0; p < 2; ++p) {
      y[p] = b0[p] * in[p] + s1[p];
      s1[p] = b1[p] * in[p] - a1[p] * y[p] + s2[p];
      s2[p] = b2[p] * in[p] - a2[p] * y[p];
    }
    if (t < kLast || t >= m) {
      const int step = static_cast<int>(t), count = static_cast<int>(m);
      const FrameMask sec[2] = {first, second};
      for (std::size_t p = 0; p < 2; ++p) {
        const FrameMask idle = (sec[p] > step) | (step - sec[p] >= count);
        s1[p] = idle ? held1[p] : s1[p];
        s2[p] = idle ? held2[p] : s2[p];
      }
    }
    if (t >= kLast) buf[t - kLast] = y[1][1];
  }
  for (std::size_t k = 0; k < 4; ++k) {
    sections[k].s1 = s1[0][k];
    sections[k].s2 = s2[0][k];
  }
  for (std::size_t k = 4; k < 6; ++k) {
    sections[k].s1 = s1[1][k - 4];
    sections[k].s2 = s2[1][k - 4];
  }
}

}  // namespace

void Oversampler::upsample_block(const float* in, std::size_t len, float* out) noexcept {
  if (factor_ < 2) {
    std::copy(in, in + len, out);
    return;
  }
  const auto f = static_cast<float>(factor_);
  std::size_t k = 0;
  for (std::size_t i = 0; i < len; ++i)
    for (std::uint64_t j = 0; j < factor_; ++j) out[k++] = (j != 0 ? 0.0f : in[i] * f) + 1e-20f;
  run_mono_cascade(up_, out, k);
}

void Oversampler::downsample_block(float* buf, std::size_t m) noexcept {
  if (factor_ < 2) return;
  for (std::size_t k = 0; k < m; ++k) buf[k] += 1e-20f;
  run_mono_cascade(down_, buf, m);
}

void StereoOversampler::upsample_block(const Frame* in, std::size_t len, Frame* out) noexcept {
  if (factor_ < 2) {
    std::copy(in, in + len, out);
    return;
  }
  const Frame zero = {};
  const auto f = static_cast<float>(factor_);
  std::size_t k = 0;
  for (std::size_t i = 0; i < len; ++i) {
    for (std::uint64_t j = 0; j < factor_; ++j) out[k++] = (j != 0 ? zero : in[i] * f) + 1e-20f;
  }
  run_cascade(up_, out, k);
}

void StereoOversampler::downsample_block(Frame* buf, std::size_t m) noexcept {
  if (factor_ < 2) return;
  for (std::size_t k = 0; k < m; ++k) buf[k] += 1e-20f;
  run_cascade(down_, buf, m);
}

void StereoOversampler::clear() noexcept {
  for (StereoBiquad& s : up_) s.clear();
  for (StereoBiquad& s : down_) s.clear();
}

}  // namespace dsp::color
