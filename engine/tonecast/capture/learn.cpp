#include "engine/tonecast/capture/learn.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/dsp/biquad.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/excite.h"
#include "engine/dsp/tonecast/render.h"
#include "engine/dsp/tonecast/rig.h"
#include "engine/tonecast/capture/fit.h"
#include "engine/tonecast/capture/rate.h"

namespace tonecast::neural::learn {
namespace {

constexpr std::size_t k_align_limit = 960000;

// A 60 Hz high-pass and a 1 kHz low-pass: what lines a DI up with its amp is the body of the
// notes, not the amp's hiss or its low rumble.
std::vector<float> band_limit(std::span<const float> x, std::size_t n) {
  dsp::Biquad hp, lp;
  hp.set(dsp::BiquadKind::HighPass, job::k_rate, 60, 0.707f, 0);
  lp.set(dsp::BiquadKind::LowPass, job::k_rate, 1000, 0.707f, 0);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = lp.step(hp.step(x[i]));
  return out;
}

}  // namespace

std::optional<std::pair<std::ptrdiff_t, float>> aligned_raw(std::span<const float> di,
                                                            std::span<const float> target) {
  const std::size_t a = std::min(di.size(), k_align_limit), b = std::min(target.size(), k_align_limit);
  if (a == 0 || b == 0) return std::nullopt;
  const std::vector<float> x = band_limit(di, a), y = band_limit(target, b);
  double ex = 0, ey = 0;
  for (const float v : x) ex += double(v) * v;
  for (const float v : y) ey += double(v) * v;
  if (ex <= 0 || ey <= 0) return std::nullopt;
  std::size_t n = 1;
  while (n < 2 * std::max(a, b)) n <<= 1;
  dsp::Fft fx(n), fy(n), inv(n, true);
  std::fill(fx.cdata(), fx.cdata() + n, std::complex<float>{});
  std::fill(fy.cdata(), fy.cdata() + n, std::complex<float>{});
  for (std::size_t i = 0; i < a; ++i) fx.cdata()[i] = x[i];
  for (std::size_t i = 0; i < b; ++i) fy.cdata()[i] = y[i];
  fx.run();
  fy.run();
  for (std::size_t k = 0; k < n; ++k) inv.cdata()[k] = std::conj(fx.cdata()[k]) * fy.cdata()[k];
  inv.run();
  // r[lag] = sum of x[i] y[i + lag]; negative lags wrap to the top half.
  float best = -1;
  std::ptrdiff_t lag = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const float r = inv.cdata()[k].real() / float(n);
    if (r > best) {
      best = r;
      lag = k < n / 2 ? std::ptrdiff_t(k) : std::ptrdiff_t(k) - std::ptrdiff_t(n);
    }
  }
  return std::pair{lag, float(double(best) / std::sqrt(ex * ey))};
}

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
  Model model = train::start(opt, std::move(taps), opt.seed);
  const std::size_t warm = train::warm_up(model);
  const std::size_t hold = static_cast<std::size_t>(double(n) * opt.holdout);
  const std::size_t train_n = n - hold;

  double ms = 0;
  for (std::size_t i = 0; i < train_n; ++i) ms += double(tgt[i]) * tgt[i];
  // Frames 30 dB below the material's mean level say nothing about the tone.
  const float threshold = float(ms / double(std::max<std::size_t>(train_n, 1)) * 0.001);

  train::Losses losses;
  losses.band.res.emplace_back(1024, 512, job::k_rate);
  losses.band.res.emplace_back(4096, 2048, job::k_rate);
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
    return losses.band.eval(std::span<const float>(r).subspan(skip), tgt.subspan(train_n), work, {},
                            threshold, 1);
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
