#include "engine/tonecast/scan/learn.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <complex>

#include "engine/dsp/biquad.h"
#include "engine/dsp/fft.h"
#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/loss.h"
#include "engine/tonecast/scan/train.h"
#include "engine/util/unicode.h"

namespace tonecast::neural::learn {
namespace {

std::size_t receptive(const tonecast::neural::net::Arch& a) {
  if (a.kind == tonecast::neural::net::Kind::gru) return 2048;
  std::size_t s = 0;
  for (std::size_t d : a.dilations) s += d;
  return 1 + (a.kernel - 1) * s;
}

loss::BandLoss make_band_loss(std::initializer_list<std::size_t> sizes, bool bass) {
  loss::BandLoss l;
  l.resolutions = stft_set(sizes, 2, bass);
  l.lo = bass ? 2 : 10;
  l.hi = bass ? 45 : 50;
  l.smooth = 0.5f;
  return l;
}

// Renders `m` over [from - warm, to) of a DI and its base and gives the part from `from` on.
std::vector<float> render_part(const Model& m, std::span<const float> di, std::span<const float> base,
                               std::size_t from, std::size_t to, std::size_t warm) {
  const std::size_t a = from > warm ? from - warm : 0;
  auto y = m.render(di.subspan(a, to - a), base.subspan(a, to - a));
  y.erase(y.begin(), y.begin() + std::ptrdiff_t(from - a));
  return y;
}

// A clip of a DI, its base and the target, each cut to the shortest of the lengths.
train::Clip pair_clip(std::span<const float> target, std::size_t target_len, float threshold,
                      std::span<const float> di, std::span<const float> base, std::size_t di_len, bool main) {
  const std::size_t n = std::min({di_len, di.size(), base.size(), target.size(), target_len});
  train::Clip c;
  c.di.assign(di.begin(), di.begin() + std::ptrdiff_t(n));
  c.rig.assign(base.begin(), base.begin() + std::ptrdiff_t(n));
  c.target.assign(target.begin(), target.begin() + std::ptrdiff_t(n));
  c.gain = threshold;
  c.stat = main;
  return c;
}

// Where the material splits into its training part and the part held out to validate: the
// target's first U samples (whole 512-sample frames) and the DI's first V train. No split
// when either held-out part would be under 1.5 s or the training DI too short for segments.
struct Parts {
  std::size_t warm = 0;  // the samples a render needs before it is settled
  std::size_t U = 0, V = 0;
  bool split = false;
  std::size_t target_train = 0, di_train = 0;
};

Parts parts_of(const Material& mat, const Options& opt, std::size_t target_size, std::size_t di_len) {
  Parts p;
  p.warm = receptive(opt.arch) + mat.cab.size();
  const float h = std::clamp(std::isfinite(opt.holdout) ? opt.holdout : 0.0f, 0.0f, 0.5f);
  p.U = std::size_t(std::floor((1 - h) * double(target_size))) / 512 * 512;
  p.V = mat.aligned ? std::min(p.U, di_len) : std::size_t(std::floor((1 - h) * double(di_len)));
  p.split = h > 0 && target_size - p.U > 72000 && di_len - p.V > 72000 &&
            p.V > p.warm + 2 * std::min<std::size_t>(opt.seg_len, 16384);
  p.target_train = p.split ? p.U : target_size;
  p.di_train = p.split ? p.V : di_len;
  return p;
}

// The level under which the target's frames do not count: 30 dB under its loudest
// 1024-sample block.
float quiet_level(const std::vector<float>& target) {
  double loudest = 0;
  for (std::size_t a = 0; a < target.size(); a += 1024) {
    const std::size_t e = std::min(a + 1024, target.size());
    double s = 0;
    for (std::size_t i = a; i < e; ++i) s += double(target[i]) * target[i];
    loudest = std::max(loudest, s / double(e - a));
  }
  return float(0.001 * loudest);
}

// Validation: with a split, the held-out part rendered from a warm-up before it, against the
// held-out target (by the band loss for a true pair, else by its tone features); without
// one, the measure of the whole DI.
class Holdout {
 public:
  Holdout(const Material& mat, const Measure& measure, std::span<const float> di, std::span<const float> base,
          const std::vector<float>& target, const Parts& parts, float theta)
      : mat_(mat),
        measure_(measure),
        di_(di),
        base_(base),
        target_(target),
        parts_(parts),
        theta_(theta),
        validation_(make_band_loss({1024, 4096}, mat.bass)) {
    if (parts.split && !mat.true_pair) {
      std::optional<std::span<const std::uint8_t>> held_mask;
      if (!mat.mask.empty())
        held_mask = std::span(mat.mask).subspan(std::min(mat.mask.size(), parts.U / 512));
      held_ = feat::features(std::span(target).subspan(parts.U), mat.bass, held_mask, 48000);
    }
  }

  float holdout_score(const Model& m) const {
    if (!parts_.split) return measure_(m.render(di_, base_)).score;
    const auto y = render_part(m, di_, base_, parts_.V, di_.size(), parts_.warm);
    if (mat_.true_pair) {
      loss::BandWork work;
      return validation_.eval_offset(y, std::span<const float>(target_).subspan(parts_.U), nullptr, work, {},
                                     theta_, 1.0f, nullptr);
    }
    std::array<float, 6> w;
    w.fill(1.0f);
    return feat::distance(feat::features(y, mat_.bass, std::nullopt, 48000), *held_, w).total;
  }

 private:
  const Material& mat_;
  const Measure& measure_;
  std::span<const float> di_, base_;
  const std::vector<float>& target_;
  Parts parts_;
  float theta_;
  loss::BandLoss validation_;
  std::optional<feat::Features> held_;
};

// What trains: the clips (the aligned DI, else the DI for the statistics and a second DI
// lined up with the target for the pairs), the losses they call for, and the mode's name.
struct Training {
  train::Losses losses;
  std::vector<train::Clip> clips;
  const char* mode = "none";
};

Training training_of(const Material& mat, const Options& opt, const std::vector<float>& target,
                     std::span<const float> di, std::span<const float> base, const Parts& parts,
                     float theta) {
  const std::size_t target_train = parts.target_train, di_train = parts.di_train;
  Training t;
  train::Losses& losses = t.losses;
  std::vector<train::Clip>& clips = t.clips;
  losses.band = make_band_loss({512, 1024, 4096}, mat.bass);
  losses.w_cab = opt.w_cab;
  losses.w_resid = opt.w_resid;
  bool P = false, S = false;
  if (mat.aligned) {
    if (opt.w_band > 0 || opt.w_dist > 0)
      clips.push_back(pair_clip(target, target_train, theta, di, base, di_train, true));
    P = opt.w_band > 0;
    S = opt.w_dist > 0;
  } else {
    S = opt.w_dist > 0;
    if (S) {
      train::Clip c;
      c.di.assign(di.begin(), di.begin() + std::ptrdiff_t(di_train));
      c.rig.assign(base.begin(), base.begin() + std::ptrdiff_t(di_train));
      c.gain = theta;
      c.stat = true;
      clips.push_back(std::move(c));
    }
    const std::size_t n2 = std::min(mat.second_di.size(), mat.second_base.size());
    if (n2 > 0 && opt.w_band > 0) {
      clips.push_back(pair_clip(target, target_train, theta, std::span(mat.second_di).first(n2),
                                std::span(mat.second_base).first(n2), n2, false));
      P = true;
    }
  }
  t.mode = mat.true_pair ? "true pair"
           : P && S      ? "pairs + statistics"
           : P           ? "pairs"
           : S           ? "statistics"
                         : "none";
  losses.w_band = P ? opt.w_band : 0.0f;
  losses.w_dist = S ? opt.w_dist : 0.0f;
  if (S) {
    loss::DistLoss d;
    d.resolutions = stft_set({1024, 4096}, 2, mat.bass);
    d.lo = mat.bass ? 2 : 10;
    d.hi = mat.bass ? 45 : 50;
    std::optional<std::span<const std::uint8_t>> mask;
    if (!mat.mask.empty()) mask = std::span(mat.mask).first(std::min(mat.mask.size(), target_train / 512));
    losses.stats = d.stats(std::span<const float>(target).first(target_train), mask);
    losses.dist = std::move(d);
  }
  return t;
}

}  // namespace

std::optional<Learn> parse_learn(std::string_view text) {
  const std::string t = util::unicode_lower(util::unicode_trim(text));
  if (t == "none" || t == "off" || t == "false") return Learn::off;
  if (t == "true" || t == "on" || t == "quick") return Learn::quick;
  if (t == "long" || t == "refine") return Learn::refine;
  return std::nullopt;
}

std::string_view learn_word(Learn l) noexcept {
  return l == Learn::off ? "off" : l == Learn::quick ? "quick" : "refine";
}

std::optional<Options> Options::of(Learn l) {
  if (l == Learn::off) return std::nullopt;
  Options o;
  if (l == Learn::refine) {
    o.budget = 300;
    o.steps = 12000;
  }
  return o;
}

Options Options::with_steps(std::size_t steps) {
  Options o;
  o.budget.reset();
  o.steps = steps;
  return o;
}

Outcome learn(const Material& mat, const Measure& measure, const Options& given, const Reporter& report,
              const std::atomic<bool>& cancel) {
  Options opt = given;
  if (mat.true_pair) {
    opt.w_band = 1.0f;
    opt.w_dist = 0.0f;
    opt.w_cab = 0.0f;
    opt.w_resid = 0.0f;
  }
  Outcome out;
  Model model = Model::start(opt.arch, mat.cab, opt.seed);
  const std::size_t di_len = std::min(mat.di.size(), mat.base.size());
  const std::span<const float> di(mat.di.data(), di_len), base(mat.base.data(), di_len);

  // The model as it starts is the base through the cabinet: the target is brought to its level.
  const Measured start = measure(model.render(di, base));
  out.initial_score = out.best_score = start.score;
  out.best_level_db = start.level_db;
  std::vector<float> target = mat.target;
  const float scale = std::pow(10.0f, (start.level_db - mat.target_level_db) / 20.0f);
  if (std::isfinite(scale))
    for (float& v : target) v *= scale;

  const Parts parts = parts_of(mat, opt, target.size(), di_len);
  const float theta = quiet_level(target);
  const float margin = mat.true_pair ? opt.min_gain_pair : opt.min_gain;
  const Holdout held_out(mat, measure, di, base, target, parts, theta);
  Training training = training_of(mat, opt, target, di, base, parts, theta);
  out.mode = training.mode;
  train::Losses& losses = training.losses;
  std::vector<train::Clip>& clips = training.clips;

  out.initial_validation = out.best_validation = held_out.holdout_score(model);
  out.history.push_back({0, out.initial_score});
  const float accept = out.initial_validation * (1 - margin);
  Model best = model;
  if (report) report(0.0f, out.best_score);

  // A checkpoint: a model validating better than the best so far and than the acceptance
  // threshold is measured over the whole DI; it becomes the best unless it measures worse
  // than the start (a true pair trusts its validation alone).
  const auto checkpoint = [&](const Model& m, std::size_t step) {
    const float v = held_out.holdout_score(m);
    if (!(v < out.best_validation && v < accept)) return;
    const Measured whole = measure(m.render(di, base));
    out.history.push_back({step, whole.score});
    if (whole.score <= out.initial_score || mat.true_pair) {
      best = m;
      out.best_validation = v;
      out.best_score = whole.score;
      out.best_level_db = whole.level_db;
    }
  };
  if (!clips.empty()) {
    train::Config cfg;
    cfg.budget = opt.budget;
    cfg.steps = opt.steps;
    cfg.seg_len = opt.seg_len;
    cfg.batch = opt.batch;
    cfg.threads = opt.threads;
    cfg.seed = opt.seed;
    cfg.lr = opt.lr;
    cfg.cab_lr = opt.cab_lr;
    const train::Outcome t = train::train(
        model, clips, losses, cfg,
        [&](const Model& m, const train::Progress& p) {
          if (opt.check_every > 0 && p.step % opt.check_every == 0) checkpoint(m, p.step);
          if (report) report(p.frac, out.best_score);
        },
        cancel);
    out.steps = t.steps;
    out.seconds = t.seconds;
    out.cancelled = t.cancelled;
    if (t.steps > 0 && (opt.check_every == 0 || t.steps % opt.check_every != 0)) checkpoint(model, t.steps);
  }
  if (opt.keep_last && out.steps > 0) {
    // The final weights are kept whatever they score, measured over the whole DI.
    const Measured whole = measure(model.render(di, base));
    out.history.push_back({out.steps, whole.score});
    out.best_validation = held_out.holdout_score(model);
    out.best_score = whole.score;
    out.best_level_db = whole.level_db;
    best = std::move(model);
  }
  out.improved = out.best_validation < accept;
  best.zero_rest();
  out.model = std::move(best);
  if (report) report(1.0f, out.best_score);
  return out;
}

std::vector<loss::Stft> stft_set(std::initializer_list<std::size_t> sizes, std::size_t hop_divisor,
                                 bool bass) {
  std::vector<loss::Stft> out;
  out.reserve(sizes.size());
  for (const std::size_t n : sizes) out.emplace_back(n, n / hop_divisor, bass, 48000.0f);
  return out;
}

std::vector<std::complex<float>> band_limit(std::span<const float> x, std::size_t length) {
  dsp::Biquad hp, lp;
  hp.set(dsp::BiquadKind::HighPass, 48000, 60, 0.707f, 0);
  lp.set(dsp::BiquadKind::LowPass, 48000, 1000, 0.707f, 0);
  std::vector<std::complex<float>> out(std::max(length, x.size()), {0.0f, 0.0f});
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = {lp.step(hp.step(x[i])), 0.0f};
  return out;
}

std::optional<std::pair<long, float>> aligned_raw(std::span<const float> a, std::span<const float> b) {
  if (a.size() < 48000 || b.size() < 48000) return std::nullopt;
  const std::size_t L = std::min<std::size_t>(std::min(a.size(), b.size()), 960000);
  std::size_t N = 1;
  while (N < 2 * L - 1) N <<= 1;
  const auto limited = [L, N](std::span<const float> x, dsp::Fft& fft, double& norm) {
    const std::vector<std::complex<float>> v = band_limit(x.first(L), N);
    auto* c = fft.cdata();
    double s = 0;
    for (std::size_t i = 0; i < N; ++i) {
      c[i] = v[i];
      s += double(v[i].real()) * v[i].real();
    }
    norm = std::max(std::sqrt(s), 1e-12);
    fft.run();
  };
  dsp::Fft fa(N), fb(N), inv(N, true);
  double na = 0, nb = 0;
  limited(a, fa, na);
  limited(b, fb, nb);
  for (std::size_t k = 0; k < N; ++k) inv.cdata()[k] = std::conj(fa.cdata()[k]) * fb.cdata()[k];
  inv.run();
  long best_lag = -24000;
  double best = -1;
  for (long tau = -24000; tau <= 24000; ++tau) {
    const std::size_t at = tau < 0 ? std::size_t(long(N) + tau) : std::size_t(tau);
    const double v = std::abs(inv.cdata()[at % N]) / double(N) / (na * nb);
    if (v > best) {
      best = v;
      best_lag = tau;
    }
  }
  return std::pair<long, float>{best_lag, float(best)};
}

}  // namespace tonecast::neural::learn
