#include "engine/tonecast/scan/learn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>

#include "engine/dsp/biquad.h"
#include "engine/dsp/fft.h"
#include "engine/dsp/flush.h"
#include "engine/tonecast/scan/dist.h"
#include "engine/tonecast/scan/feat.h"
#include "engine/tonecast/scan/loss.h"
#include "engine/tonecast/scan/workers.h"
#include "engine/util/unicode.h"

namespace tonecast::neural {
namespace train {

void run(std::size_t states, std::size_t threads, const std::function<void(std::size_t)>& step) {
  const std::size_t t = threads == 0 ? worker_limit() : threads;
  if (states < 2 || t < 2) {
    for (std::size_t i = 0; i < states; ++i) step(i);
    return;
  }
  run_chunks(
      states,
      [&step](std::size_t, std::size_t a, std::size_t b) {
        for (std::size_t i = a; i < b; ++i) step(i);
      },
      t);
}

}  // namespace train

namespace learn {
namespace {}  // namespace

// One segment slot of a training step: its buffers live across steps.
struct SegState {
  std::unique_ptr<dsp::Fft> fwd, inv;  // the cabinet's convolution, planned once per slot
  net::Tape tape;
  std::vector<float> in0, in1, base, amp, out, dy, damp;
  std::vector<float> grad;
  loss::BandWork work;
  float value = 0;
};

namespace {

std::size_t receptive(const net::Arch& a) {
  if (a.kind == net::Kind::gru) return 2048;
  std::size_t s = 0;
  for (std::size_t d : a.dilations) s += d;
  return 1 + (a.kernel - 1) * s;
}

loss::BandLoss make_band_loss(std::initializer_list<std::size_t> sizes, bool bass) {
  loss::BandLoss l;
  for (std::size_t n : sizes) l.resolutions.emplace_back(n, n / 2, bass, 48000.0f);
  l.lo = bass ? 2 : 10;
  l.hi = bass ? 45 : 50;
  l.smooth = 0.5f;
  return l;
}

// Renders `m` over [from - warm, to) of the DI and base and gives the part from `from` on.
std::vector<float> render_part(const Model& m, const Material& mat, std::size_t from, std::size_t to,
                               std::size_t warm) {
  const std::size_t a = from > warm ? from - warm : 0;
  const std::span<const float> di(mat.di.data() + a, to - a), base(mat.base.data() + a, to - a);
  auto y = m.render(di, base);
  y.erase(y.begin(), y.begin() + std::ptrdiff_t(from - a));
  return y;
}

}  // namespace
}  // namespace learn

namespace train {

using learn::Material;
using learn::Options;

struct Stepper::Impl {
  const Material& mat;
  Model& model;
  Options opt;
  float theta;
  std::size_t train_len, warm, seg, P;
  net::Arch arch;
  loss::BandLoss training;
  // The distribution loss and the target's statistics over its training part, when trained.
  std::optional<loss::DistLoss> dist;
  loss::DistStats target_stats;
  std::vector<std::vector<loss::DistWork>> dist_work;
  std::vector<learn::SegState> states;
  std::vector<float> grad, m1, m2;
  std::vector<std::size_t> starts;
  std::mt19937_64 rng;
  std::size_t done = 0;
  // The cabinet's spectrum at the convolution size: the cabinet is not trained, so the
  // segments' cabinet passes and their gradients go through one transform each way.
  std::size_t conv = 0;
  std::vector<std::complex<float>> cab;
};

Stepper::Stepper(const Material& mat, Model& model, const Options& opt, float theta, std::size_t train_len)
    : impl_(new Impl{mat,
                     model,
                     opt,
                     theta,
                     train_len,
                     0,
                     0,
                     model.network_weights(),
                     model.arch(),
                     learn::make_band_loss({512, 1024, 4096}, mat.bass),
                     std::nullopt,
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     {},
                     std::mt19937_64(opt.seed),
                     0,
                     0,
                     {}}) {
  Impl& m = *impl_;
  m.warm = learn::receptive(m.arch) + model.cab_taps;
  m.seg = std::min(opt.seg_len, train_len > m.warm ? train_len - m.warm : 0);
  m.states.resize(opt.batch);
  m.grad.assign(m.P, 0.0f);
  m.m1.assign(m.P, 0.0f);
  m.m2.assign(m.P, 0.0f);
  m.starts.resize(opt.batch);
  if (opt.w_dist > 0) {
    loss::DistLoss d;
    for (std::size_t n : {1024, 4096}) d.resolutions.emplace_back(n, n / 2, mat.bass, 48000.0f);
    d.lo = mat.bass ? 2 : 10;
    d.hi = mat.bass ? 45 : 50;
    const std::size_t tl = std::min(train_len, mat.target.size());
    std::optional<std::span<const std::uint8_t>> mask;
    if (!mat.mask.empty()) mask = std::span(mat.mask).first(std::min(mat.mask.size(), tl / 512));
    m.target_stats = d.stats(std::span(mat.target).first(tl), mask);
    m.dist = std::move(d);
  }
  const std::size_t len = m.seg + m.warm;
  m.conv = 1;
  while (m.conv < len + model.cab_taps) m.conv <<= 1;
  dsp::Fft f(m.conv);
  for (std::size_t i = 0; i < m.conv; ++i)
    f.cdata()[i] = {i < model.cab_taps ? model.weights[m.P + i] / float(m.conv) : 0.0f, 0.0f};
  f.run();
  m.cab.assign(f.cdata(), f.cdata() + m.conv);
}

Stepper::~Stepper() = default;

float Stepper::step() {
  Impl& m = *impl_;
  const Material& mat = m.mat;
  Model& model = m.model;
  const std::size_t warm = m.warm, seg = m.seg, P = m.P;
  const net::Arch& arch = m.arch;
  if (seg == 0) return 0.0f;
  for (auto& s : m.starts) s = warm + std::size_t(m.rng() % (m.train_len - warm - seg + 1));
  const std::span<const float> w(model.weights.data(), P);
  const bool band = m.opt.w_band > 0 && mat.aligned;
  const float share = m.opt.w_band / float(m.states.size());
  const auto convolve = [&m](learn::SegState& st, const std::vector<float>& x, std::vector<float>& y,
                             std::size_t len, bool correlate) {
    auto* c = st.fwd->cdata();
    for (std::size_t n = 0; n < m.conv; ++n) c[n] = {n < x.size() ? x[n] : 0.0f, 0.0f};
    st.fwd->run();
    auto* e = st.inv->cdata();
    for (std::size_t k = 0; k < m.conv; ++k) e[k] = c[k] * (correlate ? std::conj(m.cab[k]) : m.cab[k]);
    st.inv->run();
    y.resize(len);
    for (std::size_t n = 0; n < len; ++n) y[n] = e[n].real();
  };
  // The forward pass of every segment (and its band loss against the paired target).
  run(m.states.size(), m.opt.threads, [&](std::size_t i) {
    // Gradients that die away through the layers must not slow the step down to subnormals.
    const dsp::DenormalGuard guard;
    learn::SegState& st = m.states[i];
    const std::size_t a = m.starts[i] - warm, len = seg + warm;
    st.in0.assign(mat.di.begin() + std::ptrdiff_t(a), mat.di.begin() + std::ptrdiff_t(a + len));
    st.in1.assign(mat.base.begin() + std::ptrdiff_t(a), mat.base.begin() + std::ptrdiff_t(a + len));
    st.base.assign(st.in1.begin(), st.in1.end());
    for (float& v : st.in0) v *= model.in_gain[0];
    if (arch.inputs > 1)
      for (float& v : st.in1) v *= model.in_gain[1];
    const std::span<const float> ins[] = {st.in0, st.in1};
    st.amp.resize(len);
    net::forward(arch, w, std::span(ins, arch.inputs), st.tape, st.amp, len);
    for (std::size_t n = 0; n < len; ++n) st.amp[n] += st.base[n];
    if (!st.fwd) {
      st.fwd = std::make_unique<dsp::Fft>(m.conv);
      st.inv = std::make_unique<dsp::Fft>(m.conv, true);
    }
    convolve(st, st.amp, st.out, len, false);
    st.dy.assign(len, 0.0f);
    st.value = 0;
    if (band)
      st.value = m.training.eval_offset(std::span(st.out).subspan(warm, seg),
                                        std::span(mat.target).subspan(m.starts[i], seg), nullptr, st.work,
                                        std::span(st.dy.data() + warm, seg), m.theta, share, nullptr);
  });
  // The batch as a whole against the target's statistics.
  float dist_value = 0;
  if (m.dist) {
    std::vector<std::span<const float>> outs;
    std::vector<std::span<float>> grads;
    for (learn::SegState& st : m.states) {
      outs.push_back(std::span<const float>(st.out).subspan(warm, seg));
      grads.push_back(std::span(st.dy).subspan(warm, seg));
    }
    std::array<float, 60> q;
    q.fill(1.0f);
    std::array<float, 6> ow;
    ow.fill(1.0f);
    dist_value = m.dist->eval(outs, m.target_stats, q, ow, m.dist_work, grads, m.opt.w_dist).total;
  }
  // The backward pass of every segment.
  run(m.states.size(), m.opt.threads, [&](std::size_t i) {
    const dsp::DenormalGuard guard;
    learn::SegState& st = m.states[i];
    const std::size_t len = seg + warm;
    const std::span<const float> ins[] = {st.in0, st.in1};
    // The cabinet stays as fitted: only the signal's gradient is wanted, the correlation
    // of the output's gradient with the taps (what fir_backward gives as dx).
    convolve(st, st.dy, st.damp, len, true);
    st.grad.assign(P, 0.0f);
    net::backward(arch, w, std::span(ins, arch.inputs), st.tape, st.damp, st.grad, nullptr);
  });
  std::fill(m.grad.begin(), m.grad.end(), 0.0f);
  float value = dist_value;
  for (const learn::SegState& st : m.states) {
    value += st.value / float(m.states.size());
    for (std::size_t k = 0; k < P; ++k) m.grad[k] += st.grad[k];
  }
  ++m.done;
  // Adam on the network's weights; the cabinet and the input gains stay as the fit left them.
  const float b1 = 0.9f, b2 = 0.999f;
  const float c1 = 1 - std::pow(b1, float(m.done)), c2 = 1 - std::pow(b2, float(m.done));
  for (std::size_t k = 0; k < P; ++k) {
    const float g = m.grad[k];
    if (!std::isfinite(g)) continue;
    m.m1[k] = b1 * m.m1[k] + (1 - b1) * g;
    m.m2[k] = b2 * m.m2[k] + (1 - b2) * g * g;
    model.weights[k] -= m.opt.lr * (m.m1[k] / c1) / (std::sqrt(m.m2[k] / c2) + 1e-8f);
  }
  return value;
}

}  // namespace train

namespace learn {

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

Outcome learn(const Material& mat, const Options& given, const Reporter& report,
              const std::atomic<bool>& cancel) {
  Options opt = given;
  if (mat.true_pair) {
    opt.w_band = 1.0f;
    opt.w_dist = 0.0f;
  }
  Outcome out;
  Model model = Model::start(opt.arch, mat.cab, opt.seed);
  const std::size_t warm = receptive(opt.arch) + mat.cab.size();
  const float h = std::clamp(opt.holdout, 0.0f, 0.5f);
  const std::size_t U = std::size_t(std::floor((1 - h) * float(mat.target.size()))) / 512 * 512;
  const std::size_t di_len = std::min(mat.di.size(), mat.base.size());
  const std::size_t V = mat.aligned ? std::min(U, di_len) : std::size_t(std::floor((1 - h) * float(di_len)));
  const bool split = h > 0 && mat.target.size() - U > 72000 && di_len > V && di_len - V > 72000 &&
                     V > warm + 2 * std::min<std::size_t>(opt.seg_len, 16384);
  const std::size_t train_len = split ? std::min(U, V) : std::min(mat.target.size(), di_len);

  // Frames 30 dB under the loudest 1024-sample block of the target do not count.
  double loudest = 0;
  for (std::size_t a = 0; a < mat.target.size(); a += 1024) {
    const std::size_t e = std::min(a + 1024, mat.target.size());
    double s = 0;
    for (std::size_t i = a; i < e; ++i) s += double(mat.target[i]) * mat.target[i];
    loudest = std::max(loudest, s / double(e - a));
  }
  const float theta = float(0.001 * loudest);
  const auto validation = make_band_loss({1024, 4096}, mat.bass);
  const float margin = mat.true_pair ? opt.min_gain_pair : opt.min_gain;

  // A true pair is validated by the band loss against the held-out target; everything else by
  // how far the rendered tone's features lie from the target's.
  const std::size_t end = std::min(mat.target.size(), di_len);
  const std::size_t from = split ? V : 0;
  std::optional<std::span<const std::uint8_t>> held_mask;
  if (!mat.mask.empty() && from / 512 < mat.mask.size()) held_mask = std::span(mat.mask).subspan(from / 512);
  const feat::Features held =
      feat::features(std::span(mat.target).subspan(from, end - from), mat.bass, held_mask, 48000);
  const auto holdout_score = [&](const Model& m) {
    const auto y = render_part(m, mat, from, end, split ? warm : 0);
    if (mat.true_pair) {
      loss::BandWork work;
      return validation.eval_offset(y, std::span(mat.target).subspan(from, end - from), nullptr, work, {},
                                    theta, 1.0f, nullptr);
    }
    std::array<float, 6> w;
    w.fill(1.0f);
    return feat::distance(feat::features(y, mat.bass, std::nullopt, 48000), held, w).total;
  };

  const bool P = mat.aligned && opt.w_band > 0;
  const bool S = opt.w_dist > 0;
  out.mode = mat.true_pair ? "true pair"
             : P && S      ? "pairs + statistics"
             : P           ? "pairs"
             : S           ? "statistics"
                           : "none";
  if (!P) opt.w_band = 0;
  if (!S) opt.w_dist = 0;
  out.initial_validation = holdout_score(model);
  out.best_validation = out.initial_validation;
  out.history.push_back({0, out.initial_validation});
  const float accept = out.initial_validation * (1 - margin);
  Model best = model;
  if (report) report(0.0f, out.initial_validation);

  const std::size_t seg = std::min(opt.seg_len, train_len > warm ? train_len - warm : 0);
  if ((P || S) && seg >= 1024) {
    const auto t0 = std::chrono::steady_clock::now();
    train::Stepper stepper(mat, model, opt, theta, train_len);
    std::size_t step = 0;
    const auto checkpoint = [&](std::size_t at) {
      const float v = holdout_score(model);
      if (v < out.best_validation && v < accept) {
        out.history.push_back({at, v});
        out.best_validation = v;
        best = model;
      }
    };
    while (step < opt.steps) {
      if (cancel.load()) {
        out.cancelled = true;
        break;
      }
      if (opt.budget &&
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() >= *opt.budget)
        break;
      stepper.step();
      ++step;
      if (opt.check_every > 0 && step % opt.check_every == 0) checkpoint(step);
      if (report) report(float(step) / float(std::max<std::size_t>(opt.steps, 1)), out.best_validation);
    }
    if (step > 0 && (opt.check_every == 0 || step % opt.check_every != 0)) checkpoint(step);
    out.steps = step;
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  out.improved = out.best_validation < accept;
  best.zero_rest();
  out.model = std::move(best);
  if (report) report(1.0f, out.best_validation);
  return out;
}

std::optional<std::pair<long, float>> aligned_raw(std::span<const float> a, std::span<const float> b) {
  if (a.size() < 48000 || b.size() < 48000) return std::nullopt;
  const std::size_t L = std::min<std::size_t>(std::min(a.size(), b.size()), 960000);
  std::size_t N = 1;
  while (N < 2 * L - 1) N <<= 1;
  const auto limited = [L, N](std::span<const float> x, dsp::Fft& fft, double& norm) {
    dsp::Biquad hp, lp;
    hp.set(dsp::BiquadKind::HighPass, 48000, 60, 0.707f, 0);
    lp.set(dsp::BiquadKind::LowPass, 48000, 1000, 0.707f, 0);
    auto* c = fft.cdata();
    double s = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const float v = i < L ? lp.step(hp.step(x[i])) : 0.0f;
      c[i] = {v, 0.0f};
      s += double(v) * v;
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

}  // namespace learn
}  // namespace tonecast::neural
