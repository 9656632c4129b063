#pragma once
// Excitations a capture derives from what it was given: a DI cut to its loudest 14 seconds,
// or a replay of the target's own notes on modelled plucked strings. Pure; the capture thread.

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "engine/dsp/tonecast/excite.h"

namespace tonecast::excite {

// Per index i of [from, to): (signal[offset + i] × (0.5 - 0.5 × cos(2π × i / n)), 0) for i
// below n, (0, 0) from n on: a Hann-windowed note padded with zeros to the transform length.
std::vector<std::complex<float>> hann_frame(std::span<const float> signal, std::size_t offset, std::size_t n,
                                            std::size_t from, std::size_t to);

Excitation from_di(std::span<const float> di, float rate);

// Falls back to the built-in performance when the target gives fewer than six notes.
Excitation from_target(std::span<const float> target, bool bass, const std::optional<Register>& reg,
                       float rate);

}  // namespace tonecast::excite
