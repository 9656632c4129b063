#pragma once
// The K-weighting of loudness measurement: a high shelf (the head's acoustic effect) followed
// by a high-pass (the revised low-frequency B curve). Designed from the analogue prototypes by
// the bilinear transform, so at 48 kHz the sections carry the standard's published
// coefficients and at other rates the same response. Every loudness reading of the program
// (meters and file measurement alike) filters through these two sections, so they agree.

#include <array>

#include "engine/dsp/biquad.h"

namespace dsp {

// The two sections in the order they run: shelf, then high-pass. State starts at zero.
std::array<Biquad, 2> k_weighting(double sample_rate) noexcept;

}  // namespace dsp
