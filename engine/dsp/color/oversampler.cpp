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

// Two neighbouring sections of a cascade over buf[0..m) in place, in one pass of four lanes:
// lanes 0 and 1 are the first section's left and right, lanes 2 and 3 the second's, one
// sample behind. Each lane does exactly the arithmetic of StereoBiquad::step, so the samples
// are those of running the two sections one after the other; the first and last steps,
// where only one section has a sample, put the idle section's state back. Lanes 2 and 3 of
// the results repeat lanes 0 and 1.
void run_pair(StereoBiquad& a, StereoBiquad& b, Frame* buf, std::size_t m) noexcept {
  if (m == 0) return;
  const FrameMask low_high = {0, 1, 4, 5};  // lanes 0, 1 of the first vector, 0, 1 of the second
  const FrameMask keep_low = {0, 1, 6, 7};  // lanes 0, 1 of the first, 2, 3 of the second
  const FrameMask keep_high = {4, 5, 2, 3};
  const FrameMask high_twice = {2, 3, 2, 3};
  const Frame b0 = {a.b0, a.b0, b.b0, b.b0};
  const Frame b1 = {a.b1, a.b1, b.b1, b.b1};
  const Frame b2 = {a.b2, a.b2, b.b2, b.b2};
  const Frame a1 = {a.a1, a.a1, b.a1, b.a1};
  const Frame a2 = {a.a2, a.a2, b.a2, b.a2};
  Frame s1 = __builtin_shuffle(a.s1, b.s1, low_high);
  Frame s2 = __builtin_shuffle(a.s2, b.s2, low_high);
  const auto step = [&](Frame in) {
    const Frame y = b0 * in + s1;
    s1 = b1 * in - a1 * y + s2;
    s2 = b2 * in - a2 * y;
    return y;
  };
  // Sample 0 through the first section only.
  Frame held1 = s1, held2 = s2;
  Frame y = step(__builtin_shuffle(buf[0], Frame{}, low_high));
  s1 = __builtin_shuffle(s1, held1, keep_low);
  s2 = __builtin_shuffle(s2, held2, keep_low);
  for (std::size_t t = 1; t < m; ++t) {
    // Sample t into the first section, the first's output for t - 1 into the second.
    y = step(__builtin_shuffle(buf[t], y, low_high));
    buf[t - 1] = __builtin_shuffle(y, y, high_twice);
  }
  // The last sample through the second section only.
  held1 = s1;
  held2 = s2;
  y = step(__builtin_shuffle(Frame{}, y, low_high));
  s1 = __builtin_shuffle(s1, held1, keep_high);
  s2 = __builtin_shuffle(s2, held2, keep_high);
  buf[m - 1] = __builtin_shuffle(y, y, high_twice);
  a.s1 = __builtin_shuffle(s1, Frame{}, low_high);
  a.s2 = __builtin_shuffle(s2, Frame{}, low_high);
  b.s1 = __builtin_shuffle(s1, Frame{}, high_twice);
  b.s2 = __builtin_shuffle(s2, Frame{}, high_twice);
}

void run_cascade(std::array<StereoBiquad, Oversampler::kSections>& sections, Frame* buf,
                 std::size_t m) noexcept {
  static_assert(Oversampler::kSections % 2 == 0, "the sections run in pairs");
  for (std::size_t i = 0; i < Oversampler::kSections; i += 2) run_pair(sections[i], sections[i + 1], buf, m);
}

}  // namespace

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
