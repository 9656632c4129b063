#pragma once
// Linear-interpolation rate conversion for an input device that cannot run at the output
// rate. No filtering: it is a fallback that keeps a microphone usable, not a mastering-grade
// converter. Realtime: no allocation, no locks.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/util/spsc_ring.h"

namespace io_driver::io_fail {

class RateConverter {
 public:
  static constexpr std::size_t k_max_channels = 64;

  // step = device rate / output rate (an output rate of 0 counts as 1); channels: samples
  // per frame written to the ring (the device's, at most 64; 0 reported becomes 1).
  RateConverter(util::RingProducer<float> producer, std::uint32_t device_rate, std::uint32_t output_rate,
                std::uint32_t device_channels);

  // Audio thread. Feeds interleaved device frames of `input_channels` samples (a shorter
  // last frame counts as a frame); converted frames go to the ring in runs, whole frames
  // only: a frame that does not fit into the ring is dropped with the frames after it in
  // the run, so that a full ring never shifts the channels of what follows.
  void push_interleaved(const float* samples, std::size_t n, std::size_t input_channels) noexcept;

  double step() const noexcept { return step_; }
  std::uint32_t channels() const noexcept { return channels_; }

 private:
  // Frames collected before one bulk push: 64 frames of the widest input.
  static constexpr std::size_t k_run_samples = 64 * k_max_channels;

  void flush() noexcept;

  util::RingProducer<float> producer_;
  std::array<float, k_run_samples> run_{};
  std::size_t run_size_ = 0;
  std::array<float, k_max_channels> previous_{};
  std::array<float, k_max_channels> next_{};
  double position_ = 0.0;
  double step_ = 1.0;
  std::uint32_t channels_ = 1;
  bool primed_ = false;
};

}  // namespace io_driver::io_fail
