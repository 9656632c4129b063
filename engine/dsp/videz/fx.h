#pragma once
// Videz's output stage: the half-band decimators that bring the oversampled voice back to
// the device rate, the tape delay with wow and a darkening loop, and the spring reverb.
// Lines are sized by prepare (engine thread); the per-sample steps run on the audio thread
// and allocate nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dsp::videz::fx {

// A 63-tap half-band low-pass (Kaiser, beta 8.6) that halves the rate: two samples in, one
// out. Polyphase: the first sample of each pair meets the 32 odd taps, the second only the
// centre tap, so each phase keeps its own history.
class HalfBand {
 public:
  // Pairs `run` takes at most per call.
  static constexpr std::size_t kMaxPairs = 32;

  HalfBand();
  void clear() noexcept;
  // Decimates n pairs (2n samples of `in`, n ≤ kMaxPairs) into n samples of `out`.
  void run(const float* in, std::size_t n, float* out) noexcept;
  const std::array<float, 16>& coefficients() const noexcept { return c_; }

 private:
  std::array<float, 16> c_{};
  std::array<float, 31> a_{};  // the first phase's last 31 samples, oldest first
  std::array<float, 16> b_{};  // the second phase's last 16 samples, oldest first
};

// The stereo tape delay: mono in, two taps out (the right one 1.2 % and 0.7 ms later).
class TapeDelay {
 public:
  void prepare(float rate);
  void clear() noexcept;
  // One sample: `target` delay in samples, `wet` and `feedback` smoothed, `tone_coef` the
  // loop low-pass coefficient. Writes both outputs.
  void step(float s, float target, float wet, float feedback, float tone_coef, float& left,
            float& right) noexcept;
  // `step` over n samples (n ≤ kMaxRun) with the wet level and feedback of each: the same
  // arithmetic, with the wow's sines four at a time.
  static constexpr std::size_t kMaxRun = 64;
  void run(const float* in, std::size_t n, float target, const float* wet, const float* feedback,
           float tone_coef, float* left, float* right) noexcept;

 private:
  float read(float delay) const noexcept;
  std::vector<float> line_;
  std::uint32_t w_ = 0;
  float d_ = 0, tone_ = 0, hp_ = 0, rate_ = 48000;
  // Per-sample steps of the delay-time glide (8 per second), the wow (0.55 Hz) and the
  // loop's high-pass (90 Hz), from prepare.
  float glide_ = 8.0f / 48000, hp_coef_ = 565.4867f / 48000;
  double wow_ = 0, wow_inc_ = 0.55 / 48000;
};

class Spring {
 public:
  void prepare(float rate);
  void clear() noexcept;
  // Adds the spring's two outputs of the mid signal to left and right.
  void step(float& left, float& right, float wet, float decay, float tone) noexcept;
  // `step` over n samples with the wet level of each; the same arithmetic, with the diffusers
  // run a stretch at a time (each reads only samples written a full line length earlier).
  void run(float* left, float* right, std::size_t n, const float* wet, float decay, float tone) noexcept;

 private:
  struct Line {
    std::vector<float> buf;
    std::uint32_t i = 0;
  };
  std::array<Line, 6> ap_;
  Line a_, b_;
  float damp_a_ = 0, damp_b_ = 0;
};

}  // namespace dsp::videz::fx
