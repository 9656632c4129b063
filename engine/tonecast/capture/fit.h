#pragma once
// Fitting the rig's gain stages and a cabinet curve to a target recording: a grid over the
// voicings and gains, then refinement of the three best seeds, each candidate rendered from
// the excitation and compared with the target's tone features. Runs on the capture thread;
// the evaluations spread over a bounded pool of worker threads.

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dsp/tonecast/report.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/util/result.h"
#include "engine/util/rounding.h"

namespace tonecast::excite {
struct Excitation;
}

namespace tonecast::fit {

struct Cand {
  std::string_view voicing;  // a key of the rig model's voicing table
  float gain_db = 0;
  float tight_hz = 0;
  float push_db = 0;
  float sag = 0;
  float low_clean = 0;
};

struct Eval {
  Cand cand;
  feat::Distance dist;
  std::array<float, 60> cab{};
  std::array<float, 60> spectrum{};
  float score = 0;  // lower is better
  float penalty = 0;
  float spec_err = 0;
  float level_db = 0;
};

struct Measure {
  feat::Distance dist;
  std::array<float, 60> spectrum{};
  float score = 0;
  float spec_err = 0;
  float level_db = 0;
};

// Read-only during a fit, shared by every worker. Borrows the target and the excitation.
struct Problem {
  std::optional<float> squash_db;
  const feat::Features* target = nullptr;
  const excite::Excitation* excitation = nullptr;
  std::array<float, 60> weights{};
  std::array<float, 6> band_weights{};
  bool bass = false;

  static Problem make(Instrument instrument, const feat::Features& target, std::span<const float, 60> weights,
                      const excite::Excitation& excitation);
  Eval eval(const Cand& cand) const;
  // Audio that did not come from a candidate, by the same yardstick (no squash penalty).
  Measure measure(std::span<const float> audio) const;
  Instrument instrument() const noexcept { return bass ? Instrument::bass : Instrument::guitar; }
};

struct FitResult {
  std::vector<Eval> alternatives;
  Eval best;
  Eval eq_only;
  std::size_t evals = 0;
};

// Called with the fraction done, from several threads at once.
using Progress = std::function<void(float)>;

// The only error is "cancelled".
util::Result<FitResult> fit(const Problem& problem, const Progress& progress,
                            const std::atomic<bool>& cancel);

std::vector<Eval> eval_all(const Problem& problem, std::span<const Cand> cands, const Progress& progress,
                           const std::atomic<bool>& cancel, std::atomic<std::size_t>& done, float total);

std::array<float, 60> derive_cab(const feat::Features& target, const feat::Features& pre,
                                 std::span<const float, 60> weights, bool bass);
// The per-point blend: NaN where the mask is off.
std::array<float, 60> blend_cab(std::span<const bool, 60> mask, std::span<const float, 60> w,
                                std::span<const float, 60> target, std::span<const float, 60> ref,
                                float offset);

Rig cand_rig(Instrument instrument, const Cand& cand);
// The active level in dB of three seconds of the excitation times `gain` through the stages.
float level_at(const Problem& problem, const Rig& rig, float gain);

Rig to_rig(const Problem& problem, const Eval& eval, std::string_view name);
Report report(const Problem& problem, const FitResult& result, float confidence);

// Halves away from zero at `decimals`; in 64-bit floats.
using util::round_to;

}  // namespace tonecast::fit
