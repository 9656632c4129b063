#pragma once
// The delay lines of delay compensation: a device's dry line and a keyed device's input
// line (DelayLine), and a track's output history (TrackLine) that its output tap, its send
// taps and every device keyed from it read.

#include <cstdint>
#include <optional>

#include "engine/pdc/declick.h"
#include "engine/pdc/delay_tap.h"
#include "engine/pdc/ring.h"

namespace pdc {

struct DelayLine {
  Ring ring;
  DelayTap tap;
  std::uint64_t fade = 0;        // samples left of the dry-to-wet return after a bypass
  std::uint64_t fade_delay = 0;  // the delay in force when the device was last bypassed
  bool active = false;           // the device ran in the previous block
};

struct TrackLine {
  Ring ring;                // post-fader output
  std::optional<Ring> pre;  // pre-fader signal, kept only while a device keys from it
  Declick declick;
};

}  // namespace pdc
