/*
 * Runs a small dilated convolution network over a block of samples and computes the gradients
 * needed to train it, along with those of the filter for the cabinet. forward fills Acts with
 * every layer's inputs and pre-activation sums, and backward walks the layers in reverse over
 * those records, so it needs the same model, weights and inputs as the forward call before it.
 * Both find their weights through Layout, which fixes the order of the flat vector. fir and
 * fir_backward form the same kind of pair for the filter.
 */
#include "engine/tonecast/capture/net.h"

#include <algorithm>

#include "engine/dsp/tonecast/cab.h"
#include "engine/dsp/tonecast/learned.h"
#include "engine/tonecast/nam/activation.h"

namespace tonecast::neural::net {
namespace {

// Offsets into a tcn weight vector in the stored order.
struct Layout {
  std::size_t w, n, k, L;
  std::size_t in_w = 0, in_b, conv0, per_layer, heads, out_b;
  // The order is input weights, input biases, each layer's convolution and biases, all heads, then
  // one output bias. With w = 2, n = 1, k = 3 and L = 2: in_b = 2, conv0 = 4, per_layer = 14,
  // heads = 32 and out_b = 36, so 37 weights in all.
  Layout(const Model& m) : w(m.width), n(m.inputs), k(m.kernel), L(m.dilations.size()) {
    in_b = w * n;
    conv0 = in_b + w;
    per_layer = w * w * k + w;
    heads = conv0 + L * per_layer;
    out_b = heads + L * w;
  }
  std::size_t conv(std::size_t l) const { return conv0 + l * per_layer; }
  std::size_t bias(std::size_t l) const { return conv(l) + w * w * k; }
  std::size_t head(std::size_t l) const { return heads + l * w; }
};

}  // namespace

// The quotient rule applied to num / den, a rational form of tanh; the slope is 1 at zero and 0
// from 4.97 outwards. It has to match the function that forward applies, or the gradients drift
// from the real ones.
float fast_tanh_slope(float x) noexcept {
  if (x <= -4.97f || x >= 4.97f) return 0.0f;
  const float q = x * x;
  const float num = x * (((q + 378.0f) * q + 17325.0f) * q + 135135.0f);
  const float den = ((28.0f * q + 3150.0f) * q + 62370.0f) * q + 135135.0f;
  const float dnum = ((7.0f * q + 1890.0f) * q + 51975.0f) * q + 135135.0f;
  const float dden = x * ((168.0f * q + 12600.0f) * q + 124740.0f);
  return (dnum * den - num * dden) / (den * den);
}

void forward(const Model& m, std::span<const float> W, std::span<const std::span<const float>> x, Acts& acts,
             std::span<float> y) {
  const Layout lay(m);
  const std::size_t T = y.size(), w = lay.w, k = lay.k;
  acts.frames = T;
  // h holds L + 1 planes of T x w values: plane l is the input of layer l and the last one the
  // output of the final layer. s holds the sums before the activation, one plane per layer.
  acts.h.assign((lay.L + 1) * T * w, 0.0f);
  acts.s.assign(lay.L * T * w, 0.0f);
  float* h0 = acts.h.data();
  for (std::size_t t = 0; t < T; ++t)
    for (std::size_t j = 0; j < w; ++j) {
      float s = W[lay.in_b + j];
      for (std::size_t i = 0; i < lay.n; ++i) s += W[lay.in_w + j * lay.n + i] * x[i][t];
      h0[t * w + j] = s;
    }
  // The output starts at the bias, and each layer then adds its own share through its head
  // weights.
  std::fill(y.begin(), y.end(), W[lay.out_b]);
  for (std::size_t l = 0; l < lay.L; ++l) {
    const float* h = acts.h.data() + l * T * w;
    float* next = acts.h.data() + (l + 1) * T * w;
    float* pre = acts.s.data() + l * T * w;
    const std::size_t d = m.dilations[l];
    const float* conv = W.data() + lay.conv(l);
    const float* bias = W.data() + lay.bias(l);
    const float* head = W.data() + lay.head(l);
    for (std::size_t t = 0; t < T; ++t) {
      for (std::size_t j = 0; j < w; ++j) {
        float s = bias[j];
        for (std::size_t tap = 0; tap < k; ++tap) {
          // The last tap reads the current sample and tap 0 the oldest: k = 3 and d = 4 give
          // offsets 8, 4 and 0. Reads before the start of the block count as silence.
          const std::size_t off = (k - 1 - tap) * d;
          if (off > t) continue;
          const float* slot = h + (t - off) * w;
          for (std::size_t i = 0; i < w; ++i) s += conv[(j * w + i) * k + tap] * slot[i];
        }
        pre[t * w + j] = s;
        const float a = nam::fast_tanh(s);
        y[t] += head[j] * a;
        next[t * w + j] = h[t * w + j] + a;
      }
    }
  }
}

// Adds to G and never clears it, so gradients of several calls can be summed; the caller zeroes G
// for a fresh start.
void backward(const Model& m, std::span<const float> W, std::span<const std::span<const float>> x,
              const Acts& acts, std::span<const float> dy, std::span<float> G) {
  const Layout lay(m);
  const std::size_t T = acts.frames, w = lay.w, k = lay.k;
  for (std::size_t t = 0; t < T; ++t) G[lay.out_b] += dy[t];
  // dnext starts at zero because nothing reads the last layer's output: y is fed by the heads
  // alone.
  std::vector<float> dh(T * w, 0.0f), dnext(T * w, 0.0f), ds(T * w);
  for (std::size_t l = lay.L; l-- > 0;) {
    const float* h = acts.h.data() + l * T * w;
    const float* pre = acts.s.data() + l * T * w;
    const std::size_t d = m.dilations[l];
    const float* conv = W.data() + lay.conv(l);
    const float* head = W.data() + lay.head(l);
    float* gconv = G.data() + lay.conv(l);
    float* gbias = G.data() + lay.bias(l);
    float* ghead = G.data() + lay.head(l);
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t j = 0; j < w; ++j) {
        const float s = pre[t * w + j];
        const float a = nam::fast_tanh(s);
        ghead[j] += dy[t] * a;
        // An activation reaches the loss two ways, through its head weight into y and through the
        // residual sum into the next layer.
        const float da = head[j] * dy[t] + dnext[t * w + j];
        const float g = da * fast_tanh_slope(s);
        ds[t * w + j] = g;
        gbias[j] += g;
      }
    // The residual path passes the layer's output gradient straight to its input.
    dh = dnext;
    for (std::size_t t = 0; t < T; ++t)
      for (std::size_t j = 0; j < w; ++j) {
        const float g = ds[t * w + j];
        if (g == 0.0f) continue;
        for (std::size_t tap = 0; tap < k; ++tap) {
          const std::size_t off = (k - 1 - tap) * d;
          if (off > t) continue;
          const float* slot = h + (t - off) * w;
          // The gradient goes back to the earlier sample that the tap read, so dh at one time
          // collects from several later times.
          float* dslot = dh.data() + (t - off) * w;
          for (std::size_t i = 0; i < w; ++i) {
            gconv[(j * w + i) * k + tap] += g * slot[i];
            dslot[i] += g * conv[(j * w + i) * k + tap];
          }
        }
      }
    // What this layer passes to its input is the output gradient for the layer before it, handled
    // next.
    dnext.swap(dh);
  }
  // dnext now holds the gradient of the input mix.
  for (std::size_t t = 0; t < T; ++t)
    for (std::size_t j = 0; j < w; ++j) {
      const float g = dnext[t * w + j];
      G[lay.in_b + j] += g;
      for (std::size_t i = 0; i < lay.n; ++i) G[lay.in_w + j * lay.n + i] += g * x[i][t];
    }
}

namespace {

// Long cabinets go by transform: a direct sum over a thousand taps would cost more than the
// network itself at every training step.
constexpr std::size_t k_direct_taps = 64;

std::vector<float> reversed(std::span<const float> x) { return {x.rbegin(), x.rend()}; }

}  // namespace

// Causal filtering that starts from silence; `pre` must hold at least as many samples as `out`.
// The transform path copies the whole result, so it relies on convolve returning no more than
// out.size() samples.
void fir(std::span<const float> taps, std::span<const float> pre, std::span<float> out) {
  if (taps.size() >= k_direct_taps) {
    const std::vector<float> y = cab::convolve(pre.first(out.size()), taps);
    std::copy(y.begin(), y.end(), out.begin());
    return;
  }
  for (std::size_t n = 0; n < out.size(); ++n) {
    float s = 0;
    const std::size_t top = std::min(taps.size(), n + 1);
    for (std::size_t j = 0; j < top; ++j) s += taps[j] * pre[n - j];
    out[n] = s;
  }
}

// dtaps is added to while dpre is overwritten, so only dtaps has to be cleared by the caller
// before a new sum.
void fir_backward(std::span<const float> taps, std::span<const float> pre, std::span<const float> dout,
                  std::span<float> dtaps, std::span<float> dpre) {
  const std::size_t T = dout.size();
  if (taps.size() >= k_direct_taps && T > 0) {
    // Both are correlations with the output gradient: convolutions of it reversed.
    const std::vector<float> back = reversed(dout);
    const std::vector<float> by_pre = cab::convolve(back, pre.first(T));
    // Reversing dout turns lag j into index T - 1 - j. With T = 3 and j = 1, index 1 holds dout[2]
    // * pre[1] + dout[1] * pre[0], the same sum as in the direct loop below. Taps beyond T never
    // touched the output and get nothing.
    for (std::size_t j = 0; j < std::min(taps.size(), T); ++j) dtaps[j] += by_pre[T - 1 - j];
    const std::vector<float> by_taps = cab::convolve(back, taps);
    for (std::size_t i = 0; i < T; ++i) dpre[i] = by_taps[T - 1 - i];
    return;
  }
  for (std::size_t j = 0; j < taps.size(); ++j) {
    float g = 0;
    for (std::size_t n = j; n < T; ++n) g += dout[n] * pre[n - j];
    dtaps[j] += g;
  }
  for (std::size_t i = 0; i < T; ++i) {
    float g = 0;
    // Sample i reaches only outputs i to T - 1, so fewer taps count near the end of the block.
    const std::size_t top = std::min(taps.size(), T - i);
    for (std::size_t j = 0; j < top; ++j) g += dout[i + j] * taps[j];
    dpre[i] = g;
  }
}

}  // namespace tonecast::neural::net
