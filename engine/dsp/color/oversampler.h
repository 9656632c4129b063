#pragma once
// Runs a nonlinear stage at 2, 3 or 4 times the host rate so that the harmonics it makes
// above half the host rate are filtered away instead of folding back. One value per audio
// channel: a 12th-order Butterworth low-pass on the way up (after zero stuffing) and the same
// design, with its own state, on the way down. Adds no latency that a device reports.
//
// Threads: `set` from the owner's prepare or set_params (engine side); `upsample` and the
// inline down path on the audio thread. Nothing here allocates, locks or throws.
//
// Per host sample the owner calls upsample(0, x) … upsample(factor - 1, x), processes each
// sub-sample, and passes every processed sub-sample through `downsample`; the value of the
// group is the down chain's output at sub-sample 0.

#include <array>
#include <cstdint>

#include "engine/dsp/biquad.h"
#include "engine/dsp/stereo_biquad.h"

namespace dsp::color {

class Oversampler {
 public:
  static constexpr std::size_t kSections = 6;

  // Clamps the factor to 1..4 (0 means 1) and designs both chains for the host rate. The
  // same factor and rate again leave coefficients and state alone; a change clears state.
  void set(std::uint64_t factor, float rate) noexcept;

  // One sub-sample on the way up: index 0 carries the host sample, the others are stuffed
  // zeros. Below factor 2 the host sample comes back unfiltered.
  float upsample(std::uint64_t index, float x) noexcept {
    if (factor_ < 2) return x;
    // The gain restores the level zero stuffing takes away; the tiny constant keeps the
    // recursive state out of subnormal numbers.
    float v = (index != 0 ? 0.0f : x * static_cast<float>(factor_)) + 1e-20f;
    for (Biquad& s : up_) v = s.step(v);
    return v;
  }

  // One processed sub-sample through the down chain; returns the chain's output, which
  // the owner keeps at sub-sample 0. Below factor 2 the value passes unfiltered.
  float downsample(float v) noexcept {
    if (factor_ < 2) return v;
    v += 1e-20f;
    for (Biquad& s : down_) v = s.step(v);
    return v;
  }

  // A run of host samples at once: out[i * factor + j] is upsample(j, in[i]) for i < len, so
  // `out` holds len × factor values (len of them below factor 2). The samples are exactly those
  // of the calls one by one; the six sections run side by side in the lanes of two vectors.
  void upsample_block(const float* in, std::size_t len, float* out) noexcept;
  // buf[k] = downsample(buf[k]) for k < m, in order: the same samples as the calls one by one.
  void downsample_block(float* buf, std::size_t m) noexcept;

  // Clears the twelve section states; the design stays (audio thread).
  void clear() noexcept;

  // The factor in force: 1..4, or 0 before the first `set` (which behaves as 1).
  std::uint64_t factor() const noexcept { return factor_; }
  float rate() const noexcept { return rate_; }
  const std::array<Biquad, kSections>& up() const noexcept { return up_; }
  const std::array<Biquad, kSections>& down() const noexcept { return down_; }

 private:
  std::uint64_t factor_ = 0;
  std::array<Biquad, kSections> up_{};
  std::array<Biquad, kSections> down_{};
  float rate_ = 0.0f;
};

// Both channels of a stereo device through one pair of chains at once, in the lanes of a
// Frame: the same samples as two Oversamplers of the same factor and rate, at about half
// the cost. Same threads and rules as Oversampler.
class StereoOversampler {
 public:
  void set(std::uint64_t factor, float rate) noexcept;

  Frame upsample(std::uint64_t index, Frame x) noexcept {
    if (factor_ < 2) return x;
    const Frame zero = {};
    Frame v = (index != 0 ? zero : x * static_cast<float>(factor_)) + 1e-20f;
    for (StereoBiquad& s : up_) v = s.step(v);
    return v;
  }

  Frame downsample(Frame v) noexcept {
    if (factor_ < 2) return v;
    v += 1e-20f;
    for (StereoBiquad& s : down_) v = s.step(v);
    return v;
  }

  // A run of host samples at once: out[i * factor + j] is upsample(j, in[i]) for i < len,
  // so `out` holds len × factor values (len of them below factor 2). The samples are exactly
  // those of the calls one by one; the sections run two at a time in the four lanes.
  void upsample_block(const Frame* in, std::size_t len, Frame* out) noexcept;
  // buf[k] = downsample(buf[k]) for k < m, in order: the same samples as the calls one by one.
  void downsample_block(Frame* buf, std::size_t m) noexcept;

  void clear() noexcept;
  std::uint64_t factor() const noexcept { return factor_; }

 private:
  std::uint64_t factor_ = 0;
  std::array<StereoBiquad, Oversampler::kSections> up_{};
  std::array<StereoBiquad, Oversampler::kSections> down_{};
  // Designs the sections (its own state is not used).
  Oversampler design_;
};

}  // namespace dsp::color
