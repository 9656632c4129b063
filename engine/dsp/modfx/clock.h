#pragma once
// The oscillator clock of the modulation effects. Once per block it gives the phase at the
// block's first frame and the phase step per frame: free-running at a rate in Hz, or locked
// to the song (a cycle lasts `sync_beats` beats and, while the transport plays, the phase
// follows the song position through the tempo map, so a sweep lands on the same point of
// every bar). Runs inside the owning device's process (audio thread); no allocation.

#include <cmath>
#include <cstdint>
#include <string>

#include "engine/dsp/processor.h"

namespace dsp::modfx {

struct Clock {
  struct Block {
    double start = 0;   // phase at the block's first frame, 0 <= start < 1
    double step = 0;    // phase step per frame
    float rate_hz = 0;  // cycles per second in effect
  };

  double phase = 0;  // after the last block
  double beat = 0;   // own beat counter while synced and the transport is stopped
  double free_base = 0;
  std::uint64_t free_count = 0;
  double free_step = 0;  // 0: no free-running stretch

  Block block(const BlockCtx& ctx, std::size_t frames, float rate, float rate_hz, float sync_beats) noexcept;
};

// The fractional part of a phase in cycles, always in [0, 1).
inline double frac(double x) noexcept {
  const double f = x - std::floor(x);
  return f >= 1 ? 0 : f;
}

// The text of a sync length: "1/16", "1/8 T", "1 bar" … or "<n> beats".
std::string note_name(double beats);

}  // namespace dsp::modfx
