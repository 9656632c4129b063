#pragma once
// The demo song's drum kit: five mono stems from a step sequencer with four synthetic voices
// (kick, snare, hats, crash) whose pattern follows the song's sections, with fills at phrase
// ends; the overheads are the crash plus a delayed room bleed of the other three.

#include <cstddef>

#include "headless/demo/synthesis.h"

namespace app::demo {

struct DrumStems {
  Stem kick, snare, hats, overheads_left, overheads_right;
};

// Any thread; n samples per stem. Deterministic (one generator seeded with 7).
DrumStems synth_drums(std::size_t n);

}  // namespace app::demo
