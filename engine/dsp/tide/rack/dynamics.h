#pragma once
// The rack units that shape level: the compressor (one band, the program's compressor
// device, or the three-band upward/downward squash), the three-band squash alone as the
// standalone "ott" unit, the tempo-synced pattern gate and the pump (tempo shapes or ducking
// from the sidechain key).
//
// Settings — comp: mode, amount, threshold_db, ratio, attack_ms, release_ms, makeup_db, mix;
// ott: amount, attack_ms, release_ms, makeup_db, mix; gate: rate, pattern, depth, smooth,
// mix; pump: rate, shape, depth, smooth, mix, trigger.
// Meters — ott: band levels (dB) low, mid, high, then band gains (dB); gate: gain; pump:
// gain, whether the key drove it.

#include <memory>

#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

// The gain (dB) the squash gives a band at level `level_db` at full amount: up to 18 dB of
// lift below -34 dB (faded in from -80 to -60 dB), 4:1 downward above -16 dB.
float ott_curve(float level_db) noexcept;

std::unique_ptr<Unit> make_comp();
std::unique_ptr<Unit> make_ott_unit();
std::unique_ptr<Unit> make_gate();
std::unique_ptr<Unit> make_pump();

}  // namespace dsp::tide::fx
