#pragma once
// The rack units that add time: the stereo echo (tempo sync, filtered and diffused feedback,
// ping-pong, ducking), the hall (the program's compact hall reverb run fully wet, blended by
// the unit's mix) and the shimmer (an eight-line feedback delay network whose tail passes a
// pitch shifter back into itself, with slow modulation and freeze).
//
// Settings — delay: time_ms, sync, feedback, ping_pong, low_cut, high_cut, mix, diffusion,
// duck; hall: size, damping, predelay_ms, low_cut, width, mix; shimmer: decay_s, size,
// damping, amount, pitch, mod, freeze, predelay_ms, low_cut, mix. Shimmer meters: tail
// level, freeze amount.

#include <memory>

#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

std::unique_ptr<Unit> make_delay();
std::unique_ptr<Unit> make_hall();
std::unique_ptr<Unit> make_shimmer();

}  // namespace dsp::tide::fx
