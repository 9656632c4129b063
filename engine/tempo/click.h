#pragma once
// The built-in metronome: 30 ms sine bursts on the tempo map's beat grid, 1600 Hz on the
// first beat of a bar (or of a signature change) and 1000 Hz on the others, peak 0.4 with a
// quadratic decay. The state carries a burst across blocks; audio thread only.

#include <cstdint>
#include <span>

namespace tempo {

class TempoMap;

struct Click {
  std::uint64_t remaining = 0;  // samples left in the sounding burst
  float phase = 0;              // cycles, 0..1
  float freq = 0;               // Hz of the sounding burst

  // Adds the click into the two channels for the block at transport sample `position`; the
  // click of map time T sounds at transport sample T * rate + delay. Renders as many frames
  // as the shorter channel holds. Allocates nothing, takes no lock.
  void render_mix(const TempoMap& map, std::uint64_t position, std::uint64_t delay, float gain_left,
                  float gain_right, std::span<float> left, std::span<float> right,
                  float sample_rate) noexcept;
};

}  // namespace tempo
