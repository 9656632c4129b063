#pragma once
// One unit of the Tide effect rack, and what its run receives. Units are also the processing
// of the standalone rack effects. prepare may allocate (engine thread); everything else runs
// on the audio thread, in blocks of at most 64 frames, and allocates nothing.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/dsp/frame.h"
#include "engine/dsp/processor.h"

namespace dsp::tide::fx {

inline constexpr std::size_t kMaxFrames = 64;

struct UnitCtx {
  const BlockCtx& block;
  float sample_rate;
  float note_hz;  // the note being played (220 in a standalone device)
};

class Unit {
 public:
  virtual ~Unit() = default;
  // Engine thread: buffers for the rate, cleared.
  virtual void prepare(float sample_rate, std::size_t max_block) = 0;
  // Audio thread from here on.
  virtual void reset() noexcept = 0;
  // After parameter changes, not per block: settings whose application is costly.
  virtual void configure(std::span<const float> settings) noexcept { (void)settings; }
  // Processes the stereo block in place; `settings` are the unit's rows after _on and _pos.
  virtual void run(std::span<const float> settings, std::span<float> left, std::span<float> right,
                   const UnitCtx& ctx) noexcept = 0;
  virtual void meters(std::span<float, 8> out) const noexcept { (void)out; }
  virtual std::uint32_t latency() const noexcept { return 0; }
  // As Processor::longest_silent_gap, at `settings` (the unit's rows after _on and _pos).
  virtual float longest_silent_gap(std::span<const float> settings) const noexcept {
    (void)settings;
    return -1.0f;
  }
};

// A power-of-two ring of at least `n` samples, zeroed.
inline void size_ring(std::vector<float>& ring, std::size_t n) {
  ring.assign(std::bit_ceil(std::max<std::size_t>(n, 2)), 0.0f);
}

// Linear read of a power-of-two ring at a delay of d samples (real) behind write index w.
inline float ring_read(const std::vector<float>& buf, std::size_t w, float d) noexcept {
  const std::size_t n = buf.size(), mask = n - 1;
  const float p = float(w & mask) + float(n) - d;
  // p is never negative: through a signed integer the conversion is one instruction.
  const std::size_t i = std::size_t(std::int64_t(p));
  const float a = buf[i & mask];
  return a + (p - float(i)) * (buf[(i + 1) & mask] - a);
}

// ring_read of two rings of n samples (a power of two) at the same place, left and right in
// the lanes: each lane the value ring_read gives.
inline Frame ring_read_pair(const float* left, const float* right, std::size_t n, std::size_t w,
                            float d) noexcept {
  const std::size_t mask = n - 1;
  const float p = float(w & mask) + float(n) - d;
  const std::size_t i = std::size_t(std::int64_t(p));
  const Frame a = frame(left[i & mask], right[i & mask]);
  return a + (p - float(i)) * (frame(left[(i + 1) & mask], right[(i + 1) & mask]) - a);
}

// Beat length of the note value of a rate or sync setting (1 = 4/1 ... 15 = 1/32).
float note_beats(float setting) noexcept;
// The slowest tempo there is, 20 beats per minute, in beats per second: a unit that says how
// long it may hide a tail says it at this tempo.
inline constexpr double kSlowestBeatsPerSecond = 20.0 / 60.0;
// The tempo in beats per second, at least 20 beats per minute (NaN counts as 20).
double beats_per_second(const BlockCtx& block) noexcept;

}  // namespace dsp::tide::fx
