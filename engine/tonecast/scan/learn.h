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
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/nam/amp_net.h"

namespace tonecast::neural::learn {

enum class Learn : std::uint8_t { off = 0, quick = 1, refine = 2 };
// "off", "none", "false"; "quick", "on", "true"; "refine", "long" (trimmed, any case).
std::optional<Learn> parse_learn(std::string_view text);
std::string_view learn_word(Learn l) noexcept;

struct Options {
  net::Arch arch;                     // tcn, 2 inputs, width 6, kernel 3, dilations 1 … 32
  std::optional<double> budget = 50;  // seconds; none: no time limit
  std::size_t steps = 2000;
  std::uint64_t seed = 1;
  std::size_t seg_len = 16384;
  std::size_t batch = 8;  // segments per step
  std::size_t check_every = 50;
  std::size_t threads = 0;  // 0: automatic
  float w_band = 0, w_dist = 1;
  float lr = 0.004f, cab_lr = 0.05f;
  float w_cab = 1000, w_resid = 1000;
  float holdout = 0.3f;
  float min_gain = 0.03f, min_gain_pair = 0.1f;
  bool keep_last = false;
  bool learn_unpaired = false;

  static std::optional<Options> of(Learn l);
  static Options with_steps(std::size_t steps);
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
