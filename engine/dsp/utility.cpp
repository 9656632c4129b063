#include "engine/dsp/utility.h"

#include <algorithm>
#include <cmath>

namespace dsp::utility {

void Utility::prepare(float sample_rate, std::uint32_t max_block) {
  (void)max_block;
  // The delay keeps its number of samples until the next set_params, which the engine
  // always sends after prepare.
  rate_ = sample_rate;
  reset();
}

void Utility::set_params(const ParamMap& params) noexcept {
  const float gain_db = std::clamp(static_cast<float>(param_or(params, "gain_db", 0)), -24.0f, 24.0f);
  gain_ = std::pow(10.0f, gain_db / 20.0f);

  const float delay_ms = std::clamp(static_cast<float>(param_or(params, "delay_ms", 0)), 0.0f, 20.0f);
  // fmax/fmin also turn a rate that is not a number into no delay.
  const float samples = std::round(delay_ms * 0.001f * rate_);
  delay_ = static_cast<std::uint32_t>(std::fmin(std::fmax(samples, 0.0f), static_cast<float>(kHistory - 1)));

  // Rounded in 64 bits and compared, so any finite value is safe to convert.
  const double polarity = std::round(param_or(params, "polarity", 0));
  pol_l_ = (polarity == 1 || polarity == 2) ? -1.0f : 1.0f;
  pol_r_ = (polarity == 1 || polarity == 3) ? -1.0f : 1.0f;

  mono_ = static_cast<float>(param_or(params, "mono", 0)) > 0.5f;
}

void Utility::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t frames = std::min(left.size(), right.size());
  // Settings and position live in locals for the loop: the audio buffers are floats like the
  // members, so stepping the members directly would make the compiler reload them every sample.
  // The polarities are exactly +-1, so folding them into the gain changes no result.
  const float gain_l = gain_ * pol_l_;
  const float gain_r = gain_ * pol_r_;
  const std::uint32_t delay = delay_;
  const bool mono = mono_;
  float* history_l = buf_l_.data();
  float* history_r = buf_r_.data();
  std::uint32_t pos = pos_;
  for (std::size_t k = 0; k < frames; ++k) {
    history_l[pos] = left[k];
    history_r[pos] = right[k];
    const std::uint32_t read = (pos + kHistory - delay) % kHistory;
    const float l = gain_l * history_l[read];
    const float r = gain_r * history_r[read];
    if (mono) {
      const float sum = (l + r) * 0.5f;
      left[k] = sum;
      right[k] = sum;
    } else {
      left[k] = l;
      right[k] = r;
    }
    pos = (pos + 1) % kHistory;
  }
  pos_ = pos;
}

void Utility::reset() noexcept {
  buf_l_.fill(0);
  buf_r_.fill(0);
  pos_ = 0;
}

}  // namespace dsp::utility
