/*
 * Copies what the learner needs out of the fit into one Material, then calls the learn overload
 * that takes it. Which signals count as paired is settled here: the first excitation by its own
 * flag and `clean`, the second only when the first is no true pair.
 */
#include "engine/tonecast/capture/learn.h"

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/capture/rate.h"

namespace tonecast::neural::learn {

Outcome learn(const Rig& fitted, std::span<const float> target, std::span<const std::uint8_t> mask,
              const excite::Excitation& ex, const excite::Excitation* second, bool clean,
              const fit::Problem& problem, const Options& options, const Reporter& report,
              const std::atomic<bool>& cancel) {
  Material m;
  m.bass = problem.bass;
  m.di = ex.audio;
  m.base = rig::render_pre(fitted, m.di, job::k_rate);
  m.cab = cab::min_phase(fitted.chain.cab_db(fitted.cab_db), m.bass ? 2048 : 1024, job::k_rate);
  m.target.assign(target.begin(), target.end());
  m.mask.assign(mask.begin(), mask.end());
  m.target_level_db = problem.target != nullptr ? problem.target->level_db : 0.0f;
  // A true pair that is not clean still counts as aligned; only the stricter flag below also needs
  // `clean`.
  m.aligned = ex.true_pair;
  m.true_pair = ex.true_pair && clean;
  // A replay of the target's own notes lies where the target plays them.
  if (second != nullptr && !ex.true_pair && second->from_target && options.w_band > 0) {
    m.second_di = second->audio;
    m.second_base = rig::render_pre(fitted, m.second_di, job::k_rate);
  }
  // The callback holds `problem` by reference, so `problem` must stay alive while the learner can
  // call it.
  return learn(
      m,
      [&problem](std::span<const float> audio) {
        const fit::Measure r = problem.measure(audio);
        return Measured{r.score, r.level_db};
      },
      options, report, cancel);
}

}  // namespace tonecast::neural::learn
