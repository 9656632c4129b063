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

void StereoOversampler::clear() noexcept {
  for (StereoBiquad& s : up_) s.clear();
  for (StereoBiquad& s : down_) s.clear();
}

}  // namespace dsp::color
