#pragma once
// Learning the program's own amp network on top of a fitted rig: a model that starts out as
// the rig (its network outputs nothing yet), the losses chosen by what the DI is to the target,
// training by the trainer, a held-out part for validation, checkpoints that keep the best
// model; and the lag between two recordings for lining a DI up. One loop for every capture.

#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/dsp/tonecast/learned.h"
#include "engine/nam/amp_net.h"
#include "engine/tonecast/scan/loss.h"

namespace tonecast::neural::learn {

enum class Learn : std::uint8_t { off = 0, quick = 1, refine = 2 };
// "off", "none", "false"; "quick", "on", "true"; "refine", "long" (trimmed, any case).
std::optional<Learn> parse_learn(std::string_view text);
std::string_view learn_word(Learn l) noexcept;

struct Options {
  tonecast::neural::net::Arch arch;   // tcn, 2 inputs, width 6, kernel 3, dilations 1 … 32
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
  // Keep the final weights instead of the best checked ones.
  bool keep_last = false;
  bool learn_unpaired = false;

  static std::optional<Options> of(Learn l);
  static Options with_steps(std::size_t steps);
};

// What learning works from: the DI, its base render through the fitted rig's stages before
// the cabinet, the cabinet taps the model starts from, and the target the model should sound
// like (48 kHz, mono, at its own level: learning brings it to the model's).
struct Material {
  std::vector<float> di;
  std::vector<float> base;
  std::vector<float> cab;
  std::vector<float> target;
  std::vector<std::uint8_t> mask;  // the target's activity, one byte per 512 samples; empty: all
  float target_level_db = 0;       // the level the measure gives the target
  bool aligned = false;            // the DI lies sample-aligned with the target
  bool true_pair = false;          // recorded together with the target
  bool bass = false;
  // A second DI lined up with the target (none when empty), and its base render.
  std::vector<float> second_di, second_base;
};

// How far a rendered output lies from the target (lower is closer) and its level.
struct Measured {
  float score = 0;
  float level_db = 0;
};
using Measure = std::function<Measured(std::span<const float>)>;

struct Outcome {
  Model model;
  std::vector<std::pair<std::size_t, float>> history;  // (step, score): the start, then each kept checkpoint
  std::string mode;  // "true pair", "pairs + statistics", "pairs", "statistics" or "none"
  std::size_t steps = 0;
  double seconds = 0;
  float initial_score = 0, best_score = 0, best_level_db = 0;
  float initial_validation = 0, best_validation = 0;
  bool improved = false;
  bool cancelled = false;
};

// The fraction of learning done and the best score so far.
using Reporter = std::function<void(float fraction, float score)>;

// Learns a network on top of the base: the model starts as the base through the cabinet, the
// target is brought to its level, a held-out part validates, the losses follow from what is
// paired with what, and the best checked model comes back with its rest output taken off.
Outcome learn(const Material& material, const Measure& measure, const Options& options,
              const Reporter& report, const std::atomic<bool>& cancel);

// One spectral loss term per transform size at 48 kHz, each with a hop of size / `hop_divisor`.
std::vector<loss::Stft> stft_set(std::initializer_list<std::size_t> sizes, std::size_t hop_divisor,
                                 bool bass);

// `x` through a 60 Hz high-pass and a 1 kHz low-pass (second order, Q 0.707, 48 kHz) as the
// real parts of a complex buffer, zero-extended to `length`.
std::vector<std::complex<float>> band_limit(std::span<const float> x, std::size_t length);

// The lag (samples; positive: the second trails the first) and peak of the normalised cross-
// correlation of the band-limited signals within ±0.5 s; none under 1 s of either.
std::optional<std::pair<long, float>> aligned_raw(std::span<const float> a, std::span<const float> b);

}  // namespace tonecast::neural::learn
