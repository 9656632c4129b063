#include "engine/tonecast/capture/learn.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/capture/rate.h"

namespace tonecast::neural::learn {

Result learn(const Rig& fitted, std::span<const float> target, std::span<const float> di, bool pair,
             const fit::Problem& problem, const Options& opt,
             const std::function<void(float, float)>& progress, const std::atomic<bool>& cancel) {
  const auto t0 = std::chrono::steady_clock::now();
  const bool bass = problem.bass;
  const std::size_t n = std::min(di.size(), target.size());
  const std::span<const float> dry = di.first(n), tgt = target.first(n);
  const std::vector<float> pre = rig::render_pre(fitted, dry, job::k_rate);
  std::vector<float> taps =
      cab::min_phase(fitted.chain.cab_db(fitted.cab_db), bass ? 2048 : 1024, job::k_rate);
  const float level = std::pow(10.0f, float(fitted.level_db) / 20.0f);
  for (float& t : taps) t *= level;
  Model model = Model::start(opt.arch, std::move(taps), opt.seed);
  const std::size_t warm = train::warm_up(model);
  const std::size_t hold = static_cast<std::size_t>(double(n) * opt.holdout);
  const std::size_t train_n = n - hold;

  double ms = 0;
  for (std::size_t i = 0; i < train_n; ++i) ms += double(tgt[i]) * tgt[i];
  // Frames 30 dB below the material's mean level say nothing about the tone.
  const float threshold = float(ms / double(std::max<std::size_t>(train_n, 1)) * 0.001);

  train::Losses losses;
  losses.band.resolutions.emplace_back(1024, 512, bass, job::k_rate);
  losses.band.resolutions.emplace_back(4096, 2048, bass, job::k_rate);
  std::tie(losses.band.lo, losses.band.hi) = feat::range(bass);
  losses.w_band = pair ? 1.0f : opt.w_band;
  losses.w_cab = pair ? 0.0f : opt.w_cab;
  losses.w_resid = pair ? 0.0f : opt.w_resid;

  std::vector<train::Clip> clips(1);
  clips[0].di.assign(dry.begin(), dry.begin() + std::ptrdiff_t(train_n));
  clips[0].rig.assign(pre.begin(), pre.begin() + std::ptrdiff_t(train_n));
  clips[0].target.assign(tgt.begin(), tgt.begin() + std::ptrdiff_t(train_n));
  clips[0].gain = threshold;

  train::Config cfg;
  cfg.budget = opt.budget;
  cfg.steps = opt.steps;
  cfg.seg_len = opt.seg_len;
  cfg.batch = opt.batch;
  cfg.threads = opt.threads;
  cfg.seed = opt.seed;
  cfg.lr = opt.lr;
  cfg.cab_lr = opt.cab_lr;

  // Held out: the last part of the material, rendered from a warm-up before it.
  const std::size_t from = train_n > warm ? train_n - warm : 0;
  loss::BandWork work;
  const auto heldout = [&](const Model& m) {
    if (hold < 4096) return 0.0f;
    const std::vector<float> r = m.render(dry.subspan(from), std::span<const float>(pre).subspan(from));
    const std::size_t skip = train_n - from;
    return losses.band.eval_offset(std::span<const float>(r).subspan(skip), tgt.subspan(train_n), nullptr,
                                   work, {}, threshold, 1, nullptr);
  };
  const auto measure = [&](const Model& m) { return problem.measure(m.render(dry, pre)).score; };

  Result res;
  res.mode = pair ? "pair" : "stats";
  const float start_score = heldout(model);
  const float start_measure = measure(model);
  const float limit = start_score * (1 - (pair ? opt.min_gain_pair : opt.min_gain));
  float best_score = start_score, best_measure = start_measure;
  Model best = model;
  bool improved = false;
  const auto check = [&](const Model& m) {
    const float s = heldout(m);
    if (s < best_score && s < limit) {
      const float meas = measure(m);
      if (meas <= start_measure || pair) {
        best = m;
        best_score = s;
        best_measure = meas;
        improved = true;
      }
    }
  };
  const train::Outcome out = train::train(
      model, clips, losses, cfg,
      [&](const Model& m, const train::Progress& p) {
        if (opt.check_every > 0 && p.step % opt.check_every == 0) check(m);
        if (progress) progress(p.frac, best_measure);
      },
      cancel);
  if (!out.cancelled && out.steps > 0 && (opt.check_every == 0 || out.steps % opt.check_every != 0))
    check(model);
  if (opt.keep_last && out.steps > 0) {
    best = model;
    best_score = heldout(model);
    best_measure = measure(model);
  }
  best.zero_rest();
  res.model = std::move(best);
  res.loss = best_measure;
  res.level_db = excite::active_rms_db(res.model.render(dry, pre));
  res.steps = out.steps;
  res.heldout_parametric = start_score;
  res.heldout_learned = best_score;
  res.better = improved && best_score < limit;
  res.cancelled = out.cancelled;
  res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return res;
}

}  // namespace tonecast::neural::learn
