#pragma once
// The distortion unit of the Tide rack (and of the standalone "distortion" device): ten
// transfer curves behind an optional pre high-pass whose low end is added back clean, a tone
// low-pass, level compensation, an optional follow of the input's loudness, three-band
// drive, and 2x or 4x oversampling through linear-phase FIR stages (31 or 39 samples of
// latency, the dry path delayed to match).
//
// Settings: type, drive_db, tone_hz, mix, pre_hz, dynamics, quality, bands, low_hz, high_hz,
// low_db, high_db. Meters: 0 input envelope, 1 output envelope.

#include <cstdint>
#include <memory>

#include "engine/dsp/tide/rack/unit.h"

namespace dsp::tide::fx {

// The static curve of one sample for drawing: drive gain, curve and compensation, as the unit
// shapes at factor 1 (bitcrush quantises, downsample returns x). Any thread.
float dist_shape(std::uint32_t type, float x, float drive_db) noexcept;

std::unique_ptr<Unit> make_dist();

}  // namespace dsp::tide::fx
