#pragma once
// The capture's learning stage: a fitted rig, its target and the excitations become the
// learner's material (the DI's render through the rig's stages before the cabinet, the fitted
// cabinet as a minimum-phase response), judged by the fit's own measure. Runs on the capture
// thread.

#include <atomic>
#include <cstdint>
#include <span>

#include "engine/tonecast/scan/learn.h"

namespace tonecast {
struct Rig;
}
namespace tonecast::excite {
struct Excitation;
}
namespace tonecast::fit {
struct Problem;
}

namespace tonecast::neural::learn {

// `excitation` is the DI (aligned when it is a true pair); `second`, when given, a second
// signal for the target, used as a paired DI when it is laid out as the target is. `clean`:
// the DI was recorded together with the target and nothing was taken out of the target.
Outcome learn(const Rig& fitted, std::span<const float> target, std::span<const std::uint8_t> mask,
              const excite::Excitation& excitation, const excite::Excitation* second, bool clean,
              const fit::Problem& problem, const Options& options, const Reporter& report,
              const std::atomic<bool>& cancel);

}  // namespace tonecast::neural::learn
