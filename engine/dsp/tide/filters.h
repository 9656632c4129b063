#pragma once
// The ten-type stereo filter of the Tide voices (and of the rack's filter and wah units):
// zero-delay-feedback state-variable types, a saturating ladder, a comb and a three-formant
// vowel filter, with drive into the filter and a dry/wet mix. Settings ramp linearly across
// each call, so they may change every call without clicks.
// prepare allocates; process and reset allocate nothing (audio thread).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dsp::tide::filter {

enum Type : std::uint32_t { Lp12, Lp24, Hp12, Hp24, Bp, Notch, Peak, Ladder, Comb, Formant };

struct FilterParams {
  std::uint32_t type = Lp12;                     // above Comb acts as Formant
  float cutoff = 20000;                          // Hz, keytracked and modulated by the owner
  float res = 0, drive = 0, morph = 0, mix = 1;  // each used clamped to 0..1
};

class Filter {
 public:
  // Engine thread.
  void prepare(float sample_rate);
  // Audio thread.
  void reset() noexcept;
  void process(const FilterParams& params, std::span<float> left, std::span<float> right) noexcept;
  // Several process calls at once: runs of calls of one type and length go side by side,
  // 2, 4, 8 or 16 filters at a time (the comb runs alone). Each filter appears once.
  struct Job {
    Filter* filter = nullptr;
    FilterParams params;
    std::span<float> left, right;
  };
  static void process_together(std::span<const Job> jobs) noexcept;
  // Filters side by side run on registers of 4 (SSE), 8 (AVX2) or 16 (AVX-512) floats, the
  // widest this processor has unless limited; every width renders the same bits.
  static std::size_t group_lanes() noexcept;
  // Limits the groups to registers of at most `lanes` floats (4, 8 or 16; never wider than
  // the processor has), so that a test can hold each path against the others. Any thread;
  // takes effect from the next call of process_together.
  static void limit_group_lanes(std::size_t lanes) noexcept;

 private:
  struct Channel {
    float s[3][2] = {};  // state-variable stages (ic1, ic2)
    float z[4] = {};     // ladder one-poles
    float damp = 0;      // comb damping state
  };
  void run_comb(std::span<float> data, Channel& ch, std::size_t comb_offset, const FilterParams& p) noexcept;
  // Every type but the comb: both channels at once, in two lanes of one vector register
  // (several filters side by side: GroupRun in filters.cpp).
  template <std::uint32_t T>
  void run_pair(float* left, float* right, std::size_t n) noexcept;
  friend struct GroupRun;  // process_together's side-by-side runs (filters.cpp)
  // This call's settings (returns the type to run), and their hand-over to the next call.
  std::uint32_t begin_call(const FilterParams& p) noexcept;
  void end_call(std::size_t n) noexcept;
  // Whether this call's settings are the previous call's (nothing ramps).
  bool held() const noexcept { return g0_ == g1_ && k0_ == k1_ && d0_ == d1_ && w0_ == w1_; }

  std::vector<float> comb_;
  std::size_t comb_len_ = 0;  // per channel, a power of two
  std::size_t write_ = 0;
  float sample_rate_ = 48000;
  Channel ch_[2];
  // Settings of the previous call and this one (ramped across the call).
  float g0_ = 0, k0_ = 0, d0_ = 0, w0_ = 0, fc0_ = 0;
  float g1_ = 0, k1_ = 0, d1_ = 0, w1_ = 0, fc1_ = 0;
  float formant_g_[3] = {};
  // The type and resonance k1_ was worked out for (the pole types' power only when they move).
  std::uint32_t k_type_ = 0;
  float k_res_ = -1;
  bool valid_ = false;
};

// Magnitude response in dB at `frequency` (mix included, drive not).
float response_db(const FilterParams& params, float sample_rate, float frequency) noexcept;

}  // namespace dsp::tide::filter
