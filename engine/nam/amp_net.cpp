/*
 * Runs two small audio networks over whole sequences and carries output gradients back to weights
 * and inputs, with the same backward step for a plain FIR. The weights are one flat vector whose
 * block order is spelled out again in params, init, forward and backward, so a change of layout
 * has to reach all four. forward leaves its states and activations on the caller's Tape and
 * backward reads them, so backward must follow a forward with the same arch, weights and inputs.
 * Tcn sequences lie channel after channel (c * T + n), gru ones frame after frame (t * W + j).
 */
#include "engine/nam/amp_net.h"

#include <algorithm>
#include <cmath>

namespace tonecast::neural::net {
namespace {

// Logistic sigmoid by way of sigmoid(v) = (tanh(v / 2) + 1) / 2, so gate(0) is 0.5. backward
// relies on this form when it writes the slope as z * (1 - z).
float gate(float v) noexcept { return 0.5f * act(0.5f * v) + 0.5f; }

// One wyrand step of the initialiser's generator, as a uniform value in [0, 1).
struct Wyrand {
  std::uint64_t state;
  float next() {
    while (true) {
      state += 0x2d358dccaa6c78a5ull;
      const unsigned __int128 p = (unsigned __int128)state * (state ^ 0x8bb84b93962eacc9ull);
      const std::uint64_t x = std::uint64_t(p >> 64) ^ std::uint64_t(p);
      // One rounding to float (a detour through double could round twice); the scaling by
      // 2^-63 is exact.
      const float u = float(x >> 1) * 0x1p-63f;
      // Values of x >> 1 next to 2^63 round up to 2^63 as a float and would come out as 1.0, so
      // such a draw is dropped and another taken.
      if (u < 1.0f) return u;
    }
  }
};

// An input shorter than the run counts as zeros past its end, so the spans may differ in length.
float input_at(std::span<const float> x, std::size_t n) { return n < x.size() ? x[n] : 0.0f; }

// Frames per block in the convolution loops. In forward each sample gets its additions in the same
// order whatever the size; in backward the size decides how the sums for the weight gradients are
// grouped, so changing it can move their last bits.
constexpr std::size_t k_block = 1024;

// Σ a[i] · b[i] in eight float lanes (a plain float sum would not vectorise) and a scalar tail.
float lane_dot(const float* a, const float* b, std::size_t n) noexcept {
  float acc[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; ++k) acc[k] += a[i + k] * b[i + k];
  // With n = 19 the lanes have taken 16 products and the tail takes the last 3. The order of these
  // sums is part of the rounded result.
  float s = 0;
  for (; i < n; ++i) s += a[i] * b[i];
  for (const float v : acc) s += v;
  return s;
}

// y[i] += w · x[i].
void lane_axpy(float w, const float* x, float* y, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) y[i] += w * x[i];
}

}  // namespace

const char* write_kind(Kind kind) noexcept { return kind == Kind::gru ? "gru" : "tcn"; }

float act(float v) noexcept {
  // Without the clamp the quotient would grow like v / 28 for large v instead of levelling off.
  v = std::clamp(v, -4.97f, 4.97f);
  const float v2 = v * v, v4 = v2 * v2, v6 = v4 * v2;
  return v * (v6 + 378 * v4 + 17325 * v2 + 135135) / (28 * v6 + 3150 * v4 + 62370 * v2 + 135135);
}

std::size_t Arch::params() const noexcept {
  const std::size_t w = width, i = inputs;
  // Three input and three recurrent matrices, five vectors of W (three biases, the candidate's
  // recurrent bias, the output weights) and the output bias. Width 6 with 2 inputs gives 6 * (18 +
  // 6 + 5) + 1 = 175.
  if (kind == Kind::gru) return w * (3 * w + 3 * i + 5) + 1;
  // Input mix and its bias, then per layer W * W * kernel taps, W biases and W head weights, then
  // the output bias. The default shape gives 6 * (2 + 6 * 20 + 1) + 1 = 739.
  return w * (i + dilations.size() * (w * kernel + 2) + 1) + 1;
}

bool Arch::valid() const noexcept {
  if (width < 1 || width > 64 || inputs < 1 || inputs > 8) return false;
  // A gru has no use for kernel and dilations, so they are not checked for it. For a tcn the list
  // must not be empty, as forward takes the first layer's input without asking.
  if (kind == Kind::gru) return true;
  if (kernel < 1 || kernel > 8 || dilations.empty() || dilations.size() > 16) return false;
  return std::all_of(dilations.begin(), dilations.end(), [](std::size_t d) { return d >= 1 && d <= 4096; });
}

std::vector<float> Arch::init(std::uint64_t seed) const {
  std::vector<float> w(params(), 0.0f);
  Wyrand rng{seed ^ 0x5DEECE66Dull};
  const auto draw = [&rng, &w](std::size_t at, std::size_t count, std::size_t fan) {
    // Uniform in [-s, s) with s = 1 / sqrt(fan), fan being the inputs summed by one unit: a fan of
    // 4 gives ±0.5. The generator runs on from one draw to the next, so reordering the calls
    // changes the weights a seed yields.
    const float s = std::sqrt(1.0f / float(std::max<std::size_t>(fan, 1)));
    for (std::size_t i = 0; i < count; ++i) w[at + i] = s * (2 * rng.next() - 1);
  };
  const std::size_t W = width, I = inputs;
  if (kind == Kind::gru) {
    draw(0, 3 * W * I, I);
    draw(3 * W * I, 3 * W * W, W);
    return w;
  }
  draw(0, W * I, I);
  std::size_t at = W * I + W;
  for (std::size_t l = 0; l < dilations.size(); ++l) {
    draw(at, W * W * kernel, W * kernel);
    // Steps over the layer's taps and its W biases, which stay 0.
    at += W * W * kernel + W;
  }
  return w;
}

void forward(const Arch& a, std::span<const float> wt, std::span<const std::span<const float>> in, Tape& tape,
             std::span<float> out, std::size_t T) {
  const std::size_t W = a.width, I = a.inputs;
  // Set before the early return, so that a backward after an empty run also sees 0 frames.
  tape.frames = T;
  if (T == 0) return;
  if (a.kind == Kind::gru) {
    tape.xs.resize(1);
    tape.as.resize(4);
    auto& h = tape.xs[0];
    // One row more than there are frames: row 0 is the zero starting state, and frame t reads row
    // t and writes row t + 1.
    h.assign((T + 1) * W, 0.0f);
    for (auto& s : tape.as) s.resize(T * W);
    const float* wx = wt.data();
    const float* wh = wx + 3 * W * I;
    const float* b = wh + 3 * W * W;
    const float* bhn = b + 3 * W;
    const float* wo = bhn + W;
    const float bo = wo[W];
    for (std::size_t t = 0; t < T; ++t) {
      const float* hp = h.data() + t * W;
      float* hn_ = h.data() + (t + 1) * W;
      for (std::size_t j = 0; j < W; ++j) {
        float r = b[j], z = b[W + j], n = b[2 * W + j], hn = bhn[j];
        for (std::size_t k = 0; k < I; ++k) {
          const float x = input_at(in[k], t);
          r += wx[j * I + k] * x;
          z += wx[(W + j) * I + k] * x;
          n += wx[(2 * W + j) * I + k] * x;
        }
        for (std::size_t q = 0; q < W; ++q) {
          r += wh[j * W + q] * hp[q];
          z += wh[(W + j) * W + q] * hp[q];
          hn += wh[(2 * W + j) * W + q] * hp[q];
        }
        r = gate(r);
        z = gate(z);
        // The reset gate scales the finished recurrent sum, bias included, which is why hn is
        // gathered apart from n and kept on the tape.
        n = act(n + r * hn);
        // z near 1 holds the old state: z = 0.75, old 0.4 and candidate -0.4 give 0.3 - 0.1 = 0.2.
        hn_[j] = z * hp[j] + (1 - z) * n;
        tape.as[0][t * W + j] = r;
        tape.as[1][t * W + j] = z;
        tape.as[2][t * W + j] = n;
        tape.as[3][t * W + j] = hn;
      }
      float y = bo;
      for (std::size_t j = 0; j < W; ++j) y += wo[j] * hn_[j];
      out[t] = y;
    }
    return;
  }
  const std::size_t L = a.dilations.size(), K = a.kernel;
  tape.xs.resize(L);
  tape.as.resize(L);
  const float* win = wt.data();
  const float* bin = win + W * I;
  std::vector<float>& x0 = tape.xs[0];
  x0.resize(W * T);
  for (std::size_t c = 0; c < W; ++c)
    for (std::size_t n = 0; n < T; ++n) {
      float s = bin[c];
      for (std::size_t k = 0; k < I; ++k) s += win[c * I + k] * input_at(in[k], n);
      x0[c * T + n] = s;
    }
  const float* p = bin + W;
  const float* head = p;
  // The head weights sit behind all the layers, one row of W per layer, followed by the output
  // bias.
  for (std::size_t l = 0; l < L; ++l) head += W * W * K + W;
  const float bo = head[L * W];
  std::fill(out.begin(), out.begin() + std::ptrdiff_t(T), bo);
  for (std::size_t l = 0; l < L; ++l) {
    const float* cw = p;
    const float* cb = p + W * W * K;
    p = cb + W;
    const std::size_t d = a.dilations[l];
    const std::vector<float>& x = tape.xs[l];
    std::vector<float>& av = tape.as[l];
    // Old contents may remain here; the blocks below overwrite every frame of every channel.
    av.resize(W * T);
    // In blocks of time, so that the inputs of a block stay in the nearest cache while every
    // output channel and tap sweeps over them.
    for (std::size_t b0 = 0; b0 < T; b0 += k_block) {
      const std::size_t b1 = std::min(T, b0 + k_block);
      for (std::size_t c = 0; c < W; ++c) {
        float* pre = av.data() + c * T;
        std::fill(pre + b0, pre + b1, cb[c]);
        for (std::size_t ci = 0; ci < W; ++ci)
          for (std::size_t i = 0; i < K; ++i) {
            // The last tap is the current frame. Dilation 4 with kernel 3 gives delays of 8, 4 and
            // 0.
            const std::size_t s = d * (K - 1 - i);
            // Frames before s would reach back past the start, where the history is zero, so they
            // are left out. The read at from - s may fall in an earlier block, which is fine as
            // the whole layer input is ready.
            const std::size_t from = std::max(b0, s);
            if (from >= b1) continue;
            lane_axpy(cw[(c * W + ci) * K + i], x.data() + ci * T + (from - s), pre + from, b1 - from);
          }
        for (std::size_t n = b0; n < b1; ++n) pre[n] = act(pre[n]);
        // Each layer adds its activations straight to the output; this needs the block to have
        // been through act.
        lane_axpy(head[l * W + c], pre + b0, out.data() + b0, b1 - b0);
      }
    }
    // The last layer's residual sum would feed nothing, so it is not formed.
    if (l + 1 < L) {
      std::vector<float>& nx = tape.xs[l + 1];
      nx.resize(W * T);
      for (std::size_t q = 0; q < W * T; ++q) nx[q] = x[q] + av[q];
    }
  }
}

void backward(const Arch& a, std::span<const float> wt, std::span<const std::span<const float>> in,
              Tape& tape, std::span<const float> dout, std::span<float> grad,
              std::vector<std::vector<float>>* dinputs) {
  const std::size_t W = a.width, I = a.inputs, T = tape.frames;
  // Done ahead of the empty-run return, so stale gradients do not survive a run of 0 frames.
  if (dinputs) {
    dinputs->resize(I);
    for (auto& d : *dinputs) d.assign(T, 0.0f);
  }
  if (T == 0) return;
  if (a.kind == Kind::gru) {
    const float* wx = wt.data();
    const float* wh = wx + 3 * W * I;
    float* gx = grad.data();
    float* gh = gx + 3 * W * I;
    float* gb = gh + 3 * W * W;
    float* gbhn = gb + 3 * W;
    float* gwo = gbhn + W;
    const float* wout = wt.data() + 3 * W * I + 3 * W * W + 4 * W;
    // The hidden gradient of this step and of the one before in the first scratch sequence, the
    // three gate gradients in the second: both keep their storage from call to call.
    tape.scratch_a.assign(2 * W, 0.0f);
    tape.scratch_b.assign(3 * W, 0.0f);
    float* dh = tape.scratch_a.data();
    float* dprev = dh + W;
    float* dr = tape.scratch_b.data();
    float* dz = dr + W;
    float* dn = dz + W;
    const auto& h = tape.xs[0];
    for (std::size_t t = T; t-- > 0;) {
      const float* hp = h.data() + t * W;
      const float* hc = h.data() + (t + 1) * W;
      gwo[W] += dout[t];
      for (std::size_t j = 0; j < W; ++j) {
        gwo[j] += dout[t] * hc[j];
        // Gradient of the new state: what later frames sent back plus this frame's own output.
        const float dt = dh[j] + dout[t] * wout[j];
        const float r = tape.as[0][t * W + j], z = tape.as[1][t * W + j], n = tape.as[2][t * W + j],
                    hn = tape.as[3][t * W + j];
        // Slopes come from the stored outputs, 1 - n² for act and z * (1 - z) for a gate, so the
        // values before activation need not be taped.
        dn[j] = dt * (1 - z) * (1 - n * n);
        dz[j] = dt * (hp[j] - n) * z * (1 - z);
        dr[j] = dn[j] * hn * r * (1 - r);
        gb[j] += dr[j];
        gb[W + j] += dz[j];
        gb[2 * W + j] += dn[j];
        gbhn[j] += r * dn[j];
        // Assigned, not added, which clears what the swap left here. The loop below adds to every
        // dprev[q], so this loop has to finish first.
        dprev[j] = dt * z;
      }
      for (std::size_t j = 0; j < W; ++j) {
        const float r = tape.as[0][t * W + j];
        for (std::size_t k = 0; k < I; ++k) {
          const float x = input_at(in[k], t);
          gx[j * I + k] += dr[j] * x;
          gx[(W + j) * I + k] += dz[j] * x;
          gx[(2 * W + j) * I + k] += dn[j] * x;
          if (dinputs)
            (*dinputs)[k][t] +=
                dr[j] * wx[j * I + k] + dz[j] * wx[(W + j) * I + k] + dn[j] * wx[(2 * W + j) * I + k];
        }
        const float rdn = r * dn[j];
        for (std::size_t q = 0; q < W; ++q) {
          gh[j * W + q] += dr[j] * hp[q];
          gh[(W + j) * W + q] += dz[j] * hp[q];
          gh[(2 * W + j) * W + q] += rdn * hp[q];
          dprev[q] += wh[j * W + q] * dr[j] + wh[(W + j) * W + q] * dz[j] + wh[(2 * W + j) * W + q] * rdn;
        }
      }
      std::swap(dh, dprev);
    }
    return;
  }
  const std::size_t L = a.dilations.size(), K = a.kernel;
  const float* win = wt.data();
  const std::size_t first_layer = W * I + W, layer_size = W * W * K + W;
  const std::size_t head_at = first_layer + L * layer_size, bo_at = head_at + L * W;
  for (std::size_t n = 0; n < T; ++n) grad[bo_at] += dout[n];
  std::vector<float>& g = tape.scratch_a;
  std::vector<float>& delta = tape.scratch_b;
  // g is the gradient of the residual stream behind the current layer. It starts at zero because
  // the last layer's sum goes unused.
  g.assign(W * T, 0.0f);
  delta.resize(W * T);
  for (std::size_t l = L; l-- > 0;) {
    const std::vector<float>& x = tape.xs[l];
    const std::vector<float>& av = tape.as[l];
    const float* cw = wt.data() + first_layer + l * layer_size;
    float* gcw = grad.data() + first_layer + l * layer_size;
    float* gcb = gcw + W * W * K;
    const std::size_t d = a.dilations[l];
    for (std::size_t c = 0; c < W; ++c) {
      const float hw = wt[head_at + l * W + c];
      double hg = 0, bg = 0;
      for (std::size_t n = 0; n < T; ++n) {
        const float av_ = av[c * T + n];
        hg += double(dout[n]) * av_;
        // The activation reaches the output by the head weight and later layers by the residual
        // stream, so both gradients meet here. All of delta must be ready before the block loop
        // below starts changing g.
        const float dl = (hw * dout[n] + g[c * T + n]) * (1 - av_ * av_);
        delta[c * T + n] = dl;
        bg += dl;
      }
      grad[head_at + l * W + c] += float(hg);
      gcb[c] += float(bg);
    }
    for (std::size_t b0 = 0; b0 < T; b0 += k_block) {
      const std::size_t b1 = std::min(T, b0 + k_block);
      for (std::size_t c = 0; c < W; ++c)
        for (std::size_t ci = 0; ci < W; ++ci)
          for (std::size_t i = 0; i < K; ++i) {
            const std::size_t s = d * (K - 1 - i);
            const std::size_t from = std::max(b0, s);
            if (from >= b1) continue;
            const float* dl = delta.data() + c * T + from;
            gcw[(c * W + ci) * K + i] += lane_dot(dl, x.data() + ci * T + (from - s), b1 - from);
            // Adding into g in place leaves the residual's direct path standing and puts the
            // convolution's share on top, so g becomes the gradient of this layer's input.
            lane_axpy(cw[(c * W + ci) * K + i], dl, g.data() + ci * T + (from - s), b1 - from);
          }
    }
  }
  for (std::size_t c = 0; c < W; ++c) {
    double bg = 0;
    for (std::size_t n = 0; n < T; ++n) bg += g[c * T + n];
    grad[W * I + c] += float(bg);
    for (std::size_t k = 0; k < I; ++k) {
      double acc = 0;
      // Past the input's end its samples count as zero and add nothing to the weight's gradient,
      // though dinputs still gets all T frames.
      const std::size_t len = std::min(T, in[k].size());
      for (std::size_t n = 0; n < len; ++n) acc += double(g[c * T + n]) * in[k][n];
      grad[c * I + k] += float(acc);
      if (dinputs)
        for (std::size_t n = 0; n < T; ++n) (*dinputs)[k][n] += win[c * I + k] * g[c * T + n];
    }
  }
}

void fir_backward(std::span<const float> taps, std::span<const float> x, std::span<const float> dy,
                  std::span<float> dtaps, std::span<float> dx) {
  std::fill(dx.begin(), dx.end(), 0.0f);
  const std::size_t m = std::min(x.size(), dy.size());
  // Tap i pairs dy[n] with x[n - i], so taps from m on touch no sample. With taps {1, 0.5}, x {3,
  // 4} and dy {0, 2}, dtaps gains {8, 6} and dx becomes {1, 2}.
  for (std::size_t i = 0; i < taps.size() && i < m; ++i) {
    if (!dtaps.empty()) dtaps[i] += lane_dot(dy.data() + i, x.data(), m - i);
    // A zero tap passes nothing to dx, but its own gradient above still counts, so it can grow
    // away from zero.
    if (taps[i] != 0.0f) lane_axpy(taps[i], dy.data() + i, dx.data(), m - i);
  }
}

}  // namespace tonecast::neural::net
