#pragma once
// Learning a neural amp on top of a fitted rig from a DI aligned with its target: the clips,
// the loss setup, training, a check on held-out material every few steps keeping the best
// model, and the alignment of a DI with its recording. Runs on the capture thread.

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/capture/train.h"

namespace tonecast {
struct Rig;
}
namespace tonecast::fit {
struct Problem;
}

namespace tonecast::neural::learn {

struct Result {
  Model model;
  float loss = 0;      // the measure of the kept model, in the fit's units
  float level_db = 0;  // its output level over the whole DI
  double seconds = 0;
  std::size_t steps = 0;
  std::string mode;
  float heldout_parametric = 0, heldout_learned = 0;
  bool better = false;
  bool cancelled = false;
};

// `progress` gets the learning's fraction and the best measure so far.
Result learn(const Rig& fitted, std::span<const float> target, std::span<const float> di, bool pair,
             const fit::Problem& problem, const Options& options,
             const std::function<void(float, float)>& progress, const std::atomic<bool>& cancel);

}  // namespace tonecast::neural::learn
