#include "engine/io_driver/rate_converter.h"

#include <algorithm>
#include <span>

namespace io_driver::io_fail {

RateConverter::RateConverter(util::RingProducer<float> producer, std::uint32_t device_rate,
                             std::uint32_t output_rate, std::uint32_t device_channels)
    : producer_(std::move(producer)),
      step_(double(device_rate) / double(output_rate == 0 ? 1u : output_rate)),
      channels_(device_channels == 0 ? 1u : std::min<std::uint32_t>(device_channels, k_max_channels)) {}

void RateConverter::push_interleaved(const float* samples, std::size_t n,
                                     std::size_t input_channels) noexcept {
  const std::size_t stride = std::max<std::size_t>(input_channels, 1);
  const std::uint32_t ch = channels_;
  // The two frames being interpolated are read where they lie: in the caller's buffer when
  // the frame has all the channels, else in `next_`, completed with zeros; `previous_`
  // holds the last frame from one call to the next.
  const float* prev = previous_.data();
  std::size_t at = 0;
  while (at < n) {
    const std::size_t len = std::min(n - at, stride);
    const float* next = samples + at;
    if (len < ch) {
      if (prev == next_.data()) {
        std::copy_n(next_.begin(), ch, previous_.begin());
        prev = previous_.data();
      }
      std::copy_n(samples + at, len, next_.begin());
      std::fill(next_.begin() + len, next_.begin() + ch, 0.0f);
      next = next_.data();
    }
    at += len;
    // The first frame only primes; a step that is not a positive number would never leave
    // the loop below.
    if (primed_ && step_ > 0.0) {
      while (position_ < 1.0) {
        if (run_size_ + ch > run_.size()) flush();
        const float t = float(position_);
        float* out = run_.data() + run_size_;
        for (std::uint32_t i = 0; i < ch; ++i) out[i] = prev[i] + (next[i] - prev[i]) * t;
        run_size_ += ch;
        position_ += step_;
      }
      position_ -= 1.0;
    }
    primed_ = true;
    prev = next;
  }
  if (prev != previous_.data()) std::copy_n(prev, ch, previous_.begin());
  flush();
}

void RateConverter::flush() noexcept {
  const std::size_t fit = std::min(run_size_, producer_.free_space() / channels_ * channels_);
  producer_.push(std::span<const float>(run_.data(), fit));
  run_size_ = 0;
}

}  // namespace io_driver::io_fail
