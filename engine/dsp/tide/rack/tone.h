#pragma once
// The rack's tone units: the Tide filter as a unit (lp, hp, bp, notch), the modulated delays
// of the chorus (two voices) and flanger (one voice), the phaser, and the three-band EQ.
//
// Settings — filter: type, cutoff, res, mix; chorus and flanger: rate_hz, depth_ms, delay_ms,
// feedback, mix; phaser: rate_hz, depth, center_hz, feedback, mix, stages; EQ: low_hz,
// low_db, mid_hz, mid_db, mid_q, high_hz, high_db.

#include <cstdint>
#include <memory>

#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

std::unique_ptr<Unit> make_rack_filter();
// `voices`: 2 for the chorus, 1 for the flanger.
std::unique_ptr<Unit> make_mod_delay(std::uint32_t voices);
std::unique_ptr<Unit> make_phaser();
std::unique_ptr<Unit> make_eq3();

}  // namespace dsp::tide::fx
