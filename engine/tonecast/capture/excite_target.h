#pragma once
// Excitations a capture derives from what it was given: a DI cut to its loudest 14 seconds,
// or a replay of the target's own notes on modelled plucked strings. Pure; the capture thread.

#include <optional>
#include <span>

#include "engine/dsp/tonecast/excite.h"

namespace tonecast::excite {

Excitation from_di(std::span<const float> di, float rate);

// Falls back to the built-in performance when the target gives fewer than six notes.
Excitation from_target(std::span<const float> target, bool bass, const std::optional<Register>& reg,
                       float rate);

}  // namespace tonecast::excite
