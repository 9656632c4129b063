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

void Utility::set_gain(double db) noexcept {
  const float gain_db = std::clamp(static_cast<float>(db), -24.0f, 24.0f);
  gain_ = std::pow(10.0f, gain_db / 20.0f);
}

void Utility::set_delay(double ms) noexcept {
  const float delay_ms = std::clamp(static_cast<float>(ms), 0.0f, 20.0f);
  // fmax/fmin also turn a rate that is not a number into no delay.
  const float samples = std::round(delay_ms * 0.001f * rate_);
  delay_ = static_cast<std::uint32_t>(std::fmin(std::fmax(samples, 0.0f), static_cast<float>(kHistory - 1)));
}

void Utility::set_polarity(double value) noexcept {
  // Narrowed to 32 bits like every other setting, then rounded and compared, never converted
  // to an integer, so any value (infinite, not a number) is safe.
  const float polarity = std::round(static_cast<float>(value));
  pol_l_ = (polarity == 1 || polarity == 2) ? -1.0f : 1.0f;
  pol_r_ = (polarity == 1 || polarity == 3) ? -1.0f : 1.0f;
}

void Utility::set_params(const ParamMap& params) noexcept {
  set_gain(param_or(params, "gain_db", 0));
  set_delay(param_or(params, "delay_ms", 0));
  set_polarity(param_or(params, "polarity", 0));
  mono_ = static_cast<float>(param_or(params, "mono", 0)) > 0.5f;
}

void Utility::process(std::span<float> left, std::span<float> right, const BlockCtx& ctx) noexcept {
  (void)ctx;
  const std::size_t frames = std::min(left.size(), right.size());
  // A piece may be at most as long as the distance from the read head back to the write
  // head, or its own input would overwrite history it has yet to read. With the longest
  // delay at 48 kHz that still leaves pieces of several thousand frames.
  const std::size_t longest = kHistory - delay_;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(frames - done, longest);
    run(left.data() + done, right.data() + done, n);
    done += n;
  }
}

namespace {

constexpr std::uint32_t kMask = Utility::kHistory - 1;
static_assert((Utility::kHistory & kMask) == 0, "the history wraps by masking");

// Copies n samples into the ring from `pos`, wrapping at its end.
void store(float* ring, std::uint32_t pos, const float* in, std::size_t n) noexcept {
  const std::size_t first = std::min<std::size_t>(n, Utility::kHistory - pos);
  std::copy_n(in, first, ring + pos);
  std::copy_n(in + first, n - first, ring);
}

// out = gain * ring[from...], n samples, wrapping at the ring's end.
void load(const float* ring, std::uint32_t from, float gain, float* __restrict out, std::size_t n) noexcept {
  const std::size_t first = std::min<std::size_t>(n, Utility::kHistory - from);
  const float* __restrict a = ring + from;
  for (std::size_t k = 0; k < first; ++k) out[k] = gain * a[k];
  for (std::size_t k = first; k < n; ++k) out[k] = gain * ring[k - first];
}

}  // namespace

void Utility::run(float* left, float* right, std::size_t n) noexcept {
  // Settings live in locals for the loops: the audio buffers are floats like the members, so
  // the compiler would otherwise reload the members every sample. The polarities are exactly
  // +-1, so folding them into the gain changes no result.
  const float gain_l = gain_ * pol_l_;
  const float gain_r = gain_ * pol_r_;
  store(buf_l_.data(), pos_, left, n);
  store(buf_r_.data(), pos_, right, n);
  if (delay_ == 0) {
    // The history read back would be this very input.
    for (std::size_t k = 0; k < n; ++k) left[k] *= gain_l;
    for (std::size_t k = 0; k < n; ++k) right[k] *= gain_r;
  } else {
    const std::uint32_t from = (pos_ + kHistory - delay_) & kMask;
    load(buf_l_.data(), from, gain_l, left, n);
    load(buf_r_.data(), from, gain_r, right, n);
  }
  pos_ = static_cast<std::uint32_t>((pos_ + n) & kMask);
  if (mono_) {
    for (std::size_t k = 0; k < n; ++k) {
      const float sum = (left[k] + right[k]) * 0.5f;
      left[k] = sum;
      right[k] = sum;
    }
  }
}

void Utility::reset() noexcept {
  buf_l_.fill(0);
  buf_r_.fill(0);
  pos_ = 0;
}

}  // namespace dsp::utility
