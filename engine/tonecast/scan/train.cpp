/*
 * Fits a model's weights to clips by repeated steps. Each step draws segments, runs them forward
 * through network and cabinet, takes the losses, runs gradients backward and applies Adam. Slots
 * carry the state between passes: the forward pass leaves the tape, the mixed signal and a zeroed
 * output gradient, the distribution loss gets that gradient buffer next, and the backward pass
 * consumes it, so the order is fixed. The passes over slots may run on worker threads, each
 * touching its own slot, while drawing, summing and the weight update stay on the calling thread.
 */
#include "engine/tonecast/scan/train.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "engine/dsp/flush.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/nam/amp_net.h"
#include "engine/tonecast/scan/cabinet.h"
#include "engine/tonecast/scan/workers.h"

namespace tonecast::neural::train {
namespace {

using Clock = std::chrono::steady_clock;

// One drawn segment with its buffers, kept from step to step so their capacity is reused. `pre` is
// the signal before the cabinet and `out` the one after it; `dpre` and `dout` are the loss
// gradients at those two points. `grad` is laid out like the model's weights, network first and
// cabinet taps from index P. `band` and `resid` hold this slot's losses before weighting.
struct Slot {
  std::size_t clip = 0, offset = 0, len = 0;
  std::vector<float> in0, in1, y, pre, out, dout, dpre, grad;
  tonecast::neural::net::Tape tape;
  CabWork cab;
  loss::BandWork work;
  float band = 0, resid = 0;
};

// Each dilation d reaches (kernel - 1) * d samples further back, plus the current one: kernel 3
// with dilations 1, 2, 4 gives 1 + 2 * 7 = 15.
std::size_t receptive(const Model& m) {
  if (m.gru()) return 2048;
  std::size_t sum = 0;
  for (const std::size_t d : m.arch.dilations) sum += d;
  return 1 + (m.arch.kernel - 1) * sum;
}

// A uniform draw from 0 .. span without modulo bias (multiply and reject).
std::size_t below_or_at(Wyrand& rng, std::size_t span) {
  // One more than `span`, because `span` itself may be drawn; a span of 0 gives a range of 1 and
  // the result 0.
  const std::uint64_t range = std::uint64_t(span) + 1;
  for (;;) {
    const unsigned __int128 prod = static_cast<unsigned __int128>(rng.next()) * range;
    // The right side is 2^64 mod range. Rejecting low halves under it leaves every result the same
    // number of draws: for range 3 it is 1, so only the draw 0 is thrown away and the other 2^64 -
    // 1 split evenly.
    if (std::uint64_t(prod) >= (0 - range) % range) return std::size_t(prod >> 64);
  }
}

// What every step reads: the clips, the losses and the settings, and the model's sizes.
struct Step {
  // Borrowed from the arguments of train(), so a Step must not outlive that call.
  const std::vector<Clip>& clips;
  const Losses& losses;
  const Config& cfg;
  std::size_t P, nw, warm, batch;
  bool band_on, dist_on;
};

// The network's inputs for a slot: the DI and the rig's own output.
std::span<const std::span<const float>> net_inputs(const tonecast::neural::net::Arch& arch, Slot& sl,
                                                   std::array<std::span<const float>, 2>& x) {
  // The result points into the caller's array `x`, which therefore has to live as long as the
  // returned span is used.
  x = {std::span<const float>(sl.in0), std::span<const float>(sl.in1)};
  return std::span<const std::span<const float>>(x.data(), std::min<std::size_t>(arch.inputs, 2));
}

// Draws each slot's segment: a clip by weight, an offset in it.
void draw_segments(std::vector<Slot>& slots, const Step& st, const std::vector<std::size_t>& usable,
                   double total_weight, Wyrand& rng) {
  const std::vector<Clip>& clips = st.clips;
  const Config& cfg = st.cfg;
  const std::size_t warm = st.warm;
  for (Slot& slot : slots) {
    // Weights are subtracted until the draw is used up. With weights 1 and 3 a uniform 0.5 gives
    // 2, then 1, then -2, which picks the second clip.
    double r = rng.uniform() * total_weight;
    // Stands if rounding leaves a little of the draw after the last weight.
    std::size_t pick = usable.back();
    for (const std::size_t i : usable) {
      r -= clips[i].weight;
      if (r <= 0) {
        pick = i;
        break;
      }
    }
    slot.clip = pick;
    const std::size_t len = clips[pick].di.size();
    // The last offset still leaves room for warm-up and segment: 30000 samples with a warm-up of
    // 4000 and a segment of 16384 allow 0 to 9616. A shorter clip starts at 0 and is used whole.
    // The subtractions cannot wrap, since train() lists only clips longer than the warm-up plus
    // 4096.
    slot.offset = below_or_at(rng, len > warm + cfg.seg_len ? len - warm - cfg.seg_len : 0);
    slot.len = warm + std::min(cfg.seg_len, len - warm);
  }
}

// Forward every slot: the network over the window, added to the rig's own output, then
// the cabinet.
void forward_all(std::vector<Slot>& slots, const Step& st, const Model& model,
                 const tonecast::neural::net::Arch& arch, std::span<const float> net_w, const Cabinet& cab) {
  const std::vector<Clip>& clips = st.clips;
  run(st.batch, st.cfg.threads, [&](std::size_t i) {
    // Gradients dying away through the layers must not slow the step down to subnormals.
    const dsp::DenormalGuard guard;
    Slot& sl = slots[i];
    const Clip& c = clips[sl.clip];
    const std::size_t T = std::min(sl.len, c.di.size() - sl.offset);
    // Into the slot's own buffers: a step allocates nothing once the longest window has been seen.
    model.input_channels(std::span<const float>(c.di).subspan(sl.offset, T),
                         std::span<const float>(c.rig).subspan(sl.offset, T), sl.in0, sl.in1);
    std::array<std::span<const float>, 2> x;
    sl.y.resize(T);
    tonecast::neural::net::forward(arch, net_w, net_inputs(arch, sl, x), sl.tape, sl.y, T);
    sl.pre.resize(T);
    // The network supplies only a correction to the rig's output, so a network output of zero
    // passes the rig through unchanged.
    for (std::size_t t = 0; t < T; ++t) sl.pre[t] = sl.y[t] + c.rig[sl.offset + t];
    sl.out.resize(T);
    cab.fir(sl.cab, sl.pre, sl.out);
    // Clears the last step's gradient; a slot that neither loss covers must send zeros into the
    // cabinet's backward pass.
    sl.dout.assign(T, 0.0f);
  });
}

// The outputs of the main DI's clips as a whole against the target's statistics.
loss::DistTerms dist_terms(std::vector<Slot>& slots, const Step& st,
                           const std::array<float, 60>& band_weights,
                           const std::array<float, 6>& octave_weights,
                           std::vector<std::vector<loss::DistWork>>& dist_work) {
  const std::vector<Clip>& clips = st.clips;
  const Losses& losses = st.losses;
  const std::size_t warm = st.warm;
  loss::DistTerms dist{};
  if (st.dist_on) {
    std::vector<std::span<const float>> outs;
    std::vector<std::span<float>> grads;
    for (Slot& sl : slots) {
      // The warm-up samples lack full history, so they are left out of both the output and its
      // gradient. If no slot qualifies, the zeroed terms are returned.
      if (!clips[sl.clip].stat || sl.out.size() <= warm) continue;
      outs.push_back(std::span<const float>(sl.out).subspan(warm));
      grads.push_back(std::span<float>(sl.dout).subspan(warm));
    }
    if (!outs.empty())
      dist = losses.dist->eval(outs, losses.stats, band_weights, octave_weights, dist_work, grads,
                               losses.w_dist);
  }
  return dist;
}

// Backward every slot: the band loss against a paired target, the cabinet, the pull of
// the network's output towards nothing, the network.
void backward_all(std::vector<Slot>& slots, const Step& st, const tonecast::neural::net::Arch& arch,
                  std::span<const float> net_w, const Cabinet& cab) {
  const std::vector<Clip>& clips = st.clips;
  const Losses& losses = st.losses;
  const Config& cfg = st.cfg;
  const std::size_t P = st.P, nw = st.nw, warm = st.warm, batch = st.batch;
  const bool band_on = st.band_on;
  run(batch, cfg.threads, [&](std::size_t i) {
    const dsp::DenormalGuard guard;
    Slot& sl = slots[i];
    const Clip& c = clips[sl.clip];
    const std::size_t T = sl.out.size();
    sl.band = 0;
    const std::size_t wu = std::min(warm, T);
    if (band_on && !c.target.empty()) {
      // Shifted by the same warm-up as the output, so that both spans describe the same samples of
      // the clip.
      const std::span<const float> tgt(c.target.data() + sl.offset + wu, T - wu);
      sl.band = losses.band.eval_offset(std::span<const float>(sl.out).subspan(wu), tgt, nullptr, sl.work,
                                        std::span<float>(sl.dout).subspan(wu), c.gain,
                                        losses.w_band / float(batch), nullptr);
    }
    // gather() adds the slots' gradients without dividing, so the division by the batch size has
    // to be in each slot's loss weights already.
    sl.grad.assign(nw, 0.0f);
    sl.dpre.resize(T);
    cab.backward(sl.cab, sl.pre, sl.dout, std::span<float>(sl.grad).subspan(P), sl.dpre);
    sl.resid = 0;
    // Penalises the energy of the network's correction relative to the rig's: energies 1 and 4
    // give 0.25. It covers the warm-up too, and adds to `dpre`, so it must follow the cabinet's
    // backward pass.
    if (losses.w_resid > 0) {
      double e = 0, r = 0;
      for (std::size_t t = 0; t < T; ++t) e += double(c.rig[sl.offset + t]) * c.rig[sl.offset + t];
      // The floor keeps a silent segment from dividing by zero.
      const float E = float(std::max(e, 1e-9));
      for (std::size_t t = 0; t < T; ++t) {
        const float d = sl.pre[t] - c.rig[sl.offset + t];
        r += double(d) * d;
        sl.dpre[t] += 2 * losses.w_resid / (E * float(batch)) * d;
      }
      sl.resid = float(r / E);
    }
    // Without this pass the network's part of `grad` stays zero, and Adam then leaves those
    // weights where they are.
    if (cfg.train_net) {
      std::array<std::span<const float>, 2> x;
      tonecast::neural::net::backward(arch, net_w, net_inputs(arch, sl, x), sl.tape, sl.dpre,
                                      std::span<float>(sl.grad).first(P), nullptr);
    }
  });
}

// The step's band and residual losses, averaged over the batch.
struct StepLoss {
  float band = 0, resid = 0;
};

// Sums the slots' gradients into `g`, the cabinet's kept still or pulled towards where it
// started (`c0`, of energy `E0`).
StepLoss gather(const std::vector<Slot>& slots, const Step& st, const Model& model,
                const std::vector<float>& c0, float E0, std::vector<float>& g) {
  const Losses& losses = st.losses;
  const Config& cfg = st.cfg;
  const std::size_t P = st.P, nw = st.nw, batch = st.batch;
  std::fill(g.begin(), g.end(), 0.0f);
  StepLoss l;
  for (const Slot& sl : slots) {
    // Summed in slot order on one thread, so the rounding of this sum does not depend on the
    // thread count.
    for (std::size_t i = 0; i < nw; ++i) g[i] += sl.grad[i];
    l.band += sl.band;
    l.resid += sl.resid;
  }
  l.band /= float(batch);
  l.resid /= float(batch);
  // The pull is the gradient of w_cab * |c - c0|² / E0. With w_cab 0.5, E0 2 and a tap 0.1 above
  // its start it adds 0.05. It is not part of the loss train() reports.
  for (std::size_t j = 0; j < model.cab_taps; ++j) {
    if (!cfg.train_cab)
      g[P + j] = 0;
    else if (losses.w_cab > 0)
      g[P + j] += 2 * losses.w_cab * (model.weights[P + j] - c0[j]) / E0;
  }
  return l;
}

// `x` to the whole power `n` by repeated squaring, in single precision.
float whole_power(float x, std::size_t n) noexcept {
  float r = 1;
  // Each bit of `n` decides whether the current square is multiplied in: n = 5 takes x and x^4. n
  // = 0 gives 1.
  for (;;) {
    if ((n & 1) != 0) r *= x;
    n >>= 1;
    if (n == 0) return r;
    x *= x;
  }
}

// One step of Adam at the step's share `factor` of the learning rate; `applied` counts the
// steps applied so far, this one included.
void adam_step(Model& model, std::vector<float>& m1, std::vector<float>& m2, const std::vector<float>& g,
               const Step& st, float factor, std::size_t applied) {
  const Config& cfg = st.cfg;
  const std::size_t P = st.P, nw = st.nw;
  // Undoes the moments' start at zero: at the first step m1 is 0.1 * g and bc1 is 0.1, giving g
  // back. `applied` must be at least 1, or both divisors would be 0.
  const float bc1 = 1 - whole_power(0.9f, applied), bc2 = 1 - whole_power(0.999f, applied);
  for (std::size_t i = 0; i < nw; ++i) {
    m1[i] = 0.9f * m1[i] + (1 - 0.9f) * g[i];
    m2[i] = 0.999f * m2[i] + (1 - 0.999f) * g[i] * g[i];
    // `cab_lr` is a fraction of `lr`, not a rate of its own: the defaults give the taps 0.05 *
    // 0.004 = 0.0002 before decay.
    const float rate = i < P ? cfg.lr * factor : cfg.cab_lr * cfg.lr * factor;
    model.weights[i] -= rate * (m1[i] / bc1) / (std::sqrt(m2[i] / bc2) + 1e-8f);
  }
}

}  // namespace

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

std::uint64_t Wyrand::next() noexcept {
  // The added constant is odd, so the state passes through all 2^64 values before it repeats; the
  // output folds the two halves of a 128-bit product together.
  state += 0x2d358dccaa6c78a5ull;
  const unsigned __int128 t = static_cast<unsigned __int128>(state ^ 0x8bb84b93962eacc9ull) * state;
  return std::uint64_t(t >> 64) ^ std::uint64_t(t);
}

double Wyrand::uniform() noexcept {
  for (;;) {
    // The top 63-bit values round up to 2^63 as a double and would give exactly 1, hence the
    // retry.
    const double u = double(next() >> 1) / 9223372036854775808.0;
    if (u < 1) return u;
  }
}

std::size_t warm_up(const Model& model) noexcept { return receptive(model) + model.cab_taps; }

Outcome train(Model& model, const std::vector<Clip>& clips, const Losses& losses, const Config& cfg,
              const std::function<void(const Model&, const Progress&)>& progress,
              const std::atomic<bool>& cancel) {
  Outcome out;
  const std::size_t P = model.network_weights();
  const std::size_t warm = warm_up(model);
  std::vector<std::size_t> usable;
  double total_weight = 0;
  // Leaves at least 4096 samples to learn from behind the warm-up: a receptive field of 15 and 512
  // taps require more than 4623 samples.
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].di.size() > warm + 4096 && clips[i].weight > 0) {
      usable.push_back(i);
      total_weight += clips[i].weight;
    }
  if (usable.empty() || cfg.steps == 0) return out;
  const std::size_t batch = std::max<std::size_t>(cfg.batch, 1);
  std::vector<Slot> slots(batch);
  const std::size_t nw = model.weights.size();
  std::vector<float> m1(nw, 0.0f), m2(nw, 0.0f), g(nw, 0.0f);
  // Copied before the first update, as the anchor for the cabinet's pull.
  const std::vector<float> c0(model.weights.begin() + std::ptrdiff_t(P), model.weights.end());
  double e0 = 0;
  for (const float c : c0) e0 += double(c) * c;
  const float E0 = float(std::max(e0, 1e-12));
  Cabinet cab(model.cab_taps, warm + cfg.seg_len);
  const bool band_on = losses.w_band > 0 && !losses.band.resolutions.empty();
  const bool dist_on = losses.w_dist > 0 && losses.dist && !losses.stats.res.empty();
  std::vector<std::vector<loss::DistWork>> dist_work;
  std::array<float, 60> band_weights;
  band_weights.fill(1.0f);
  std::array<float, 6> octave_weights;
  octave_weights.fill(1.0f);
  const Step st{clips, losses, cfg, P, nw, warm, batch, band_on, dist_on};
  Wyrand rng{cfg.seed};
  const auto t0 = Clock::now();
  const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  std::size_t applied = 0;

  for (std::size_t s = 0; s < cfg.steps; ++s) {
    if (cancel.load()) {
      out.cancelled = true;
      break;
    }
    double tfrac = 0;
    // Checked between steps only, so a running step may overrun the budget. The share of time used
    // also drives the learning rate below.
    if (cfg.budget) {
      tfrac = seconds() / std::max(*cfg.budget, 0.001);
      if (tfrac >= 1) break;
    }
    draw_segments(slots, st, usable, total_weight, rng);
    const tonecast::neural::net::Arch& arch = model.arch;
    const std::span<const float> net_w(model.weights.data(), P);
    // The taps changed in the last update, so the cabinet has to be loaded again before the
    // forward pass.
    cab.set(std::span<const float>(model.weights).subspan(P, model.cab_taps));
    forward_all(slots, st, model, arch, net_w, cab);
    const loss::DistTerms dist = dist_terms(slots, st, band_weights, octave_weights, dist_work);
    backward_all(slots, st, arch, net_w, cab);
    const StepLoss l = gather(slots, st, model, c0, E0, g);
    const float loss = losses.w_band * l.band + losses.w_resid * l.resid + losses.w_dist * dist.total;
    bool finite = std::isfinite(loss);
    for (std::size_t i = 0; finite && i < nw; ++i) finite = std::isfinite(g[i]);
    // Skipped before Adam sees it: one NaN in the moments would stay there and spoil every later
    // update. Such a step uses up its number but is not reported.
    if (!finite) continue;
    // Whichever runs out faster, steps or time, sets the decay. Halfway the factor is 10^-0.5,
    // about 0.316, taking a rate of 0.004 to about 0.00126.
    const float frac = float(std::max(double(s) / double(cfg.steps), tfrac));
    const float factor = std::pow(10.0f, -frac);
    ++applied;
    adam_step(model, m1, m2, g, st, factor, applied);
    // The smoothed loss starts at the first step's loss only when step 0 itself applied.
    if (s == 0) {
      out.first_loss = loss;
      out.loss = loss;
    } else {
      out.loss = 0.9f * out.loss + 0.1f * loss;
    }
    out.steps = s + 1;
    // The callback gets the updated weights, while the losses were measured before the update.
    if (progress) progress(model, Progress{s + 1, dist, frac, loss, l.band, seconds()});
  }
  out.seconds = seconds();
  return out;
}

}  // namespace tonecast::neural::train
