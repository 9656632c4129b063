#pragma once
// The wavetable oscillators of a Tide voice: band-limit level choice, frame crossfade, the
// unison stack with detune, blend and stereo fan, and the nine warp modes. Phases are 32-bit
// fixed-point fractions of a cycle (top 11 bits the sample index, low 21 the fraction).
// Audio thread: per control chunk of at most 64 samples, no allocation.

#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/dsp/tide/wavetables.h"

namespace dsp::tide::voice {

inline constexpr std::size_t kMaxChunk = 64;

// Zeroes the first n samples of a chunk buffer, rounded up to whole groups of four (the
// buffer holds kMaxChunk samples), with a few vector stores. The zero passes through an
// empty asm so that the compiler cannot turn the loop into a memset, which it emits as a
// string instruction with a start-up longer than the whole loop.
inline void clear_chunk(float* p, std::size_t n) noexcept {
  __m128 zero = _mm_setzero_ps();
  asm("" : "+x"(zero));
  for (std::size_t i = 0; i < n; i += 4) _mm_storeu_ps(p + i, zero);
}

// band_level, pan_gains (below) and a note's frequency with their last answer kept: their inputs seldom
// change from one chunk to the next.
struct LevelMemo {
  double inc = -1;
  std::size_t level = 0;
  std::size_t operator()(double x) noexcept;
};
// 440 × 2^((note − 69) / 12) Hz.
struct HzMemo {
  float note = 69, hz = 440;
  float operator()(float n) noexcept;
};
struct PanMemo {
  float level = 0, pan = 0, left = 0, right = 0;  // pan_gains(0, 0) is (0, 0)
  void operator()(float lv, float pn, float& l, float& r) noexcept;
};

// A warp's constants: its bandwidth factor for the level choice and the per-mode constants of
// its read position, worked out again only when the mode or the amount moves.
struct WarpConstants {
  std::uint32_t mode = ~0u;
  float amt = 0;
  float bandwidth = 1;
  float a = 0, b = 0, c = 0;  // per-mode constants
  float sync_depth = 0;
};

struct OscState {
  std::uint32_t phases[16] = {};
  std::uint32_t incs[16] = {};
  std::uint32_t mod_phase = 0;
  float gain_l = 0, gain_r = 0;
  float frame_pos = 0;
  bool fresh = true;
  // The unison layout of the last chunk (copy positions and stereo gains), reused while the
  // copy count, blend and width stay the same.
  std::uint32_t layout_count = 0;
  float layout_blend = 0, layout_width = 0;
  float layout_t[16] = {}, layout_gl[16] = {}, layout_gr[16] = {};
  // What the copies' increments were last computed from; while it stays the same, each copy
  // keeps its increment and nothing ramps.
  float ramp_freq = -1, ramp_detune = 0, ramp_rate = 0;
  std::uint32_t ramp_count = 0;
  // Each copy's phase step over a chunk of steps_n samples at the kept increment (0: none).
  std::uint32_t steps[16] = {};
  std::size_t steps_n = 0;
  WarpConstants warp;
  LevelMemo stack_level, mod_level;
  HzMemo pitch;
  PanMemo pan;
};

// What one main oscillator plays in this chunk (values already modulated).
struct OscInput {
  const tables::Table* table = nullptr;
  float freq = 440;  // Hz
  float sample_rate = 48000;
  float pos = 0;
  std::uint32_t unison = 1;
  float detune = 0, blend = 0.8f, width = 0.8f;
  std::uint32_t warp = 0;
  float warp_amt = 0;
  float src_freq = 0;                // fm: frequency of the modulating generator
  const float* modulator = nullptr;  // fm, ring: the modulator's plain reading
};

// (inc - old) / n as a signed whole number truncated toward zero, the per-sample step of an
// increment ramp over n (1 … 64) samples. Computed in double precision, which holds the
// difference exactly and leaves a fraction of at least 1/64 clear of the next whole number,
// so the result is the integer quotient without the latency of a 64-bit integer division.
inline std::int64_t ramp_step(std::uint32_t inc, std::uint32_t old, std::size_t n) noexcept {
  return std::int64_t((double(inc) - double(old)) / double(n));
}

// Fixed-point increment of min(freq / rate, 0.49) cycles per sample.
std::uint32_t fixed_inc(double freq, double sample_rate) noexcept;
// The half-octave level whose partials stay below Nyquist for increment `inc` (cycles).
std::size_t band_level(double inc) noexcept;
// Where a stack adds the sum of its copies: out += sum × gain, the gain of sample i (from 0)
// at gain + (i + 1) step, the ramp with which a voice adds a source into a bus.
struct StackOut {
  float* left = nullptr;
  float* right = nullptr;
  float gain_l = 1, gain_r = 1;
  float step_l = 0, step_r = 0;
};
// Renders the unison stack of one oscillator, adding it into out (n samples, and up to
// fifteen more to the next multiple of the vector width; both buffers hold kMaxChunk
// samples).
void render_stack(OscState& st, const OscInput& in, const StackOut& out, std::size_t n) noexcept;

// The stacks run on vectors of 4 (SSE), 8 (AVX2) or 16 (AVX-512) floats, the widest this
// processor has unless limited; every width renders the same bits.
std::size_t stack_lanes() noexcept;
// Limits the stacks to vectors of at most `lanes` floats (4, 8 or 16; never wider than the
// processor has), so that a test can hold each path against the four-lane one. Any thread;
// takes effect from the next stack rendered.
void limit_stack_lanes(std::size_t lanes) noexcept;

// Plain reading for the modulator buffers: nearest frame, no unison; advances `phase`.
void render_plain(const tables::Table& table, std::size_t frame, std::uint32_t& phase, std::uint32_t inc,
                  std::size_t level, float* out, std::size_t n) noexcept;

// n linear readings of one block from `phase`, each block[i] + u (block[i + 1] - block[i])
// with i the phase's top 11 bits and u the fraction in the 21 below. The increment ramps from
// `old` by `delta` per sample as a unison copy's does (sample i + 1 lies old + (i + 1) delta
// past sample i); `phase` ends n samples on. Four samples at a time: `out` receives n
// rounded up to a multiple of four (it holds kMaxChunk).
void render_ramp(const float* block, std::uint32_t& phase, std::uint32_t old, std::uint32_t delta, float* out,
                 std::size_t n) noexcept;

// Equal-power pan gains of value `pan` (-1..1) and level: cos/sin law times sqrt 2.
void pan_gains(float level, float pan, float& left, float& right) noexcept;

}  // namespace dsp::tide::voice
