#pragma once
// Five rack units of movement and colour: dimension (four modulated short delays per channel
// added to the dry signal), the frequency shifter / ring modulator, the resonator (five
// plucked-string loops tuned to the played note in a chord), the envelope-following wah (the
// Tide filter) and tape stop.
//
// Settings — dimension: amount, rate_hz, mix; shifter: hz, mode, feedback, spread, mix;
// resonator: tune, chord, decay, damping, mix; wah: low_hz, range, sensitivity, res,
// direction, type, speed_ms, mix; tape: stop. Wah meters: cutoff (Hz), envelope.

#include <memory>

#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

std::unique_ptr<Unit> make_dimension();
std::unique_ptr<Unit> make_shifter();
std::unique_ptr<Unit> make_resonator();
std::unique_ptr<Unit> make_wah();
std::unique_ptr<Unit> make_tape();

}  // namespace dsp::tide::fx
