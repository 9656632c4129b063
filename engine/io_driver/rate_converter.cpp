#include "engine/io_driver/rate_converter.h"

#include <algorithm>
#include <span>

namespace io_fail {

RateConverter::RateConverter(util::RingProducer<float> producer, std::uint32_t device_rate,
                             std::uint32_t output_rate, std::uint32_t device_channels)
    : producer_(std::move(producer)),
      step_(double(device_rate) / double(output_rate == 0 ? 1u : output_rate)),
      channels_(device_channels == 0 ? 1u : std::min<std::uint32_t>(device_channels, k_max_channels)) {}

void RateConverter::push_interleaved(const float* samples, std::size_t n,
                                     std::size_t input_channels) noexcept {
  const std::size_t stride = std::max<std::size_t>(input_channels, 1);
  const std::uint32_t ch = channels_;
  std::size_t at = 0;
  while (at < n) {
    const std::size_t len = std::min(n - at, stride);
    const std::size_t have = std::min<std::size_t>(len, ch);
    std::copy_n(samples + at, have, next_.begin());
    std::fill(next_.begin() + have, next_.begin() + ch, 0.0f);
    at += len;
    if (!primed_) {
      std::copy_n(next_.begin(), ch, previous_.begin());
      primed_ = true;
      continue;
    }
    // A step that is not a positive number would never leave this loop.
    if (!(step_ > 0.0)) {
      std::copy_n(next_.begin(), ch, previous_.begin());
      continue;
    }
    while (position_ < 1.0) {
      if (run_size_ + ch > run_.size()) flush();
      const float t = float(position_);
      float* out = run_.data() + run_size_;
      for (std::uint32_t i = 0; i < ch; ++i) out[i] = previous_[i] + (next_[i] - previous_[i]) * t;
      run_size_ += ch;
      position_ += step_;
    }
    position_ -= 1.0;
    std::copy_n(next_.begin(), ch, previous_.begin());
  }
  flush();
}

void RateConverter::flush() noexcept {
  const std::size_t fit = std::min(run_size_, producer_.free_space() / channels_ * channels_);
  producer_.push(std::span<const float>(run_.data(), fit));
  run_size_ = 0;
}

}  // namespace io_fail
