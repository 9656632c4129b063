#include "engine/io_driver/rate_converter.h"

#include <algorithm>

namespace io_fail {

RateConverter::RateConverter(util::RingProducer<float> producer, std::uint32_t device_rate,
                             std::uint32_t output_rate, std::uint32_t device_channels)
    : producer_(std::move(producer)),
      step_(double(device_rate) / double(output_rate == 0 ? 1u : output_rate)),
      channels_(device_channels == 0 ? 1u : std::min<std::uint32_t>(device_channels, k_max_channels)) {}

void RateConverter::push_interleaved(const float* samples, std::size_t n,
                                     std::size_t input_channels) noexcept {
  const std::size_t stride = std::max<std::size_t>(input_channels, 1);
  std::size_t at = 0;
  while (at < n) {
    const std::size_t len = std::min(n - at, stride);
    for (std::uint32_t i = 0; i < channels_; ++i) next_[i] = i < len ? samples[at + i] : 0.0f;
    at += len;
    if (!primed_) {
      previous_ = next_;
      primed_ = true;
      continue;
    }
    // A step that is not a positive number would never leave this loop.
    if (!(step_ > 0.0)) {
      previous_ = next_;
      continue;
    }
    while (position_ < 1.0) {
      const float t = float(position_);
      for (std::uint32_t i = 0; i < channels_; ++i)
        producer_.push(previous_[i] + (next_[i] - previous_[i]) * t);
      position_ += step_;
    }
    position_ -= 1.0;
    previous_ = next_;
  }
}

}  // namespace io_fail
