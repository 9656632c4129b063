#pragma once
// Learning the program's own amp network on top of a fitted rig: a model that starts out as
// the rig (its network outputs nothing yet), trained by steps of segments on a bounded worker
// pool against the band loss, with a held-out part for validation, checkpoints that keep the
// best model, and the lag between two recordings for lining a DI up.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/nam/amp_net.h"

namespace tonecast::neural::learn {

enum class Learn : std::uint8_t { none = 0, quick = 1, long_ = 2 };

struct Options {
  net::Arch arch;           // tcn, 2 inputs, width 6, kernel 3, dilations 1 … 32
  double time_budget = 50;  // seconds; 0 for none
  std::size_t steps = 2000;
  std::uint64_t seed = 1;
  std::size_t segment = 16384;
  std::size_t segments = 8;
  std::size_t threads = 0;  // automatic
  std::size_t checkpoint_every = 50;
  float band_weight = 0.0f;
  float dist_weight = 1.0f;
  float learning_rate = 0.004f;
  float holdout = 0.3f;
  float margin = 0.03f;
  float pair_margin = 0.1f;

  static std::optional<Options> of(Learn choice);
  static Options with_steps(std::size_t n);
};

// What learning works from: the DI, its base render through the fitted rig's stages before
// the cabinet, the cabinet taps, and the target the model should sound like (48 kHz, mono,
// scaled to the model's level by the caller).
struct Material {
  std::vector<float> di;
  std::vector<float> base;
  std::vector<float> cab;
  std::vector<float> target;
  std::vector<std::uint8_t> mask;  // the target's activity, one byte per 512 samples; empty: all
  bool aligned = false;            // the DI lies sample-aligned with the target
  bool true_pair = false;          // recorded together with the target
  bool bass = false;
};

struct Outcome {
  Model model;
  std::vector<std::pair<std::size_t, float>> history;  // (step, validation)
  std::string mode;  // "true pair", "pairs + statistics", "pairs", "statistics" or "none"
  std::size_t steps = 0;
  double seconds = 0;
  float initial_validation = 0;
  float best_validation = 0;
  bool improved = false;
  bool cancelled = false;
};

using Reporter = std::function<void(float fraction, float score)>;

Outcome learn(const Material& material, const Options& options, const Reporter& report,
              const std::atomic<bool>& cancel);

// The lag (samples; positive: the second trails the first) and peak of the normalised cross-
// correlation of the band-limited signals within ±0.5 s; none under 1 s of either.
std::optional<std::pair<long, float>> aligned_raw(std::span<const float> a, std::span<const float> b);

}  // namespace tonecast::neural::learn

namespace tonecast::neural::train {

// One training step after another: `segments` random segments of the first `train_len`
// samples (each with the network's warm-up before it), scored by the band loss against the
// paired target (band weight, aligned DI) and as a batch by the distribution loss against the
// target's statistics (distribution weight); their gradients summed and one Adam update of
// the network's weights in `model`.
class Stepper {
 public:
  Stepper(const learn::Material& material, Model& model, const learn::Options& options, float threshold,
          std::size_t train_len);
  ~Stepper();
  Stepper(const Stepper&) = delete;
  Stepper& operator=(const Stepper&) = delete;
  // The step's mean band loss.
  float step();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The per-segment passes of a step over the states in parallel chunks (at least two states
// and two threads), else in order on the caller's thread.
void run(std::size_t states, std::size_t threads, const std::function<void(std::size_t)>& step);
}  // namespace tonecast::neural::train
