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
  for (std::size_t k = 0; k < frames; ++k) {
    buf_l_[pos_] = left[k];
    buf_r_[pos_] = right[k];
    const std::uint32_t read = (pos_ + kHistory - delay_) % kHistory;
    const float l = pol_l_ * buf_l_[read];
    const float r = pol_r_ * buf_r_[read];
    if (mono_) {
      const float sum = (gain_ * l + gain_ * r) * 0.5f;
      left[k] = sum;
      right[k] = sum;
    } else {
      left[k] = gain_ * l;
      right[k] = gain_ * r;
    }
    pos_ = (pos_ + 1) % kHistory;
  }
}

void Utility::reset() noexcept {
  buf_l_.fill(0);
  buf_r_.fill(0);
  pos_ = 0;
}

}  // namespace dsp::utility
