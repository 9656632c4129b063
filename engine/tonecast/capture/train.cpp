/*
 * Trains the amp network, its cabinet taps or both by gradient descent on random windows of
 * weighted clips. The network's output is added to the rig's signal and the sum runs through the
 * taps, so the network learns a correction. Each step draws its windows on the calling thread,
 * lets workers fill one gradient per slot, then sums them and updates the weights. Weights,
 * gradients and moments share one order: network first, taps from index P on.
 */
#include "engine/tonecast/capture/train.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/capture/net.h"
#include "engine/tonecast/capture/workers.h"
#include "engine/util/unicode.h"

namespace tonecast::neural::learn {

std::optional<Learn> parse_learn(std::string_view text) {
  const std::string t = util::unicode_lower(util::unicode_trim(text));
  if (t == "none" || t == "off" || t == "false") return Learn::off;
  if (t == "true" || t == "on" || t == "quick") return Learn::quick;
  if (t == "long" || t == "refine") return Learn::refine;
  return std::nullopt;
}

// Each word returned is one parse_learn accepts, so the setting survives a round trip through
// text.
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

// Without a time budget the run ends by step count alone, not by the speed of the machine.
Options Options::with_steps(std::size_t steps) {
  Options o;
  o.budget.reset();
  o.steps = steps;
  return o;
}

}  // namespace tonecast::neural::learn

namespace tonecast::neural::train {
namespace {

using Clock = std::chrono::steady_clock;

// One window of the batch with its own buffers, so workers share no writable sample data; the
// buffers are reused from step to step.
struct Slot {
  std::size_t clip = 0, offset = 0, len = 0;
  std::vector<float> in0, in1, y, pre, out, dout, dpre, grad;
  net::Acts acts;
  loss::BandWork work;
  float band = 0, resid = 0;
};

// How many input samples one output sample depends on. Kernel 3 with dilations 1, 2 and 4 gives 1
// + 2 * 7 = 15; a recurrent model gets a fixed 2048.
std::size_t receptive(const Model& m) {
  if (m.gru) return 2048;
  std::size_t sum = 0;
  for (const std::size_t d : m.dilations) sum += d;
  return 1 + (m.kernel - 1) * sum;
}

}  // namespace

std::uint64_t Wyrand::next() noexcept {
  state += 0x2d358dccaa6c78a5ull;
  const unsigned __int128 t = static_cast<unsigned __int128>(state ^ 0x8bb84b93962eacc9ull) * state;
  return std::uint64_t(t >> 64) ^ std::uint64_t(t);
}

// The 63-bit integer can round up to 2^63 as a double, which would give exactly 1; that draw is
// repeated, so the result stays below 1.
double Wyrand::uniform() noexcept {
  for (;;) {
    const double u = double(next() >> 1) / 9223372036854775808.0;
    if (u < 1) return u;
  }
}

// Samples at a window's start that still feel the zeros assumed before it, through the network and
// then the taps.
std::size_t warm_up(const Model& model) noexcept { return receptive(model) + model.cab_taps; }

Model start(const learn::Options& o, std::vector<float> taps, std::uint64_t seed) {
  Model m;
  m.inputs = 2;
  m.width = o.width;
  m.kernel = o.kernel;
  m.dilations = o.dilations;
  m.in_gain = {6.0f, 1.0f};
  m.solo = false;
  const std::size_t P = m.network_weights();
  m.weights.assign(P, 0.0f);
  Wyrand rng{seed};
  const std::size_t w = m.width, n = m.inputs, k = m.kernel, L = m.dilations.size();
  const auto fill = [&](std::size_t at, std::size_t count, float scale) {
    for (std::size_t i = 0; i < count; ++i) m.weights[at + i] = float((2 * rng.uniform() - 1) * scale);
  };
  // The input mix and the dilated layers start random; the heads and the output bias start
  // at zero, so a fresh network adds nothing to the fitted rig it corrects.
  fill(0, w * n, 1.0f / std::sqrt(float(n)));
  // Skips the input mix and its biases, which stay zero. With width 8, two inputs and kernel 3,
  // the first layer starts at 24, its 192 weights are filled, and the next layer starts at 224.
  std::size_t at = w * n + w;
  for (std::size_t l = 0; l < L; ++l) {
    fill(at, w * w * k, 1.0f / std::sqrt(float(w * k)));
    at += w * w * k + w;
  }
  m.cab_taps = taps.size();
  m.weights.insert(m.weights.end(), taps.begin(), taps.end());
  return m;
}

Outcome train(Model& model, const std::vector<Clip>& clips, const Losses& losses, const Config& cfg,
              const std::function<void(const Model&, const Progress&)>& progress,
              const std::atomic<bool>& cancel) {
  Outcome out;
  const std::size_t P = model.network_weights();
  const std::size_t warm = warm_up(model);
  std::vector<std::size_t> usable;
  double total_weight = 0;
  // A clip must leave more than 4096 samples after the warm-up. If none does, the model is
  // returned untouched.
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i].di.size() > warm + 4096 && clips[i].weight > 0) {
      usable.push_back(i);
      total_weight += clips[i].weight;
    }
  if (usable.empty() || cfg.steps == 0) return out;
  const std::size_t workers = cfg.threads != 0 ? cfg.threads : capture::worker_count(8);
  const std::size_t batch = std::max<std::size_t>(cfg.batch, 1);
  std::vector<Slot> slots(batch);
  const std::size_t nw = model.weights.size();
  std::vector<float> m1(nw, 0.0f), m2(nw, 0.0f), g(nw, 0.0f);
  // The starting taps anchor the cabinet penalty, and dividing by their energy makes it relative
  // to their size.
  const std::vector<float> c0(model.weights.begin() + std::ptrdiff_t(P), model.weights.end());
  double e0 = 0;
  for (const float c : c0) e0 += double(c) * c;
  const float E0 = float(std::max(e0, 1e-12));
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
    if (cfg.budget) {
      tfrac = seconds() / std::max(*cfg.budget, 0.001);
      if (tfrac >= 1) break;
    }
    for (Slot& slot : slots) {
      // Draws a clip in proportion to its weight: with weights 1 and 3 and a draw of 0.5, r goes
      // 2, 1, -2 and the second is picked. The last usable clip covers a remainder left by
      // rounding.
      double r = rng.uniform() * total_weight;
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
      const std::size_t span = len > warm + cfg.seg_len ? len - warm - cfg.seg_len : 0;
      // Multiply-and-reject: a uniform offset in 0 .. span without modulo bias.
      const std::uint64_t range = std::uint64_t(span) + 1;
      std::uint64_t off;
      for (;;) {
        const unsigned __int128 prod = static_cast<unsigned __int128>(rng.next()) * range;
        // (0 - range) % range is 2^64 mod range. For a range of 3 that is 1, so only a low half of
        // 0 is redrawn.
        if (std::uint64_t(prod) >= (0 - range) % range) {
          off = std::uint64_t(prod >> 64);
          break;
        }
      }
      slot.offset = std::size_t(off);
      slot.len = warm + std::min(cfg.seg_len, len - warm);
    }
    const std::span<const float> net_w(model.weights.data(), P);
    const std::span<const float> taps(model.weights.data() + P, model.cab_taps);
    std::atomic<std::size_t> next{0};
    // The shared counter hands each slot to exactly one worker. Workers only read the model, and
    // its weights change after they have finished.
    capture::run_workers(std::min(workers, batch), [&](std::size_t) {
      for (std::size_t i = next.fetch_add(1); i < batch; i = next.fetch_add(1)) {
        Slot& sl = slots[i];
        const Clip& c = clips[sl.clip];
        const std::size_t T = std::min(sl.len, c.di.size() - sl.offset);
        sl.in0.resize(T);
        sl.in1.resize(T);
        for (std::size_t t = 0; t < T; ++t) {
          sl.in0[t] = c.di[sl.offset + t] * model.in_gain[0];
          sl.in1[t] = c.rig[sl.offset + t] * model.in_gain[1];
        }
        const std::span<const float> x[2] = {sl.in0, sl.in1};
        sl.y.resize(T);
        net::forward(model, net_w, x, sl.acts, sl.y);
        sl.pre.resize(T);
        for (std::size_t t = 0; t < T; ++t) sl.pre[t] = sl.y[t] + c.rig[sl.offset + t];
        sl.out.resize(T);
        net::fir(taps, sl.pre, sl.out);
        sl.dout.assign(T, 0.0f);
        sl.band = 0;
        // The band loss skips the warm-up, where the output lacks its real history. Target, rig
        // and input are read at the same offset, so they must be aligned.
        const std::size_t wu = std::min(warm, T);
        if (losses.w_band > 0 && !c.target.empty() && !losses.band.res.empty()) {
          const std::span<const float> tgt(c.target.data() + sl.offset + wu, T - wu);
          sl.band =
              losses.band.eval(std::span<const float>(sl.out).subspan(wu), tgt, sl.work,
                               std::span<float>(sl.dout).subspan(wu), c.gain, losses.w_band / float(batch));
        }
        // Both backward passes add into grad, so last step's values must be cleared first.
        sl.grad.assign(nw, 0.0f);
        sl.dpre.resize(T);
        net::fir_backward(taps, sl.pre, sl.dout, std::span<float>(sl.grad).subspan(P), sl.dpre);
        sl.resid = 0;
        // Energy of the correction relative to the rig's signal, which holds the network close to
        // the rig. It must follow fir_backward, which overwrites dpre.
        if (losses.w_resid > 0) {
          double e = 0, r = 0;
          for (std::size_t t = 0; t < T; ++t) e += double(c.rig[sl.offset + t]) * c.rig[sl.offset + t];
          const float E = float(std::max(e, 1e-9));
          for (std::size_t t = 0; t < T; ++t) {
            const float d = sl.pre[t] - c.rig[sl.offset + t];
            r += double(d) * d;
            sl.dpre[t] += 2 * losses.w_resid / (E * float(batch)) * d;
          }
          sl.resid = float(r / E);
        }
        if (cfg.train_net)
          net::backward(model, net_w, x, sl.acts, sl.dpre, std::span<float>(sl.grad).first(P));
      }
    });
    std::fill(g.begin(), g.end(), 0.0f);
    float band = 0, resid = 0;
    // Summing in slot order, after the workers, keeps the rounding the same whatever the thread
    // count.
    for (const Slot& sl : slots) {
      for (std::size_t i = 0; i < nw; ++i) g[i] += sl.grad[i];
      band += sl.band;
      resid += sl.resid;
    }
    band /= float(batch);
    resid /= float(batch);
    // With a zero gradient the taps' moments stay zero too, so a frozen cabinet never moves.
    for (std::size_t j = 0; j < model.cab_taps; ++j) {
      if (!cfg.train_cab)
        g[P + j] = 0;
      else if (losses.w_cab > 0)
        g[P + j] += 2 * losses.w_cab * (model.weights[P + j] - c0[j]) / E0;
    }
    const float loss = losses.w_band * band + losses.w_resid * resid;
    bool finite = std::isfinite(loss);
    for (std::size_t i = 0; finite && i < nw; ++i) finite = std::isfinite(g[i]);
    // A NaN let into the moments would stay there for good, so the whole update is dropped; the
    // step still counts towards cfg.steps.
    if (!finite) continue;
    // The rate falls tenfold over the run, by whichever of steps or time is further along: halfway
    // it is about 0.32 of the start.
    const float frac = float(std::max(double(s) / double(cfg.steps), tfrac));
    const float factor = std::pow(10.0f, -frac);
    ++applied;
    // Corrects the moments' start at zero, counting applied updates only. At the first, m1 is 0.1
    // g and bc1 is 0.1, which gives back g.
    const float bc1 = 1 - std::pow(0.9f, float(applied)), bc2 = 1 - std::pow(0.999f, float(applied));
    for (std::size_t i = 0; i < nw; ++i) {
      m1[i] = 0.9f * m1[i] + (1 - 0.9f) * g[i];
      m2[i] = 0.999f * m2[i] + (1 - 0.999f) * g[i] * g[i];
      const float rate = i < P ? cfg.lr * factor : cfg.cab_lr * cfg.lr * factor;
      model.weights[i] -= rate * (m1[i] / bc1) / (std::sqrt(m2[i] / bc2) + 1e-8f);
    }
    // The smoothed loss starts at the first step's loss only when step 0 itself applied.
    if (s == 0) {
      out.first_loss = loss;
      out.loss = loss;
    } else {
      out.loss = 0.9f * out.loss + 0.1f * loss;
    }
    out.steps = s + 1;
    // Runs on the calling thread between updates, so the callback sees a complete model.
    if (progress) progress(model, Progress{s + 1, frac, loss, band, seconds()});
  }
  out.seconds = seconds();
  return out;
}

}  // namespace tonecast::neural::train
