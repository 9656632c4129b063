#pragma once
// Pitch-synchronous overlap-add: one channel rendered through a correction plan. Grains one
// period long are cut at the pitch marks of the source and laid down at the plan's output
// spacing (closer for a higher pitch), read along the plan's time map (notes moved in time)
// and compressed or stretched around their mark by the formant factor (the spectral envelope
// moves, the pitch does not). Offline, on the caller's thread; allocates per call.

#include <vector>

#include "engine/process/tune_plan.h"

namespace process {

// The new channel, as long as `x` (empty for an empty channel). A plan with pitch values needs
// a nonzero hop.
std::vector<float> psola(const std::vector<float>& x, const TunePlan& plan, float rate);

}  // namespace process
