#pragma once
// Where the echo's repeats fall, how loud and on which side, computed from its parameter map
// without running audio, for the device panel. Follows the device's routing: stereo,
// ping-pong with feel, and the space echo's heads; loop filters, saturation, wobble, ducking
// and width do not enter. Any thread.

#include <cstdint>
#include <vector>

#include "engine/dsp/processor.h"

namespace dsp::echo {

struct Repeat {
  double time = 0;          // seconds after the dry sound
  float level_db = 0;       // relative to the dry sound
  std::uint32_t index = 0;  // repeat number, or the loop cycle of the space echo
  bool left = true;
  bool right = true;
};

// The repeats within `max_secs` and above -70 dB, in time order (at most 256 outside the
// space echo). `bpm` places synced times.
std::vector<Repeat> repeats(const ParamMap& params, double bpm, double max_secs);

}  // namespace dsp::echo
