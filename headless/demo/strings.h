#pragma once
// The demo song's pitched rhythm section: an additive electric bass (Bass DI) and two plucked
// guitars (Gtr L across the whole song, Gtr R from the first chorus on), all following the
// chord of the bar: A minor, F, C, G.

#include <cstddef>

#include "headless/demo/synthesis.h"

namespace app::demo {

// Any thread; each gives one stem of n samples.
Stem synth_bass(std::size_t n);
Stem synth_guitar_left(std::size_t n);
Stem synth_guitar_right(std::size_t n);

// Adds one plucked string (Karplus-Strong: a delay line of filtered noise fed back through a
// two-point average times `damping`) of MIDI `pitch` from sample `at` for `length` samples.
// The delay line is at least 2 samples long, so any pitch plays.
void pluck_string(Stem& stem, DemoRng& rng, float pitch, std::size_t at, std::size_t length, float gain,
                  float damping);

}  // namespace app::demo
